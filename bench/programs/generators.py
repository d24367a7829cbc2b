# Generators: pipelines of generator functions and generator expressions.
def numbers(n):
    i = 0
    while i < n:
        yield i
        i += 1


def squares(it):
    for x in it:
        yield x * x


def evens(it):
    for x in it:
        if x % 2 == 0:
            yield x


def chunked(it, size):
    chunk = []
    for x in it:
        chunk.append(x)
        if len(chunk) == size:
            yield chunk
            chunk = []
    if chunk:
        yield chunk


total = 0
for _ in range(20):
    total += sum(evens(squares(numbers(200000))))
    total += sum(len(c) for c in chunked(numbers(100000), 7))
    total += sum(x for x in range(100000) if x % 3 == 0)
print(total)
