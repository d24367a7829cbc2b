// Model test of the FAT library: a long random sequence of operations (create, write at
// offsets, seek past the end, truncate, rename across folders, mkdir, rmdir, unlink,
// reopen, remount) runs on the library over an in-memory disk and on a plain model of
// the tree; every result, listing and file content must agree after every step.
//   oxfat_model SECTORS MKFS_OPT AU SEED STEPS [IMAGE_OUT]
// IMAGE_OUT receives the final image (the ctest driver runs the host fsck on it).
#include "disk_image.h"
#include "lib/oxfat/oxfat.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

// One file or folder of the expected tree. The op_ functions apply a random step to the library
// and the same change to these nodes; the check_ functions then compare the two. A folder's data
// stays empty, so it adds nothing to total_bytes.
struct Node {
    bool dir;
    std::string name;              // as created (case kept)
    std::vector<uint8_t> data;
};

// Each ancestor of a key must be a key too, because lib_path walks down through model[...], which
// would insert an empty Node for a missing one. The root has no Node; keys_where adds "" by hand.
static std::map<std::string, Node> model;   // key: folded absolute path ("" = root)
static FATFS fs;
static DiskImage disk;
static std::vector<uint8_t> image;
static uint64_t rng_state;
static long step_no;
static size_t total_bytes;
// The model knows no full disk: a create or write that the volume cannot hold ends the run. This
// bounds the file data, so SECTORS and AU have to leave room for it plus folders and partly used
// clusters.
static const size_t byte_limit = 1200000;
// How often each interesting outcome happened (printed at the end).
static long n_rmdir, n_rmdir_refused, n_move_dir, n_move_across, n_into_itself, n_onto_existing;

// Takes the high bits of a linear congruential generator, as its low bits repeat with short
// periods. The shift leaves 31 bits, so a result is below 2^31 even for a larger n. n = 0 gives 0
// but still advances the state. The random choices all come from here, so adding or dropping one
// call changes the rest of the run for a given SEED.
static uint32_t rnd(uint32_t n) {
    rng_state = rng_state * 6364136223846793005ull + 1442695040888963407ull;
    return n ? (uint32_t)((rng_state >> 33) % n) : 0;
}

// Folding ASCII letters is enough for the keys, because names[] has one spelling of each non-ASCII
// name and lib_path varies ASCII letters only.
static std::string fold(const std::string &s) {
    std::string o = s;
    for (auto &c : o) if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    return o;
}

[[noreturn]] static void die(const char *what, const std::string &detail, int got = -1, int want = -1) {
    fprintf(stderr, "step %ld: %s %s (got %d, expected %d)\n", step_no, what, detail.c_str(), got, want);
    exit(1);
}

static void expect(FRESULT got, FRESULT want, const char *what, const std::string &p) {
    if (got != want) die(what, p, got, want);
}

static const char *names[] = {"a", "B", "long file name number one.txt", "\xC3\x9Cn\xC3\xAF.dat", "x.y.z",
                              "UPPER.TXT", "lower.txt", "MiXeD.Txt", "dir one", "d2", "some folder with a long name",
                              "c", "data.bin", "ends in space and dot", "\xE6\x97\xA5\xE6\x9C\xAC.txt"};

// "/a/b" gives "/a", "/a" gives "" and "" gives "" again, so the root counts as its own parent.
static std::string parent_of(const std::string &k) {
    size_t p = k.rfind('/');
    return p == std::string::npos || p == 0 ? "" : k.substr(0, p);
}

// Path as given to the library (random case of ASCII letters), from a model key.
static std::string lib_path(const std::string &key) {
    if (key.empty()) return "/";
    // Rebuild from the stored names so that the case is the created one, then vary it.
    std::string out, k;
    size_t i = 1;
    while (i <= key.size()) {
        size_t j = key.find('/', i);
        if (j == std::string::npos) j = key.size();
        k += "/" + key.substr(i, j - i);
        std::string n = model[k].name;
        // One draw per path component: one time in four the whole component has its case swapped,
        // "MiXeD.Txt" becoming "mIxEd.tXT". Bytes of UTF-8 sequences lie outside both ranges and
        // stay.
        if (rnd(4) == 0) {
            for (auto &c : n) {
                if (c >= 'a' && c <= 'z') c = (char)(c - 32);
                else if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
            }
        }
        out += "/" + n;
        i = j + 1;
    }
    return out;
}

