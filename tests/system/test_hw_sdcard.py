"""SD cards on the board SPI bus: v1, v2 and SDHC cards initialise, a card image takes
files written by mtools and by Python and stays clean for fsck.fat, consecutive blocks
form one multi-block write, the whole capacity field is read, and a card pulled out
while a program writes gives OSError instead of a hang."""

import os
import subprocess

from board_harness import run_tests
from world_harness import World


def card(kind, blocks=0):
    return """
[[sdcard]]
name = "sd"
image = "$DIR/card.img"
type = "%s"
blocks = %d
""" % (kind, blocks)


def image(size_mb, fat, files=()):
    """A setup function: a FAT card image with files copied in by mtools."""
    def make(folder):
        path = os.path.join(folder, "card.img")
        with open(path, "wb") as f:
            f.truncate(size_mb << 20)
        subprocess.run(["mkfs.fat", "-F", str(fat), "-n", "CARD", path], check=True, capture_output=True)
        for name, data in files:
            src = os.path.join(folder, name)
            with open(src, "wb") as f:
                f.write(data)
            subprocess.run(["mcopy", "-i", path, src, "::/" + name], check=True)
    return make


def test_v1_v2_and_sdhc_cards_initialise(exe):
    program = """
import board, sdcardio, sys
sd = sdcardio.SDCard(board.SPI(), board.CS)
print(sd.count())
buf = bytearray(1024)
sd.readblocks(0, buf)
print(buf[510:512].hex(), bytes(buf[43:54]))
sd.readblocks(1, buf[:512])
print("end")
sys.stdin.readline()
"""
    for kind in ("v1", "v2", "sdhc"):
        w = World(exe, card(kind), program, setup=image(32, 16))
        count = int(w.expect_line())
        w.expect_line("55aa b'CARD       '")
        w.expect_line("end")
        trace = [t for _, t in w.trace() if t.startswith("sd ")]
        w.send("\n")
        status, _, err = w.finish()
        assert status == 0, err
        assert count == 32 << 11, (kind, count)
        # Two blocks in one multi-block read (the card may stream one ahead before the
        # stop), then block 1 alone.
        assert trace[:2] == ["sd sd read 0", "sd sd read 1"] and trace[-1] == "sd sd read 1", (kind, trace)


def test_cards_that_cannot_be_used_are_refused(exe):
    program = """
import board, sdcardio, sys
try:
    sdcardio.SDCard(board.SPI(), board.CS)
except OSError as e:
    print(e)
spi = board.SPI()
print(spi.try_lock())  # the failed card released the bus
sys.stdin.readline()
"""
    for extra, message in (("csd_structure = 2\n", "SD card CSD format not supported"),
                           ("inserted = false\n", "no SD card")):
        w = World(exe, card("sdhc") + extra, program, setup=image(32, 16))
        w.expect_line(message)
        w.expect_line("True")
        w.send("\n")
        status, _, err = w.finish()
        assert status == 0, err


def test_card_addressing_and_capacity(exe):
    program = """
import board, sdcardio, sys
sd = sdcardio.SDCard(board.SPI(), board.CS)
print(sd.count())
sd.writeblocks(10, bytes(1024))
sd.writeblocks(12, bytes(1024))
sd.writeblocks(20, bytes(512))
sd.sync()
print("written")
sys.stdin.readline()
"""
    for kind, blocks, count in (("v1", 0, 65536), ("sdhc", 0, 65536), ("sdhc", 70000 * 1024, 70000 * 1024)):
        w = World(exe, card(kind, blocks), program, setup=image(32, 16))
        line = w.expect_line()
        w.expect_line("written")
        trace = [t for _, t in w.trace() if t.startswith("sd ")]
        w.send("\n")
        w.finish()
        # A C_SIZE above 16 bits (cards over 32 GiB) is read whole.
        assert line.split()[0] == str(count), (kind, blocks, line)
        writes = [t for t in trace if "CMD25" in t or "write" in t]
        assert writes == ["sd sd CMD25 10", "sd sd write 10", "sd sd write 11", "sd sd write 12",
                          "sd sd write 13", "sd sd CMD25 20", "sd sd write 20"], writes


