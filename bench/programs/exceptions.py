# Exceptions raised and caught in a loop, through several frames, with
# finally blocks and exception matching against tuples.
class AppError(Exception):
    pass


def fail(i):
    if i % 3 == 0:
        raise ValueError(i)
    if i % 3 == 1:
        raise KeyError(i)
    raise AppError(i)


def middle(i):
    try:
        fail(i)
    finally:
        pass


total = 0
for i in range(800000):
    try:
        middle(i)
    except (ValueError, KeyError):
        total += 1
    except AppError as e:
        total += 2
print(total)
