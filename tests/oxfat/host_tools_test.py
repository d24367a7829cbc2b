#!/usr/bin/env python3
"""Checks the FAT library against the host's FAT tools.

  host_tools_test.py TOOLDIR foreign   volumes made by mkfs.fat / mkfs.exfat, filled by
                                       mtools (or the exFAT FUSE driver when usable), are
                                       read and written by oxfat_tool, then checked by
                                       mtools and fsck
  host_tools_test.py TOOLDIR mkfs      volumes made by our f_mkfs of each type pass fsck
                                       and list with mdir
  host_tools_test.py TOOLDIR model [STEPS]  the model test on each type, then fsck
"""
import os, random, shutil, struct, subprocess, sys, tempfile

TOOLDIR, MODE = sys.argv[1], sys.argv[2]
TOOL = os.path.join(TOOLDIR, 'oxfat_tool')
MODEL = os.path.join(TOOLDIR, 'oxfat_model')
failures = []


def run(args, check=True, **kw):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if check and p.returncode != 0:
        raise AssertionError('%s failed (%d):\n%s%s' % (' '.join(map(str, args)), p.returncode,
                                                         p.stdout.decode(errors='replace'), p.stderr.decode(errors='replace')))
    return p


def ox(img, *cmds, part=None, check=True):
    args = [TOOL] + (['--part', str(part)] if part is not None else []) + [img]
    for i, c in enumerate(cmds):
        if i:
            args.append('+')
        args += list(c)
    p = run(args, check=False)
    out = p.stdout
    if check and (p.returncode != 0 or b'error ' in out):
        raise AssertionError('oxfat_tool %s:\n%s%s' % (cmds, out.decode(errors='replace'), p.stderr.decode()))
    return out


