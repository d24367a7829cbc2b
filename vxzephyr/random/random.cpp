// The secure random source is the host kernel's (getrandom); the fast source draws
// from it too, as the board's hardware generator would.
#include <errno.h>
#include <sys/random.h>
#include <zephyr/random/random.h>

int sys_csrand_get(void *dst, size_t len) {
    uint8_t *p = static_cast<uint8_t *>(dst);
    while (len > 0) {
        ssize_t n = getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        p += n;
        len -= (size_t)n;
    }
    return 0;
}

void sys_rand_get(void *dst, size_t len) {
    (void)sys_csrand_get(dst, len);
}

uint32_t sys_rand32_get(void) {
    uint32_t v = 0;
    sys_rand_get(&v, sizeof v);
    return v;
}
