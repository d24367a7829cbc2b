# --volume DIR: the other folder is "/", the program file still comes from the host.
import os
print(sorted(os.listdir("/")))
print(open("data.txt").read(), end="")
import othermod
print(othermod.WHERE)
with open("/written.txt", "w") as f:
    f.write("written into the other folder\n")
