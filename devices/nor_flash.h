// NOR flash model over a host file: the file is the whole flash chip. Erasing sets a
// page to 0xFF; programming can only clear bits (new = old AND data), as on the chip.
#pragma once

#include <stddef.h>

// Opens (creating and erasing it when missing or short) the image at `path` and
// registers the flash device. Returns 0 or -errno.
int vx_nor_flash_attach(const char *path, size_t total_size, size_t page_size);
void vx_nor_flash_detach(void);
