// The random module's generator (Yasmarang): a small, fast, non-cryptographic
// generator whose whole state is four words. Seeded on first use from the secure
// source (or the clock); seed(n) restarts a reproducible sequence.
#pragma once

#include <stdint.h>

void shared_modules_random_seed(uint32_t seed);
uint32_t shared_modules_random_getrandbits(uint8_t n);
// start + step * i for a uniformly drawn i in [0, count); count must be > 0.
int64_t shared_modules_random_randrange(int64_t start, int64_t step, uint32_t count);
// [0, 1), from 23 random mantissa bits.
float shared_modules_random_random(void);
float shared_modules_random_uniform(float a, float b);
