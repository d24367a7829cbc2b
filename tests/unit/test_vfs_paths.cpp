// The VFS path layer and the volume write rules: path resolution against the
// mount table (newest mount first, "/" matching everything, the VFS root and
// no-mount results), absolute paths against the current directory with ".."
// normalised, the write-rule truth table and the exclusive-use lock.
#include <random>
#include <vector>

#include "ks_test_env.h"
#include "extmod/vfs.h"
#include "supervisor/shared/filesystem_rules.h"

namespace {

// Looks paths up through a small mount table built by the fixture, resolves them against the VM's
// current directory, and checks the flag bits that decide who may write to a volume. Tests add the
// fixture's two mount records and then read or change the table and the VM state (vfs_cur,
// cwd_path) directly. Normalisation is also compared with a simple split-and-rejoin model over
// random paths. The write-rule tests need no mount table: they work on a zeroed fs_user_mount_t
// and its blockdev.flags.
class VfsPaths : public KsTestEnv {
protected:
    // The second field is the length of the mount path and must match the string by hand; 0 makes
    // a record that matches nothing.
    ks_vfs_mount_t root = {"/", 1, ks_const_none, nullptr};
    ks_vfs_mount_t sd = {"/sd", 3, ks_const_true, nullptr};
    // The root goes in first. Added last it would be the newest mount, and its "/" would claim
    // "/sd/x" before the sd record was looked at.
    void mount_both() {
        ks_vfs_mount_add(&root);
        ks_vfs_mount_add(&sd);
    }
};

TEST_F(VfsPaths, LookupWalksNewestMountFirst) {
    mount_both();
    // A bare "/" gives KS_VFS_ROOT even with a volume mounted there. "/sdcard" starts with the
    // three characters of "/sd", but the next one is not "/", so it falls through to the root
    // mount and keeps its whole path.
    struct {
        const char *path;
        ks_vfs_mount_t *mount;
        const char *rest;
    } cases[] = {
        {"/", KS_VFS_ROOT, "/"},
        {"/sd", &sd, "/"},
        {"/sd/", &sd, "/"},
        {"/sd/x/y.txt", &sd, "/x/y.txt"},
        {"/sdcard", &root, "/sdcard"},
        {"/lib/a.py", &root, "/lib/a.py"},
        {"/s", &root, "/s"},
    };
    for (auto &c : cases) {
        const char *rest = nullptr;
        EXPECT_EQ(ks_vfs_lookup_path(c.path, &rest), c.mount) << c.path;
        EXPECT_STREQ(rest, c.rest) << c.path;
    }
}

TEST_F(VfsPaths, LookupWithoutRootMountAndRelativePaths) {
    ks_vfs_mount_add(&sd);
    const char *rest;
    EXPECT_EQ(ks_vfs_lookup_path("/lib", &rest), KS_VFS_NONE);
    EXPECT_EQ(ks_vfs_lookup_path("/sd/a", &rest), &sd);
    // A relative path skips the table: it goes to the current mount and comes back unchanged, with
    // no leading "/".
    KS_STATE_VM(vfs_cur) = &sd;
    EXPECT_EQ(ks_vfs_lookup_path("a/b", &rest), &sd);
    EXPECT_STREQ(rest, "a/b");
    // The flash volume's record while the volume is absent matches nothing.
    ks_vfs_mount_t absent = {"/", 0, ks_const_none, nullptr};
    ks_vfs_mount_add(&absent);
    EXPECT_EQ(ks_vfs_lookup_path("/x", &rest), KS_VFS_NONE);
}

TEST_F(VfsPaths, UnmountUnlinksAndClearsCurrentMount) {
    mount_both();
    // Unmounting must null this pointer too, or relative paths would still go to a record no
    // longer in the table.
    KS_STATE_VM(vfs_cur) = &sd;
    // The test volumes are constants without an umount method.
    EXPECT_TRUE(ks_vfs_umount(&sd));
    EXPECT_EQ(KS_STATE_VM(vfs_cur), nullptr);
    EXPECT_EQ(ks_vfs_mount_table(), &root);
    EXPECT_FALSE(ks_vfs_umount(&sd));
    // The exact search has no fallback: "/sd" gives null here although a lookup would let the root
    // mount serve that path.
    EXPECT_EQ(ks_vfs_find_mount_exact("/", 1), &root);
    EXPECT_EQ(ks_vfs_find_mount_exact("/sd", 3), nullptr);
}

TEST_F(VfsPaths, AbsolutePathsNormaliseOnlyWithDotDot) {
    // A null cwd counts as the root. Otherwise cwd, "/" and the path are joined, so "/lib" with ""
    // gives "/lib/". Only a whole ".." component starts normalising: "/a/b/../c/./d" becomes
    // "/a/c/d", losing its "." as well, while "..b" is an ordinary name.
    struct {
        const char *cwd;
        const char *path;
        const char *abs;
    } cases[] = {
        {nullptr, "lib", "/lib"},
        {nullptr, "/lib", "/lib"},
        {"/lib", "x.py", "/lib/x.py"},
        {"/lib", "/x.py", "/x.py"},
        {"/lib", "", "/lib/"},
        {nullptr, "/lib/../", "/"},
        {nullptr, "/../../a", "/a"},
        {"/a/b", "../c/./d", "/a/c/d"},
        {"/a/b", "..", "/a"},
        {nullptr, "/a/./b", "/a/./b"},  // no "..": kept as it is
        {nullptr, "/a/..b/c", "/a/..b/c"},
        {nullptr, "/a//b/../c", "/a/c"},
    };
    for (auto &c : cases) {
        KS_STATE_VM(cwd_path) = c.cwd;
        EXPECT_STREQ(common_hal_os_path_abspath(c.path), c.abs) << (c.cwd ? c.cwd : "-") << " + " << c.path;
    }
}

// The model: split at "/", drop "" and ".", let ".." pop (never above the root).
static std::string normalised_model(const std::string &path) {
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes path.size() so that a trailing "/" yields one last empty component: for
    // "/a/" i runs 0, 1, 3, and substr at the end is still valid.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) {
            j = path.size();
        }
        std::string comp = path.substr(i, j - i);
        if (comp == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(comp);
        }
        i = j + 1;
    }
    std::string out;
    for (auto &p : parts) {
        out += "/" + p;
    }
    // With nothing left the result is the root itself; otherwise it never ends in "/", since the
    // separator goes before each part.
    return out.empty() ? "/" : out;
}

