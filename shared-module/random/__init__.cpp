// Yasmarang: pad, n, d, dat. Whether the generator has been seeded is kept apart
// from the pad, so that seed() with the pad's start value is reproducible too.
#include "shared-module/random/__init__.h"

#include <string.h>

#include "shared-bindings/os/__init__.h"
#include "shared-bindings/time/__init__.h"

namespace {
constexpr uint32_t UNSEEDED = 0xEDA4BABAu;
uint32_t yasmarang_pad = UNSEEDED, yasmarang_n = 69, yasmarang_d = 233;
uint8_t yasmarang_dat = 0;
bool seeded = false;

uint32_t rotl(uint32_t v, int r) { return (v << r) | (v >> (32 - r)); }

uint32_t draw(void) {
    if (!seeded) {
        uint32_t seed;
        uint8_t bytes[4];
        if (common_hal_os_urandom(bytes, sizeof bytes)) {
            memcpy(&seed, bytes, sizeof seed);
        } else {
            seed = (uint32_t)common_hal_time_monotonic_ms();
        }
        shared_modules_random_seed(seed);
    }
    uint32_t t = yasmarang_pad + yasmarang_dat + yasmarang_d * yasmarang_n;
    yasmarang_pad = rotl(t, 3);
    yasmarang_n = yasmarang_pad | 2;
    yasmarang_d ^= rotl(t, 2);
    yasmarang_dat ^= (uint8_t)(yasmarang_pad ^ (yasmarang_d >> 8) ^ 1);
    return yasmarang_pad ^ (yasmarang_pad >> 18) ^ (yasmarang_d << 5) ^ ((uint32_t)yasmarang_dat << 1);
}
}  // namespace

void shared_modules_random_seed(uint32_t seed) {
    yasmarang_pad = seed;
    seeded = true;
    yasmarang_n = 69;
    yasmarang_d = 233;
    yasmarang_dat = 0;
}

uint32_t shared_modules_random_getrandbits(uint8_t n) {
    if (n == 0) return 0;
    uint32_t mask = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1);
    return draw() & mask;
}

int64_t shared_modules_random_randrange(int64_t start, int64_t step, uint32_t count) {
    uint32_t mask = 1;
    while ((count & mask) < count) mask = 2 * mask + 1;
    uint32_t r;
    do {
        r = draw() & mask;
    } while (r >= count);
    return start + step * (int64_t)r;
}

float shared_modules_random_random(void) {
    union {
        float f;
        uint32_t u;
    } v;
    v.u = 0x3F800000u | (draw() & 0x7FFFFFu);
    return v.f - 1.0f;
}

float shared_modules_random_uniform(float a, float b) { return a + (b - a) * shared_modules_random_random(); }