def gen(size, seed):
    # Same generator as oxfat_tool's putgen.
    s = seed
    out = bytearray(size)
    for i in range(size):
        s = (s * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        out[i] = s >> 56
    return bytes(out)


def case(name):
    def wrap(fn):
        def inner(*a):
            try:
                fn(*a)
                print('ok   %s' % name)
            except AssertionError as e:
                print('FAIL %s: %s' % (name, e))
                failures.append(name)
        return inner
    return wrap


def fsck_fat(img):
    run(['fsck.fat', '-n', img])


def fsck_exfat(img):
    run(['fsck.exfat', '-n', img])


def tree(img):
    return sorted(ox(img, ['tree']).decode().splitlines())


BIG = os.urandom(1 << 20)
NAMES = {
    'hello.txt': b'hello\n',
    'A rather long file name.text': b'long name content\n' * 10,
    'MiXeD CaSe.Md': b'# mixed\n',
    'n\u00e4me with \u00fcml\u00e4uts.txt': b'umlauts\n',
}


def fill_with_mtools(img, tmp):
    for n, data in NAMES.items():
        p = os.path.join(tmp, 'src')
        open(p, 'wb').write(data)
        run(['mcopy', '-i', img, p, '::/' + n])
    run(['mmd', '-i', img, '::/Folder One', '::/Folder One/Nested Deeper', '::/Folder One/Nested Deeper/third'])
    p = os.path.join(tmp, 'big')
    open(p, 'wb').write(BIG)
    run(['mcopy', '-i', img, p, '::/Folder One/Nested Deeper/third/big file.bin'])
    run(['mcopy', '-i', img, os.path.join(tmp, 'src'), '::/Folder One/small.txt'])


def check_read_back(img, tmp, listing_expected=True):
    t = tree(img)
    for n in NAMES:
        assert '/%s %d' % (n, len(NAMES[n])) in t, (n, t)
        got = ox(img, ['cat', '/' + n])
        assert got == NAMES[n], n
    assert '/Folder One/Nested Deeper/third/big file.bin %d' % len(BIG) in t, t
    assert ox(img, ['cat', '/folder one/NESTED DEEPER/Third/BIG FILE.BIN']) == BIG


def our_writes(img):
    ox(img, ['putgen', '/written by us.dat', '123457', '5'], ['mkdir', '/Our Dir'],
       ['putgen', '/Our Dir/inner file with a long name.bin', '70000', '9'],
       ['mv', '/hello.txt', '/Our Dir/hello moved.txt'],
       ['mv', '/Folder One/Nested Deeper', '/Our Dir/Nested Moved'],
       ['rm', '/MiXeD CaSe.Md'], ['label', 'OXLABEL'])


def check_with_mtools(img):
    got = run(['mtype', '-i', img, '::/written by us.dat']).stdout
    assert got == gen(123457, 5), 'mtype content of our file'
    got = run(['mtype', '-i', img, '::/Our Dir/inner file with a long name.bin']).stdout
    assert got == gen(70000, 9)
    got = run(['mtype', '-i', img, '::/Our Dir/Nested Moved/third/big file.bin']).stdout
    assert got == BIG
    got = run(['mtype', '-i', img, '::/Our Dir/hello moved.txt']).stdout
    assert got == b'hello\n'
    d = run(['mdir', '-i', img, '-/', '::/']).stdout.decode()
    assert 'OXLABEL' in d and 'MiXeD CaSe.Md' not in d, d
    assert 'inner file with a long name.bin' in d, d


def foreign_fat():
    for fat, sectors, spc in [(12, 2880, 1), (12, 16000, 4), (16, 32768, 1), (16, 131072, 8),
                              (32, 140000, 1), (32, 600000, 8), (32, 4400000, 64)]:
        @case('foreign FAT%d %d sectors, %d sectors per cluster' % (fat, sectors, spc))
        def one():
            with tempfile.TemporaryDirectory() as tmp:
                img = os.path.join(tmp, 'v.img')
                run(['mkfs.fat', '-F', str(fat), '-s', str(spc), '-n', 'HOSTLBL', '-C', img, str(sectors // 2)])
                fill_with_mtools(img, tmp)
                out = ox(img, ['free'], ['label']).decode().split('\n')
                assert int(out[0].split()[3]) == {12: 1, 16: 2, 32: 3}[fat], out
                assert out[1].startswith('HOSTLBL'), out
                check_read_back(img, tmp)
                our_writes(img)
                check_with_mtools(img)
                fsck_fat(img)
        one()


def fuse_usable():
    return os.geteuid() == 0 and shutil.which('mount.exfat-fuse') and shutil.which('losetup') and os.path.exists('/dev/fuse')


class ExfatMount:
    """The host's exFAT FUSE driver over a loop device (skipped when unavailable)."""
    def __init__(self, img, mnt):
        self.img, self.mnt, self.loop = img, mnt, None

    def __enter__(self):
        self.loop = run(['losetup', '-f', '--show', self.img]).stdout.decode().strip()
        try:
            run(['mount.exfat-fuse', self.loop, self.mnt])
        except AssertionError:
            run(['losetup', '-d', self.loop], check=False)
            raise
        return self

    def __exit__(self, *a):
        run(['umount', self.mnt], check=False)
        run(['losetup', '-d', self.loop], check=False)


def foreign_exfat():
    for size_mb, cluster in [(64, None), (128, '512'), (256, '131072')]:
        @case('foreign exFAT %d MB, cluster %s' % (size_mb, cluster or 'default'))
        def one():
            with tempfile.TemporaryDirectory() as tmp:
                img = os.path.join(tmp, 'v.img')
                with open(img, 'wb') as f:
                    f.truncate(size_mb << 20)
                run(['mkfs.exfat', '-L', 'HostLabel'] + (['-c', cluster] if cluster else []) + [img])
                fuse = False
                if fuse_usable():
                    mnt = os.path.join(tmp, 'mnt')
                    os.mkdir(mnt)
                    try:
                        with ExfatMount(img, mnt):
                            for n, data in NAMES.items():
                                open(os.path.join(mnt, n), 'wb').write(data)
                            os.makedirs(os.path.join(mnt, 'Folder One', 'Nested Deeper', 'third'))
                            open(os.path.join(mnt, 'Folder One', 'Nested Deeper', 'third', 'big file.bin'), 'wb').write(BIG)
                            open(os.path.join(mnt, 'Folder One', 'small.txt'), 'wb').write(b'x')
                        fuse = True
                    except (AssertionError, OSError) as e:
                        print('note: exFAT FUSE driver not usable here (%s)' % str(e).splitlines()[0])
                out = ox(img, ['label']).decode()
                assert out.startswith('HostLabel'), out
                if fuse:
                    check_read_back(img, tmp)
                    our_writes(img)
                else:
                    for n, data in NAMES.items():
                        open(os.path.join(tmp, 'src'), 'wb').write(data)
                        ox(img, ['put', os.path.join(tmp, 'src'), '/' + n])
                    ox(img, ['mkdir', '/Folder One'], ['mkdir', '/Folder One/Nested Deeper'],
                       ['mkdir', '/Folder One/Nested Deeper/third'])
                    open(os.path.join(tmp, 'big'), 'wb').write(BIG)
                    ox(img, ['put', os.path.join(tmp, 'big'), '/Folder One/Nested Deeper/third/big file.bin'])
                    check_read_back(img, tmp)
                    our_writes(img)
                fsck_exfat(img)
                t = tree(img)
                assert '/written by us.dat 123457' in t and '/Our Dir/Nested Moved/third/big file.bin %d' % len(BIG) in t, t
                assert ox(img, ['cat', '/Our Dir/inner file with a long name.bin']) == gen(70000, 9)
                if fuse:
                    mnt = os.path.join(tmp, 'mnt')
                    with ExfatMount(img, mnt):
                        got = open(os.path.join(mnt, 'written by us.dat'), 'rb').read()
                        assert got == gen(123457, 5), 'host driver reads our file'
                        got = open(os.path.join(mnt, 'Our Dir', 'Nested Moved', 'third', 'big file.bin'), 'rb').read()
                        assert got == BIG
                        assert sorted(os.listdir(os.path.join(mnt, 'Our Dir'))) == sorted(
                            ['hello moved.txt', 'Nested Moved', 'inner file with a long name.bin'])
        one()


def mbr_offset(img):
    with open(img, 'rb') as f:
        mbr = f.read(512)
    return struct.unpack('<I', mbr[454:458])[0] * 512


def extract(img, out, offset):
    with open(img, 'rb') as f, open(out, 'wb') as o:
        f.seek(offset)
        shutil.copyfileobj(f, o)


def our_mkfs():
    for opt, au, sectors, want_type in [(9, 0, 2880, 1), (9, 0, 8000, 1), (9, 0, 65536, 2), (9, 2048, 65536, 2),
                                        (7, 0, 122880, 2), (2, 0, 140000, 3), (2, 4096, 1048576, 3),
                                        (10, 0, 140000, 3), (12, 0, 1 << 20, 4), (4, 0, 131072, 4),
                                        (12, 512, 65536, 4)]:
        @case('f_mkfs opt %d cluster %d, %d sectors' % (opt, au, sectors))
        def one():
            with tempfile.TemporaryDirectory() as tmp:
                img = os.path.join(tmp, 'v.img')
                # Create the image file first (sparse), then format through the tool.
                with open(img, 'wb') as f:
                    f.truncate(sectors * 512)
                out = ox(img, ['mkfs', str(opt), str(au)], ['free'], ['label', 'MADE'],
                         ['mkdir', '/dir with long name'], ['putgen', '/dir with long name/file one.bin', '50000', '3'],
                         ['putgen', '/short.txt', '10', '4'], ['label']).decode().splitlines()
                assert int(out[0].split()[3]) == want_type, out
                if au:
                    assert int(out[0].split()[1]) * 512 == au, out
                assert out[1].startswith('MADE'), out
                vol = img
                if not opt & 8:
                    vol = os.path.join(tmp, 'part.img')
                    extract(img, vol, mbr_offset(img))
                if want_type == 4:
                    fsck_exfat(vol)
                else:
                    fsck_fat(vol)
                    spec = img if opt & 8 else '%s@@%d' % (img, mbr_offset(img))
                    d = run(['mdir', '-i', spec, '-/', '::/']).stdout.decode()
                    assert 'file one.bin' in d and 'short' in d and 'MADE' in d, d
                    assert run(['mtype', '-i', spec, '::/dir with long name/file one.bin']).stdout == gen(50000, 3)
        one()
    @case('f_mkfs refuses sizes that do not fit the type')
    def refuse():
        with tempfile.TemporaryDirectory() as tmp:
            img = os.path.join(tmp, 'v.img')
            for opt, sectors in [(2, 60000), (10, 60000), (12, 1000), (9, 100)]:
                with open(img, 'wb') as f:
                    f.truncate(sectors * 512)
                out = ox(img, ['mkfs', str(opt), '0'], check=False).decode()
                assert 'error mkfs: 14' in out, (opt, sectors, out)
    refuse()


def model(steps):
    seeds = [1, 2, 3]
    for sectors, opt, au, fsck in [(8000, 9, 0, fsck_fat), (65536, 9, 0, fsck_fat), (140000, 10, 0, fsck_fat),
                                   (70000, 10, 0, fsck_fat), (65536, 12, 0, fsck_exfat),
                                   (65536, 12, 512, fsck_exfat), (300000, 12, 0, fsck_exfat)]:
        @case('model test: %d sectors, mkfs %d, cluster %d, %d steps' % (sectors, opt, au, steps))
        def one():
            with tempfile.TemporaryDirectory() as tmp:
                img = os.path.join(tmp, 'm.img')
                for seed in seeds:
                    run([MODEL, str(sectors), str(opt), str(au), str(seed), str(steps), img])
                    fsck(img)
        one()


if MODE == 'foreign':
    foreign_fat()
    foreign_exfat()
elif MODE == 'mkfs':
    our_mkfs()
elif MODE == 'model':
    model(int(sys.argv[3]) if len(sys.argv) > 3 else 1500)
else:
    sys.exit('unknown mode')
sys.exit(1 if failures else 0)
