# Only an exception of exactly class OSError shows its errno's text; the
# instance of a subclass prints its arguments like any other exception.
class E(OSError):
    pass


class F(OSError):
    def __init__(self, code):
        super().__init__(code, 'custom')


for exc in (OSError(2), OSError(2, 'x'), OSError('plain'), E(2), E(2, 'x'), E('plain'), F(5)):
    print(type(exc).__name__, str(exc), exc.args)
try:
    raise E(1)
except OSError as e:
    print('caught', str(e), repr(e))
