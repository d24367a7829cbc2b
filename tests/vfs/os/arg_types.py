# Arguments of the wrong type raise TypeError instead of reaching the volumes,
# keyword arguments are accepted, and odd sys.path entries are skipped.
import os, storage, sys
vol = storage.getmount("/")
cases = (
    ("open(5)", lambda: open(5)),
    ("open(mode=5)", lambda: open("five.txt", 5)),
    ("listdir(5)", lambda: os.listdir(5)),
    ("stat(None)", lambda: os.stat(None)),
    ("getenv(5)", lambda: os.getenv(5)),
    ("rename(x, None)", lambda: os.rename("five.txt", None)),
    ("utime(x, None)", lambda: os.utime("five.txt", None)),
    ("vol.open(3)", lambda: vol.open(3, "r")),
    ("vol.stat(None)", lambda: vol.stat(None)),
    ("vol.ilistdir(7)", lambda: vol.ilistdir(7)),
    ("urandom(-1)", lambda: os.urandom(-1)),
    ("open()", lambda: open()),
)
for label, fn in cases:
    try:
        fn()
        print(label, "no error")
    except (TypeError, ValueError) as e:
        print(label, type(e).__name__)
print(open(file="five.txt", mode="rb").read(2), os.getenv(key="NOPE", default=3))
os.chdir(b"lib")
print(os.getcwd(), os.listdir(b"/")[:0])
sys.path.insert(0, 5)
sys.path.insert(0, b"lib")
try:
    import nothere
except ImportError as e:
    print(e)
