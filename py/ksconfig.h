// Build-wide configuration of the interpreter: the machine word, the float type
// and the sizes that records and tables depend on. The object word is 32 bits.
#pragma once

#include <stdint.h>
#include <stddef.h>

static_assert(sizeof(void *) == 4, "the interpreter is built for a 32-bit word (-m32)");

typedef intptr_t ks_int_t;    // signed, pointer width
typedef uintptr_t ks_uint_t;  // unsigned, pointer width
typedef float ks_float_t;     // single precision throughout
typedef long long ks_longint_impl_t;

#define KS_BYTES_PER_OBJ_WORD (sizeof(ks_uint_t))
#define KS_BITS_PER_BYTE (8)

// Default memory sizes handed to each run (settings may change them).
#define KS_DEFAULT_PYSTACK_SIZE (2048)
#define KS_DEFAULT_HEAP_START_SIZE (8192)

#define KS_NORETURN __attribute__((noreturn))
#define KS_ALWAYSINLINE inline __attribute__((always_inline))
#define KS_NOINLINE __attribute__((noinline))
#define KS_LIKELY(x) __builtin_expect(!!(x), 1)
#define KS_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define KS_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
