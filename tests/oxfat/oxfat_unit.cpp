// Focused tests of the FAT library over an in-memory disk: short names and their
// tails, paths with "." and "..", the current directory, time stamps, attributes,
// write protection, labels, link maps, and damaged volumes that must give an error
// result instead of a crash or a loop.
#include "disk_image.h"
#include "lib/oxfat/oxfat.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// A freshly formatted and mounted volume in memory. The library works on img through disk, so
// tests can damage bytes in img or set flags in disk and watch the results. fs.drv points at this
// object's own disk and disk at its img buffer, so a Vol must not be copied or moved.
struct Vol {
    std::vector<uint8_t> img;
    DiskImage disk;
    FATFS fs;
    // The FAT type can follow from the size: option 9 gives FAT12 with 4000 sectors and FAT16 with
    // 40000, as kTypes relies on. EXPECT does not stop the test, so a failed format shows up again
    // in the calls after it.
    explicit Vol(uint32_t sectors, uint8_t opt = 9, uint32_t au = 0) : img((size_t)sectors * 512) {
        disk_use_memory(&disk, img.data(), sectors);
        memset(&fs, 0, sizeof(fs));
        fs.drv = &disk;
        uint8_t work[512];
        EXPECT_EQ(f_mkfs(&fs, opt, au, work, sizeof(work)), FR_OK);
        EXPECT_EQ(f_mount(&fs), FR_OK);
    }
    // Creates the file or replaces its content. The close result counts as well, because a close
    // can fail after a good write; if both fail, the write error is returned.
    FRESULT put(const char *path, const std::string &data) {
        FIL f;
        FRESULT r = f_open(&fs, &f, path, FA_WRITE | FA_CREATE_ALWAYS);
        if (r != FR_OK) return r;
        UINT bw;
        r = f_write(&f, data.data(), (UINT)data.size(), &bw);
        FRESULT r2 = f_close(&f);
        return r != FR_OK ? r : r2;
    }
    // A failed open gives "<missing>", which shows up in the failure message of a comparison. The
    // string is sized from f_size and zero filled, so bytes that a failed or short read did not
    // deliver stay '\0' and differ from the expected text.
    std::string get(const char *path) {
        FIL f;
        if (f_open(&fs, &f, path, FA_READ) != FR_OK) return "<missing>";
        std::string s(f_size(&f), '\0');
        UINT br;
        f_read(&f, s.data(), (UINT)s.size(), &br);
        f_close(&f);
        return s;
    }
    std::string alt(const char *path) {
        FILINFO fi;
        if (f_stat(&fs, path, &fi) != FR_OK) return "<missing>";
        return fi.altname;
    }
};

// One volume of each type for the tests that must hold everywhere.
struct TypeCase { const char *name; uint32_t sectors; uint8_t opt; uint8_t type; };
// Option and size together select the type, so changing one of them can turn a case into another
// type. PathsDotsAndCurrentDirectory asserts the type that came out.
const TypeCase kTypes[] = {{"fat12", 4000, 9, FS_FAT12}, {"fat16", 40000, 9, FS_FAT16},
                           {"fat32", 140000, 10, FS_FAT32}, {"exfat", 8192, 12, FS_EXFAT}};

