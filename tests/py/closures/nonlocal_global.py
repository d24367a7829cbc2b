# nonlocal and global declarations
g = 0
def set_global():
    global g
    g = 5
set_global()
print(g)

def add_global(name_value):
    global newname
    newname = name_value
add_global("created")
print(newname)

def outer():
    a = 1
    def middle():
        nonlocal a
        a += 1
        def inner():
            nonlocal a
            a *= 10
        inner()
    middle()
    return a
print(outer())

counter = 0
def bump():
    global counter
    for _ in range(3):
        counter += 1
bump()
bump()
print(counter)

def shadow():
    g = "local"
    return g
print(shadow(), g)

def del_local():
    v = 1
    del v
    try:
        return v
    except NameError:
        return "deleted"
print(del_local())

def nonlocal_in_loop():
    total = 0
    def add(k):
        nonlocal total
        total += k
    for i in range(5):
        add(i)
    return total
print(nonlocal_in_loop())
def class_in_func():
    v = 3
    class K:
        w = v * 2
        def m(self):
            return v
    return K.w, K().m()
print(class_in_func())
