// The control socket: a Unix stream socket with a line protocol, one command per
// line, one answer per command ("ok ..." or "error ..."); the trace answers with its
// lines and then a line holding "." alone. Clients are served one at a time.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>

#include "devices/host_thread.h"
#include "devices/world.h"

namespace world {
namespace {

// Turns text commands into calls on the board models and sends back the answers. control_start
// binds the socket, keeps it in listen_fd and starts accept_loop on a host thread, which hands
// each connection to serve. serve cuts the byte stream into lines and passes each to
// control_execute, which finds models by name in the_models() and leaves the i2c verb to
// i2c_command. listen_fd must be set before the thread starts, because accept_loop reads it
// without waiting.
int listen_fd = -1;
std::string socket_path;

const char HELP[] =
    "ok commands: press NAME | release NAME | set PIN high|low|float | get PIN | mode PIN |"
    " turn ENCODER DETENTS | edges ENCODER N | sd NAME insert|remove | i2c ADDR fail COUNT [ERRNO] |"
    " i2c ADDR get REG | i2c ADDR set REG VALUE | uart | trace | trace clear | help";

// Accepts the whole string or nothing: strtol must stop at the terminator, so "12x" fails. Base 0
// lets the prefix choose the radix, so "0x48" gives 72 and "010" gives 8.
bool parse_long(const std::string &s, long *out) {
    if (s.empty()) return false;
    char *end;
    *out = strtol(s.c_str(), &end, 0);
    return *end == 0;
}

struct trace_sink {
    std::string text;
};

void add_line(const char *line, void *ctx) {
    static_cast<trace_sink *>(ctx)->text += line;
    static_cast<trace_sink *>(ctx)->text += "\n";
}

std::string i2c_command(std::istringstream &in) {
    std::string a, op;
    long address, x, y;
    in >> a >> op;
    if (!parse_long(a, &address)) return "error bad address";
    vx_i2c_target *t = vx_i2c_find(uint16_t(address));
    if (!t) return "error no target at that address";
    std::string s1, s2;
    in >> s1 >> s2;
    if (op == "fail") {
        if (!parse_long(s1, &x) || x < 0) return "error bad count";
        if (s2.empty()) y = EIO;
        else if (!parse_long(s2, &y) || y <= 0) return "error bad errno";
        // Both fields change under one irq_lock, so code that holds the same lock sees count and
        // errno as a pair.
        unsigned key = irq_lock();
        t->fail_count = int(x);
        t->fail_errno = int(y);
        irq_unlock(key);
        return "ok";
    }
    // fail works on any target that was found, but get and set need the register bytes. The target
    // is therefore compared by pointer with those of the register files; another kind of target
    // leaves r null.
    registers *r = nullptr;
    for (auto &f : the_models().register_files)
        if (registers_target(*f) == t) r = f.get();
    if (!r) return "error not a register file";
    size_t size;
    uint8_t *data = registers_data(*r, &size);
    // The sign is tested before the cast, because -1 as size_t would be a huge number. With 256
    // registers, 0 to 255 pass.
    if (!parse_long(s1, &x) || x < 0 || size_t(x) >= size) return "error bad register";
    if (op == "get") {
        unsigned key = irq_lock();
        int v = data[x];
        irq_unlock(key);
        return "ok " + std::to_string(v);
    }
    if (op == "set") {
        if (!parse_long(s2, &y) || y < 0 || y > 255) return "error bad value";
        unsigned key = irq_lock();
        data[x] = uint8_t(y);
        irq_unlock(key);
        return "ok";
    }
    return "error i2c commands are fail, get, set";
}

}  // namespace

std::string control_execute(const std::string &line) {
    std::istringstream in(line);
    std::string verb, a, b;
    in >> verb;
    models &m = the_models();
    if (verb.empty()) return "error empty command";
    if (verb == "help") return HELP;
    if (verb == "press" || verb == "release") {
        in >> a;
        auto it = m.buttons.find(a);
        if (it == m.buttons.end()) return "error no button '" + a + "'";
        it->second.set(verb == "press");
        return "ok";
    }
    if (verb == "set" || verb == "get" || verb == "mode") {
        in >> a >> b;
        pin_ref p;
        if (!resolve_pin(a, &p)) return "error unknown pin '" + a + "'";
        if (verb == "get") return "ok " + std::to_string(vx_gpio_level(p.port, p.line));
        if (verb == "mode") return std::string("ok ") + vx_gpio_mode(p.port, p.line);
        int level;
        if (b == "high" || b == "1") level = 1;
        else if (b == "low" || b == "0") level = 0;
        else if (b == "float") level = VX_LEVEL_FLOAT;
        else return "error level must be high, low or float";
        vx_gpio_drive(p.port, p.line, level);
        return "ok";
    }
    if (verb == "turn" || verb == "edges") {
        long n;
        in >> a >> b;
        auto it = m.encoders.find(a);
        if (it == m.encoders.end()) return "error no encoder '" + a + "'";
        if (!parse_long(b, &n) || n < -100000 || n > 100000) return "error bad count";
        // A detent is four edges here, so "turn E 3" moves 12 edges and "edges E 3" moves 3; a
        // negative count keeps its sign. The limit above keeps the product within 400000 either
        // way.
        it->second.edges(verb == "turn" ? n * 4 : n);
        return "ok";
    }
    if (verb == "sd") {
        in >> a >> b;
        auto it = m.sd_cards.find(a);
        if (it == m.sd_cards.end()) return "error no card '" + a + "'";
        if (b != "insert" && b != "remove") return "error sd NAME insert|remove";
        sd_card_insert(*it->second, b == "insert");
        return "ok";
    }
    if (verb == "i2c") return i2c_command(in);
    if (verb == "uart") return "ok " + m.uart_path;
    if (verb == "trace") {
        in >> a;
        if (a == "clear") {
            vx_trace_clear();
            return "ok";
        }
        trace_sink sink;
        vx_trace_each(add_line, &sink);
        // Every collected line already ends in a newline, so the dot lands on a line of its own,
        // and serve adds the final newline. An empty trace answers with just the dot.
        return sink.text + ".";
    }
    return "error unknown command '" + verb + "' (try help)";
}

namespace {

void serve(int fd) {
    // Holds the bytes after the last newline until the next read, since a command may arrive in
    // pieces and one read may bring several. A last line without a newline is dropped when the
    // client closes.
    std::string pending;
    char buf[512];
    while (true) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(buf, size_t(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string answer = control_execute(line) + "\n";
            const char *p = answer.data();
            size_t left = answer.size();
            while (left) {
                ssize_t w = write(fd, p, left);
                if (w < 0 && errno == EINTR) continue;
                // The client may be gone by now. SIGPIPE is blocked in threads made by
                // start_host_thread, so the write fails with EPIPE and only this connection ends.
                if (w <= 0) return;
                p += w;
                left -= size_t(w);
            }
        }
    }
}

void *accept_loop(void *) {
    while (true) {
        int fd = accept(listen_fd, nullptr, nullptr);
        if (fd < 0) {
            // These two concern a single connection attempt; another error ends the thread and
            // with it the service.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return nullptr;
        }
        serve(fd);
        close(fd);
    }
}

}  // namespace

bool control_start(const std::string &path, std::string *error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must be shorter than the array, to leave room for the null that strcpy adds.
    if (path.size() >= sizeof addr.sun_path) return *error = "path too long", false;
    strcpy(addr.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return *error = strerror(errno), false;
    // A socket file left by an earlier run would make bind fail with EADDRINUSE.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        *error = strerror(errno);
        close(fd);
        return false;
    }
    listen_fd = fd;
    socket_path = path;
    start_host_thread(accept_loop, nullptr);
    return true;
}

// Removes the socket's name, so that new clients cannot find it. Without a successful
// control_start there is no name to remove.
void control_stop() {
    if (listen_fd < 0) return;
    unlink(socket_path.c_str());
}

}  // namespace world
