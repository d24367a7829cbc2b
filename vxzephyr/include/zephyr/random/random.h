// Random numbers: the secure source (the host kernel's) and a fast 32-bit one.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Fills dst with len bytes from the secure source; 0, or a negative errno.
int sys_csrand_get(void *dst, size_t len);
// Fills dst with len non-cryptographic random bytes.
void sys_rand_get(void *dst, size_t len);
uint32_t sys_rand32_get(void);
