# OrderedDict and dict compare by keys and values, in both directions; two
# OrderedDicts compare in order.
from collections import OrderedDict
a = OrderedDict([('a', 1), ('b', 2)])
b = OrderedDict([('b', 2), ('a', 1)])
cases = [(OrderedDict([('a', 1)]), {'a': 1}), ({'a': 1}, OrderedDict([('a', 1)])), (a, {'b': 2, 'a': 1}),
         (a, {'a': 1}), (a, {'a': 1, 'b': 3}), (a, b), (a, OrderedDict(a)), (a, dict(a)), (OrderedDict(), {}),
         (a, [('a', 1), ('b', 2)])]
for x, y in cases:
    print(x == y, x != y, y == x, y != x)
