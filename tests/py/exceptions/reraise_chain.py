# bare raise, raise from, __context__ and __cause__
def reraiser():
    try:
        raise ValueError("orig")
    except ValueError:
        raise
try:
    reraiser()
except ValueError as e:
    print("reraised", e)

try:
    raise
except RuntimeError:
    print("RuntimeError: nothing to reraise")

try:
    try:
        1 / 0
    except ZeroDivisionError:
        raise ValueError("during")
except ValueError as e:
    print(type(e.__context__).__name__, e.__cause__)

try:
    try:
        raise KeyError("k")
    except KeyError as k:
        raise TypeError("t") from k
except TypeError as e:
    print(type(e.__cause__).__name__, e.__suppress_context__)

try:
    try:
        raise KeyError("k")
    except KeyError:
        raise TypeError("t") from None
except TypeError as e:
    print(e.__cause__, e.__suppress_context__)

try:
    raise ValueError
except ValueError as e:
    print(e.__context__, e.__cause__)

def helper():
    raise IndexError("in helper")
try:
    try:
        raise KeyError
    except KeyError:
        helper()
except IndexError as e:
    print("helper context", type(e.__context__).__name__)

try:
    try:
        raise OSError
    finally:
        x = 1
except OSError as e:
    print("finally passes the exception on", x, e.__context__)

def reraise_in_nested():
    try:
        raise ValueError("first")
    except ValueError:
        try:
            raise KeyError("second")
        except KeyError:
            pass
        raise
try:
    reraise_in_nested()
except ValueError as e:
    print("outer exception reraised:", e)
try:
    raise TypeError("x") from ValueError
except TypeError as e:
    print("cause from class", type(e.__cause__).__name__)
e1 = ValueError("same")
try:
    try:
        raise e1
    except ValueError as e:
        raise e
except ValueError as e:
    print(e is e1, e.__context__)
