# finally with return, break and continue, and exceptions replacing others
def ret_in_try():
    try:
        return "try"
    finally:
        print("finally runs")
print(ret_in_try())

def ret_in_finally():
    try:
        return "try"
    finally:
        return "finally"
print(ret_in_finally())

def swallow():
    try:
        raise ValueError
    finally:
        return "swallowed"
print(swallow())

def loop_break():
    out = []
    for i in range(5):
        try:
            if i == 2:
                break
            out.append(i)
        finally:
            out.append("f%d" % i)
    return out
print(loop_break())

def loop_continue():
    out = []
    for i in range(3):
        try:
            if i == 1:
                continue
            out.append(i)
        finally:
            out.append("f")
    return out
print(loop_continue())

def nested_finally():
    out = []
    try:
        try:
            out.append("inner")
            return out
        finally:
            out.append("inner finally")
    finally:
        out.append("outer finally")
print(nested_finally())

def while_break():
    i = 0
    while True:
        try:
            i += 1
            if i == 3:
                break
        finally:
            print("iter", i)
    return i
print(while_break())

def replace():
    try:
        try:
            raise ValueError
        finally:
            raise KeyError
    except KeyError:
        return "KeyError replaced ValueError"
print(replace())

def return_in_except():
    try:
        raise ValueError
    except ValueError:
        return "from except"
    finally:
        print("finally after except return")
print(return_in_except())
def break_in_except():
    for i in range(3):
        try:
            raise IndexError
        except IndexError:
            break
    return i
print(break_in_except())
def deep_break():
    for i in range(3):
        try:
            try:
                if i == 1:
                    break
            finally:
                print("a", i)
        finally:
            print("b", i)
    return i
print(deep_break())
def return_from_loop_in_try():
    try:
        for i in range(10):
            if i == 4:
                return i
    finally:
        print("finally with iterator on stack")
print(return_from_loop_in_try())
def continue_finally_counts():
    n = 0
    for i in range(4):
        try:
            continue
        finally:
            n += 1
    return n
print(continue_finally_counts())
def gen_finally_break():
    for x in range(3):
        try:
            yield x
        finally:
            print("gen finally", x)
g = gen_finally_break()
for v in g:
    if v == 1:
        break
print("after gen break")
g.close()
