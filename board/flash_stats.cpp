// Flash wear of the run: the NOR model's counts (every page erase, including the
// flash layer's extra scratch-page erases for power-safe rewrites, which are also
// shown on their own) and the highest erase count of a single page.
#include "board/flash_stats.h"

#include <inttypes.h>
#include <stdio.h>
#include <zephyr/storage/flash_map.h>

#include "devices/nor_flash.h"
#include "supervisor/shared/flash.h"

void report_flash_stats(void) {
    vx_nor_flash_stats nor;
    vx_nor_flash_get_stats(&nor);
    supervisor_flash_stats_t layer;
    supervisor_flash_get_stats(&layer);
    fprintf(stderr,
        "flash: pages erased %" PRIu64 ", bytes programmed %" PRIu64 ", highest page erase count %" PRIu32
        " (flash offset 0x%" PRIx32 ")\n",
        nor.pages_erased, nor.bytes_programmed, nor.max_page_erases, nor.max_page_index * VX_FLASH_PAGE_SIZE);
    fprintf(stderr,
        "flash: scratch-page erases for power-safe rewrites %" PRIu32 ", rewrites without a copy %" PRIu32
        ", rewrites finished at start-up %" PRIu32 "\n",
        layer.journal_erases, layer.unjournaled_rewrites, layer.recovered_pages);
}
