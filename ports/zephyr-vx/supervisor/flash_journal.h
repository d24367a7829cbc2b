// Power-safe page rewrites through the scratch page. Before a used erase page is
// erased, its new content (deflated) and its address go to a record in the scratch
// page, which is marked complete; then the page is erased and programmed, and the
// record is marked applied. A record that is complete but not applied when the board
// starts is applied again, so a power cut leaves every page either old or new.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

struct flash_area;

typedef struct {
    const struct flash_area *area;
    off_t scratch;      // partition offset of the scratch page
    size_t page_size;
    uint8_t erase_value;
    size_t free_offset;  // where the next record goes inside the scratch page
    bool needs_erase;    // the scratch page holds something other than whole records
    uint32_t scratch_erases;       // erases of the scratch page made for records
    uint32_t unjournaled_rewrites; // rewrites that had to go without a record
    uint32_t recovered_pages;      // pages finished at start-up
    off_t pending_record;  // a complete record whose page write failed, or -1
} flash_journal_t;

// Sets the journal up over the scratch page and finishes any interrupted rewrite.
void flash_journal_init(flash_journal_t *j, const struct flash_area *area, off_t scratch, size_t page_size,
    uint8_t erase_value);

// Replaces the page at partition offset `target` by the page_size / 512 blocks of
// `blocks`; blocks whose bit is set in `skip_mask` are erased (not programmed).
// Returns 0, or -EIO when erasing or programming the page failed; the record then
// stays pending until the page is written again (or the next start-up finishes it).
// Pages of up to 32 blocks.
int flash_journal_rewrite(flash_journal_t *j, off_t target, uint8_t *const *blocks, uint32_t skip_mask);

// The scratch page is about to be used for something else (slot storage while there
// is no RAM cache): records must not be appended until it has been erased again.
void flash_journal_invalidate(flash_journal_t *j);
