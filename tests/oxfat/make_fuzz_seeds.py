#!/usr/bin/env python3
"""Makes the seed inputs of the FAT fuzz target (tests/oxfat/fuzz_corpus/seed_*):
small volumes of each type, made by the host's tools and by oxfat_tool, with a few
files, folders and long names. Each input is a 3-byte header (device sectors, little
endian; partition number) and the image up to its last non-zero sector.
  make_fuzz_seeds.py TOOLDIR OUTDIR"""
import os, struct, subprocess, sys, tempfile

tooldir, outdir = sys.argv[1], sys.argv[2]
tool = os.path.join(tooldir, 'oxfat_tool')
os.makedirs(outdir, exist_ok=True)


def sh(*a):
    subprocess.run(a, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def save(name, img, sectors, part=0):
    data = open(img, 'rb').read()
    end = len(data)
    while end > 0 and not any(data[end - 512:end]):
        end -= 512
    with open(os.path.join(outdir, 'seed_' + name), 'wb') as f:
        f.write(struct.pack('<H', sectors) + bytes([part]) + data[:end])


def fill_ours(img):
    sh(tool, img, 'mkdir', '/dir one', '+', 'mkdir', '/dir one/two', '+', 'putgen', '/a.txt', '700', '1', '+',
       'putgen', '/dir one/a long file name.bin', '3000', '2', '+', 'putgen', '/dir one/two/x', '40', '3', '+',
       'label', 'SEED')


with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, 'src')
    open(src, 'wb').write(b'seed file content\n' * 30)
    for name, fat, sectors in [('fat12', 12, 256), ('fat16', 16, 4200), ('fat32', 32, 6000)]:
        img = os.path.join(tmp, name + '.img')
        sh('mkfs.fat', '-F', str(fat), '-s', '1', '-n', 'SEED', '-C', img, str(sectors // 2))
        if fat == 32:   # too few clusters for mtools; a FAT32-form volume all the same
            fill_ours(img)
            save(name + '_host', img, sectors)
            continue
        sh('mmd', '-i', img, '::/Folder', '::/Folder/Inner')
        sh('mcopy', '-i', img, src, '::/short.txt')
        sh('mcopy', '-i', img, src, '::/Folder/A long name for a file.txt')
        sh('mcopy', '-i', img, src, '::/Folder/Inner/deep.bin')
        save(name + '_host', img, sectors)
    for name, opt, sectors, part in [('fat12_ours', 9, 2000, 0), ('exfat_ours', 12, 2048, 0),
                                     ('fat_mbr_ours', 1, 3000, 1), ('exfat512_ours', 12, 4096, 0)]:
        img = os.path.join(tmp, name + '.img')
        with open(img, 'wb') as f:
            f.truncate(sectors * 512)
        au = '512' if name == 'exfat512_ours' else '0'
        sh(tool, img, 'mkfs', str(opt), au)
        fill_ours(img)
        save(name, img, sectors, part)
