"""Power cuts while a program writes, appends, renames and deletes small files (which
share flash pages with each other and with the directory and the FAT) and calls
os.sync() after each change. The board is killed (SIGKILL: the flash image keeps
exactly what was programmed) at a random moment. The board is started again, which
finishes an interrupted page rewrite, and stopped while its program waits for a key;
then the volume must pass fsck.fat -n (lost clusters, a stale free count, a stale
second FAT and a cluster chain longer than the size of the very file being changed
aside) and every file whose last change had been synced must read back as the
program left it. The next cycle goes on from what the volume holds (after the
chain of an interrupted file has been set right, as a host's disk check would).

POWER_CUTS (default 30) sets the number of cuts; POWER_CUT_SEED the random seed.
A rewrite removes the old file and creates the new one; POWER_CUT_TRUNCATE=1 makes it
open the existing file with "w" instead (the FAT library writes the emptied entry
before it frees the old clusters, so a cut leaves lost clusters at worst)."""

import os
import random
import re
import signal
import subprocess
import sys
import time

from board_harness import board_exe
from flash_image import FlashImage

SLOTS = 8
TRUNCATE = os.environ.get("POWER_CUT_TRUNCATE") == "1"
BOOT_PY = b"import storage\nstorage.remount('/', readonly=False)\n"

# The program and the model below must agree byte for byte.
PROGRAM = """import os
input('go? ')
SEED = %d
TRUNCATE = %s
def content(j, n):
    x = (SEED * 131 + j * 7) %% 65537
    b = bytearray(n)
    for i in range(n):
        x = (x * 75 + 74) %% 65537
        b[i] = 97 + x %% 26
    return b
def name(k):
    return '/d/f%%d.txt' %% k
def exists(p):
    try:
        os.stat(p)
        return True
    except OSError:
        return False
try:
    os.mkdir('/d')
except OSError:
    pass
j = 0
while True:
    x = (SEED * 40503 + j * 2654435761) & 0xffffffff
    k = x %% 8
    a = (x >> 3) %% 4
    k2 = (x >> 5) %% 8
    n = 50 + (x >> 8) %% 2500
    if a == 0:
        if not TRUNCATE and exists(name(k)):
            os.remove(name(k))
        with open(name(k), 'wb') as f:
            f.write(content(j, n))
    elif a == 1:
        with open(name(k), 'ab') as f:
            f.write(content(j, n // 4 + 1))
    elif a == 2:
        if k != k2 and exists(name(k)):
            if exists(name(k2)):
                os.remove(name(k2))
            os.rename(name(k), name(k2))
    else:
        if exists(name(k)):
            os.remove(name(k))
    os.sync()
    print('S', j)
    j += 1
"""


def content(seed, j, n):
    x = (seed * 131 + j * 7) % 65537
    out = bytearray(n)
    for i in range(n):
        x = (x * 75 + 74) % 65537
        out[i] = 97 + x % 26
    return bytes(out)