// A TEST_P of this class runs once for each row of kTypes, with a new volume each time.
class AllTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(AllTypes, PathsDotsAndCurrentDirectory) {
    Vol v(GetParam().sectors, GetParam().opt);
    ASSERT_EQ(v.fs.fs_type, GetParam().type);
    ASSERT_EQ(f_mkdir(&v.fs, "/lib"), FR_OK);
    // No leading slash: the path is taken from the current directory, which is still the root.
    ASSERT_EQ(f_mkdir(&v.fs, "lib/sub"), FR_OK);
    ASSERT_EQ(v.put("/lib/sub/../x.txt", "x"), FR_OK);
    EXPECT_EQ(v.get("/LIB/./X.TXT"), "x");
    ASSERT_EQ(f_chdir(&v.fs, "lib/sub"), FR_OK);
    char cwd[64];
    ASSERT_EQ(f_getcwd(&v.fs, cwd, sizeof(cwd)), FR_OK);
    EXPECT_STREQ(cwd, "/lib/sub");
    EXPECT_EQ(v.get("../x.txt"), "x");
    // Four bytes cannot hold "/lib/sub" and its end, and the call must report that instead of
    // cutting the text.
    EXPECT_EQ(f_getcwd(&v.fs, cwd, 4), FR_NOT_ENOUGH_CORE);
    EXPECT_EQ(f_unlink(&v.fs, "/lib/sub"), FR_DENIED);     // the current directory
    EXPECT_EQ(f_chdir(&v.fs, "/lib/x.txt"), FR_NO_PATH);   // not a directory
    EXPECT_EQ(f_chdir(&v.fs, "/nowhere"), FR_NO_PATH);
    ASSERT_EQ(f_chdir(&v.fs, "/"), FR_OK);
    EXPECT_EQ(f_unlink(&v.fs, "/lib"), FR_DENIED);          // not empty
    // Works only because the chdir to "/" came before; the same call was refused while this was
    // the current directory.
    EXPECT_EQ(f_unlink(&v.fs, "/lib/sub"), FR_OK);
    EXPECT_EQ(f_open(&v.fs, nullptr, "/x", FA_READ), FR_INVALID_OBJECT);
    FIL f;
    EXPECT_EQ(f_open(&v.fs, &f, "/", FA_READ), FR_INVALID_NAME);
    // A folder opened as a file gives FR_NO_FILE, while a missing folder in the middle of a path
    // gives FR_NO_PATH.
    EXPECT_EQ(f_open(&v.fs, &f, "/lib", FA_READ), FR_NO_FILE);
    EXPECT_EQ(f_open(&v.fs, &f, "/nope/x", FA_READ), FR_NO_PATH);
    EXPECT_EQ(f_open(&v.fs, &f, "/bad:name", FA_WRITE | FA_CREATE_ALWAYS), FR_INVALID_NAME);
    EXPECT_EQ(f_mkdir(&v.fs, "/"), FR_EXIST);
    EXPECT_EQ(f_rename(&v.fs, "/lib", "/lib/inside"), FR_INVALID_NAME);
}

TEST_P(AllTypes, TimesAttributesAndStat) {
    Vol v(GetParam().sectors, GetParam().opt);
    ASSERT_EQ(v.put("/f.txt", "abc"), FR_OK);
    FILINFO fi;
    ASSERT_EQ(f_stat(&v.fs, "/F.TXT", &fi), FR_OK);
    EXPECT_STREQ(fi.fname, "f.txt");
    EXPECT_EQ(fi.fsize, 3u);
    EXPECT_EQ(fi.fattrib, AM_ARC);
    // The date is in the high half and the time in the low half. The comparison needs get_fattime
    // to return the same value now as when the file was created.
    uint32_t t = get_fattime();
    EXPECT_EQ(fi.fdate, (uint16_t)(t >> 16));
    EXPECT_EQ(fi.ftime, (uint16_t)t);
    FILINFO nt = {};
    // The year counts from 1980 in the bits from 9 up, the month starts at bit 5 and the day at
    // bit 0, so this is 0x2821.
    nt.fdate = (20 << 9) | (1 << 5) | 1;   // 2000-01-01
    nt.ftime = 0;
    ASSERT_EQ(f_utime(&v.fs, "/f.txt", &nt), FR_OK);
    ASSERT_EQ(f_stat(&v.fs, "/f.txt", &fi), FR_OK);
    EXPECT_EQ(fi.fdate, nt.fdate);
    EXPECT_EQ(fi.ftime, 0);
    // The last argument selects the bits to change and the one before it gives their values. Here
    // the read-only bit is set; the later call with 0 and the same mask clears it, and only then
    // may the file be removed.
    ASSERT_EQ(f_chmod(&v.fs, "/f.txt", AM_RDO, AM_RDO), FR_OK);
    FIL f;
    EXPECT_EQ(f_open(&v.fs, &f, "/f.txt", FA_WRITE), FR_DENIED);
    EXPECT_EQ(f_unlink(&v.fs, "/f.txt"), FR_DENIED);
    ASSERT_EQ(f_chmod(&v.fs, "/f.txt", 0, AM_RDO), FR_OK);
    EXPECT_EQ(f_unlink(&v.fs, "/f.txt"), FR_OK);
    // The root has no directory entry of its own that stat could report.
    EXPECT_EQ(f_stat(&v.fs, "/", &fi), FR_INVALID_NAME);
    ASSERT_EQ(f_mkdir(&v.fs, "/d"), FR_OK);
    ASSERT_EQ(f_stat(&v.fs, "/d", &fi), FR_OK);
    EXPECT_EQ(fi.fattrib & AM_DIR, AM_DIR);
}

