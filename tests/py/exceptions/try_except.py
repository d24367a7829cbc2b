# try/except/else/finally flow and matching
def f(x):
    try:
        if x == 0:
            raise ValueError("zero")
        if x == 1:
            raise KeyError(1)
        if x == 2:
            return 1 // 0
        r = "ok"
    except ValueError as e:
        r = "value " + str(e)
    except (KeyError, IndexError):
        r = "lookup"
    except Exception as e:
        r = "other " + type(e).__name__
    else:
        r += " else"
    finally:
        print("finally", x)
    return r
for i in range(4):
    print(f(i))

try:
    raise IndexError
except LookupError:
    print("subclass matched base")
try:
    try:
        raise TypeError("inner")
    except ValueError:
        print("wrong")
except TypeError as e:
    print("outer caught", e)
try:
    [][1]
except IndexError:
    print("index")
try:
    {}["k"]
except KeyError as e:
    print("key", e.args)
try:
    undefined_name
except NameError:
    print("name")
try:
    None.attr
except AttributeError:
    print("attribute")
try:
    1 + "a"
except TypeError:
    print("type")
try:
    int("x")
except ValueError:
    print("value")
def bare():
    try:
        raise RuntimeError
    except:
        return "bare except"
print(bare())
e = None
try:
    raise ValueError("v")
except ValueError as e:
    pass
try:
    e
except NameError:
    print("as-name cleared")
class MyError(Exception):
    pass
class SubError(MyError):
    def __init__(self, code):
        super().__init__("code", code)
        self.code = code
try:
    raise SubError(7)
except MyError as err:
    print("custom", err.code, err.args, isinstance(err, Exception))
try:
    raise MyError
except MyError as err:
    print("class raised", type(err).__name__, err.args)
print(issubclass(KeyError, LookupError), issubclass(ZeroDivisionError, ArithmeticError))
try:
    raise StopIteration(5)
except StopIteration as s:
    print("stop value", s.value)
for exc in (ValueError, TypeError, KeyError):
    try:
        raise exc("m")
    except (TypeError, KeyError) as e:
        print("tuple match", type(e).__name__)
    except ValueError:
        print("first clause", exc.__name__)
