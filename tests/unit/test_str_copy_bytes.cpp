// The short-copy helper: every length lands byte for byte without touching
// the bytes around the destination, and overlapping moves of up to 64 bytes
// (both directions) give what memmove gives.
#include <gtest/gtest.h>
#include <string.h>

#include "py/mpprint.h"

namespace {

TEST(StrCopyBytes, EveryLengthCopiesExactlyItsBytes) {
    uint8_t src[160], dst[200], want[200];
    for (size_t i = 0; i < sizeof(src); i++) {
        src[i] = (uint8_t)(i * 7 + 1);
    }
    for (size_t n = 0; n <= 130; n++) {
        for (size_t off : {0u, 1u, 3u, 5u}) {
            memset(dst, 0xEE, sizeof(dst));
            memset(want, 0xEE, sizeof(want));
            memcpy(want + 8 + off, src + off, n);
            ks_copy_bytes(dst + 8 + off, src + off, n);
            ASSERT_EQ(memcmp(dst, want, sizeof(dst)), 0) << "n=" << n << " off=" << off;
        }
    }
}

TEST(StrCopyBytes, OverlappingMovesUpToSixtyFourAreMemmoves) {
    for (size_t n = 1; n <= 64; n++) {
        for (int shift : {-9, -3, -1, 1, 2, 7, 16}) {
            uint8_t buf[160], want[160];
            for (size_t i = 0; i < sizeof(buf); i++) {
                buf[i] = want[i] = (uint8_t)(i * 13 + 5);
            }
            memmove(want + 40 + shift, want + 40, n);
            ks_copy_bytes(buf + 40 + shift, buf + 40, n);
            ASSERT_EQ(memcmp(buf, want, sizeof(buf)), 0) << "n=" << n << " shift=" << shift;
        }
    }
}

}  // namespace
