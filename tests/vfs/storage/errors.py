# storage argument and mount-table errors that need no FAT volume.
import storage, os

def attempt(label, fn):
    try:
        print(label, "->", fn())
    except Exception as e:
        print(label, "->", type(e).__name__, e)

vol = storage.getmount("/")
print(type(vol).__name__, storage.getmount("/") is vol)
attempt("mount non-volume", lambda: storage.mount(object(), "/sub"))
attempt("umount missing path", lambda: storage.umount("/nothere"))
attempt("umount unmounted object", lambda: storage.umount(object()))
attempt("getmount missing", lambda: storage.getmount("/sub"))
attempt("remount missing", lambda: storage.remount("/sub"))
attempt("remount root", lambda: storage.remount("/", readonly=False))
attempt("remount root kw", lambda: storage.remount("/", False, disable_concurrent_write_protection=True))
attempt("disable_usb_drive", storage.disable_usb_drive)
attempt("enable_usb_drive", storage.enable_usb_drive)
attempt("erase extended", lambda: storage.erase_filesystem(extended=True))
print(storage.VfsFat.__name__, hasattr(storage.VfsFat, "mkfs"), hasattr(storage.VfsFat, "ilistdir"))