TEST_P(AllTypes, WriteProtection) {
    Vol v(GetParam().sectors, GetParam().opt);
    ASSERT_EQ(v.put("/f.txt", "abc"), FR_OK);
    // Set only now, because formatting and creating the file need a writable disk.
    v.disk.write_protected = true;
    FIL f;
    EXPECT_EQ(f_open(&v.fs, &f, "/g.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    // Opening for writing is refused at once, before any data is written.
    EXPECT_EQ(f_open(&v.fs, &f, "/f.txt", FA_WRITE), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir(&v.fs, "/d"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_unlink(&v.fs, "/f.txt"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_rename(&v.fs, "/f.txt", "/h"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_setlabel(&v.fs, "X"), FR_WRITE_PROTECTED);
    EXPECT_EQ(v.get("/f.txt"), "abc");   // reading still works
    uint8_t work[512];
    EXPECT_EQ(f_mkfs(&v.fs, 9, 0, work, sizeof(work)), FR_WRITE_PROTECTED);
}

TEST_P(AllTypes, LabelsAndSerial) {
    Vol v(GetParam().sectors, GetParam().opt);
    char lab[OXFAT_LABEL_BUF];
    uint32_t serial = 0;
    ASSERT_EQ(f_getlabel(&v.fs, lab, &serial), FR_OK);
    EXPECT_STREQ(lab, "");
    EXPECT_EQ(serial, make_volid());
    ASSERT_EQ(f_setlabel(&v.fs, "OmbrixDsk"), FR_OK);
    ASSERT_EQ(f_getlabel(&v.fs, lab, nullptr), FR_OK);
    // FAT stores labels in upper case, exFAT keeps the case as given.
    EXPECT_STREQ(lab, GetParam().type == FS_EXFAT ? "OmbrixDsk" : "OMBRIXDSK");
    // Twelve characters are one more than the eleven a label can have.
    EXPECT_EQ(f_setlabel(&v.fs, "TWELVE CHARS"), FR_INVALID_NAME);
    ASSERT_EQ(f_setlabel(&v.fs, ""), FR_OK);
    ASSERT_EQ(f_getlabel(&v.fs, lab, nullptr), FR_OK);
    EXPECT_STREQ(lab, "");
}

TEST_P(AllTypes, SeekPastEndZeroFillsAndLinkMap) {
    Vol v(GetParam().sectors, GetParam().opt);
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/s.bin", FA_READ | FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string junk(20000, 'J');
    UINT n;
    ASSERT_EQ(f_write(&f, junk.data(), (UINT)junk.size(), &n), FR_OK);
    // Cuts the file down to 10 bytes. The space it gives up still held 'J's and may be taken again
    // by the next seek, which has to write zeros there.
    ASSERT_EQ(f_lseek(&f, 10), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    ASSERT_EQ(f_lseek(&f, 15000), FR_OK);   // the old 'J's must not come back
    EXPECT_EQ(f_size(&f), 15000u);
    ASSERT_EQ(f_write(&f, "end", 3, &n), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    std::string s = v.get("/s.bin");
    ASSERT_EQ(s.size(), 15003u);
    EXPECT_EQ(s.substr(0, 10), std::string(10, 'J'));
    // The zeros run from 10 to 15000, which is 14990 bytes, and "end" brings the size to 15003.
    EXPECT_EQ(s.substr(10, 14990), std::string(14990, '\0'));
    EXPECT_EQ(s.substr(15000), "end");
    // A read-only file stops at its end and can take a link map.
    ASSERT_EQ(f_open(&v.fs, &f, "/s.bin", FA_READ), FR_OK);
    uint32_t need = 0, tbl[64];
    ASSERT_EQ(f_linkmap(&f, nullptr, &need), FR_OK);
    // Two entries are too few even for this file. The call must fail and put the needed length in
    // the variable, the same number that the query with a null table gave.
    uint32_t small = 2;
    EXPECT_EQ(f_linkmap(&f, tbl, &small), FR_NOT_ENOUGH_CORE);
    EXPECT_EQ(small, need);
    uint32_t len = 64;
    ASSERT_EQ(f_linkmap(&f, tbl, &len), FR_OK);
    ASSERT_EQ(f_lseek(&f, 15001), FR_OK);
    char buf[8];
    ASSERT_EQ(f_read(&f, buf, sizeof(buf), &n), FR_OK);
    // From 15001 only two of the 15003 bytes are left, so the read for eight returns "nd".
    EXPECT_EQ(std::string(buf, n), "nd");
    // On a read-only handle the seek stops at the file size; on the writable handle above the same
    // call made the file longer.
    ASSERT_EQ(f_lseek(&f, 99999), FR_OK);
    EXPECT_EQ(f_tell(&f), 15003u);
    EXPECT_EQ(f_write(&f, "x", 1, &n), FR_DENIED);
    f_close(&f);
    ASSERT_EQ(f_open(&v.fs, &f, "/s.bin", FA_WRITE), FR_OK);
    // A handle open for writing is refused a link map, even for the length query.
    EXPECT_EQ(f_linkmap(&f, nullptr, &need), FR_DENIED);
    f_close(&f);
}

TEST_P(AllTypes, VolumeFullGivesShortWrite) {
    uint8_t t = GetParam().type;
    Vol v(t == FS_EXFAT ? 4096 : t == FS_FAT32 ? 140000 : t == FS_FAT16 ? 9000 : 2000, GetParam().opt);
    uint32_t nfree;
    ASSERT_EQ(f_getfree(&v.fs, &nfree), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/big", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string chunk(65536, 'z');
    // Starts at 1 only to enter the loop. A full volume is no error result: the last writes return
    // FR_OK with a smaller n, and a count of 0 ends the loop.
    UINT n = 1;
    uint64_t total = 0;
    while (n) {
        ASSERT_EQ(f_write(&f, chunk.data(), (UINT)chunk.size(), &n), FR_OK);
        total += n;
    }
    ASSERT_EQ(f_close(&f), FR_OK);
    // The file must have used up each free cluster completely. With 1000 free clusters of 4
    // sectors it would be 1000 * 4 * 512 = 2048000 bytes.
    EXPECT_EQ(total, (uint64_t)nfree * v.fs.csize * 512);
    ASSERT_EQ(f_getfree(&v.fs, &nfree), FR_OK);
    EXPECT_EQ(nfree, 0u);
    // A new folder needs a cluster for its entries. The same call succeeds below once removing the
    // file has given the space back.
    EXPECT_EQ(f_mkdir(&v.fs, "/d"), FR_DENIED);
    ASSERT_EQ(f_unlink(&v.fs, "/big"), FR_OK);
    ASSERT_EQ(f_mkdir(&v.fs, "/d"), FR_OK);
}


// A file renamed while open: its close must not write over the entry that now holds
// another file.
TEST_P(AllTypes, RenamedWhileOpenDoesNotClobberOtherEntries) {
    Vol v(GetParam().sectors, GetParam().opt);
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/a.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT n;
    ASSERT_EQ(f_write(&f, "first", 5, &n), FR_OK);
    ASSERT_EQ(f_rename(&v.fs, "/a.txt", "/moved.txt"), FR_OK);
    ASSERT_EQ(v.put("/other.txt", "other content"), FR_OK);   // may reuse the old slot
    // The write itself still succeeds on the old handle; the mismatch has to be noticed at close,
    // where the directory entry would be updated.
    ASSERT_EQ(f_write(&f, " more", 5, &n), FR_OK);
    EXPECT_EQ(f_close(&f), FR_INT_ERR);
    EXPECT_EQ(v.get("/other.txt"), "other content");
    FILINFO fi;
    // Only the entry is checked. What the moved file contains after the failed close is left open.
    EXPECT_EQ(f_stat(&v.fs, "/moved.txt", &fi), FR_OK);
}

// The suffix comes from the case name, giving tests such as Types/AllTypes.WriteProtection/fat12.
// It has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Types, AllTypes, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase> &i) { return std::string(i.param.name); });

TEST(ShortNames, TailsAndCaseFlags) {
    Vol v(4000);
    // The order matters, because a numbered tail depends on the names already present: the four
    // long names take ~1 to ~4 in turn. For "Long file name.txt" the spaces are dropped, six
    // letters are kept and the tail is added, giving LONGFI~1.TXT. The extension is what follows
    // the last dot, hence ARCHIV~1.GZ.
    struct { const char *name; const char *alt; } cases[] = {
        {"/readme.txt", "README.TXT"},            // case flags, no long name
        {"/README2.TXT", "README2.TXT"},
        {"/Long file name.txt", "LONGFI~1.TXT"},
        {"/Long file name 2.txt", "LONGFI~2.TXT"},
        {"/Long file name 3.txt", "LONGFI~3.TXT"},
        {"/Long file name 4.txt", "LONGFI~4.TXT"},
        {"/a+b.c", "A_B~1.C"},
        {"/.hidden", "HIDDEN~1"},
        {"/archive.tar.gz", "ARCHIV~1.GZ"},
        {"/Mixed.Txt", "MIXED.TXT"},
    };
    for (auto &c : cases) {
        // The content is the file's own path, so a lookup that lands on the wrong file is noticed.
        ASSERT_EQ(v.put(c.name, c.name), FR_OK) << c.name;
        EXPECT_EQ(v.alt(c.name), c.alt) << c.name;
        EXPECT_EQ(v.get(c.name), c.name);
    }
    // The fifth tail switches to a hashed form, still unique and still readable.
    ASSERT_EQ(v.put("/Long file name 5.txt", "5"), FR_OK);
    std::string a5 = v.alt("/Long file name 5.txt");
    // Two letters of the name, four hashed characters, "~1" and ".TXT" make 2 + 4 + 2 + 4 = 12.
    // The hashed characters at 2 to 5 are not compared.
    EXPECT_EQ(a5.size(), 12u);
    EXPECT_EQ(a5.substr(0, 2), "LO");
    EXPECT_EQ(a5.substr(6), "~1.TXT");
    // Short names open the file too, as on hosts.
    EXPECT_EQ(v.get("/longfi~2.txt"), "/Long file name 2.txt");
    FILINFO fi;
    ASSERT_EQ(f_stat(&v.fs, "/readme.txt", &fi), FR_OK);
    EXPECT_STREQ(fi.fname, "readme.txt");
}

TEST(Names, UnicodeAndLimits) {
    Vol v(8192, 12);
    Vol w(4000);
    for (Vol *x : {&v, &w}) {
        // The literal is split because a hex escape takes in all hex digits that follow, and the
        // 'b' and 'e' of "ber" would be read as part of it.
        ASSERT_EQ(x->put("/\xC3\xBC" "ber.txt", "u"), FR_OK);
        EXPECT_EQ(x->get("/\xC3\x9C" "BER.TXT"), "u");   // case-insensitive beyond ASCII
        // 255 characters is the longest name allowed, so the second one is just over the limit.
        std::string longest(255, 'n'), too_long(256, 'n');
        EXPECT_EQ(x->put(("/" + longest).c_str(), "l"), FR_OK);
        EXPECT_EQ(x->get(("/" + longest).c_str()), "l");
        EXPECT_EQ(x->put(("/" + too_long).c_str(), "l"), FR_INVALID_NAME);
        // The byte 0xFF cannot occur in UTF-8, so the name has to be refused rather than stored in
        // some changed form.
        EXPECT_EQ(x->put("/bad\xFFutf8", "l"), FR_INVALID_NAME);
        // Dots at the end are dropped when the name is stored, so the file is found without them.
        EXPECT_EQ(x->put("/trailing dots...", "t"), FR_OK);
        EXPECT_EQ(x->get("/trailing dots"), "t");
        FILINFO fi;
        std::string cjk;
        // Each character takes three bytes, 600 in all. The name is still valid because the limit
        // counts characters and not bytes, and fi.fname must have room for it.
        for (int i = 0; i < 200; i++) cjk += "\xE6\x97\xA5";
        ASSERT_EQ(x->put(("/" + cjk).c_str(), "c"), FR_OK);
        ASSERT_EQ(f_stat(&x->fs, ("/" + cjk).c_str(), &fi), FR_OK);
        EXPECT_EQ(std::string(fi.fname), cjk);
    }
}

TEST(Mount, NoFilesystemAndPartitions) {
    // Filled with 0xFF so that neither a boot sector nor a partition table can be found.
    std::vector<uint8_t> img(4096 * 512, 0xFF);
    DiskImage d;
    disk_use_memory(&d, img.data(), 4096);
    FATFS fs = {};
    fs.drv = &d;
    fs.part = 1;
    EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM);
    // The null file pointer is reported first, although the volume is not mounted either; with a
    // real FIL the next call gives FR_NOT_ENABLED.
    EXPECT_EQ(f_open(&fs, nullptr, "/x", 0), FR_INVALID_OBJECT);
    FIL f;
    EXPECT_EQ(f_open(&fs, &f, "/x", FA_READ), FR_NOT_ENABLED);
    uint8_t work[512];
    fs.part = 0;
    ASSERT_EQ(f_mkfs(&fs, FM_FAT, 0, work, sizeof(work)), FR_OK);   // with an MBR
    // The partition table starts at byte 446 of the MBR, and the type is byte 4 of an entry, so
    // 450 is the type of the first partition.
    EXPECT_EQ(img[450], 0x01);                                       // FAT12 partition
    fs.part = 1;
    ASSERT_EQ(f_mount(&fs), FR_OK);
    EXPECT_EQ(fs.volbase, 63u);
    EXPECT_EQ(f_umount(&fs), FR_OK);
    fs.part = 2;
    EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM);
    // Formatting partition 1 in place keeps the MBR.
    img[0] = 0x5A;
    fs.part = 1;
    ASSERT_EQ(f_mkfs(&fs, FM_ANY, 0, work, sizeof(work)), FR_OK);
    EXPECT_EQ(img[0], 0x5A);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    EXPECT_EQ(fs.volbase, 63u);
    // With the disk failing, the lookup of a missing name must report the disk error and not
    // FR_NO_FILE. The flag is cleared again before the unmount, which has to succeed.
    d.fail_io = true;
    FILINFO fi;
    EXPECT_EQ(f_stat(&fs, "/zz", &fi), FR_DISK_ERR);
    d.fail_io = false;
    EXPECT_EQ(f_umount(&fs), FR_OK);
    EXPECT_EQ(f_stat(&fs, "/zz", &fi), FR_NOT_ENABLED);
}

// Damage: a FAT chain that loops, a directory chain that loops, an entry pointing
// outside the volume. Every call must return, with an error where data is unreachable.
TEST(Damage, LoopsAndWildPointersGiveErrors) {
    for (auto tc : kTypes) {
        Vol v(tc.sectors, tc.opt);
        std::string data(5000, 'd');
        // The pattern has a period of 23, which does not divide a sector: 512 % 23 is 6, so the
        // second sector starts with 'g' and not 'a'. A chain that repeats one cluster therefore
        // gives data that differs from the original.
        for (size_t i = 0; i < data.size(); i++) data[i] = (char)('a' + i % 23);
        ASSERT_EQ(v.put("/f.bin", data), FR_OK);
        ASSERT_EQ(f_mkdir(&v.fs, "/dir"), FR_OK);
        // Forty long names give the folder about 3.5 KB of entries on FAT, so that a listing has
        // more than one sector to walk.
        for (int i = 0; i < 40; i++) ASSERT_EQ(v.put(("/dir/file number " + std::to_string(i)).c_str(), "x"), FR_OK);
        FIL f;
        ASSERT_EQ(f_open(&v.fs, &f, "/f.bin", FA_READ), FR_OK);
        uint32_t first = f.obj.sclust;
        f_close(&f);
        // Unmounted before the image is edited, so that the library cannot work from, or write
        // back, sectors it still holds in memory.
        ASSERT_EQ(f_umount(&v.fs), FR_OK);
        // Make every FAT entry point at the file's first cluster.
        LBA_t fat = v.fs.fatbase;
        // Cluster numbers start at 2. The file's own first entry is overwritten as well, so its
        // chain points back to itself.
        for (uint32_t c = 2; c < v.fs.n_fatent && c < 2000; c++) {
            uint8_t *p = v.img.data() + (size_t)fat * 512;
            switch (tc.type) {
                case FS_FAT12: {
                    // A FAT12 entry takes one and a half bytes. Entry 2 is in the low 12 bits of
                    // the word at byte 3, entry 3 in the high 12 bits of the word at byte 4. The
                    // masks keep the four bits that belong to the neighbour.
                    uint32_t bo = c + c / 2;
                    uint16_t w = p[bo] | (p[bo + 1] << 8);
                    w = (c & 1) ? (uint16_t)((w & 0x000F) | (first << 4)) : (uint16_t)((w & 0xF000) | first);
                    p[bo] = (uint8_t)w; p[bo + 1] = (uint8_t)(w >> 8);
                    break;
                }
                case FS_FAT16: p[c * 2] = (uint8_t)first; p[c * 2 + 1] = (uint8_t)(first >> 8); break;
                // FAT32 and exFAT both use four bytes per entry. The copy takes the host's byte
                // order, which must be little-endian as on the disk.
                default: memcpy(p + c * 4, &first, 4); break;
            }
        }
        ASSERT_EQ(f_mount(&v.fs), FR_OK) << tc.name;
        std::string s = v.get("/f.bin");   // exFAT keeps this file contiguous: still fine
        if (tc.type != FS_EXFAT) {
            EXPECT_TRUE(s != data) << tc.name;   // the loop repeats one cluster
        }
        FF_DIR d;
        if (f_opendir(&v.fs, &d, "/dir") == FR_OK) {
            FILINFO fi;
            // The counter bounds the walk: a listing that runs in a circle fails the check below
            // instead of hanging the test.
            int n = 0;
            while (f_readdir(&d, &fi) == FR_OK && fi.fname[0] && n < 100000) n++;
            EXPECT_LT(n, 100000);
        }
        // The results from here on are not checked, since they depend on how the damage is met.
        // What counts is that the calls return.
        v.put("/dir/new one", "n");
        f_unlink(&v.fs, "/f.bin");
        f_rename(&v.fs, "/dir", "/dir2");
        uint32_t nfree;
        f_getfree(&v.fs, &nfree);
        f_umount(&v.fs);
    }
}


// exFAT: data past the valid data length reads as zeros, and opening such a file for
// writing zeroes that part on disk first.
TEST(Exfat, ValidDataLengthBelowSize) {
    Vol v(8192, 12);
    std::string data(3000, 'A');
    ASSERT_EQ(v.put("/pre.bin", data), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/pre.bin", FA_READ), FR_OK);
    uint32_t first = f.obj.sclust;
    f_close(&f);
    ASSERT_EQ(f_umount(&v.fs), FR_OK);
    // Find the stream entry of the file, lower its valid length, fix the set checksum.
    bool patched = false;
    // Directory entries are 32 bytes, so the search goes in such steps through the whole image. It
    // looks for a file entry (0x85) followed by its stream entry (0xC0), and the first cluster
    // must match too, so that another file's entry is not patched.
    for (size_t o = 0; o + 64 <= v.img.size() && !patched; o += 32) {
        uint8_t *e = v.img.data() + o;
        if (e[0] != 0x85 || e[32] != 0xC0) continue;
        uint32_t c;
        memcpy(&c, e + 32 + 20, 4);
        if (c != first) continue;
        uint64_t vdl = 1000;
        // Only the valid length at byte 8 changes; the file size stays 3000. The 'A's past 1000
        // remain on disk, so a library that ignored the valid length would return them.
        memcpy(e + 32 + 8, &vdl, 8);
        uint16_t sum = 0;
        // Byte 1 counts the entries that follow the first one. "pre.bin" has a stream entry and
        // one name entry, so the set is (2 + 1) * 32 = 96 bytes.
        for (uint32_t i = 0; i < (e[1] + 1u) * 32; i++) {
            // These two bytes hold the checksum itself and are not part of the sum.
            if (i == 2 || i == 3) continue;
            // Rotates the 16-bit sum right by one and adds the byte: 0x0001 and a byte of 0 give
            // 0x8000.
            sum = (uint16_t)(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + e[i]);
        }
        memcpy(e + 2, &sum, 2);
        patched = true;
    }
    ASSERT_TRUE(patched);
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    std::string want = std::string(1000, 'A') + std::string(2000, '\0');
    EXPECT_TRUE(v.get("/pre.bin") == want);
    ASSERT_EQ(f_open(&v.fs, &f, "/pre.bin", FA_READ | FA_WRITE), FR_OK);
    // Writes the last byte, far past the valid length. The bytes from 1000 to 2998 must still read
    // as zeros afterwards and not as the old 'A's.
    ASSERT_EQ(f_lseek(&f, 2999), FR_OK);
    UINT n;
    ASSERT_EQ(f_write(&f, "Z", 1, &n), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    want[2999] = 'Z';
    EXPECT_TRUE(v.get("/pre.bin") == want);
}


// exFAT: a damaged main boot region is replaced by the backup one.
TEST(Exfat, BackupBootRegion) {
    Vol v(8192, 12);
    ASSERT_EQ(v.put("/keep.txt", "kept"), FR_OK);
    ASSERT_EQ(f_umount(&v.fs), FR_OK);
    v.img[80] ^= 0x40;   // FatOffset of the main boot sector: its checksum no longer fits
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    // The flipped bit turns 32 into 96 in the main sector, so 32 can only come from the backup.
    EXPECT_EQ(v.fs.fatbase, 32u);
    EXPECT_EQ(v.get("/keep.txt"), "kept");
    ASSERT_EQ(f_umount(&v.fs), FR_OK);
    // The backup region starts at sector 12, and the same field is changed there. The main sector
    // still has its flipped bit, as the mount is not expected to have repaired it.
    v.img[12 * 512 + 80] ^= 0x40;   // both regions damaged: the main one is taken as it is
    FRESULT r = f_mount(&v.fs);
    // Both results are accepted, because a volume with a wrong FAT position may or may not pass
    // the other checks of the mount. If it mounts, the position must be the 32 + 64 = 96 of the
    // main sector.
    EXPECT_TRUE(r == FR_OK || r == FR_NO_FILESYSTEM);
    if (r == FR_OK) {
        EXPECT_EQ(v.fs.fatbase, 32u + 0x40);
    }
}

}  // namespace
