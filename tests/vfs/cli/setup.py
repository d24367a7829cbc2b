# A second folder beside the copy, for --volume.
import os
import sys

other = os.path.join(os.path.dirname(sys.argv[1]), "other")
os.makedirs(os.path.join(other, "lib"))
with open(os.path.join(other, "lib", "othermod.py"), "w") as f:
    f.write("WHERE = 'lib of the other folder'\n")
with open(os.path.join(other, "data.txt"), "w") as f:
    f.write("data of the other folder\n")
