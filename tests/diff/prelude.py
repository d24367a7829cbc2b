# Runs inside both interpreters: evaluates numbered cases one by one and prints
# one line per case in a canonical form that hides what legitimately varies
# (dict and set order, float digits are marked for a tolerant comparison).
from collections import OrderedDict


def show(v):
    t = type(v)
    if t is bool or v is None:
        return repr(v)
    if t is int:
        return repr(v)
    if t is float:
        return 'F(' + repr(v) + ')'
    if t is str or t is bytes or t is bytearray:
        return repr(v)
    if t is complex:
        return 'C(' + show(v.real) + ',' + show(v.imag) + ')'
    if t is list:
        return '[' + ', '.join([show(x) for x in v]) + ']'
    if t is tuple:
        return '(' + ', '.join([show(x) for x in v]) + (',)' if len(v) == 1 else ')')
    if t is OrderedDict:
        return 'OD{' + ', '.join([show(k) + ': ' + show(x) for k, x in v.items()]) + '}'
    if t is dict:
        return '{' + ', '.join(sorted([show(k) + ': ' + show(x) for k, x in v.items()])) + '}'
    if t is set:
        return 'set{' + ', '.join(sorted([show(x) for x in v])) + '}'
    if t is frozenset:
        return 'fs{' + ', '.join(sorted([show(x) for x in v])) + '}'
    if t is range or t is slice:
        return repr(v)
    if t is type:
        return '<class ' + v.__name__ + '>'
    if isinstance(v, BaseException):
        # the firmware's messages are its own: text arguments are not shown
        return '<exc ' + t.__name__ + ' ' + show(tuple([a for a in v.args if type(a) is not str])) + '>'
    for base in (list, tuple, dict, str, int):
        if isinstance(v, base):
            return t.__name__ + ':' + show(base(v))
    if callable(v):
        return '<callable>'
    return '<' + t.__name__ + '>'


def run_cases(cases):
    for i, src in enumerate(cases):
        ns = {'OrderedDict': OrderedDict}
        try:
            exec(src, ns)
            try:
                line = show(ns['r'])
            except Exception as e:
                line = '!SHOW ' + type(e).__name__
        except Exception as e:
            try:
                msg = str(e)
            except Exception:
                msg = '?'
            line = '!' + type(e).__name__ + ' ' + repr(msg)
        print('#' + str(i) + ' ' + line)
    print('#end')