def test_files_from_mtools_and_python_pass_fsck(exe):
    program = """
import board, sdcardio, storage, os
sd = sdcardio.SDCard(board.SPI(), board.CS)
storage.mount(storage.VfsFat(sd), "/sd")
print(sorted(os.listdir("/sd")))
print(open("/sd/host.txt").read().strip())
with open("/sd/py.txt", "w") as f:
    for i in range(300):
        f.write("line %d\\n" % i)
os.mkdir("/sd/data")
with open("/sd/data/blob.bin", "wb") as f:
    f.write(bytes(range(256)) * 64)
storage.umount("/sd")
print("done")
"""
    for kind, fat in (("v1", 16), ("v2", 16), ("sdhc", 32)):
        w = World(exe, card(kind), program, setup=image(64 if fat == 32 else 16, fat, [("host.txt", b"from mcopy\n")]),
                  volume=True, timeout=30)
        w.expect_line(r"\['host.txt'\]")
        w.expect_line("from mcopy")
        w.expect_line("done")
        status, _, err = w.finish(keep=True)
        try:
            assert status == 0, err
            path = os.path.join(w.dir.name, "card.img")
            fsck = subprocess.run(["fsck.fat", "-n", path], capture_output=True)
            assert fsck.returncode == 0, (kind, fsck.stdout)
            text = subprocess.run(["mtype", "-i", path, "::/py.txt"], capture_output=True, check=True).stdout
            assert text == "".join("line %d\n" % i for i in range(300)).encode(), text[:40]
            blob = subprocess.run(["mtype", "-i", path, "::/data/blob.bin"], capture_output=True, check=True).stdout
            assert blob == bytes(range(256)) * 64
        finally:
            w.cleanup()


FLASH_VOLUME_OFFSET = 0x620000
FLASH_VOLUME_KIB = 59260


def flash_with_sd_folder(folder):
    """A board flash image whose OMBRIXDSK volume holds the /sd mount point."""
    path = os.path.join(folder, "flash.img")
    with open(path, "wb") as f:
        f.truncate(64 << 20)
    subprocess.run(["mkfs.fat", "--offset", str(FLASH_VOLUME_OFFSET // 512), "-n", "OMBRIXDSK", path,
                    str(FLASH_VOLUME_KIB)], check=True, capture_output=True)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run(["mmd", "-i", "%s@@%d" % (path, FLASH_VOLUME_OFFSET), "::/sd"], check=True, env=env)


def fsck_flash_volume(folder):
    with open(os.path.join(folder, "flash.img"), "rb") as f:
        f.seek(FLASH_VOLUME_OFFSET)
        data = f.read(FLASH_VOLUME_KIB * 1024)
    volume = os.path.join(folder, "volume.img")
    with open(volume, "wb") as f:
        f.write(data)
    return subprocess.run(["fsck.fat", "-n", volume], capture_output=True)


def test_card_pulled_out_mid_write_raises_oserror(exe):
    program = """
import board, sdcardio, storage, os, sys, time
with open("/before.txt", "w") as f:
    f.write("on the flash volume")
sd = sdcardio.SDCard(board.SPI(), board.CS)
storage.mount(storage.VfsFat(sd), "/sd")
print("mounted")
start = time.monotonic()
try:
    with open("/sd/big.bin", "wb") as f:
        while True:
            f.write(bytes(4096))
            f.flush()
except OSError as e:
    print("OSError", e.errno, time.monotonic() - start < 5)
try:
    sd.readblocks(0, bytearray(512))
except OSError as e:
    print("then", e.errno)
"""
    def setup(folder):
        image(64, 32)(folder)
        flash_with_sd_folder(folder)

    w = World(exe, card("sdhc"), program, setup=setup, extra_args=["--flash", "$DIR/flash.img"], timeout=30)
    w.expect_line("mounted")
    w.control("sd sd remove")
    w.expect_line(r"OSError (5|116) True")
    w.expect_line(r"then (5|116)")
    status, _, err = w.finish(keep=True)
    try:
        assert status == 0, err
        fsck = fsck_flash_volume(w.dir.name)
        assert fsck.returncode == 0, fsck.stdout
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        before = subprocess.run(["mtype", "-i", "%s@@%d" % (os.path.join(w.dir.name, "flash.img"),
                                 FLASH_VOLUME_OFFSET), "::/before.txt"], capture_output=True, env=env)
        assert before.stdout == b"on the flash volume", before
    finally:
        w.cleanup()


if __name__ == "__main__":
    run_tests([test_v1_v2_and_sdhc_cards_initialise, test_cards_that_cannot_be_used_are_refused,
               test_card_addressing_and_capacity,
               test_files_from_mtools_and_python_pass_fsck, test_card_pulled_out_mid_write_raises_oserror])
