// What the board does when a C++ exception is never caught (only the host-side
// board code can throw: std::string, std::bad_alloc). The C++ runtime's default
// handler names the exception's type and so links its whole symbol demangler
// (about 40 KB of text, all of it resident in every run); this one says what
// happened and aborts, which the board's fatal-signal handler turns into a clean
// stop with the terminal restored.
#include <stdlib.h>
#include <unistd.h>

namespace __gnu_cxx {
[[noreturn]] void __verbose_terminate_handler() {
    static const char message[] = "ombrix: terminate called (uncaught C++ exception)\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    abort();
}
}  // namespace __gnu_cxx
