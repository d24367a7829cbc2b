// exFAT formatting: boot region (main and backup, with its checksum sector), FAT with
// the chains of the system clusters, allocation bitmap, compressed up-case table and a
// root directory holding the bitmap and up-case entries.
#include "lib/oxfat/oxfat_internal.h"

namespace oxfat {

// Produces the compressed up-case table one unit at a time: runs of characters that map
// to themselves become 0xFFFF followed by the run length.
struct UpcaseWriter {
    MkfsTarget *t;
    LBA_t sect;          // next sector to write (0 = just measuring)
    uint32_t bytes;      // table size so far
    uint32_t sum;        // table checksum
    uint32_t fill;       // bytes in t->buf
    // First write error. flush then skips further writes while run carries on to the end, so check
    // this after run.
    FRESULT err;

    // Low byte first. The checksum rotates right by one bit before adding each byte, and is kept
    // while measuring too, so both passes give the same size and sum.
    void unit(uint16_t u) {
        for (int k = 0; k < 2; k++) {
            uint8_t c = (uint8_t)(k ? u >> 8 : u);
            sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + c;
            bytes++;
            if (sect) {
                t->buf[fill++] = c;
                if (fill == SS) flush();
            }
        }
    }
    // Pads the last sector with zeros; the padding counts in neither bytes nor sum.
    void flush() {
        if (!sect || !fill) return;
        memset(t->buf + fill, 0, SS - fill);
        if (err == FR_OK) err = dres(disk_write(t->drv, t->buf, sect, 1));
        sect++;
        fill = 0;
    }
    // A compressed run costs two units, so runs of one or two characters are written out as they
    // are, except at the end of the table. If 'a' (0x61) is the first character that changes, the
    // table opens with 0xFFFF, 0x0061, then 'A'. The counter is 32-bit because it must reach
    // 0x10000.
    void run() {
        uint32_t c = 0;
        while (c < 0x10000) {
            uint32_t s = c;
            while (c < 0x10000 && up16((uint16_t)c) == c) c++;
            uint32_t n = c - s;
            if (n >= 3 || c == 0x10000) {
                if (n) { unit(0xFFFF); unit((uint16_t)n); }
            } else {
                for (uint32_t i = s; i < c; i++) unit((uint16_t)i);
            }
            if (c < 0x10000) { unit(up16((uint16_t)c)); c++; }
        }
        flush();
    }
};

// Skips the volume flags (106, 107) and percent in use (112), which may change on a live volume
// without the checksum being remade.
static uint32_t boot_sum(uint32_t sum, const uint8_t *b, bool first) {
    for (uint32_t i = 0; i < SS; i++) {
        if (first && (i == 106 || i == 107 || i == 112)) continue;
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + b[i];
    }
    return sum;
}

// Each size check comes before the first write, so FR_MKFS_ABORTED leaves the disk as it was. The
// boot regions are written after the structures they point to.
FRESULT mkfs_exfat(MkfsTarget *t) {
    uint32_t sz = t->size;
    if (sz < 2048) return FR_MKFS_ABORTED;
    uint32_t au = t->au ? t->au : (sz <= 524288 ? 8 : sz <= 67108864 ? 64 : 256);
    if (au > 65536) return FR_MKFS_ABORTED;
    // Becomes log2 of the cluster size, the form the boot sector stores; 8 sectors give 3.
    uint32_t shift = 0;
    while ((1u << shift) < au) shift++;
    const uint32_t fo = 32;
    // Ignores the room the FAT itself takes, so the estimate is never below the final count and
    // the FAT is large enough. For 2048 sectors and 8-sector clusters: 252 estimated, 2 FAT
    // sectors, heap at 40, 251 clusters.
    uint32_t est = (sz - fo) / au;
    uint32_t fl = (uint32_t)(((uint64_t)est + 2) * 4 + SS - 1) / SS;
    uint32_t ho = (fo + fl + au - 1) / au * au;
    if (ho >= sz) return FR_MKFS_ABORTED;
    uint32_t ncl = (sz - ho) / au;
    if (ncl < 16 || ncl > 0xFFFFFFF5u) return FR_MKFS_ABORTED;
    uint32_t cbytes = au * SS;
    uint32_t bm_bytes = (ncl + 7) / 8;
    uint32_t bm_cl = (bm_bytes + cbytes - 1) / cbytes;
    // Sector 0 makes this a measuring pass: the table's size is needed to place the root and build
    // the chains before the table is written.
    UpcaseWriter uw = {t, 0, 0, 0, 0, FR_OK};
    uw.run();
    uint32_t up_bytes = uw.bytes, up_sum = uw.sum;
    uint32_t up_cl = (up_bytes + cbytes - 1) / cbytes;
    uint32_t used = bm_cl + up_cl + 1;
    if (used + 4 > ncl) return FR_MKFS_ABORTED;
    uint32_t c_bm = 2, c_up = 2 + bm_cl, c_root = 2 + bm_cl + up_cl;
    LBA_t base = t->base;
    uint8_t *b = t->buf;
    FRESULT r;
    // FAT: media entries, then a chain for each of bitmap, up-case table, root.
    for (uint32_t s = 0; s < fl; s++) {
        memset(b, 0, SS);
        for (uint32_t k = 0; k < SS / 4; k++) {
            uint32_t e = s * (SS / 4) + k, v = 0;
            // With one bitmap cluster and two for the table, c_up is 3 and c_root 5, so entries 2
            // to 5 hold end, 4, end, end.
            if (e == 0) v = 0xFFFFFFF8;
            else if (e == 1) v = 0xFFFFFFFF;
            else if (e >= c_bm && e < c_up) v = e + 1 == c_up ? 0xFFFFFFFF : e + 1;
            else if (e >= c_up && e < c_root) v = e + 1 == c_root ? 0xFFFFFFFF : e + 1;
            else if (e == c_root) v = 0xFFFFFFFF;
            else if (e > c_root) break;
            st32(b + k * 4, v);
        }
        r = mk_write(t, base + fo + s, 1);
        if (r != FR_OK) return r;
    }
    // Allocation bitmap
    LBA_t heap = base + ho;
    for (uint32_t s = 0; s < bm_cl * au; s++) {
        memset(b, 0, SS);
        for (uint32_t k = 0; k < SS * 8; k++) {
            // Bit 0 stands for cluster 2. The system clusters are contiguous from there, so the
            // first used bits are set; four clusters give 0x0F.
            uint32_t bit = s * SS * 8 + k;
            if (bit >= used) break;
            b[k / 8] |= (uint8_t)(1u << (k % 8));
        }
        r = mk_write(t, heap + s, 1);
        if (r != FR_OK) return r;
    }
    // Up-case table
    LBA_t up_sect = heap + (c_up - 2) * au;
    uw = {t, up_sect, 0, 0, 0, FR_OK};
    uw.run();
    if (uw.err != FR_OK) return uw.err;
    // After run, uw.sect is the first sector not yet written, so this clears the rest of the
    // table's last cluster.
    r = mk_zero(t, uw.sect, up_sect + up_cl * au - uw.sect);
    if (r != FR_OK) return r;
    // Root directory
    LBA_t root = heap + (c_root - 2) * au;
    memset(b, 0, SS);
    b[0] = ET_BITMAP;
    st32(b + 20, c_bm);
    st64(b + 24, bm_bytes);
    b[32] = ET_UPCASE;
    st32(b + 36, up_sum);
    st32(b + 52, c_up);
    st64(b + 56, up_bytes);
    r = mk_write(t, root, 1);
    // A zero entry type ends the directory, so the rest of the cluster must not keep old data.
    if (r == FR_OK) r = mk_zero(t, root + 1, au - 1);
    if (r != FR_OK) return r;
    // Boot region, main and backup
    uint32_t vid = make_volid();
    // The backup region follows at sector 12. The checksum runs over sectors 0 to 10 in order, and
    // sector 11 repeats it 128 times.
    for (int copy = 0; copy < 2; copy++) {
        LBA_t bb = base + copy * 12;
        uint32_t sum = 0;
        for (uint32_t s = 0; s < 11; s++) {
            memset(b, 0, SS);
            if (s == 0) {
                b[0] = 0xEB; b[1] = 0x76; b[2] = 0x90;
                memcpy(b + 3, "EXFAT   ", 8);
                st64(b + 64, base);
                st64(b + 72, sz);
                st32(b + 80, fo);
                st32(b + 84, fl);
                st32(b + 88, ho);
                st32(b + 92, ncl);
                st32(b + 96, c_root);
                st32(b + 100, vid);
                st16(b + 104, 0x0100);
                b[108] = 9;
                b[109] = (uint8_t)shift;
                b[110] = 1;
                b[111] = 0x80;
                b[112] = (uint8_t)((uint64_t)used * 100 / ncl);
                b[120] = 0xF4;   // boot code: halt
                // Jumps back to the halt at 120, which the jump at byte 0 also reaches (2 + 0x76).
                b[121] = 0xEB; b[122] = 0xFD;
                st16(b + 510, 0xAA55);
            } else if (s <= 8) {
                st16(b + 510, 0xAA55);
            }
            sum = boot_sum(sum, b, s == 0);
            r = mk_write(t, bb + s, 1);
            if (r != FR_OK) return r;
        }
        for (uint32_t k = 0; k < SS / 4; k++) st32(b + k * 4, sum);
        r = mk_write(t, bb + 11, 1);
        if (r != FR_OK) return r;
    }
    // Clears the eight sectors between the backup boot region and the FAT.
    r = mk_zero(t, base + 24, fo - 24);
    if (r != FR_OK) return r;
    t->type = FS_EXFAT;
    return FR_OK;
}

}  // namespace oxfat
