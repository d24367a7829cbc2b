# Random small programs over the built-in types. Every case is a short piece
# of source that leaves its result in `r`; the generator is driven by one
# random.Random so a seed always gives the same cases.
import random

EDGE_BITS = (0, 1, 2, 7, 8, 15, 16, 29, 30, 31, 32, 33, 47, 62, 63, 64, 65, 95, 127)
CHARS = ['a', 'b', 'c', 'A', 'Z', 'z', '0', '7', ' ', ',', '.', '_', '-', '%', '{', '}',
         '\n', '\t', 'é', 'ü', '€', '中', '😀', 'ß']
BYTES = [0, 1, 9, 10, 32, 44, 48, 65, 97, 98, 127, 128, 200, 255]
STR_METHODS_1 = ['find', 'rfind', 'index', 'rindex', 'count', 'startswith', 'endswith',
                 'split', 'rsplit', 'partition', 'rpartition', 'strip', 'lstrip', 'rstrip']
STR_METHODS_0 = ['lower', 'upper', 'isspace', 'isalpha', 'isdigit', 'isupper', 'islower',
                 'strip', 'lstrip', 'rstrip', 'split', 'splitlines', 'encode']
CMP = ['<', '<=', '==', '!=', '>', '>=']
INT_OPS = ['+', '-', '*', '//', '%', '&', '|', '^', '<<', '>>', '**']