// The root comes first when dirs is set. Callers that must not pick it check for at least two keys
// and draw from index 1.
static std::vector<std::string> keys_where(bool dirs, bool files) {
    std::vector<std::string> v;
    if (dirs) v.push_back("");
    for (auto &kv : model) if ((kv.second.dir && dirs) || (!kv.second.dir && files)) v.push_back(kv.first);
    return v;
}

// The root has depth 0 and "/a/b/c" has depth 3. op_create and op_mkdir add nothing inside folders
// of depth 3; op_rename has no such limit, so moved trees can go deeper.
static int depth(const std::string &k) { return (int)std::count(k.begin(), k.end(), '/'); }

static bool has_children(const std::string &k) {
    for (auto &kv : model) if (parent_of(kv.first) == k && kv.first != k) return true;
    return false;
}

static void check_file(const std::string &key) {
    Node &n = model[key];
    FIL f;
    std::string p = lib_path(key);
    expect(f_open(&fs, &f, p.c_str(), FA_READ), FR_OK, "open for check", p);
    if (f_size(&f) != n.data.size()) die("size", p, (int)f_size(&f), (int)n.data.size());
    // Ten bytes more than the file holds, so reading the whole buffer also shows that the library
    // stops at the end of the file.
    std::vector<uint8_t> buf(n.data.size() + 10);
    UINT br;
    if (rnd(2)) {
        expect(f_read(&f, buf.data(), (UINT)buf.size(), &br), FR_OK, "read", p);
        if (br != n.data.size() || memcmp(buf.data(), n.data.data(), br)) die("content", p);
    } else {
        // random seeks, with a link map now and then
        uint32_t need = 0;
        static uint32_t tbl[4096];
        // With a null table the call only asks for the length needed. If that fails or the map
        // would not fit, the seeks below run without one.
        if (rnd(2) && f_linkmap(&f, nullptr, &need) == FR_OK && need <= 4096) {
            uint32_t len = 4096;
            expect(f_linkmap(&f, tbl, &len), FR_OK, "linkmap", p);
        }
        for (int i = 0; i < 4; i++) {
            size_t ofs = rnd((uint32_t)n.data.size() + 1), cnt = rnd(3000);
            expect(f_lseek(&f, ofs), FR_OK, "seek", p);
            expect(f_read(&f, buf.data(), (UINT)std::min(cnt, buf.size()), &br), FR_OK, "read", p);
            // With size 100, ofs 90 and cnt 3000 the call asks for 110 bytes and must get 10. At
            // ofs == size it must get 0.
            size_t want = std::min(cnt, n.data.size() - ofs);
            if (br != want || memcmp(buf.data(), n.data.data() + ofs, br)) die("seek content", p);
        }
    }
    expect(f_close(&f), FR_OK, "close", p);
}

// Compares in both directions: the loop rejects an entry the model lacks, a wrong kind or a wrong
// size, and the sorted name lists then catch missing or repeated entries and a changed letter
// case. "." and ".." are not in the model, so a listing that returned them would fail.
static void check_listing(const std::string &key) {
    FF_DIR d;
    std::string p = lib_path(key);
    expect(f_opendir(&fs, &d, p.c_str()), FR_OK, "opendir", p);
    std::vector<std::string> got, want;
    for (;;) {
        FILINFO fi;
        expect(f_readdir(&d, &fi), FR_OK, "readdir", p);
        if (!fi.fname[0]) break;
        got.push_back(fi.fname);
        std::string ck = key + "/" + fold(fi.fname);
        auto it = model.find(ck);
        if (it == model.end()) die("unexpected entry", ck);
        if (it->second.dir != !!(fi.fattrib & AM_DIR)) die("kind", ck);
        if (!it->second.dir && fi.fsize != it->second.data.size()) die("listed size", ck);
    }
    f_closedir(&d);
    for (auto &kv : model) if (parent_of(kv.first) == key) want.push_back(kv.second.name);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    if (got != want) die("listing differs", p, (int)got.size(), (int)want.size());
}

static void fill_random(std::vector<uint8_t> &v, size_t from, size_t n) {
    // The xorshift below would stay at 0 once x is 0, hence the | 1. It costs one draw per call
    // whatever n is, and v must already hold from + n bytes.
    uint32_t x = rnd(0xFFFFFFFF) | 1;
    for (size_t i = 0; i < n; i++) { x ^= x << 13; x ^= x >> 17; x ^= x << 5; v[from + i] = (uint8_t)x; }
}

