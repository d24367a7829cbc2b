// The board's flash map: fixed partitions of the external NOR flash. Every access is
// checked against the partition's bounds before it reaches the flash driver.
#include <errno.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

namespace {

// Translates partition-relative flash accesses into absolute ones. flash_area_open finds an entry
// by id, binds the flash device to it and hands out a pointer to this shared table; read, write
// and erase then check the range and add the partition's offset. The partitions adjoin without
// gaps: image-1 starts at 0x20000 + 0x300000 = 0x320000.
flash_area areas[] = {
    {FIXED_PARTITION_ID_mcuboot, {}, 0x0, 0x20000, nullptr, "mcuboot"},
    {FIXED_PARTITION_ID_image_0, {}, 0x20000, 0x300000, nullptr, "image-0"},
    {FIXED_PARTITION_ID_image_1, {}, 0x320000, 0x300000, nullptr, "image-1"},
    {FIXED_PARTITION_ID_ombrixdsk, {}, 0x620000, 0x39E0000, nullptr, "ombrixdsk"},
};

bool in_bounds(const flash_area *fa, off_t off, size_t len) {
    // Comparing len with the space left avoids an overflow in off + len. With size 0x20000 and off
    // 0x1FF00, a len of 0x100 passes and 0x101 fails.
    return off >= 0 && size_t(off) <= fa->fa_size && len <= fa->fa_size - size_t(off);
}

}  // namespace

int flash_area_open(uint8_t id, const struct flash_area **fa) {
    for (flash_area &a : areas) {
        if (a.fa_id != id) continue;
        a.fa_dev = device_get_binding(VX_FLASH_DEVICE_NAME);
        if (!device_is_ready(a.fa_dev)) return -ENODEV;
        *fa = &a;
        return 0;
    }
    return -ENOENT;
}

// Entries are static and stay valid, so there is nothing to release.
void flash_area_close(const struct flash_area *) {}

int flash_area_read(const struct flash_area *fa, off_t off, void *dst, size_t len) {
    if (!in_bounds(fa, off, len)) return -EINVAL;
    // Offset 0x1000 in image-1 becomes flash address 0x321000.
    return flash_read(fa->fa_dev, fa->fa_off + off, dst, len);
}

int flash_area_write(const struct flash_area *fa, off_t off, const void *src, size_t len) {
    if (!in_bounds(fa, off, len)) return -EINVAL;
    return flash_write(fa->fa_dev, fa->fa_off + off, src, len);
}

int flash_area_erase(const struct flash_area *fa, off_t off, size_t len) {
    if (!in_bounds(fa, off, len)) return -EINVAL;
    return flash_erase(fa->fa_dev, fa->fa_off + off, len);
}

uint32_t flash_area_align(const struct flash_area *fa) {
    // Goes through fa_dev, which is null until flash_area_open has bound it.
    return uint32_t(flash_get_write_block_size(fa->fa_dev));
}

uint8_t flash_area_erased_val(const struct flash_area *fa) { return flash_get_parameters(fa->fa_dev)->erase_value; }
