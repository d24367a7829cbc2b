# slice cannot be a base class.
try:
    class S(slice):
        pass
    print('created')
except NotImplementedError as e:
    print('NotImplementedError', e)
print(slice(1, 2), slice(1, 2, 3).indices(10))
