# Block devices in RAM for the storage tests (imported from beside the tests).

class RAMDisk:
    """readblocks, writeblocks and ioctl (4 block count, 5 block size, 3 sync)."""
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
        self.syncs = 0
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512
        if op == 5:
            return 512
        if op == 3:
            self.syncs += 1
