# os.sync asks every mounted volume to write back; a device that cannot reports
# it (OSError 5) after all volumes were asked, and a later good sync succeeds.
import os, storage

from blockdevs import RAMDisk

class FailingSyncDisk(RAMDisk):
    def __init__(self, blocks):
        super().__init__(blocks)
        self.fail = False
    def ioctl(self, op, arg):
        if op == 3:
            self.syncs += 1
            return -5 if self.fail else 0
        return super().ioctl(op, arg)

good = RAMDisk(256)
bad = FailingSyncDisk(256)
for name, disk in (("good", good), ("bad", bad)):
    storage.VfsFat.mkfs(disk)
    os.mkdir(name)
    storage.mount(storage.VfsFat(disk), "/" + name)

os.sync()
print("synced", good.syncs, bad.syncs)
bad.fail = True
try:
    os.sync()
    print("no error")
except OSError as e:
    print("OSError", e.errno)
print("both asked", good.syncs, bad.syncs)
bad.fail = False
os.sync()
print("synced again", good.syncs, bad.syncs)
