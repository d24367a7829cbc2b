// Zephyr error reporting: the kernel log gets the error's name, Python an OSError.
#include "shared-bindings/util/zephyr_error.h"

#include <zephyr/sys/printk.h>

#include "py/runtime.h"

namespace {
// Maps negative Zephyr results to names for the log, then raises. For example, -22 logs EINVAL and
// raises OSError 22; an unlisted code is logged as a number.
struct error_name {
    int code;
    const char *name;
};
const error_name names[] = {
    {-134, "ENOTSUP"}, {-128, "ENOTCONN"}, {-127, "EISCONN"}, {-126, "ENETRESET"}, {-125, "EADDRNOTAVAIL"},
    {-123, "EPROTONOSUPPORT"}, {-122, "EMSGSIZE"}, {-121, "EDESTADDRREQ"}, {-120, "EALREADY"},
    {-112, "EADDRINUSE"}, {-88, "ENOSYS"}, {-22, "EINVAL"}, {-5, "EIO"},
};
}  // namespace

void raise_zephyr_error(int err) {
    const char *name = nullptr;
    for (const error_name &n : names) {
        if (n.code == err) name = n.name;
    }
    if (name) {
        printk("%s\n", name);
    } else {
        printk("Zephyr error %d\n", err);
    }
    // Zephyr results are negative and OSError takes the positive errno, hence the sign change.
    ks_raise_OSError(-err);
}
