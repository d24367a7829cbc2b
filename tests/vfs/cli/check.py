# What landed where, and the command line itself: --help, a missing folder,
# --volume together with --flash.
import os
import subprocess
import sys

copy, ombrix = sys.argv[1], sys.argv[2]
other = os.path.join(os.path.dirname(copy), "other")
print("in other:", os.path.exists(os.path.join(other, "written.txt")),
      "in copy:", os.path.exists(os.path.join(copy, "written.txt")))
r = subprocess.run([ombrix, "run", "--help"], capture_output=True, text=True)
print("--help:", r.returncode, "--volume DIR" in r.stdout, "--flash IMAGE" in r.stdout, r.stderr == "")
r = subprocess.run([ombrix, "run", "--volume", os.path.join(copy, "missing"), "-c", "print(1)"],
                   capture_output=True, text=True)
print("missing folder:", r.returncode, r.stdout == "", "can't use folder" in r.stderr)
r = subprocess.run([ombrix, "run", "--volume", other, "--flash", "x.img", "-c", "print(1)"],
                   capture_output=True, text=True)
print("both:", r.returncode, r.stderr.startswith("usage:"))
r = subprocess.run([ombrix, "run", "--flash", os.path.join(copy, "volume_option.py"), "-c", "print(1)"],
                   capture_output=True, text=True)
print("not an image:", r.returncode, "is too small to hold the disk partition" in r.stderr)
r = subprocess.run([ombrix, "run", "-c", "import os; print(sorted(os.listdir()))"], cwd=other,
                   capture_output=True, text=True)
print("-c uses the current folder:", r.stdout.strip())
