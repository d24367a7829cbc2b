# Allocation churn through the collector: build and walk binary trees.
def make_tree(depth):
    if depth == 0:
        return (None, None)
    depth -= 1
    return (make_tree(depth), make_tree(depth))

def check_tree(node):
    left, right = node
    if left is None:
        return 1
    return 1 + check_tree(left) + check_tree(right)

MIN_DEPTH = 4
MAX_DEPTH = 12
REPEAT = 8
stretch = MAX_DEPTH + 1
print("stretch tree of depth %d\t check: %d" % (stretch, check_tree(make_tree(stretch))))
long_lived = make_tree(MAX_DEPTH)
for d in range(MIN_DEPTH, MAX_DEPTH + 1, 2):
    iterations = 2 ** (MAX_DEPTH - d + MIN_DEPTH)
    check = 0
    for _ in range(iterations * REPEAT):
        check += check_tree(make_tree(d))
    print("%d\t trees of depth %d\t check: %d" % (iterations * REPEAT, d, check))
print("long lived tree of depth %d\t check: %d" % (MAX_DEPTH, check_tree(long_lived)))
