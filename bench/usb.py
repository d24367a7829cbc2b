"""USB drive throughput: reading and writing 1 MB over USB/IP with the test client
(READ(10)/WRITE(10) of 128-sector commands on a running board, the writes ended
by SYNCHRONIZE CACHE), beside dd of the same bytes from and into the flash image
file in 64 KiB blocks. Run:
    /usr/bin/python3 bench/usb.py build/ombrix [runs]"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "system"))

from usb_harness import PARTITION_OFFSET, UsbBoard, make_flash_image  # noqa: E402

MB = 1 << 20
SECTORS = MB // 512
FIRST = 20000  # a disk sector well inside the data area


def timed(fn, runs):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/ombrix")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    blob = os.urandom(MB)
    board = UsbBoard(exe, files={"code.py": b"print(1)\n"}, clock_scale=1)
    try:
        board.expect_bytes(b"Press any key")
        dev, msc = board.attach()

        def usb_write():
            for i in range(0, SECTORS, 128):
                assert msc.write(FIRST + i, blob[i * 512:(i + 128) * 512]) == 0
            assert msc.sync() == 0

        def usb_read():
            data = b"".join(msc.read(FIRST + i, 128) for i in range(0, SECTORS, 128))
            assert data == blob

        w = timed(usb_write, runs)
        r = timed(usb_read, runs)
        dev.close()
    finally:
        board.stop()
    with tempfile.TemporaryDirectory() as d:
        img = os.path.join(d, "flash.img")
        make_flash_image(img, {})
        src = os.path.join(d, "blob")
        with open(src, "wb") as f:
            f.write(blob)
        # 64 KiB blocks, as the client's 128-sector commands; like the board, no fsync
        offset = PARTITION_OFFSET + (FIRST - 1) * 512
        dd_w = timed(lambda: subprocess.run(["dd", "if=" + src, "of=" + img, "bs=65536", "seek=%d" % offset,
                                             "oflag=seek_bytes", "conv=notrunc", "status=none"], check=True), runs)
        dd_r = timed(lambda: subprocess.run(["dd", "if=" + img, "of=/dev/null", "bs=65536", "skip=%d" % offset,
                                             "iflag=skip_bytes", "count=16", "status=none"], check=True), runs)
    print("| 1 MB | USB/IP (test client) | dd on the image | ratio |")
    print("|---|---|---|---|")
    print("| read | %.1f ms (%.1f MB/s) | %.1f ms | %.1f |" % (r * 1e3, 1 / r, dd_r * 1e3, r / dd_r))
    print("| write + sync | %.1f ms (%.1f MB/s) | %.1f ms | %.1f |" % (w * 1e3, 1 / w, dd_w * 1e3, w / dd_w))


if __name__ == "__main__":
    main()