// Calls the normaliser directly, where "." and empty parts go even without "..": "/a/./b" becomes
// "/a/b" here, though common_hal_os_path_abspath keeps it.
TEST(VfsNormalise, AgreesWithModelOnRandomPaths) {
    // "...", ".x" and "d.." only resemble the special components and must survive; "" produces
    // doubled slashes.
    static const char *const pieces[] = {"a", "bc", ".", "..", "...", ".x", "", "d.."};
    // The fixed seed gives the same paths on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20000; round++) {
        std::string path;
        int n = rng() % 7;
        for (int k = 0; k < n; k++) {
            path += "/";
            path += pieces[rng() % 8];
        }
        if (path.empty() || rng() % 4 == 0) {
            path += "/";
        }
        // Normalising rewrites the buffer in place, so it gets a terminated copy and path stays
        // intact for the model.
        std::vector<char> buf(path.begin(), path.end());
        buf.push_back('\0');
        ks_vfs_normalise_path(buf.data());
        ASSERT_EQ(std::string(buf.data()), normalised_model(path)) << path;
    }
}

TEST_F(VfsPaths, OpenModes) {
    struct {
        const char *mode;
        unsigned bits;
    } ok[] = {
        {"r", KS_VFS_MODE_READ | KS_VFS_MODE_TEXT},
        {"rb", KS_VFS_MODE_READ},
        {"w", 0x0A | KS_VFS_MODE_TEXT},
        {"x", 0x06 | KS_VFS_MODE_TEXT},
        {"a", 0x12 | KS_VFS_MODE_AT_END | KS_VFS_MODE_TEXT},
        {"r+", 0x03 | KS_VFS_MODE_TEXT},
        {"w+b", 0x0B},
        {"bt", 0},
    };
    for (auto &c : ok) {
        nlr_buf_t nlr;
        // nlr_push returns 0 when first called and non-zero when a raise lands back here. The
        // normal path must pop the buffer itself before leaving.
        if (nlr_push(&nlr) == 0) {
            unsigned bits = ks_vfs_parse_open_mode(c.mode);
            nlr_pop();
            EXPECT_NE(std::string(c.mode), "bt");
            EXPECT_EQ(bits, c.bits) << c.mode;
        } else {
            EXPECT_EQ(std::string(c.mode), "bt");
            EXPECT_EQ(raised_message((ks_obj_t)nlr.ret_val), "Invalid mode");
        }
    }
}

