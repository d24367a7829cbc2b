# User exception classes: arguments, attributes, matching and printing.
class AppError(Exception):
    pass
class DetailError(AppError):
    def __init__(self, code, text):
        super().__init__(text)
        self.code = code
try:
    raise AppError("bad thing")
except Exception as e:
    print(type(e).__name__, str(e), e.args)
try:
    raise DetailError(42, "detail")
except AppError as e:
    print(type(e).__name__, e.code, str(e), e.args, isinstance(e, Exception))
try:
    try:
        raise DetailError(1, "inner")
    except ValueError:
        print("wrong")
except DetailError as e:
    print("caught", e.code)
print(issubclass(DetailError, AppError), issubclass(AppError, BaseException))
e = AppError("x")
print(repr(e))
class NoArgs(ValueError):
    pass
try:
    raise NoArgs
except ValueError as e:
    print("NoArgs", e.args)
