// NOR flash model over a host file: the file is the whole flash chip. Erasing sets a
// page to 0xFF; programming can only clear bits (new = old AND data), as on the chip.
// Every program and erase reaches the file at once, so killing the board process is
// a power cut. The model also counts wear and can simulate faults for tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Opens (creating and erasing it when missing or short) the image at `path` and
// registers the flash device. Returns 0 or -errno. Statistics and faults restart.
int vx_nor_flash_attach(const char *path, size_t total_size, size_t page_size);
void vx_nor_flash_detach(void);

struct vx_nor_flash_stats {
    uint64_t pages_erased;      // page erases since attach
    uint64_t bytes_programmed;  // bytes passed to program operations since attach
    uint32_t max_page_erases;   // highest erase count of any single page
    uint32_t max_page_index;    // a page with that count
};
void vx_nor_flash_get_stats(struct vx_nor_flash_stats *out);

// Power cut: `ops` more program/erase operations complete, the next one is cut short
// (an erase leaves the second half of its range as it was, a program stores only the
// first half of its bytes) and every operation after it fails with -EIO without
// touching the chip, until the next attach. A negative value cancels.
void vx_nor_flash_cut_after(long ops);
// True once a simulated cut has happened.
bool vx_nor_flash_cut_happened(void);
// Program/erase operations performed since attach (the cut counter's unit).
long vx_nor_flash_operations(void);

enum vx_nor_flash_op { VX_NOR_PROGRAM = 0, VX_NOR_ERASE = 1 };
// The next `count` operations of kind `op` fail with -EIO and change nothing.
void vx_nor_flash_fail_next(enum vx_nor_flash_op op, int count);
