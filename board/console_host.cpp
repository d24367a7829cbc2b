// Console endpoints of the virtual board. Across a reboot the state travels in the
// environment: OMBRIX_CONSOLE_PTY_FD (the pseudo-terminal master, kept open) and
// OMBRIX_CONSOLE_TTY_SAVED (the terminal's settings before raw mode, in hex).
#include "board/console_host.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Opens the console on descriptors 0 and 1 or on a pseudo-terminal master, and records in
// pty_master, tty_raw and tty_saved what must later be undone or handed over. The restore and
// re-exec functions act only on what is recorded there, so before any open they do nothing. For a
// reboot, the prepare step runs just before exec, and the next image's open call picks the values
// up from the environment.
constexpr const char *ENV_PTY_FD = "OMBRIX_CONSOLE_PTY_FD";
constexpr const char *ENV_TTY_SAVED = "OMBRIX_CONSOLE_TTY_SAVED";

int pty_master = -1;
bool tty_raw;
struct termios tty_saved;

// Dumps the struct's raw memory, so the text suits only a reader with the same struct layout. The
// buffer needs 2 * sizeof t + 1 bytes, the last for sprintf's final zero.
void encode_termios(const struct termios &t, char *out) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&t);
    for (size_t i = 0; i < sizeof t; i++) sprintf(out + 2 * i, "%02x", p[i]);
}

bool decode_termios(const char *hex, struct termios *t) {
    if (strlen(hex) != 2 * sizeof *t) return false;
    unsigned char *p = reinterpret_cast<unsigned char *>(t);
    for (size_t i = 0; i < sizeof *t; i++) {
        unsigned v;
        if (sscanf(hex + 2 * i, "%2x", &v) != 1) return false;
        p[i] = static_cast<unsigned char>(v);
    }
    return true;
}

bool open_tty(console_fds *fds) {
    fds->in_fd = 0;
    fds->out_fd = 1;
    fds->is_pty = false;
    if (!isatty(0)) return true;  // a pipe or file: used as it is
    const char *saved = getenv(ENV_TTY_SAVED);
    // Inherited settings come first because after a reboot the terminal is already raw, and
    // tcgetattr would save raw mode as the original. It is the fallback when the variable is
    // absent or malformed.
    if (!(saved && decode_termios(saved, &tty_saved)) && tcgetattr(0, &tty_saved) != 0) {
        perror("ombrix: tcgetattr");
        return false;
    }
    struct termios raw = tty_saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) != 0) {
        perror("ombrix: tcsetattr");
        return false;
    }
    tty_raw = true;
    return true;
}

bool open_pty(console_fds *fds) {
    const char *inherited = getenv(ENV_PTY_FD);
    if (inherited) {
        pty_master = atoi(inherited);
        // F_GETFD fails on a number that is not an open descriptor, and the code then falls back
        // to a new pseudo-terminal.
        if (fcntl(pty_master, F_GETFD) < 0) pty_master = -1;
    }
    if (pty_master < 0) {
        pty_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (pty_master < 0 || grantpt(pty_master) != 0 || unlockpt(pty_master) != 0) {
            perror("ombrix: pseudo-terminal");
            return false;
        }
        // The host side starts raw: bytes pass exactly as the firmware sends them.
        int slave = open(ptsname(pty_master), O_RDWR | O_NOCTTY);
        if (slave >= 0) {
            struct termios t;
            if (tcgetattr(slave, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(slave, TCSANOW, &t);
            }
            close(slave);
        }
    }
    fcntl(pty_master, F_SETFD, FD_CLOEXEC);
    printf("ombrix: console on %s\n", ptsname(pty_master));
    fflush(stdout);
    fds->in_fd = fds->out_fd = pty_master;
    fds->is_pty = true;
    return true;
}

}  // namespace

bool console_host_open(console_kind kind, console_fds *fds) {
    return kind == console_kind::pty ? open_pty(fds) : open_tty(fds);
}

void console_host_restore(void) {
    if (tty_raw) tcsetattr(0, TCSANOW, &tty_saved);
}

void console_host_prepare_reexec(void) {
    if (pty_master >= 0) {
        char fd[16];
        snprintf(fd, sizeof fd, "%d", pty_master);
        setenv(ENV_PTY_FD, fd, 1);
        // Undoes the FD_CLOEXEC set in open_pty; otherwise exec would close the master and the
        // number in the environment would refer to nothing.
        fcntl(pty_master, F_SETFD, 0);
    }
    if (tty_raw) {
        static char hex[2 * sizeof(struct termios) + 1];
        encode_termios(tty_saved, hex);
        setenv(ENV_TTY_SAVED, hex, 1);
    }
}