// Half of the sizes are below 2000, four in ten below 20000 and one in ten below 150000; 0 is
// possible.
static size_t pick_size() {
    uint32_t r = rnd(10);
    return r < 5 ? rnd(2000) : r < 9 ? rnd(20000) : rnd(150000);
}

static void op_create() {
    auto dirs = keys_where(true, false);
    std::string dk = dirs[rnd((uint32_t)dirs.size())];
    if (depth(dk) >= 3) return;
    std::string nm = names[rnd(sizeof(names) / sizeof(names[0]))];
    std::string key = dk + "/" + fold(nm);
    std::string p = lib_path(dk) + (dk.empty() ? "" : "/") + nm;
    if (dk.empty()) p = "/" + nm;
    // Looked up before the model changes. Inserting into a std::map keeps iterators valid, so this
    // one still tells at the end whether the entry is new.
    auto it = model.find(key);
    bool excl = rnd(4) == 0;
    FIL f;
    FRESULT r = f_open(&fs, &f, p.c_str(), FA_WRITE | (excl ? FA_CREATE_NEW : FA_CREATE_ALWAYS));
    if (it != model.end()) {
        // An existing entry of either kind blocks FA_CREATE_NEW, and a folder also blocks
        // FA_CREATE_ALWAYS. An existing file without excl goes on below and is replaced.
        if (it->second.dir || excl) {
            expect(r, excl ? FR_EXIST : FR_DENIED, "create over", p);
            return;
        }
    }
    expect(r, FR_OK, "create", p);
    size_t n = pick_size();
    // The old content of a replaced file is still counted here, so the limit holds with some
    // margin. Over the limit the file is created empty.
    if (total_bytes + n > byte_limit) n = 0;
    std::vector<uint8_t> data(n);
    fill_random(data, 0, n);
    size_t o = 0;
    while (o < n) {
        UINT c = (UINT)std::min<size_t>(n - o, 1 + rnd(9000)), w;
        expect(f_write(&f, data.data() + o, c, &w), FR_OK, "write", p);
        if (w != c) die("short write", p);
        o += c;
    }
    expect(f_close(&f), FR_OK, "close", p);
    if (it != model.end()) total_bytes -= it->second.data.size();
    total_bytes += n;
    Node &nd = model[key];
    nd.dir = false;
    if (it == model.end()) nd.name = nm;
    nd.data = data;
}

// A random existing file: its model key and a library path for it.
static bool pick_file(std::string &key, std::string &p) {
    auto files = keys_where(false, true);
    if (files.empty()) return false;
    key = files[rnd((uint32_t)files.size())];
    p = lib_path(key);
    return true;
}

static void op_write_at() {
    std::string key, p;
    if (!pick_file(key, p)) return;
    Node &n = model[key];
    FIL f;
    bool append = rnd(4) == 0;
    expect(f_open(&fs, &f, p.c_str(), FA_READ | FA_WRITE | (append ? FA_OPEN_APPEND : FA_OPEN_EXISTING)), FR_OK, "reopen", p);
    size_t ofs = append ? n.data.size() : rnd((uint32_t)n.data.size() + 6000);
    size_t cnt = rnd(12000);
    // If the write grows the file, the new total is total_bytes - old size + ofs + cnt, which this
    // keeps within the limit. For example total 1195000, size 4000, ofs 5000 and cnt 3000 pass,
    // and the total becomes 1199000.
    if (total_bytes + ofs + cnt > byte_limit + n.data.size()) { f_close(&f); return; }
    if (!append) expect(f_lseek(&f, ofs), FR_OK, "seek", p);
    // Append mode did no seek, so this also checks that the open left the position at the end.
    if (f_tell(&f) != ofs) die("position", p, (int)f_tell(&f), (int)ofs);
    size_t old = n.data.size();
    if (ofs > old) n.data.resize(ofs, 0);   // seeking past the end extends with zeros
    if (f_size(&f) != n.data.size()) die("size after seek", p, (int)f_size(&f), (int)n.data.size());
    // The model gets the new bytes first and the library then writes from the model's buffer.
    if (ofs + cnt > n.data.size()) n.data.resize(ofs + cnt);
    fill_random(n.data, ofs, cnt);
    UINT w;
    expect(f_write(&f, n.data.data() + ofs, (UINT)cnt, &w), FR_OK, "write at", p);
    if (w != cnt) die("short write", p);
    if (rnd(3) == 0) expect(f_sync(&f), FR_OK, "sync", p);
    if (rnd(2)) {   // read back a little through the same handle
        size_t ro = rnd((uint32_t)n.data.size() + 1), rc = rnd(4000);
        std::vector<uint8_t> buf(rc);
        UINT br;
        expect(f_lseek(&f, ro), FR_OK, "seek", p);
        expect(f_read(&f, buf.data(), (UINT)rc, &br), FR_OK, "read", p);
        if (br != std::min(rc, n.data.size() - ro) || memcmp(buf.data(), n.data.data() + ro, br)) die("read after write", p);
    }
    expect(f_close(&f), FR_OK, "close", p);
    total_bytes += n.data.size() - old;
}