TEST(VfsWriteRules, TruthTable) {
    // Steps through all 16 settings of the upper four bits. 0x40 is varied but is in neither
    // formula, so it must not affect the answers.
    for (unsigned f = 0; f < 0x100; f += 0x10) {
        fs_user_mount_t vfs = {};
        vfs.blockdev.flags = (uint16_t)f;
        bool usb = f & 0x10, prot = f & 0x20, ignore = f & 0x80;
        // With protection on, one side writes: 0x20 gives Python, 0x30 gives USB. Without it, or
        // with 0x80 set, both may.
        EXPECT_EQ(filesystem_is_writable_by_python(&vfs), !(prot && usb) || ignore) << f;
        EXPECT_EQ(filesystem_is_writable_by_usb(&vfs), !prot || usb || ignore) << f;
    }
    fs_user_mount_t vfs = {};
    filesystem_set_writable_by_usb(&vfs, true);
    filesystem_set_concurrent_write_protection(&vfs, true);
    EXPECT_FALSE(filesystem_is_writable_by_python(&vfs));
    EXPECT_TRUE(filesystem_is_writable_by_usb(&vfs));
    filesystem_set_writable_by_usb(&vfs, false);  // storage.remount("/", readonly=False)
    EXPECT_TRUE(filesystem_is_writable_by_python(&vfs));
    EXPECT_FALSE(filesystem_is_writable_by_usb(&vfs));
}

TEST(VfsWriteRules, ExclusiveLock) {
    fs_user_mount_t vfs = {};
    // Protected and given to USB, so Python starts shut out. The lock adds 0xC0, whose 0x80 bit
    // lifts that until the last unlock restores 0x30.
    vfs.blockdev.flags = 0x30;
    EXPECT_TRUE(filesystem_lock(&vfs));
    EXPECT_TRUE(filesystem_lock(&vfs));  // nests
    EXPECT_EQ(vfs.blockdev.flags & 0xC0, 0xC0);
    EXPECT_TRUE(filesystem_is_writable_by_python(&vfs));
    filesystem_unlock(&vfs);
    EXPECT_EQ(vfs.blockdev.flags & 0xC0, 0xC0);
    filesystem_unlock(&vfs);
    EXPECT_EQ(vfs.blockdev.flags, 0x30);
    EXPECT_FALSE(filesystem_is_writable_by_python(&vfs));
    // Unlike the filesystem lock, this one does not nest: a second take fails even for the same
    // caller.
    EXPECT_TRUE(blockdev_lock(&vfs));
    EXPECT_FALSE(blockdev_lock(&vfs));
    EXPECT_FALSE(filesystem_lock(&vfs));  // the device is held elsewhere
    blockdev_unlock(&vfs);
    EXPECT_TRUE(filesystem_lock(&vfs));
    filesystem_unlock(&vfs);
}

}  // namespace