def apply_op(state, seed, j):
    """Applies op j to state (slot -> bytes or None); returns the slots it touches."""
    x = (seed * 40503 + j * 2654435761) & 0xFFFFFFFF
    k, a, k2, n = x % 8, (x >> 3) % 4, (x >> 5) % 8, 50 + (x >> 8) % 2500
    if a == 0:
        state[k] = content(seed, j, n)
        return {k}
    if a == 1:
        state[k] = (state[k] or b"") + content(seed, j, n // 4 + 1)
        return {k}
    if a == 2:
        if k != k2 and state[k] is not None:
            state[k2], state[k] = state[k], None
            return {k, k2}
        return set()
    state[k] = None
    return {k}


# fsck.fat findings that a cut between a write and its sync may leave: clusters
# allocated for data whose directory entry was not yet written, a stale free count,
# and a second FAT copy one sector behind the first (the library writes the copies
# one after the other).
HARMLESS = [re.compile(p) for p in (
    r"^fsck\.fat ", r"^Checking ", r"^Reclaimed \d+ unused clusters? ", r"^Free cluster summary",
    r"^Leaving filesystem unchanged", r"^/tmp/.*: \d+ files, \d+/\d+ clusters", r"^Performing changes",
    r"^\s*$", r"^\d+ unused clusters", r"^FATs differ but appear to be intact", r"^\s*Using first FAT",
)]


# fsck.fat's findings about one file: its name line, then indented lines. The chain
# was extended, the new size not yet written: content up to the size stays.
FILE_FINDINGS = [
    re.compile(r"^  File size is \d+ bytes, cluster chain length is > \d+ bytes\.$"),
    re.compile(r"^  Truncating file to \d+ bytes\.$"),
]


def fsck_problems(image, in_flight):
    """Lines of fsck.fat -n that are not harmless, and the in-flight file findings."""
    status, out = image.fsck()
    bad = []
    in_flight_findings = 0
    current = None
    for line in out.splitlines():
        m = re.match(r"^/D/F(\d)\.TXT$", line)
        if m:
            current = int(m.group(1))
            continue
        if line.startswith("  ") and current is not None and any(p.match(line) for p in FILE_FINDINGS):
            if current in in_flight:
                in_flight_findings += 1
                continue
            bad.append("/D/F%d.TXT %s" % (current, line))
            continue
        current = None
        if not any(p.search(line) for p in HARMLESS):
            bad.append(line)
    return bad, in_flight_findings, out


def read_slots(image):
    return {k: image.read("/d/f%d.txt" % k) for k in range(SLOTS)}


def start(image, exe):
    """Boots in tty mode over pipes (output written before a kill stays readable)
    and waits for the program's prompt."""
    proc = subprocess.Popen([exe, "--flash", image.path, "--console", "tty", "--clock-scale", "10"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.set_blocking(proc.stdout.fileno(), False)
    out = read_until(proc, lambda text: b"go? " in text)
    assert b"go? " in out, "no prompt: %r" % out[-300:]
    return proc, out


def read_until(proc, done, seconds=20, out=b""):
    deadline = time.monotonic() + seconds
    while not done(out) and time.monotonic() < deadline and proc.poll() is None:
        try:
            chunk = proc.stdout.read()
        except BlockingIOError:
            chunk = None
        if chunk:
            out += chunk
        else:
            time.sleep(0.002)
    return out


def kill(proc):
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    os.set_blocking(proc.stdout.fileno(), True)
    rest = proc.stdout.read()
    proc.stdout.close()
    proc.stdin.close()
    return rest


def last_synced(out):
    found = re.findall(rb"S (\d+)\r\n", out)
    return int(found[-1]) if found else -1


def run_cut(image, exe, rng, cycle, state):
    """One boot and cut; returns (ops synced, outcome of the interrupted files) and
    updates state."""
    seed = rng.randrange(1, 1 << 20)
    image.write("/code.py", (PROGRAM % (seed, TRUNCATE)).encode())
    proc, out = start(image, exe)
    proc.stdin.write(b"\r")
    proc.stdin.flush()
    target = rng.randrange(0, 12)
    out = read_until(proc, lambda text: last_synced(text) >= target, out=out)
    assert last_synced(out) >= target, "cycle %d: no progress (board status %r): %r" % (cycle, proc.poll(), out[-300:])
    time.sleep(rng.uniform(0, 0.03))
    out += kill(proc)
    synced = last_synced(out)
    # Power comes back: the start-up finishes what the cut interrupted.
    proc, _ = start(image, exe)
    kill(proc)
    # The model after every synced op; the next op may have run partly or wholly.
    model = dict(state)
    for j in range(synced + 1):
        apply_op(model, seed, j)
    after_next = dict(model)
    uncertain = apply_op(after_next, seed, synced + 1)
    bad, findings, report = fsck_problems(image, uncertain)
    assert not bad, "cycle %d (seed %d, synced %d): fsck found\n%s" % (cycle, seed, synced, report)
    actual = read_slots(image)
    outcome = {"old": 0, "new": 0, "other": 0, "fsck": int(findings > 0)}
    for k in range(SLOTS):
        if k in uncertain:
            kind = "old" if actual[k] == model[k] else "new" if actual[k] == after_next[k] else "other"
            outcome[kind] += 1
            continue
        assert actual[k] == model[k], "cycle %d (seed %d, synced %d): f%d.txt is %r, expected %r" % (
            cycle, seed, synced, k, actual[k] and actual[k][:40], model[k] and model[k][:40])
    state.update(actual)
    if findings:
        # The interrupted file's chain is set right (as a host's disk check would)
        # before the program goes on with it.
        image.fsck(repair=True)
    return synced + 1, outcome


def main():
    exe = board_exe()
    cuts = int(os.environ.get("POWER_CUTS", "30"))
    rng = random.Random(int(os.environ.get("POWER_CUT_SEED", "1")))
    image = FlashImage(exe)
    started = time.monotonic()
    try:
        first = image.boot()
        first.expect_bytes(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
        first.stop()
        image.write("/boot.py", BOOT_PY)
        state = {k: None for k in range(SLOTS)}
        ops = 0
        totals = {"old": 0, "new": 0, "other": 0, "fsck": 0}
        for cycle in range(cuts):
            n, outcome = run_cut(image, exe, rng, cycle, state)
            ops += n
            for key in totals:
                totals[key] += outcome[key]
        with open(os.path.join(image.dir, "flash.log"), errors="replace") as f:
            log = f.read()
        finished = sum(int(n) for n in re.findall(r"flash journal: finished (\d+) interrupted", log))
        print("ok   %d power cuts, %d synced operations checked, interrupted files: %d old, %d new, %d partial;"
              " %d cuts with fsck findings on an interrupted file; %d page rewrites finished at start-up (%.1f s)" % (
                  cuts, ops, totals["old"], totals["new"], totals["other"], totals["fsck"], finished,
                  time.monotonic() - started))
    except AssertionError as e:
        print("FAIL power cut: %s" % e)
        if os.environ.get("POWER_CUT_KEEP"):
            print("image and kernel log kept in %s" % image.dir)
            image.dir = None
        sys.exit(1)
    finally:
        if image.dir:
            image.remove()


if __name__ == "__main__":
    main()
