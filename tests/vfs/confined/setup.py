# Builds what git cannot hold: a secret folder beside the volume and symbolic
# links inside the volume that point out of it (and one that stays inside).
import os
import sys

vol = sys.argv[1]
outside = os.path.join(os.path.dirname(vol), "outside")
os.makedirs(outside)
with open(os.path.join(outside, "secret.txt"), "w") as f:
    f.write("secret\n")
with open(os.path.join(outside, "evil.py"), "w") as f:
    f.write("print('escaped!')\n")
os.symlink("../outside", os.path.join(vol, "dirlink"))
os.symlink(os.path.abspath(outside), os.path.join(vol, "abslink"))
os.symlink("../outside/secret.txt", os.path.join(vol, "filelink.txt"))
os.makedirs(os.path.join(vol, "lib"), exist_ok=True)
os.symlink("../../outside/evil.py", os.path.join(vol, "lib", "evil.py"))
os.symlink("inside.txt", os.path.join(vol, "innerlink.txt"))
