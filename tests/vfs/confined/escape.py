# Nothing outside the volume's folder can be reached: ".." stops at the
# volume root and no symbolic link is followed.
import os

def attempt(label, fn):
    try:
        r = fn()
        print(label, "->", r)
    except OSError as e:
        print(label, "-> OSError", e.args[0])
    except ImportError as e:
        print(label, "-> ImportError", e)

attempt("open ../outside/secret.txt", lambda: open("../outside/secret.txt").read())
attempt("open /../outside/secret.txt", lambda: open("/../outside/secret.txt").read())
attempt("open ../../../../etc/hostname", lambda: open("../../../../etc/hostname").read())
attempt("open dirlink/secret.txt", lambda: open("dirlink/secret.txt").read())
attempt("open abslink/secret.txt", lambda: open("abslink/secret.txt").read())
attempt("open filelink.txt", lambda: open("filelink.txt").read())
attempt("open innerlink.txt", lambda: open("innerlink.txt").read())
attempt("write filelink.txt", lambda: open("filelink.txt", "w").write("x"))
attempt("write dirlink/new.txt", lambda: open("dirlink/new.txt", "w").write("x"))
attempt("listdir dirlink", lambda: os.listdir("dirlink"))
attempt("listdir ..", lambda: sorted(os.listdir("..")) == sorted(os.listdir("/")))
attempt("stat dirlink", lambda: os.stat("dirlink")[0])
attempt("stat /../..", lambda: hex(os.stat("/../..")[0]))
attempt("mkdir dirlink/x", lambda: os.mkdir("dirlink/x"))
attempt("remove dirlink/secret.txt", lambda: os.remove("dirlink/secret.txt"))
attempt("rename inside.txt dirlink/stolen.txt", lambda: os.rename("inside.txt", "dirlink/stolen.txt"))
attempt("chdir dirlink", lambda: os.chdir("dirlink"))
attempt("chdir ../..", lambda: (os.chdir("../.."), os.getcwd())[1])
attempt("open inside.txt after chdir", lambda: open("inside.txt").read().strip())
attempt("import evil", lambda: __import__("evil"))
print(open("inside.txt").read().strip())
