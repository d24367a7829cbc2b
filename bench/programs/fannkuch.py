# List slicing and reversal: the fannkuch-redux permutation benchmark.
def fannkuch(n):
    max_flips = 0
    sign = True
    checksum = 0
    perm1 = list(range(n))
    count = perm1[:]
    nm = n - 1
    while True:
        k = perm1[0]
        if k:
            perm = perm1[:]
            flips = 1
            kk = perm[k]
            while kk:
                perm[:k + 1] = perm[k::-1]
                flips += 1
                k = kk
                kk = perm[kk]
            if max_flips < flips:
                max_flips = flips
            checksum += flips if sign else -flips
        # the next permutation, by an incremental change
        if sign:
            perm1[0], perm1[1] = perm1[1], perm1[0]
            sign = False
        else:
            perm1[1], perm1[2] = perm1[2], perm1[1]
            sign = True
            for r in range(2, n - 1):
                if count[r]:
                    break
                count[r] = r
                p0 = perm1[0]
                perm1[:r + 1] = perm1[1:r + 2]
                perm1[r + 1] = p0
            else:
                r = nm
                if not count[r]:
                    return checksum, max_flips
            count[r] -= 1

for _ in range(2):
    checksum, flips = fannkuch(9)
print(checksum)
print("Pfannkuchen(9) =", flips)
