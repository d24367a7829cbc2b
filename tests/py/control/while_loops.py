# while loops with else, break, continue, nested loops
i = 0
while i < 5:
    print("i", i)
    i += 1
else:
    print("while else", i)

i = 0
while True:
    i += 1
    if i == 3:
        continue
    if i > 6:
        break
    print("loop", i)
print("after break", i)

i = 10
while i > 0:
    i -= 3
else:
    print("else ran", i)

i = 0
while i < 10:
    i += 1
    if i == 4:
        break
else:
    print("not printed")
print("broke at", i)

# nested
total = 0
a = 0
while a < 4:
    b = 0
    while b < 4:
        if b == a:
            b += 1
            continue
        total += a * b
        b += 1
    a += 1
print("total", total)

# counting down with a condition on a list
stack = [1, 2, 3, 4]
while stack:
    print("pop", stack.pop())
n = 0
while 0:
    n = 1
else:
    print("while 0 else", n)
