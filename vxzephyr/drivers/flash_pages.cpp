// Page-layout queries shared by every flash driver: walk the driver's layout runs.
#include <errno.h>
#include <zephyr/drivers/flash.h>

namespace {
// Finds the page by index or by offset. With runs of 4 pages of 16384 and 1 page of 65536, offset
// 70000 is past the first run (65536), so `start` is 65536 and `first` is 4; `k` is 0, giving page
// 4 at offset 65536.
int find_page(const struct device *dev, off_t offset, uint32_t index, bool by_index, struct flash_pages_info *info) {
    const flash_pages_layout *layout;
    size_t runs;
    FLASH_API(dev)->page_layout(dev, &layout, &runs);
    off_t start = 0;
    uint32_t first = 0;
    for (size_t r = 0; r < runs; r++) {
        off_t run_size = off_t(layout[r].pages_count * layout[r].pages_size);
        bool inside = by_index ? index < first + layout[r].pages_count : offset < start + run_size;
        // A negative offset would pass the upper-bound test of the first run; this check sends it
        // on to -EINVAL, as for anything past the last page.
        if (inside && (by_index || offset >= 0)) {
            uint32_t k = by_index ? index - first : uint32_t((offset - start) / off_t(layout[r].pages_size));
            info->index = first + k;
            info->size = layout[r].pages_size;
            info->start_offset = start + off_t(k * layout[r].pages_size);
            return 0;
        }
        // Both totals advance together, so each run starts where the one before ended.
        start += run_size;
        first += uint32_t(layout[r].pages_count);
    }
    return -EINVAL;
}
}  // namespace

int flash_get_page_info_by_offs(const struct device *dev, off_t offset, struct flash_pages_info *info) {
    return find_page(dev, offset, 0, false, info);
}

int flash_get_page_info_by_idx(const struct device *dev, uint32_t page_index, struct flash_pages_info *info) {
    return find_page(dev, 0, page_index, true, info);
}

size_t flash_get_page_count(const struct device *dev) {
    const flash_pages_layout *layout;
    size_t runs, count = 0;
    FLASH_API(dev)->page_layout(dev, &layout, &runs);
    for (size_t r = 0; r < runs; r++) count += layout[r].pages_count;
    return count;
}
