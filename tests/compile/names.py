x = 'ab'
del x
print(x.y)