static void op_truncate() {
    std::string key, p;
    if (!pick_file(key, p)) return;
    Node &n = model[key];
    FIL f;
    expect(f_open(&fs, &f, p.c_str(), FA_WRITE), FR_OK, "open", p);
    size_t at = rnd((uint32_t)n.data.size() + 1);
    expect(f_lseek(&f, at), FR_OK, "seek", p);
    expect(f_truncate(&f), FR_OK, "truncate", p);
    expect(f_close(&f), FR_OK, "close", p);
    // Needs the old size, so it comes before the resize.
    total_bytes -= n.data.size() - at;
    n.data.resize(at);
}

static void op_mkdir() {
    auto dirs = keys_where(true, false);
    std::string dk = dirs[rnd((uint32_t)dirs.size())];
    if (depth(dk) >= 3) return;
    std::string nm = names[rnd(sizeof(names) / sizeof(names[0]))];
    std::string key = dk + "/" + fold(nm);
    std::string p = (dk.empty() ? "" : lib_path(dk)) + "/" + nm;
    FRESULT r = f_mkdir(&fs, p.c_str());
    if (model.count(key)) { expect(r, FR_EXIST, "mkdir existing", p); return; }
    expect(r, FR_OK, "mkdir", p);
    model[key] = Node{true, nm, {}};
}

static void op_remove() {
    auto all = keys_where(true, true);
    if (all.size() < 2) return;
    std::string key = all[1 + rnd((uint32_t)all.size() - 1)];
    std::string p = lib_path(key);
    FRESULT r = f_unlink(&fs, p.c_str());
    Node &n = model[key];
    if (n.dir && has_children(key)) {
        expect(r, FR_DENIED, "rmdir non-empty", p);
        n_rmdir_refused++;
        return;
    }
    expect(r, FR_OK, "remove", p);
    if (n.dir) n_rmdir++;
    // n refers into the map, so its size is taken before the erase ends its life.
    total_bytes -= n.data.size();
    model.erase(key);
}

