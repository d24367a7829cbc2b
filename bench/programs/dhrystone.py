# Integer and record workload in the style of Dhrystone: procedure calls,
# record copies through attributes, integer arithmetic, string comparison and
# array indexing.
IDENT_1, IDENT_2, IDENT_3, IDENT_4, IDENT_5 = range(5)


class Record:
    def __init__(self, ptr_comp=None, discr=0, enum_comp=0, int_comp=0, str_comp=""):
        self.ptr_comp = ptr_comp
        self.discr = discr
        self.enum_comp = enum_comp
        self.int_comp = int_comp
        self.str_comp = str_comp

    def copy(self):
        return Record(self.ptr_comp, self.discr, self.enum_comp, self.int_comp, self.str_comp)


class State:
    def __init__(self):
        self.int_glob = 0
        self.bool_glob = False
        self.char1_glob = "\0"
        self.char2_glob = "\0"
        self.array1_glob = [0] * 51
        self.array2_glob = [[0] * 51 for _ in range(51)]
        self.ptr_glb = None
        self.ptr_glb_next = None


G = State()


def func1(ch1, ch2):
    ch1_loc = ch1
    ch2_loc = ch1_loc
    if ch2_loc != ch2:
        return IDENT_1
    return IDENT_2


def func2(str1, str2):
    int_loc = 1
    while int_loc <= 1:
        if func1(str1[int_loc], str2[int_loc + 1]) == IDENT_1:
            ch_loc = "A"
            int_loc += 1
    if "W" <= ch_loc <= "Z":
        int_loc = 7
    if ch_loc == "X":
        return True
    if str1 > str2:
        int_loc += 7
        return True
    return False


def func3(enum_par):
    return enum_par == IDENT_3


def proc6(enum_par):
    enum_loc = enum_par
    if not func3(enum_par):
        enum_loc = IDENT_4
    if enum_par == IDENT_1:
        enum_loc = IDENT_1
    elif enum_par == IDENT_2:
        enum_loc = IDENT_1 if G.int_glob > 100 else IDENT_4
    elif enum_par == IDENT_3:
        enum_loc = IDENT_2
    elif enum_par == IDENT_5:
        enum_loc = IDENT_3
    return enum_loc


def proc7(int1, int2):
    return int2 + int1 + 2


def proc8(array1, array2, int1, int2):
    int_loc = int1 + 5
    array1[int_loc] = int2
    array1[int_loc + 1] = array1[int_loc]
    array1[int_loc + 30] = int_loc
    for i in range(int_loc, int_loc + 2):
        array2[int_loc][i] = int_loc
    array2[int_loc][int_loc - 1] += 1
    array2[int_loc + 20][int_loc] = array1[int_loc]
    G.int_glob = 5


def proc3(ptr_par):
    if G.ptr_glb is not None:
        ptr_par = G.ptr_glb.ptr_comp
    else:
        G.int_glob = 100
    G.ptr_glb.int_comp = proc7(10, G.int_glob)
    return ptr_par


def proc1(ptr_par):
    next_rec = ptr_par.ptr_comp = G.ptr_glb.copy()
    ptr_par.int_comp = 5
    next_rec.int_comp = ptr_par.int_comp
    next_rec.ptr_comp = ptr_par.ptr_comp
    next_rec.ptr_comp = proc3(next_rec.ptr_comp)
    if next_rec.discr == IDENT_1:
        next_rec.int_comp = 6
        next_rec.enum_comp = proc6(ptr_par.enum_comp)
        next_rec.ptr_comp = G.ptr_glb.ptr_comp
        next_rec.int_comp = proc7(next_rec.int_comp, 10)
    else:
        ptr_par = next_rec.copy()
    next_rec.ptr_comp = None
    return ptr_par


def proc2(int_par):
    int_loc = int_par + 10
    while True:
        if G.char1_glob == "A":
            int_loc -= 1
            int_par = int_loc - G.int_glob
            enum_loc = IDENT_1
        if enum_loc == IDENT_1:
            break
    return int_par


def proc4():
    bool_loc = G.char1_glob == "A"
    G.bool_glob = bool_loc or G.bool_glob
    G.char2_glob = "B"


def proc5():
    G.char1_glob = "A"
    G.bool_glob = False


def run(loops):
    G.ptr_glb_next = Record()
    G.ptr_glb = Record(G.ptr_glb_next, IDENT_1, IDENT_3, 40, "DHRYSTONE PROGRAM, SOME STRING")
    string1 = "DHRYSTONE PROGRAM, 1'ST STRING"
    G.array2_glob[8][7] = 10
    for _ in range(loops):
        proc5()
        proc4()
        int1 = 2
        int2 = 3
        string2 = "DHRYSTONE PROGRAM, 2'ND STRING"
        enum_loc = IDENT_2
        G.bool_glob = not func2(string1, string2)
        while int1 < int2:
            int3 = 5 * int1 - int2
            int3 = proc7(int1, int2)
            int1 += 1
        proc8(G.array1_glob, G.array2_glob, int1, int3)
        G.ptr_glb = proc1(G.ptr_glb)
        ch_index = "A"
        while ch_index <= G.char2_glob:
            if enum_loc == func1(ch_index, "C"):
                enum_loc = proc6(IDENT_1)
            ch_index = chr(ord(ch_index) + 1)
        int3 = int2 * int1
        int2 = int3 // int1
        int2 = 7 * (int3 - int2) - int1
        int1 = proc2(int1)
    return int1, int2, int3, G.int_glob, G.array2_glob[8][7]


print(run(300000))
