# Int records keep their digits in a separate raw block that only the record
# refers to: the digits must survive collections for as long as the record
# lives, whichever way the record was made (64-bit results, digit arithmetic,
# parsing, conversions), and must not be overwritten by later allocations.
import gc

def make(i):
    k = i % 5
    if k == 0:
        return (40000 + i) * (50000 + i)        # 64-bit product
    if k == 1:
        return 2**40 + i * 7919                 # sum of records
    if k == 2:
        return 3**(40 + i % 30)                 # digit arithmetic, wider than 64 bits
    if k == 3:
        return int('1' * (12 + i % 20))         # parsed
    return -(2**62 + i) // 3                    # floor division of negatives

keep = [make(i) for i in range(600)]
texts = [str(v) for v in keep]
for rnd in range(4):
    junk = [[j, str(j) * 3, (j, j + 1)] for j in range(300)]
    garbage = [make(i) * 2 for i in range(300)]
    gc.collect()
    ok = all(str(v) == t for v, t in zip(keep, texts))
    print(rnd, ok, sum(keep) % 1000000007, len(junk), sum(garbage) % 97)
print(keep[0], keep[1], keep[3], keep[4], keep[-1])