static void op_rename() {
    auto all = keys_where(true, true);
    if (all.size() < 2) return;
    std::string key = all[1 + rnd((uint32_t)all.size() - 1)];
    auto dirs = keys_where(true, false);
    std::string dk = dirs[rnd((uint32_t)dirs.size())];
    std::string nm = names[rnd(sizeof(names) / sizeof(names[0]))];
    std::string nkey = dk + "/" + fold(nm);
    std::string po = lib_path(key);
    std::string pn = (dk.empty() ? "" : lib_path(dk)) + "/" + nm;
    bool isdir = model[key].dir;
    FRESULT r = f_rename(&fs, po.c_str(), pn.c_str());
    // The new parent is the folder itself or lies below it; the added slash keeps "/d20" from
    // counting as inside "/d2". This comes before the test for an existing target, so
    // FR_INVALID_NAME is expected even if the target exists.
    if (isdir && (dk == key || dk.compare(0, key.size() + 1, key + "/") == 0)) {
        expect(r, FR_INVALID_NAME, "move into itself", po + " -> " + pn);
        n_into_itself++;
        return;
    }
    // With nkey == key the entry is renamed onto itself, which must succeed.
    if (model.count(nkey) && nkey != key) {
        expect(r, FR_EXIST, "rename onto existing", po + " -> " + pn);
        n_onto_existing++;
        return;
    }
    expect(r, FR_OK, "rename", po + " -> " + pn);
    if (isdir) n_move_dir++;
    if (parent_of(key) != dk) n_move_across++;
    // Move the subtree in the model.
    std::vector<std::pair<std::string, Node>> moved;
    // With key "/d2" and nkey "/a/c", "/d2/x.y.z" becomes "/a/c/x.y.z". New keys go in only after
    // the walk, so the loop sees just the old tree.
    for (auto it = model.begin(); it != model.end();) {
        if (it->first == key || it->first.compare(0, key.size() + 1, key + "/") == 0) {
            moved.push_back({nkey + it->first.substr(key.size()), it->second});
            it = model.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &m : moved) model[m.first] = m.second;
    model[nkey].name = nm;
}

static void op_stat() {
    auto all = keys_where(true, true);
    if (all.size() < 2) return;
    std::string key = all[1 + rnd((uint32_t)all.size() - 1)];
    std::string p = lib_path(key);
    FILINFO fi;
    // The path may have its case swapped, yet the reported name must be the created spelling.
    expect(f_stat(&fs, p.c_str(), &fi), FR_OK, "stat", p);
    Node &n = model[key];
    if (n.name != fi.fname) die("stat name", p + " vs " + fi.fname);
    if (!!(fi.fattrib & AM_DIR) != n.dir || (!n.dir && fi.fsize != n.data.size())) die("stat", p);
    // A missing name
    std::string q = p + "-missing";
    expect(f_stat(&fs, q.c_str(), &fi), FR_NO_FILE, "stat missing", q);
}

// Afterwards the library has to find the tree in the image again, so a change that never left its
// memory shows up in the next checks.
static void remount() {
    expect(f_umount(&fs), FR_OK, "umount", "");
    expect(f_mount(&fs), FR_OK, "mount", "");
}

static void check_all() {
    check_listing("");
    // The checks use model[...] only with keys that exist, so nothing is inserted during this
    // walk.
    for (auto &kv : model) {
        if (kv.second.dir) check_listing(kv.first); else check_file(kv.first);
    }
}

int main(int argc, char **argv) {
    if (argc < 6) {
        fprintf(stderr, "usage: oxfat_model SECTORS MKFS_OPT AU SEED STEPS [IMAGE_OUT]\n");
        return 2;
    }
    uint32_t sectors = (uint32_t)strtoul(argv[1], 0, 0);
    uint8_t opt = (uint8_t)strtoul(argv[2], 0, 0);
    uint32_t au = (uint32_t)strtoul(argv[3], 0, 0);
    rng_state = strtoull(argv[4], 0, 0) * 2654435761u + 1;
    long steps = strtol(argv[5], 0, 0);
    image.assign((size_t)sectors * 512, 0);
    disk_use_memory(&disk, image.data(), sectors);
    fs.drv = &disk;
    fs.part = 0;
    static uint8_t work[512];
    expect(f_mkfs(&fs, opt, au, work, sizeof(work)), FR_OK, "mkfs", "");
    expect(f_mount(&fs), FR_OK, "mount", "");
    for (step_no = 0; step_no < steps; step_no++) {
        uint32_t r = rnd(100);
        // The limits are cumulative percentages: 22 create, 18 write, 8 truncate, 10 mkdir, 12
        // remove, 12 rename, 6 stat, 2 remount and 10 check of one entry.
        if (r < 22) op_create();
        else if (r < 40) op_write_at();
        else if (r < 48) op_truncate();
        else if (r < 58) op_mkdir();
        else if (r < 70) op_remove();
        else if (r < 82) op_rename();
        else if (r < 88) op_stat();
        else if (r < 90) remount();
        else {
            auto all = keys_where(true, true);
            std::string k = all[rnd((uint32_t)all.size())];
            // The empty test must come first: model[""] would insert a Node for the root, and
            // check_listing would then expect an entry with an empty name.
            if (k.empty() || model[k].dir) check_listing(k); else check_file(k);
        }
        if (step_no % 50 == 49) check_all();
    }
    remount();
    check_all();
    uint32_t nfree;
    expect(f_getfree(&fs, &nfree), FR_OK, "getfree", "");
    expect(f_umount(&fs), FR_OK, "umount", "");
    if (argc > 6) {
        FILE *o = fopen(argv[6], "wb");
        if (!o || fwrite(image.data(), 1, image.size(), o) != image.size()) { perror(argv[6]); return 2; }
        fclose(o);
    }
    printf("ok: %ld steps, %zu entries, %zu bytes, %u free clusters; rmdir %ld (refused %ld), directory moves %ld, "
           "moves across folders %ld, into itself %ld, onto existing %ld\n", steps, model.size(), total_bytes, nfree,
           n_rmdir, n_rmdir_refused, n_move_dir, n_move_across, n_into_itself, n_onto_existing);
    return 0;
}