class Gen:
    def __init__(self, seed):
        self.rnd = random.Random(seed)

    # --- atoms -----------------------------------------------------------
    def int_edge(self):
        r = self.rnd
        b = r.choice(EDGE_BITS)
        v = (1 << b) + r.choice((-2, -1, -1, 0, 0, 1))
        return -v if r.random() < 0.5 else v

    def int_val(self):
        r = self.rnd.random()
        if r < 0.45:
            return self.rnd.randint(-12, 12)
        if r < 0.85:
            return self.int_edge()
        return self.rnd.randint(-(1 << 70), 1 << 70)

    def int_lit(self, v=None):
        v = self.int_val() if v is None else v
        return '(%d)' % v if v < 0 else '%d' % v

    def float_lit(self):
        # values that single precision holds exactly (a few mantissa bits)
        r = self.rnd
        v = r.randint(-64, 64) / r.choice((1, 2, 4, 8))
        if r.random() < 0.1:
            v = r.choice((0.0, -0.0, 1e10, 1.5e-3, 1e20, 123456.0, 0.1, 2.5, 3.5))
        s = repr(v)
        return '(%s)' % s if s.startswith('-') else s

    def text(self, n=None):
        r = self.rnd
        n = r.choice((0, 1, 1, 2, 3, 3, 4, 5, 8)) if n is None else n
        return ''.join(r.choice(CHARS) for _ in range(n))

    def str_lit(self, n=None):
        return repr(self.text(n))

    def bytes_lit(self):
        n = self.rnd.choice((0, 1, 2, 3, 4, 6))
        return repr(bytes(self.rnd.choice(BYTES) for _ in range(n)))

    def small_lit(self):
        r = self.rnd.random()
        if r < 0.5:
            return self.int_lit(self.rnd.randint(-5, 9))
        if r < 0.75:
            return self.str_lit(self.rnd.choice((0, 1, 1, 2)))
        if r < 0.85:
            return self.rnd.choice(('None', 'True', 'False'))
        if r < 0.95:
            return self.int_lit()
        return '(%s, %s)' % (self.int_lit(self.rnd.randint(0, 3)), self.str_lit(1))

    def list_lit(self, maker=None):
        maker = maker or self.small_lit
        n = self.rnd.choice((0, 1, 2, 3, 4, 5, 7))
        return '[' + ', '.join(maker() for _ in range(n)) + ']'

    def tuple_lit(self, maker=None):
        maker = maker or self.small_lit
        n = self.rnd.choice((0, 1, 2, 3, 4, 6))
        items = [maker() for _ in range(n)]
        return '(' + ', '.join(items) + (',)' if n == 1 else ')')

    def hashable(self):
        r = self.rnd.random()
        if r < 0.5:
            return self.int_lit(self.rnd.randint(-3, 6))
        if r < 0.9:
            return self.str_lit(self.rnd.choice((0, 1, 1, 2)))
        return self.int_lit()

    def dict_lit(self):
        n = self.rnd.choice((0, 1, 2, 3, 4))
        return '{' + ', '.join('%s: %s' % (self.hashable(), self.small_lit()) for _ in range(n)) + '}'

    def set_lit(self):
        n = self.rnd.choice((1, 2, 3, 4))
        return '{' + ', '.join(self.hashable() for _ in range(n)) + '}'

    def seq_lit(self):
        return self.rnd.choice((self.list_lit, self.tuple_lit, self.str_lit, self.bytes_lit,
                                lambda: 'bytearray(%s)' % self.bytes_lit(),
                                lambda: 'range(%d, %d, %d)' % (self.rnd.randint(-5, 5), self.rnd.randint(-5, 12),
                                                              self.rnd.choice((1, 2, 3, -1, -2)))))()

    def any_lit(self):
        return self.rnd.choice((self.int_lit, self.int_lit, self.float_lit, self.str_lit, self.bytes_lit,
                                self.list_lit, self.tuple_lit, self.dict_lit, self.set_lit,
                                lambda: 'None', lambda: 'True'))()

    def idx(self, lo=-7, hi=8):
        return self.rnd.choice(('None', str(self.rnd.randint(lo, hi))))

    # --- case families ----------------------------------------------------
    def c_int_arith(self):
        r = self.rnd
        op = r.choice(INT_OPS)
        a, b = self.int_lit(), self.int_lit()
        if op == '**':
            b = str(r.randint(0, 40)) if r.random() < 0.9 else self.int_lit(r.randint(-3, -1))
            a = self.int_lit(r.choice((r.randint(-12, 12), self.int_edge())))
            if abs(int(eval(a))) > 1 << 66:
                a = '3'
        if op in ('<<', '>>'):
            b = str(r.choice((r.randint(0, 70), r.randint(0, 33), 31, 30, 32, 1, 2, -1)))
        expr = '%s %s %s' % (a, op, b)
        if r.random() < 0.3:
            expr = '(%s) %s %s' % (expr, r.choice(INT_OPS[:8]), self.int_lit())
        if r.random() < 0.15:
            expr = r.choice(('-', '~', 'abs', 'divmod', 'pow', 'hex', 'bin', 'oct', 'bool', 'str')) + '(' + expr + \
                (', %s' % self.int_lit(r.randint(-4, 9)) if r.random() < 0.3 else '') + ')'
        return 'r = ' + expr

    def c_int_unary(self):
        r = self.rnd
        f = r.choice(('-', '~', 'abs', 'divmod', 'pow', 'hex', 'bin', 'oct', 'bool', 'str', 'int', 'float',
                      'repr', 'round', 'hash_eq', 'bit_length', 'to_bytes', 'from_bytes'))
        a = self.int_lit()
        if f in ('-', '~'):
            return 'r = %s%s' % (f, a)
        if f in ('divmod', 'pow'):
            return 'r = %s(%s, %s)' % (f, a, self.int_lit(r.choice((r.randint(-5, 9), self.int_val()))) if f == 'divmod'
                                       else str(r.randint(0, 9)))
        if f == 'round':
            return 'r = round(%s, %d)' % (a, r.randint(-12, 2))
        if f == 'hash_eq':
            return 'r = hash(%s) == hash(%s)' % (a, a)
        if f == 'bit_length':
            return 'r = (%s).bit_length()' % a
        if f == 'to_bytes':
            return "r = (%s).to_bytes(%d, '%s')" % (a, r.randint(0, 10), r.choice(('big', 'little')))
        if f == 'from_bytes':
            return "r = int.from_bytes(%s, '%s')" % (self.bytes_lit(), r.choice(('big', 'little')))
        return 'r = %s(%s)' % (f, a)

    def c_int_cmp(self):
        r = self.rnd
        a, b = self.int_lit(), self.int_lit()
        if r.random() < 0.3:
            b = self.float_lit()
        return 'r = %s %s %s' % (a, r.choice(CMP), b)

    def c_int_parse(self):
        r = self.rnd
        v = self.int_val()
        base = r.choice((0, 2, 8, 10, 16, 36, 10, 7))
        if base == 0:
            txt = r.choice((hex(v), oct(v), bin(v), str(v)))
        elif base == 10:
            txt = str(v)
        else:
            digits = '0123456789abcdefghijklmnopqrstuvwxyz'
            n, s = abs(v), ''
            while n:
                s = digits[n % base] + s
                n //= base
            txt = ('-' if v < 0 else '') + (s or '0')
        if r.random() < 0.2:
            txt = r.choice((' ', '', '+', '_')) + txt + r.choice((' ', '', '_', 'x', '\t'))
        return 'r = int(%r, %d)' % (txt, base) if base != 10 or r.random() < 0.3 else 'r = int(%r)' % txt

    def c_float(self):
        r = self.rnd
        a, b = self.float_lit(), r.choice((self.float_lit(), self.int_lit(r.randint(-6, 6))))
        op = r.choice(('+', '-', '*', '/', '//', '%', '**', '<', '==', '>='))
        if op == '**':
            b = str(r.randint(-3, 4))
        e = '%s %s %s' % (a, op, b)
        if r.random() < 0.3:
            e = r.choice(('int', 'round', 'abs', 'str', 'repr', 'bool', '-', 'divmod')) + '(' + e + \
                (', 1' if r.random() < 0.2 else '') + ')'
        return 'r = ' + e

    def c_slice(self):
        r = self.rnd
        s = self.seq_lit()
        step = r.choice(('', '', ':', ':None', ':1', ':2', ':-1', ':-2', ':3', ':-3', ':0'))
        return 'r = %s[%s:%s%s]' % (s, self.idx(), self.idx(), step)

    def c_index(self):
        s = self.seq_lit()
        return 'r = %s[%s]' % (s, self.rnd.randint(-8, 8))

    def c_slice_store(self):
        r = self.rnd
        s = self.list_lit()
        step = r.choice(('', '', ':2', ':-1', ':1'))
        rhs = r.choice((self.list_lit(), self.tuple_lit()))
        if r.random() < 0.5:
            return 'x = %s\ndel x[%s:%s%s]\nr = x' % (s, self.idx(), self.idx(), step)
        return 'x = %s\nx[%s:%s%s] = %s\nr = x' % (s, self.idx(), self.idx(), step, rhs)

    def c_seq_cmp(self):
        r = self.rnd
        kind = r.choice((self.list_lit, self.tuple_lit, self.str_lit, self.bytes_lit))
        mk = r.choice((lambda: self.int_lit(r.randint(-2, 3)), lambda: self.str_lit(1)))
        if kind in (self.list_lit, self.tuple_lit):
            a, b = kind(mk), kind(mk)
        else:
            a, b = kind(), kind()
        return 'r = %s %s %s' % (a, r.choice(CMP + ['in', 'not in']), b)

    def c_seq_ops(self):
        r = self.rnd
        s = self.seq_lit()
        op = r.choice(('+', '*', 'in', 'len', 'list', 'tuple', 'sorted', 'min', 'max', 'sum', 'any', 'all',
                       'reversed', 'enumerate', 'zip', 'bool', 'count', 'index', 'set', 'str'))
        if op == '+':
            return 'r = %s + %s' % (s, r.choice((s, self.seq_lit())))
        if op == '*':
            return 'r = %s * %d' % (s, r.randint(-2, 4))
        if op == 'in':
            return 'r = %s in %s' % (self.small_lit(), s)
        if op in ('reversed', 'enumerate', 'zip'):
            return 'r = list(%s(%s))' % (op, s)
        if op in ('count', 'index'):
            return 'r = %s.%s(%s)' % (s, op, self.small_lit())
        if op == 'set':
            return 'r = sorted(set(%s))' % s if r.random() < 0.5 else 'r = len(set(%s))' % s
        return 'r = %s(%s)' % (op, s)

    def c_str_method(self):
        r = self.rnd
        s = self.str_lit(r.choice((0, 1, 3, 5, 8)))
        if r.random() < 0.5:
            m = r.choice(STR_METHODS_1)
            arg = self.str_lit(r.choice((0, 1, 1, 2)))
            extra = ''
            if m in ('find', 'rfind', 'index', 'rindex', 'count', 'startswith', 'endswith'):
                if r.random() < 0.4:
                    extra = ', %s' % self.idx()
                    if r.random() < 0.5:
                        extra += ', %s' % self.idx()
            elif m in ('split', 'rsplit') and r.random() < 0.5:
                extra = ', %d' % r.randint(-1, 3)
                if r.random() < 0.3:
                    arg = 'None'
            if m in ('startswith', 'endswith') and r.random() < 0.2:
                arg = '(%s, %s)' % (arg, self.str_lit(1))
            return 'r = %s.%s(%s%s)' % (s, m, arg, extra)
        if r.random() < 0.3:
            return 'r = %s.replace(%s, %s%s)' % (s, self.str_lit(1), self.str_lit(r.randint(0, 2)),
                                                 ', %d' % r.randint(-1, 3) if r.random() < 0.4 else '')
        if r.random() < 0.2:
            return 'r = %s.join(%s)' % (self.str_lit(r.randint(0, 2)),
                                        r.choice((self.list_lit(lambda: self.str_lit(r.randint(0, 2))),
                                                  self.str_lit(3))))
        if r.random() < 0.2:
            return 'r = %s.center(%d)' % (s, r.randint(0, 12))
        return 'r = %s.%s()' % (s, r.choice(STR_METHODS_0))

    def c_bytes(self):
        r = self.rnd
        b = self.bytes_lit()
        op = r.choice(('hex', 'decode', 'find', 'split', 'strip', 'replace', 'count', 'index', 'fromhex', 'bytes',
                       'bytearray', 'join', 'plus', 'startswith', 'mul', 'eq_str', 'iter', 'in'))
        if op == 'hex':
            return 'r = %s.hex()' % b
        if op == 'decode':
            return 'r = %s.decode()' % b
        if op in ('find', 'count', 'index', 'startswith', 'split', 'replace'):
            a2 = self.bytes_lit()
            return ('r = %s.%s(%s)' % (b, op, a2) if op != 'replace' else 'r = %s.replace(%s, %s)' % (b, a2, self.bytes_lit()))
        if op == 'strip':
            return 'r = %s.strip()' % b
        if op == 'fromhex':
            return 'r = bytes.fromhex(%r)' % r.choice(('', '00', '0a ff', 'abc', '1 2', 'zz', 'A0B1', ' 01 '))
        if op == 'bytes':
            return 'r = bytes(%s)' % r.choice((str(r.randint(-1, 5)), self.list_lit(lambda: str(r.choice(BYTES + [256, -1]))),
                                              self.str_lit(2) + ", 'utf-8'", self.str_lit(2)))
        if op == 'bytearray':
            return 'r = bytearray(%s)' % r.choice((str(r.randint(-1, 5)), b, self.list_lit(lambda: str(r.choice(BYTES)))))
        if op == 'join':
            return 'r = %s.join([%s, %s])' % (b, self.bytes_lit(), self.bytes_lit())
        if op == 'plus':
            return 'r = %s + %s' % (b, r.choice((self.bytes_lit(), 'bytearray(%s)' % self.bytes_lit())))
        if op == 'mul':
            return 'r = %s * %d' % (b, r.randint(-1, 3))
        if op == 'eq_str':
            return 'r = %s == %s' % (b, self.str_lit(1))
        if op == 'in':
            return 'r = %s in %s' % (r.choice((str(r.choice(BYTES)), self.bytes_lit())), b)
        return 'r = list(%s)' % b

    def c_percent(self):
        r = self.rnd
        conv = r.choice('dixXoscreEfFgGu%ac')
        flags = ''.join(r.choice('-+ #0') for _ in range(r.choice((0, 0, 1, 2))))
        width = r.choice(('', '', '1', '4', '7', '12', '*'))
        prec = r.choice(('', '', '.0', '.2', '.5', '.*'))
        fmt = '%' + flags + width + prec + conv
        args = []
        if width == '*':
            args.append(str(r.randint(-6, 8)))
        if prec == '.*':
            args.append(str(r.randint(0, 5)))
        if conv in 'dixXouc':
            v = self.int_lit() if conv != 'c' else r.choice((str(r.choice((r.randint(32, 0xd7ff), r.randint(0xe000, 0x1f600)))),
                                                             self.str_lit(r.choice((1, 1, 2)))))
        elif conv in 'eEfFgG':
            v = r.choice((self.float_lit(), self.int_lit(r.randint(-50, 50))))
        else:
            v = self.any_lit()
        if r.random() < 0.05:
            v = self.any_lit()
        args.append(v)
        lead = self.text(r.choice((0, 0, 1, 2)))
        if conv == '%':
            return 'r = %r %% ()' % (lead + fmt)
        return 'r = %r %% (%s,)' % (lead + fmt + '|', ', '.join(args))

    def spec(self, kind):
        r = self.rnd
        fill_align = ''
        if r.random() < 0.4:
            fill_align = r.choice(('', '*', '0', 'é', ' ')) + r.choice('<>^=')
        sign = r.choice(('', '', '+', '-', ' '))
        alt = r.choice(('', '', '#'))
        zero = r.choice(('', '', '0'))
        width = r.choice(('', '', '1', '5', '8', '12', '13'))
        group = r.choice(('', '', ',', '_'))
        prec = r.choice(('', '', '.0', '.3', '.1'))
        if kind == 'int':
            t = r.choice(('', 'd', 'x', 'X', 'b', 'o', 'n', 'c', 'e', 'f', 'g', '%', 's'))
        elif kind == 'float':
            t = r.choice(('', 'e', 'E', 'f', 'F', 'g', 'G', '%', 'n', 'd'))
        else:
            t = r.choice(('', 's', 'd'))
        if kind == 'int' and t in ('', 'd', 'x', 'X', 'b', 'o', 'n', 'c'):
            prec = ''
        return fill_align + sign + alt + zero + width + group + prec + t

    def c_format(self):
        r = self.rnd
        kind = r.choice(('int', 'int', 'float', 'str'))
        v = {'int': self.int_lit, 'float': self.float_lit, 'str': lambda: self.str_lit(r.choice((0, 1, 2, 3)))}[kind]()
        sp = self.spec(kind)
        how = r.random()
        if how < 0.4:
            return 'r = format(%s, %r)' % (v, sp)
        if how < 0.7:
            return "r = '{:%s}|'.format(%s)" % (sp.replace('{', '{{').replace('}', '}}'), v)
        if '{' in sp or '}' in sp or "'" in sp or '\\' in sp:
            return 'r = format(%s, %r)' % (v, sp)
        return "x = %s\nr = f'{x:%s}|'" % (v, sp)

    def c_strformat(self):
        r = self.rnd
        fields = []
        n_auto = 0
        for _ in range(r.randint(1, 3)):
            k = r.random()
            if k < 0.5:
                fields.append('{}')
                n_auto += 1
            elif k < 0.7:
                fields.append('{%d}' % r.randint(0, 2))
            elif k < 0.8:
                fields.append('{k}')
            else:
                fields.append('{%s}' % r.choice(('!r', '!s', ':>3', '!r:>6', ':{}', '!x', '')))
        fmt = self.text(1) + ''.join(fields) + r.choice(('', '}', '{', '{{', '}}', 'x'))
        args = ', '.join(self.small_lit() for _ in range(r.randint(0, 3)))
        kw = 'k=%s' % self.small_lit() if r.random() < 0.4 else ''
        return 'r = %r.format(%s)' % (fmt, ', '.join(x for x in (args, kw) if x))

    def c_dict(self):
        r = self.rnd
        d = self.dict_lit()
        op = r.choice(('get', 'pop', 'setdefault', 'update', 'in', 'eq', 'del', 'keys', 'values', 'items', 'copy',
                       'fromkeys', 'getitem', 'len', 'or', 'popitem_len', 'od_eq', 'od_ops', 'dict_ctor'))
        k = self.hashable()
        if op in ('get', 'pop', 'setdefault'):
            extra = ', %s' % self.small_lit() if r.random() < 0.5 else ''
            return 'd = %s\nv = d.%s(%s%s)\nr = (v, d)' % (d, op, k, extra)
        if op == 'update':
            return 'd = %s\nd.update(%s)\nr = d' % (d, r.choice((self.dict_lit(), '[(%s, 1)]' % k, 'x=%s' % self.small_lit(),
                                                                  self.list_lit(lambda: self.str_lit(2)))))
        if op == 'in':
            return 'r = %s in %s' % (k, d)
        if op == 'eq':
            return 'r = %s %s %s' % (d, r.choice(('==', '!=')), r.choice((d, self.dict_lit())))
        if op == 'del':
            return 'd = %s\ndel d[%s]\nr = d' % (d, k)
        if op in ('keys', 'values', 'items'):
            return 'r = sorted([repr(x) for x in %s.%s()])' % (d, op)
        if op == 'copy':
            return 'd = %s\ne = d.copy()\ne[%s] = 0\nr = (d, e)' % (d, k)
        if op == 'fromkeys':
            return 'r = dict.fromkeys(%s%s)' % (self.list_lit(self.hashable), ', %s' % self.small_lit() if r.random() < 0.5 else '')
        if op == 'getitem':
            return 'r = %s[%s]' % (d, k)
        if op == 'len':
            return 'r = len(%s)' % d
        if op == 'or':
            return 'r = %s | %s' % (d, self.dict_lit())
        if op == 'popitem_len':
            return 'd = %s\nd.popitem()\nr = len(d)' % d
        if op == 'od_eq':
            a = 'OrderedDict(%s)' % self.list_lit(lambda: '(%s, %s)' % (self.hashable(), self.small_lit()))
            b = r.choice((self.dict_lit(), 'OrderedDict(%s)' % self.dict_lit(), 'dict(%s)' % a, a))
            if r.random() < 0.5:
                a, b = b, a
            return 'r = %s %s %s' % (a, r.choice(('==', '!=')), b)
        if op == 'od_ops':
            return 'd = OrderedDict(%s)\nd[%s] = 1\nd.move_to_end(%s%s)\nr = list(d.items())' % (
                self.dict_lit(), k, self.hashable(), r.choice(('', ', False', ', True')))
        return 'r = dict(%s)' % r.choice((self.list_lit(lambda: '(%s, %s)' % (self.hashable(), self.small_lit())),
                                         'a=1, b=%s' % self.small_lit(), self.dict_lit()))

    def c_set(self):
        r = self.rnd
        a, b = self.set_lit(), self.set_lit()
        op = r.choice(('|', '&', '-', '^', '<', '<=', '==', '>', '>=', '!=', 'in', 'method', 'frozen', 'mut'))
        if op == 'in':
            return 'r = %s in %s' % (self.hashable(), a)
        if op == 'method':
            m = r.choice(('union', 'intersection', 'difference', 'symmetric_difference', 'issubset', 'issuperset',
                          'isdisjoint'))
            return 'r = %s.%s(%s)' % (a, m, r.choice((b, self.list_lit(self.hashable))))
        if op == 'frozen':
            return 'r = frozenset(%s) %s %s' % (a, r.choice(('|', '&', '==', '-', '<=')), b)
        if op == 'mut':
            m = r.choice(('add', 'discard', 'remove', 'update', 'difference_update', 'intersection_update',
                          'symmetric_difference_update'))
            arg = self.hashable() if m in ('add', 'discard', 'remove') else r.choice((b, self.list_lit(self.hashable)))
            return 's = %s\ns.%s(%s)\nr = s' % (a, m, arg)
        return 'r = %s %s %s' % (a, op, b)

    def c_list_method(self):
        r = self.rnd
        lst = self.list_lit()
        m = r.choice(('append', 'extend', 'insert', 'pop', 'remove', 'index', 'count', 'reverse', 'sort', 'clear',
                      'copy', 'iadd', 'imul', 'sub_count', 'sort_key'))
        if m in ('append', 'remove', 'count', 'index'):
            return 'x = %s\nv = x.%s(%s)\nr = (v, x)' % (lst, m, self.small_lit())
        if m == 'extend':
            return 'x = %s\nx.extend(%s)\nr = x' % (lst, self.seq_lit())
        if m == 'insert':
            return 'x = %s\nx.insert(%d, %s)\nr = x' % (lst, r.randint(-9, 9), self.small_lit())
        if m == 'pop':
            return 'x = %s\nv = x.pop(%s)\nr = (v, x)' % (lst, r.choice(('', str(r.randint(-6, 6)))))
        if m == 'sort':
            lst = self.list_lit(lambda: self.int_lit(r.randint(-9, 9)))
            return 'x = %s\nx.sort(%s)\nr = x' % (lst, r.choice(('', 'reverse=True', 'reverse=False')))
        if m == 'sort_key':
            lst = self.list_lit(lambda: self.int_lit(r.randint(-9, 9)))
            return 'r = sorted(%s, key=lambda v: %s%s)' % (lst, r.choice(('-v', 'v % 3', 'abs(v)', 'str(v)')),
                                                           r.choice(('', ', reverse=True')))
        if m == 'iadd':
            return 'x = %s\nx += %s\nr = x' % (lst, self.seq_lit())
        if m == 'imul':
            return 'x = %s\nx *= %d\nr = x' % (lst, r.randint(-1, 3))
        if m == 'sub_count':
            return 'class W(list):\n    pass\nx = W(%s)\nr = (x.count(%s), x.index(%s) if %s in x else -1, len(x))' % (
                lst, self.small_lit(), '1', '1')
        return 'x = %s\nv = x.%s()\nr = (v, x)' % (lst, m)

    def c_conv(self):
        r = self.rnd
        f = r.choice(('str', 'repr', 'bool', 'int', 'float', 'list', 'tuple', 'len', 'abs', 'hash_eq', 'chr', 'ord',
                      'bytes', 'bin', 'hex', 'oct', 'round', 'min', 'max', 'sorted', 'iter_next'))
        if f == 'chr':
            return 'r = chr(%d)' % r.choice((r.randint(0, 300), r.randint(-2, 0x110001), 0x10ffff, 0x110000, -1))
        if f == 'ord':
            return 'r = ord(%s)' % r.choice((self.str_lit(r.choice((0, 1, 1, 2))), self.bytes_lit()))
        if f == 'int' and r.random() < 0.5:
            return 'r = int(%s)' % r.choice((self.float_lit(), self.str_lit(2), "'%d'" % self.int_val(), 'True', self.bytes_lit()))
        if f == 'float' and r.random() < 0.5:
            return 'r = float(%r)' % r.choice(('1.5', ' -2 ', 'inf', '-Infinity', 'nan', '1e', '1_0.5', '.5', '5.',
                                               'abc', '1e3', '0x10', '', '1.5j'))
        if f == 'hash_eq':
            v = self.any_lit()
            return 'r = hash(%s) == hash(%s)' % (v, v)
        if f == 'iter_next':
            return 'it = iter(%s)\nr = [next(it), next(it)]' % self.seq_lit()
        if f in ('min', 'max'):
            return 'r = %s(%s%s)' % (f, self.list_lit(lambda: self.int_lit(r.randint(-5, 5))),
                                     r.choice(('', ', default=7', ', key=lambda v: -v')))
        arg = self.any_lit()
        if f == 'bytes' and arg.lstrip('(-').isdigit():
            arg = str(self.rnd.randint(-2, 9))  # bytes(n) of a huge n only measures the machine
        return 'r = %s(%s)' % (f, arg)

    def c_exc(self):
        r = self.rnd
        excs = ['ValueError', 'KeyError', 'IndexError', 'TypeError', 'ZeroDivisionError', 'LookupError',
                'ArithmeticError', 'Exception', 'AttributeError', 'OverflowError', 'StopIteration', 'RuntimeError',
                'NotImplementedError', 'AssertionError', 'NameError', 'OSError']
        raised = r.choice(excs)
        caught = r.choice(excs + ['(KeyError, IndexError)', 'BaseException'])
        arg = r.choice(('', self.small_lit(), '%s, %s' % (self.small_lit(), self.small_lit())))
        arith = self.c_int_arith()[4:]
        if '**' in arith or 'pow' in arith:
            arith = '1 // 0'  # float results of negative powers are compared elsewhere
        body = r.choice(('raise %s(%s)' % (raised, arg), 'x = %s' % arith, 'x = [][0]', 'x = {}[1]',
                         'x = undefined_name', 'x = int("q")', 'x = (1).nope'))
        # the firmware's own messages differ: show the arguments only of raised ones
        shown = 'e.args' if body.startswith('raise') else '0'
        return ('try:\n    %s\n    r = "none"\nexcept %s as e:\n    r = (type(e).__name__, %s)\n'
                'except Exception as e:\n    r = ("other", type(e).__name__)') % (body, caught, shown)

    def c_class(self):
        r = self.rnd
        base = r.choice(('slice', 'list', 'tuple', 'dict', 'int', 'str', 'object', 'Exception'))
        body = r.choice(('pass', 'x = 1', 'def f(self):\n        return 2'))
        use = r.choice(('r = C.__name__', 'r = isinstance(C(), %s)' % base, 'r = issubclass(C, %s)' % base))
        return 'class C(%s):\n    %s\n%s' % (base, body, use)

    def c_text_mb(self):
        # code-point positions and searches in text with multi-byte characters
        r = self.rnd
        s = self.str_lit(r.choice((2, 4, 6, 9)))
        sub = self.str_lit(r.choice((0, 1, 1, 2)))
        op = r.choice(('index', 'neg_index', 'find_range', 'count_range', 'strip_chars', 'replace', 'partition',
                       'rpartition', 'split_max', 'rsplit_max', 'splitlines', 'encode', 'cmp', 'mul', 'join_map',
                       'startswith_range', 'in', 'len', 'iter', 'reversed', 'sorted', 'min'))
        if op == 'index':
            return 'r = %s[%d]' % (s, r.randint(-10, 10))
        if op == 'neg_index':
            return 'x = %s\nr = [x[-i] for i in range(1, len(x) + 1)]' % s
        if op in ('find_range', 'count_range', 'startswith_range'):
            m = {'find_range': r.choice(('find', 'rfind', 'index', 'rindex')), 'count_range': 'count',
                 'startswith_range': r.choice(('startswith', 'endswith'))}[op]
            return 'r = %s.%s(%s, %d, %d)' % (s, m, sub, r.randint(-6, 8), r.randint(-6, 10))
        if op == 'strip_chars':
            return 'r = %s.%s(%s)' % (s, r.choice(('strip', 'lstrip', 'rstrip')), self.str_lit(r.choice((1, 2, 3))))
        if op == 'replace':
            return 'r = %s.replace(%s, %s, %d)' % (s, sub, self.str_lit(r.randint(0, 3)), r.randint(-1, 3))
        if op in ('partition', 'rpartition'):
            return 'r = %s.%s(%s)' % (s, op, sub)
        if op in ('split_max', 'rsplit_max'):
            return 'r = %s.%s(%s, %d)' % (s, op[:-4], sub, r.randint(-1, 3))
        if op == 'splitlines':
            return 'r = %s.splitlines(%s)' % (repr(r.choice(('a\nb', 'a\r\nb\r', '\n\n', 'é\rü\n', '', 'x'))),
                                             r.choice(('', 'True', 'keepends=True')))
        if op == 'encode':
            return 'r = (%s.encode(), %s.encode().decode() == %s)' % (s, s, s)
        if op == 'cmp':
            return 'r = %s %s %s' % (s, r.choice(CMP), self.str_lit(r.choice((1, 2, 4))))
        if op == 'mul':
            return 'r = %s * %d' % (s, r.randint(-1, 3))
        if op == 'join_map':
            return "r = %s.join(map(str, range(%d, %d)))" % (sub, r.randint(-3, 3), r.randint(0, 12))
        if op == 'in':
            return 'r = %s in %s' % (sub, s)
        if op == 'iter':
            return 'r = list(%s)' % s
        if op == 'reversed':
            return "r = ''.join(reversed(%s))" % s
        if op == 'sorted':
            return 'r = sorted(%s)' % s
        if op == 'min':
            return 'r = (min(%s), max(%s))' % (s, s) if r.random() < 0.9 else 'r = min(%s)' % s
        return 'r = len(%s)' % s

    def c_misc(self):
        r = self.rnd
        op = r.choice(('unpack', 'chain_cmp', 'aug', 'bool_arith', 'mixed_keys', 'range_ops', 'enum_zip', 'map_filter',
                       'minmax_key', 'round_float', 'int_float_eq', 'to_bytes_signed', 'bytearray_mut', 'nested_cmp',
                       'tuple_methods', 'str_int_conv', 'sum_start', 'any_all', 'divmod_big', 'list_idx_ops'))
        if op == 'unpack':
            n = r.randint(0, 6)
            targets = r.choice(('a, *b', '*a, b', 'a, b, *c', 'a, *b, c', 'a, b', 'a, b, c'))
            return '%s = %s\nr = (%s)' % (targets, r.choice((self.list_lit(), 'range(%d)' % n, self.str_lit(n))),
                                         targets.replace('*', ''))
        if op == 'chain_cmp':
            return 'r = %s %s %s %s %s' % (self.int_lit(), r.choice(CMP), self.int_lit(), r.choice(CMP), self.int_lit())
        if op == 'aug':
            o = r.choice(('+=', '-=', '*=', '//=', '%=', '&=', '|=', '^=', '<<=', '>>='))
            b = self.int_lit() if o not in ('<<=', '>>=') else str(r.randint(0, 40))
            return 'x = %s\nx %s %s\nr = x' % (self.int_lit(), o, b)
        if op == 'bool_arith':
            return 'r = %s %s %s' % (r.choice(('True', 'False')), r.choice(INT_OPS[:10] + ['<', '==']),
                                     r.choice(('True', 'False', self.int_lit(r.randint(-3, 3)))))
        if op == 'mixed_keys':
            return 'd = {1: "a", True: "b", 1.0: "c", 0: "d", False: "e"}\nr = (len(d), d[1], d[0], %s in d)' % \
                self.int_lit(r.randint(-1, 2))
        if op == 'range_ops':
            a, b, c = r.randint(-8, 8), r.randint(-8, 20), r.choice((1, 2, 3, -1, -2, -3, 7))
            return r.choice(('r = len(range(%d, %d, %d))' % (a, b, c), 'r = list(range(%d, %d, %d))' % (a, b, c),
                             'r = range(%d, %d, %d)[%d]' % (a, b, c, r.randint(-5, 5)),
                             'r = list(range(%d, %d, %d)[%s:%s:%s])' % (a, b, c, self.idx(), self.idx(),
                                                                       r.choice(('None', '2', '-1', '-2'))),
                             'r = %d in range(%d, %d, %d)' % (r.randint(-9, 20), a, b, c),
                             'r = len(range(%s, %s))' % (self.int_lit(), self.int_lit())))
        if op == 'enum_zip':
            return r.choice(('r = list(enumerate(%s, %d))' % (self.seq_lit(), r.randint(-3, 3)),
                             'r = list(zip(%s, %s, %s))' % (self.seq_lit(), self.seq_lit(), self.seq_lit()),
                             'r = list(zip())'))
        if op == 'map_filter':
            return r.choice(('r = list(map(lambda a, b: (a, b), %s, %s))' % (self.seq_lit(), self.seq_lit()),
                             'r = list(filter(None, %s))' % self.list_lit(),
                             'r = list(filter(lambda v: v, %s))' % self.seq_lit()))
        if op == 'minmax_key':
            lst = self.list_lit(lambda: self.str_lit(r.randint(0, 3)))
            return 'r = (%s(%s, key=len, default=None), %s(%s, default=0))' % (
                r.choice(('min', 'max')), lst, r.choice(('min', 'max')), self.list_lit(lambda: self.int_lit(r.randint(-5, 5))))
        if op == 'round_float':
            return 'r = round(%s%s)' % (self.float_lit(), r.choice(('', ', 0', ', 1', ', -1', ', 2')))
        if op == 'int_float_eq':
            v = self.int_lit(r.choice((r.randint(-100, 100), self.int_edge())))
            return 'r = (%s == float(%s), %s < %s + 0.5, hash(%s) == hash(float(%s)))' % (v, v, v, v, v, v) \
                if abs(int(eval(v))) < 1 << 20 else 'r = %s == float(%s)' % (v, v)
        if op == 'to_bytes_signed':
            v = self.int_lit(r.choice((r.randint(-300, 300), self.int_edge())))
            return "r = (%s).to_bytes(%d, '%s', signed=True)" % (v, r.randint(1, 9), r.choice(('big', 'little')))
        if op == 'bytearray_mut':
            m = r.choice(('append(%d)' % r.choice(BYTES + [256, -1]), 'extend(%s)' % self.bytes_lit(),
                          'extend([1, 2])'))
            return 'x = bytearray(%s)\nx.%s\nr = x' % (self.bytes_lit(), m) if r.random() < 0.6 else \
                'x = bytearray(%s)\nx[%d] = %d\nr = x' % (self.bytes_lit(), r.randint(-3, 3), r.choice(BYTES + [256]))
        if op == 'nested_cmp':
            mk = lambda: r.choice((self.tuple_lit(lambda: self.int_lit(r.randint(0, 2))), self.int_lit(r.randint(0, 2))))
            return 'r = %s %s %s' % (self.tuple_lit(mk), r.choice(CMP), self.tuple_lit(mk))
        if op == 'tuple_methods':
            t = self.tuple_lit()
            return 'r = (%s.count(%s), %s.index(%s) if %s in %s else -1)' % (t, '1', t, '1', '1', t)
        if op == 'str_int_conv':
            v = self.int_val()
            return r.choice(('r = str(%d)' % v, 'r = int(str(%d)) == %d' % (v, v), "r = int('%d', 10)" % v,
                             'r = repr(%d)' % v, "r = int('  %d  ')" % v, "r = int('%s', 16)" % hex(v)))
        if op == 'sum_start':
            return 'r = sum(%s, %s)' % (self.list_lit(lambda: self.int_lit()), self.int_lit())
        if op == 'any_all':
            return 'r = (any(%s), all(%s))' % (self.seq_lit(), self.seq_lit())
        if op == 'divmod_big':
            return 'r = divmod(%s, %s)' % (self.int_lit(), self.int_lit())
        return 'x = %s\nr = (x.index(x[-1]) if x else None, x[-1:], x[:-1])' % self.list_lit()

    def c_subclass(self):
        # instances of Python subclasses of the built-in types
        r = self.rnd
        base = r.choice(('list', 'tuple', 'dict', 'str', 'int', 'set', 'bytes'))
        val = {'list': self.list_lit, 'tuple': self.tuple_lit, 'dict': self.dict_lit, 'str': self.str_lit,
               'int': self.int_lit, 'set': self.set_lit, 'bytes': self.bytes_lit}[base]()
        other = {'list': self.list_lit, 'tuple': self.tuple_lit, 'dict': self.dict_lit, 'str': self.str_lit,
                 'int': self.int_lit, 'set': self.set_lit, 'bytes': self.bytes_lit}[base]()
        ops = {
            'list': ('len(x)', 'x + %s' % other, 'x == %s' % other, 'list(x)', 'x[1:]', 'x[::-1]', 'x[0]', 'sorted(x, key=repr)',
                     'x.count(1)', 'x.index(x[0]) if x else 0', '1 in x', 'x * 2', 'repr(x)', 'str(x)', '[*x]', 'tuple(x)',
                     'x < %s' % other, 'bool(x)', 'x.copy()', '(x.append(5), x)[1]', '(x.extend(%s), x)[1]' % other,
                     '(x.insert(0, 9), x)[1]', '(x.reverse(), x)[1]', 'x.pop() if x else 0', '(x.clear(), x)[1]'),
            'tuple': ('len(x)', 'x + %s' % other, 'x == %s' % other, 'x[1:]', 'x[0]', 'x.count(1)', '1 in x', 'x * 2',
                      'repr(x)', 'hash(x) == hash(tuple(x))', 'x < %s' % other, 'list(x)', 'tuple(x)'),
            'dict': ('len(x)', 'x == %s' % other, 'sorted(x.keys(), key=repr)', 'sorted(x.items(), key=repr)',
                     'x.get(1)', '1 in x', 'dict(x)', '(x.update(%s), len(x))[1]' % other, 'x.setdefault(1, 2)',
                     'x.pop(1, None)', 'x.copy() == x', 'x | %s' % other, 'bool(x)'),
            'str': ('len(x)', 'x + %s' % other, 'x == %s' % other, 'x.upper()', 'x.split()', 'x[1:]', 'x * 2',
                    'str(x)', 'repr(x)', 'x.find(%s)' % other, '%s in x' % other, 'x < %s' % other, 'x.strip()',
                    "'-'.join([x, x])", "'%s|' % x", "'{}|'.format(x)", "f'{x:>6}|'", 'hash(x) == hash(str(x))',
                    'x.encode()', 'int(x) if x.isdigit() else 0', 'list(x)', 'x.replace(x[:1], "z") if x else x'),
            'int': ('x + 1', 'x * 2', '-x', 'x // 3', 'x % 7', 'x << 3', 'x >> 1', 'x == %s' % other, 'x < %s' % other,
                    'int(x)', 'str(x)', 'repr(x)', 'hash(x) == hash(int(x))', 'abs(x)', 'x ** 2', 'divmod(x, 5)',
                    "'%d|%x' % (x, x)", "'{:>8}'.format(x)", 'bool(x)', 'x & 255', 'float(x)', 'hex(x)',
                    '[0, 1, 2][x % 3]', 'range(x % 5)', 'x.bit_length()', 'x.to_bytes(16, "big", signed=True)'),
            'set': ('len(x)', 'x == %s' % other, 'sorted(x, key=repr)', 'x | %s' % other, 'x & %s' % other,
                    'x - %s' % other, '1 in x', 'x <= %s' % other, 'frozenset(x)', '(x.add(3), len(x))[1]'),
            'bytes': ('len(x)', 'x + %s' % other, 'x == %s' % other, 'x[1:]', 'x[0] if x else 0', 'x.hex()', 'list(x)',
                      'x.decode("utf-8", "ignore") if False else len(x)', 'bytes(x)', 'x * 2', 'repr(x)'),
        }[base]
        body = r.choice(('pass', 'x_attr = 1', 'def extra(self):\n        return 1'))
        return 'class W(%s):\n    %s\nx = W(%s)\nr = %s' % (base, body, val, r.choice(ops))

    def c_userclass(self):
        # Python classes with special methods, and the operators that reach them
        r = self.rnd
        v = self.int_lit(r.randint(-5, 9))
        methods = r.sample([
            'def __eq__(self, o):\n        return isinstance(o, C) and o.v == self.v',
            'def __lt__(self, o):\n        return self.v < (o.v if isinstance(o, C) else o)',
            'def __hash__(self):\n        return hash(self.v)',
            'def __len__(self):\n        return abs(self.v)',
            'def __bool__(self):\n        return self.v > 0',
            'def __contains__(self, x):\n        return x == self.v',
            'def __iter__(self):\n        return iter(range(self.v))',
            'def __getitem__(self, i):\n        if i >= 3:\n            raise IndexError(i)\n        return self.v + i',
            'def __add__(self, o):\n        return C(self.v + (o.v if isinstance(o, C) else o))',
            'def __radd__(self, o):\n        return C(o + self.v)',
            'def __sub__(self, o):\n        return NotImplemented',
            'def __mul__(self, o):\n        return self.v * o',
            'def __neg__(self):\n        return C(-self.v)',
            'def __repr__(self):\n        return "C(%r)" % self.v',
            'def __str__(self):\n        return "c%d" % self.v',
            'def __call__(self, *a, **k):\n        return (a, sorted(k.items()))',
            'def __getattr__(self, name):\n        return name * 2',
            '@property\n    def p(self):\n        return self.v * 10',
            '@classmethod\n    def make(cls, x):\n        return cls(x)',
            '@staticmethod\n    def twice(x):\n        return 2 * x',
            'def __index__(self):\n        return self.v',
            'def __int__(self):\n        return self.v',
        ], r.randint(1, 6))
        body = '\n    '.join(['def __init__(self, v):\n        self.v = v'] + methods)
        use = r.choice(('C(%s) == C(%s)' % (v, v), 'C(%s) == %s' % (v, v), 'C(%s) != C(1)' % v, 'C(%s) < C(3)' % v,
                        'sorted([C(3), C(%s), C(1)], key=lambda c: c.v)[0].v' % v, 'len(C(%s))' % v,
                        'bool(C(%s))' % v, '%s in C(%s)' % (v, v), 'list(C(%s))' % v, 'C(%s)[1]' % v, 'C(%s) + 1' % v,
                        '1 + C(%s)' % v, 'C(%s) - 1' % v, 'C(%s) * 3' % v, '-C(%s)' % v, 'repr(C(%s))' % v,
                        'str(C(%s))' % v, "'%%s|%%r' %% (C(%s), C(%s))" % (v, v), "'{}|{!r}'.format(C(%s), C(%s))" % (v, v),
                        'C(%s)(1, k=2)' % v, 'C(%s).zz' % v, 'C(%s).p' % v, 'C.make(%s).v' % v, 'C.twice(%s)' % v,
                        'C(%s).twice(3)' % v, '{C(%s): 1}' % v, 'hash(C(%s)) == hash(C(%s))' % (v, v),
                        '[1, 2, 3, 4][C(%s)]' % v, 'int(C(%s))' % v, 'isinstance(C(1), C)', 'C(%s) in [C(%s)]' % (v, v),
                        'max([C(1), C(%s)], key=lambda c: c.v).v' % v, 'sum([C(1)], 0)', 'getattr(C(1), "v")',
                        'hasattr(C(1), "nope")', 'vars(C(1))' if False else 'C(1).__class__.__name__'))
        return 'class C:\n    %s\nr = %s' % (body, use)

    def c_userexc(self):
        # exceptions defined and raised by the program: their args and texts are its own
        r = self.rnd
        base = r.choice(('Exception', 'ValueError', 'KeyError', 'LookupError', 'OSError', 'RuntimeError'))
        init = r.choice(('pass', 'def __init__(self, a, b=2):\n        super().__init__(a, b)\n        self.a = a',
                         'def __str__(self):\n        return "E!"'))
        arg = r.choice(('', '1', '"m"', '1, "two"', '"k"'))
        if 'b=2' in init and not arg:
            arg = '0'
        show = r.choice(('e.args', 'str(e)', 'repr(e)', 'type(e).__name__', 'isinstance(e, %s)' % base,
                         'e.a if hasattr(e, "a") else None', '[c.__name__ for c in type(e).__mro__][:2]' if False else
                         'issubclass(E, %s)' % base, 'e.__class__.__name__'))
        how = r.choice(('raise E(%s)' % arg, 'raise E(%s) from None' % arg,
                        'try:\n        raise KeyError(7)\n    except KeyError as k:\n        raise E(%s) from k' % arg))
        return ('class E(%s):\n    %s\ntry:\n    %s\nexcept %s as e:\n    r = %s') % (
            base, init, how, r.choice(('E', base, 'Exception')), show)

    def c_bytes_more(self):
        # byte strings: % formatting, the shared text methods, conversions
        r = self.rnd
        b = self.bytes_lit()
        op = r.choice(('pct', 'pct_s', 'method', 'method1', 'center', 'split', 'join', 'cmp', 'ba_slice_store',
                       'ba_ops', 'fromhex_hex', 'int_from', 'startswith', 'partition'))
        if op == 'pct':
            conv = r.choice('dixXoc')
            flags = r.choice(('', '-', '0', '+', ' ', '#', '-0'))
            width = r.choice(('', '3', '6', '*'))
            args = (str(r.randint(-5, 8)) + ', ' if width == '*' else '') + (
                self.int_lit() if conv != 'c' else r.choice((str(r.randint(0, 255)), self.bytes_lit())))
            return "r = b'%%%s%s%s|' %% (%s,)" % (flags, width, conv, args)
        if op == 'pct_s':
            return "r = b'%%%s%ss|' %% (%s,)" % (r.choice(('', '-')), r.choice(('', '4', '.1')),
                                              r.choice((self.bytes_lit(), 'bytearray(%s)' % self.bytes_lit())))
        if op == 'method':
            return 'r = %s.%s()' % (b, r.choice(('lower', 'upper', 'isspace', 'isalpha', 'isdigit', 'isupper',
                                                 'islower', 'strip', 'lstrip', 'rstrip', 'split', 'splitlines', 'hex')))
        if op == 'method1':
            return 'r = %s.%s(%s)' % (b, r.choice(('find', 'rfind', 'count', 'strip', 'rstrip', 'split', 'rsplit',
                                                   'endswith')), self.bytes_lit())
        if op == 'center':
            return 'r = %s.center(%d)' % (b, r.randint(0, 9))
        if op == 'split':
            return 'r = %s.split(%s, %d)' % (b, self.bytes_lit(), r.randint(-1, 3))
        if op == 'join':
            return 'r = %s.join(%s)' % (b, self.list_lit(self.bytes_lit))
        if op == 'cmp':
            return 'r = %s %s %s' % (b, r.choice(CMP), r.choice((self.bytes_lit(), 'bytearray(%s)' % self.bytes_lit())))
        if op == 'ba_slice_store':
            return 'x = bytearray(%s)\nx[%s:%s] = %s\nr = x' % (b, self.idx(), self.idx(), self.bytes_lit())
        if op == 'ba_ops':
            return r.choice(('x = bytearray(%s)\nx += %s\nr = x' % (b, self.bytes_lit()),
                             'r = bytearray(%s) * %d' % (b, r.randint(-1, 3)),
                             'r = bytearray(%s) == %s' % (b, self.bytes_lit()),
                             'r = list(bytearray(%s))' % b, 'r = bytearray(%s)[%d]' % (b, r.randint(-3, 3))))
        if op == 'fromhex_hex':
            return 'r = bytes.fromhex(%s.hex())' % b
        if op == 'int_from':
            return "r = int.from_bytes(%s, '%s') == int.from_bytes(%s[::1], '%s')" % (b, 'big', b, 'big') \
                if False else "r = int.from_bytes(%s, %r)" % (b, r.choice(('big', 'little')))
        if op == 'startswith':
            return 'r = %s.startswith(%s, %d)' % (b, self.bytes_lit(), r.randint(-3, 4))
        return 'r = %s.%s(%s)' % (b, r.choice(('partition', 'rpartition')), self.bytes_lit() if r.random() < 0.9 else "b''")

    def c_mapping_fmt(self):
        # % with a mapping, and str.format with keywords, indexes and nesting
        r = self.rnd
        keys = ['a', 'b', 'é']
        d = '{%s}' % ', '.join('%r: %s' % (k, self.small_lit()) for k in keys[:r.randint(0, 3)])
        if r.random() < 0.5:
            fmt = ''.join(r.choice(('%(a)s', '%(b)r', '%(é)s', '%(a)5s', '%(b)-3d', '%(c)s', '%%', 'x', '%(a)')) for _ in
                          range(r.randint(1, 3)))
            return 'r = %r %% %s' % (fmt, d)
        fields = ''.join(r.choice(('{a}', '{b!r}', '{0}', '{1:>4}', '{a:{w}}', '{}', '{{', '}}', '{0!s:^5}', '{b:>{w}}'))
                         for _ in range(r.randint(1, 3)))
        return 'r = %r.format(%s, %s, a=%s, b=%s, w=%d)' % (fields, self.small_lit(), self.small_lit(),
                                                            self.small_lit(), self.small_lit(), r.randint(0, 6))

    def c_comprehension(self):
        # comprehensions, generator expressions and the iterator protocol
        r = self.rnd
        seq = self.seq_lit()
        cond = r.choice(('', ' if v', ' if not v', ' if v == v'))
        op = r.choice(('list', 'set_len', 'dict', 'gen_sum', 'nested', 'gen_next', 'gen_send', 'yield_from',
                       'iter_exhaust', 'enumerate_gen', 'zip_gen', 'any_gen', 'reversed_range', 'sorted_gen'))
        if op == 'list':
            return 'r = [repr(v) for v in %s%s]' % (seq, cond)
        if op == 'set_len':
            return 'r = len({repr(v) for v in %s%s})' % (seq, cond)
        if op == 'dict':
            return 'r = {repr(v): i for i, v in enumerate(%s)%s}' % (seq, cond.replace('v', 'i'))
        if op == 'gen_sum':
            return 'r = sum(1 for v in %s%s)' % (seq, cond)
        if op == 'nested':
            return 'r = [(i, j) for i in range(%d) for j in range(i)%s]' % (r.randint(0, 5), r.choice(('', ' if (i + j) % 2')))
        if op == 'gen_next':
            # next() takes no default here: the end is caught instead
            return ('def g():\n    for v in %s:\n        yield v\n    return 7\nit = g()\ntry:\n    r = [next(it), next(it), list(it)]'
                    '\nexcept StopIteration as e:\n    r = ("stop", e.args)') % seq
        if op == 'gen_send':
            return ('def g():\n    x = yield 1\n    y = yield x\n    return y\nit = g()\n'
                    'r = [next(it), it.send(%s)]' % self.small_lit())
        if op == 'yield_from':
            return 'def g():\n    r = yield from iter(%s)\n    yield r\nr = list(g())' % seq
        if op == 'iter_exhaust':
            return 'it = iter(%s)\nr = (list(it), list(it))' % seq
        if op == 'enumerate_gen':
            return 'r = list(enumerate((v for v in %s), %d))' % (seq, r.randint(-2, 2))
        if op == 'zip_gen':
            return 'r = list(zip((v for v in %s), %s))' % (seq, self.seq_lit())
        if op == 'any_gen':
            return 'r = (any(v for v in %s), all(v for v in %s))' % (seq, seq)
        if op == 'reversed_range':
            return 'r = list(reversed(range(%d, %d, %d)))' % (r.randint(-5, 5), r.randint(-5, 12), r.choice((1, 2, -1, -3)))
        return 'r = sorted((v for v in %s), key=repr)' % seq

    def c_collections(self):
        # deque, namedtuple, OrderedDict, array and memoryview
        r = self.rnd
        op = r.choice(('deque', 'namedtuple', 'od', 'array', 'memoryview'))
        if op == 'deque':
            ops = ''.join(r.choice(('d.append(N)\n', 'd.appendleft(N)\n', 'd.pop()\n', 'd.popleft()\n', 'd.extend([N, 1])\n'))
                          .replace('N', str(r.randint(0, 9))) for _ in range(r.randint(0, 5)))
            return 'from collections import deque\nd = deque(%s, %d)\n%sr = (list(d), len(d), bool(d), d[0] if d else None)' % (
                self.list_lit(lambda: self.int_lit(r.randint(0, 9))), r.randint(1, 5), ops)
        if op == 'namedtuple':
            return ('from collections import namedtuple\nP = namedtuple("P", %r)\np = P(%s)\nr = %s') % (
                r.choice(('x y', 'x, y', ['x', 'y'])), r.choice(('1, 2', '1, y=2', 'x=1, y=2', '1', '1, 2, 3', 'y=1, z=2')),
                r.choice(('p', 'p.x + p.y', 'p[0]', 'tuple(p)', 'repr(p)', 'p == (1, 2)', 'len(p)', 'list(p)',
                          'isinstance(p, tuple)', 'p[:1]', 'hash(p) == hash((p[0], p[1]))')))
        if op == 'od':
            return ('d = OrderedDict(%s)\n%sr = (list(d.items()), %s)') % (
                self.list_lit(lambda: '(%s, %s)' % (self.hashable(), self.small_lit())),
                r.choice(('', 'd.popitem()\n', 'd[7] = 7\n', 'd.move_to_end(%s)\n' % self.hashable())),
                r.choice(('repr(d)', 'len(d)', 'd == OrderedDict(d)', 'list(d)', 'd.get(1)', 'list(reversed(list(d)))')))
        if op == 'array':
            code = r.choice('bBhHiIlLqQ')
            vals = self.list_lit(lambda: self.int_lit(r.choice((r.randint(-3, 300), self.int_edge()))))
            return 'from array import array\na = array(%r, %s)\nr = %s' % (code, vals, r.choice((
                'list(a)', 'len(a)', 'a[0] if a else None', 'a[1:]', '(a.append(%d), list(a))[1]' % r.randint(-2, 300),
                '(a.extend([1, 2]), list(a))[1]', 'bytes(a)', 'a == array(%r, %s)' % (code, vals), 'a + a', 'a * 2')))
        return 'm = memoryview(%s)\nr = %s' % (r.choice((self.bytes_lit(), 'bytearray(%s)' % self.bytes_lit())), r.choice((
            'len(m)', 'm[0] if len(m) else None', 'bytes(m[1:])', 'list(m)', 'm.hex()', 'bytes(m) == bytes(m)')))

    FAMILIES = [('int_arith', 6), ('int_unary', 3), ('int_cmp', 2), ('int_parse', 2), ('float', 2), ('slice', 4),
                ('index', 1), ('slice_store', 2), ('seq_cmp', 2), ('seq_ops', 3), ('str_method', 4), ('bytes', 2),
                ('percent', 4), ('format', 4), ('strformat', 2), ('dict', 3), ('set', 2), ('list_method', 3),
                ('conv', 3), ('exc', 1), ('class', 1), ('text_mb', 4), ('misc', 6), ('subclass', 4), ('userclass', 5), ('userexc', 3), ('bytes_more', 4), ('mapping_fmt', 3), ('comprehension', 4), ('collections', 4)]

    def case(self):
        total = sum(w for _, w in self.FAMILIES)
        x = self.rnd.random() * total
        for name, w in self.FAMILIES:
            x -= w
            if x < 0:
                return getattr(self, 'c_' + name)()
        return self.c_int_arith()
