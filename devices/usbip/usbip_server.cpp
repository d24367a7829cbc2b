// USB/IP server threads: one accepting thread, one thread per connection. A
// connection thread waits on its socket and on a wake-up pipe that the virtual
// controller signals when an endpoint may have become ready, and lets the session
// retry its queued requests. A vanished client ends its session, which releases
// the device (the controller then deconfigures it).
#include "devices/usbip/usbip_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>
#include <mutex>
#include <vector>

#include "devices/usbip/usbip_session.h"
#include "vx/usb_udc.h"

namespace {

// Moves bytes between loopback TCP clients and usbip::session. vx_usbip_server_start binds the
// socket, installs wake_all as the controller's ready hook and starts accept_main, which hands
// each accepted socket to its own connection_main. That thread owns the socket, a pipe and a
// session: received bytes go into feed(), replies come back through the session's sender, and a
// byte in the pipe leads to service(). wake_fds, shared by wake_all and the connection threads, is
// guarded by wake_lock.
int listen_fd = -1;
pthread_t accept_thread;

std::mutex wake_lock;
std::vector<int> wake_fds;  // write ends, one per connection

void wake_all() {
    std::lock_guard<std::mutex> g(wake_lock);
    for (int fd : wake_fds) {
        // The value is irrelevant. The pipe is non-blocking, so a full one fails the write at
        // once, and the bytes already in it will still wake the reader.
        char c = 1;
        (void)!write(fd, &c, 1);
    }
}

bool send_all(int fd, const uint8_t *p, size_t n) {
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

void *connection_main(void *arg) {
    int fd = int(intptr_t(arg));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        close(fd);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> g(wake_lock);
        wake_fds.push_back(pipe_fds[1]);
    }
    bool alive = true;
    {
        usbip::session s([&](const uint8_t *data, size_t len) {
            // After one failed send, later replies are dropped and the loop ends at its next check
            // of alive.
            if (alive && !send_all(fd, data, len)) alive = false;
        });
        uint8_t buf[65536];
        while (alive) {
            pollfd p[2] = {{fd, POLLIN, 0}, {pipe_fds[0], POLLIN, 0}};
            // Queued requests are retried at least every 50 ms even without a wake-up; with none
            // queued the wait has no limit.
            int r = poll(p, 2, s.has_pending() ? 50 : -1);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) break;
            if (p[1].revents & POLLIN) {
                char drain[64];
                // Empties the pipe so that many wake-ups cost one service() call; the loop ends
                // because the read end is non-blocking.
                while (read(pipe_fds[0], drain, sizeof drain) > 0) {
                }
            }
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                if (!s.feed(buf, size_t(n))) break;
            }
            s.service();
        }
    }  // the session ends here: the device is released
    {
        // The write end leaves the list before it is closed, so wake_all cannot write to a
        // descriptor number that has since been reused.
        std::lock_guard<std::mutex> g(wake_lock);
        for (auto it = wake_fds.begin(); it != wake_fds.end(); ++it)
            if (*it == pipe_fds[1]) {
                wake_fds.erase(it);
                break;
            }
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    close(fd);
    return nullptr;
}

void *accept_main(void *) {
    for (;;) {
        int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return nullptr;
        }
        pthread_t t;
        if (pthread_create(&t, nullptr, connection_main, (void *)intptr_t(fd)) != 0) {
            close(fd);
            continue;
        }
        pthread_detach(t);
    }
}

}  // namespace

int vx_usbip_server_start(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        int e = errno;
        close(fd);
        return -e;
    }
    socklen_t len = sizeof addr;
    // Reads back the port the system picked when `port` is 0.
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    listen_fd = fd;
    vx_udc_set_ready_hook(wake_all);
    // The new thread inherits the signal mask, and so do the connection threads it creates;
    // signals are thus left to the program's other threads.
    sigset_t block, old;
    sigfillset(&block);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    int rc = pthread_create(&accept_thread, nullptr, accept_main, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0) {
        close(fd);
        listen_fd = -1;
        return -rc;
    }
    return ntohs(addr.sin_port);
}

void vx_usbip_server_stop(void) {
    if (listen_fd >= 0) {
        // Makes a blocked accept4 fail, which ends accept_main. Open connections are not touched.
        shutdown(listen_fd, SHUT_RDWR);
        close(listen_fd);
        listen_fd = -1;
    }
}
