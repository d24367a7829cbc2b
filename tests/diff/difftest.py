#!/usr/bin/python3
"""Differential tester: runs random small programs on the firmware's
interpreter (`ombrix run`) and on CPython, and reports every difference that
the table of documented differences (known.py) does not explain, each shrunk
to the smallest program that still shows it.

    difftest.py --ombrix build/ombrix [--seed N] [--count N] [--jobs N]

Cases are batched many to a process; each case runs under its own exception
handler, and a case that crashes or hangs the firmware is found and reported
on its own while the rest of its batch goes on."""

import argparse
import ast
import copy
import os
import re
import resource
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import gen  # noqa: E402
import known  # noqa: E402

with open(os.path.join(HERE, 'prelude.py'), encoding='utf-8') as f:
    PRELUDE = f.read()

CPYTHON = '/usr/bin/python3'
BATCH = 400
TIMEOUT = 60
FLOAT_TOKEN = re.compile(r"F\(([^()]*)\)")
LEFTOVER_DIRECTIVE = re.compile(r"%%|%q|%S|%d|%s")


# --- running ----------------------------------------------------------------

def program(cases):
    # one string constant: a list display would need a value-stack slot per case
    return PRELUDE + '\nrun_cases(' + repr('\x1e'.join(cases)) + ".split('\\x1e'))\n"


def limit_memory():
    # a case such as bytes(2**30) must fail with MemoryError, not take the machine
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


def run_once(cmd, cases):
    """Output lines of one process for cases; a missing line is None."""
    with tempfile.NamedTemporaryFile('w', suffix='.py', encoding='utf-8', delete=False) as f:
        f.write(program(cases))
        path = f.name
    try:
        p = subprocess.run(cmd + [path], capture_output=True, timeout=TIMEOUT, preexec_fn=limit_memory)
        out, status = p.stdout, p.returncode
    except subprocess.TimeoutExpired as e:
        out, status = e.stdout or b'', 'hang'
    finally:
        os.unlink(path)
    lines = [None] * len(cases)
    ended = False
    for raw in out.decode('utf-8', 'replace').split('\n'):
        if raw == '#end':
            ended = True
        elif raw.startswith('#'):
            num, _, rest = raw[1:].partition(' ')
            if num.isdigit() and int(num) < len(cases):
                lines[int(num)] = rest
    return lines, ended, status


def run_batch(cmd, cases):
    """Runs cases, isolating a case that kills or hangs the interpreter."""
    result = [None] * len(cases)
    start = 0
    while start < len(cases):
        lines, ended, status = run_once(cmd, cases[start:])
        got = 0
        while got < len(lines) and lines[got] is not None:
            result[start + got] = lines[got]
            got += 1
        if ended and got == len(lines):
            break
        if got < len(lines):
            result[start + got] = '!CRASH ' + repr(str(status))
        start += got + 1
    return result


def ombrix_cmd(exe):
    return [exe, 'run']


# --- comparing --------------------------------------------------------------

def floats_close(a, b):
    try:
        x, y = float(a), float(b)
    except ValueError:
        return a == b
    if x != x or y != y:
        return x != x and y != y
    if x == y:
        return True
    return abs(x - y) <= 3e-6 * max(abs(x), abs(y))


ADDRESS = re.compile(r"0x[0-9a-f]{5,}")


def same(cp, ks):
    ce, ke = known.exc(cp), known.exc(ks)
    if ce or ke:
        return ce == ke
    if cp == ks:
        return True
    # object addresses are the machine's own
    cp, ks = ADDRESS.sub('0xADDR', cp), ADDRESS.sub('0xADDR', ks)
    if cp == ks:
        return True
    cparts, kparts = FLOAT_TOKEN.split(cp), FLOAT_TOKEN.split(ks)
    if len(cparts) != len(kparts) or len(cparts) == 1:
        return False
    for i, (a, b) in enumerate(zip(cparts, kparts)):
        if i % 2 == 0 and a != b:
            return False
        if i % 2 == 1 and not floats_close(a, b):
            return False
    return True


def judge(src, cp, ks):
    """None when the outputs agree; else (kind, rule-or-None)."""
    if ks is None or cp is None:
        return ('missing', None)
    if ks.startswith('!CRASH'):
        return ('crash', None)
    ke = known.exc(ks)
    if ke and LEFTOVER_DIRECTIVE.search(ks.split(' ', 1)[1] if ' ' in ks else '') and \
            not LEFTOVER_DIRECTIVE.search(cp):
        return ('message', None)
    if same(cp, ks):
        return None
    return ('differs', known.explain(src, cp, ks))


def signature(cp, ks):
    return (known.exc(cp) or 'value', known.exc(ks) or 'value')


# --- shrinking --------------------------------------------------------------

def smaller_ints(v):
    out = {0, 1, -1, v // 2, -v, v >> 8, v >> 16}
    for b in (30, 31, 32, 63, 64):
        for d in (-1, 0, 1):
            out.add((1 << b) + d)
            out.add(-(1 << b) + d)
    return [x for x in out if abs(x) < abs(v) or (abs(x) == abs(v) and x > v)]


def candidates(tree):
    """Programs one simplification away from tree."""
    locs = []
    for parent in ast.walk(tree):
        for field, value in ast.iter_fields(parent):
            if isinstance(value, ast.AST):
                locs.append((parent, field, None, value))
            elif isinstance(value, list):
                for i, item in enumerate(value):
                    if isinstance(item, ast.AST):
                        locs.append((parent, field, i, item))
    out = []

    def emit(parent, field, index, new, delete=False):
        old = getattr(parent, field)
        if index is None:
            setattr(parent, field, new)
        else:
            lst = list(old)
            if delete:
                del lst[index]
            else:
                lst[index] = new
            setattr(parent, field, lst)
        try:
            out.append(ast.unparse(tree))
        except Exception:
            pass
        setattr(parent, field, old)

    for parent, field, index, node in locs:
        if index is not None and isinstance(parent, (ast.List, ast.Tuple, ast.Set, ast.Call, ast.Module,
                                                     ast.Dict, ast.JoinedStr)):
            emit(parent, field, index, None, delete=True)
            if isinstance(parent, ast.Dict):
                # keep keys and values paired
                out.pop()
        if isinstance(parent, ast.Dict) and field == 'keys' and index is not None:
            ks, vs = parent.keys, parent.values
            parent.keys, parent.values = ks[:index] + ks[index + 1:], vs[:index] + vs[index + 1:]
            out.append(ast.unparse(tree))
            parent.keys, parent.values = ks, vs
        if isinstance(node, ast.expr) and not isinstance(node, ast.Constant):
            for child in ast.iter_child_nodes(node):
                if isinstance(child, ast.expr) and not isinstance(node, (ast.JoinedStr, ast.FormattedValue)):
                    emit(parent, field, index, child)
        if isinstance(node, ast.Constant):
            v = node.value
            reps = []
            if isinstance(v, bool) or v is None:
                reps = []
            elif isinstance(v, int):
                reps = smaller_ints(v)
            elif isinstance(v, (str, bytes)):
                reps = [v[:i] + v[i + 1:] for i in range(min(len(v), 12))]
                if isinstance(v, str):
                    reps += [v.replace(c, 'a') for c in set(v) if ord(c) > 127 or c in '\n\t']
            elif isinstance(v, float):
                reps = [x for x in (0.0, 1.0, float(int(v))) if abs(x) < abs(v)]
            for rv in reps:
                emit(parent, field, index, ast.Constant(rv))
        if isinstance(node, ast.UnaryOp) and isinstance(node.operand, ast.Constant) and \
                isinstance(node.operand.value, int):
            for rv in smaller_ints(-node.operand.value):
                emit(parent, field, index, ast.Constant(rv))
    return out


def shrink(src, exe, sig, rounds=40):
    """The smallest program derived from src that still differs the same way."""
    best = src
    for _ in range(rounds):
        try:
            tree = ast.parse(best)
        except SyntaxError:
            return best
        cands = sorted(set(c for c in candidates(copy.deepcopy(tree)) if len(c) < len(best)), key=len)[:300]
        if not cands:
            return best
        cps = run_batch([CPYTHON], cands)
        kss = run_batch(ombrix_cmd(exe), cands)
        found = None
        for c, cp, ks in zip(cands, cps, kss):
            j = judge(c, cp, ks)
            if j and j[1] is None and j[0] != 'missing' and signature(cp, ks) == sig:
                found = c
                break
        if found is None:
            return best
        best = found
    return best


# --- driver -----------------------------------------------------------------

def work(args):
    """One batch: generate, run on both, judge. Returns (counts, problems)."""
    exe, seed, first, n = args
    g = gen.Gen('%d:%d' % (seed, first))
    cases = [g.case() for _ in range(n)]
    cps = run_batch([CPYTHON], cases)
    kss = run_batch(ombrix_cmd(exe), cases)
    explained, problems = {}, []
    for src, cp, ks in zip(cases, cps, kss):
        j = judge(src, cp, ks)
        if j is None:
            continue
        if j[1] is not None:
            explained[j[1]] = explained.get(j[1], 0) + 1
        else:
            problems.append((j[0], src, cp, ks))
    return n, explained, problems


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--ombrix', default=os.path.join(HERE, '..', '..', 'build', 'ombrix'))
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--count', type=int, default=2000)
    ap.add_argument('--jobs', type=int, default=1)
    ap.add_argument('--batch', type=int, default=BATCH)
    ap.add_argument('--max-report', type=int, default=20, help='differences shrunk and shown')
    ap.add_argument('--no-shrink', action='store_true')
    ap.add_argument('--show', type=int, default=0, help='print the first N generated cases and stop')
    a = ap.parse_args()
    exe = os.path.abspath(a.ombrix)

    if a.show:
        g = gen.Gen('%d:%d' % (a.seed, 0))
        for _ in range(a.show):
            print(g.case())
            print('---')
        return 0

    t0 = time.time()
    jobs = [(exe, a.seed, first, min(a.batch, a.count - first)) for first in range(0, a.count, a.batch)]
    total, explained, problems = 0, {}, []
    if a.jobs > 1:
        with ProcessPoolExecutor(a.jobs) as pool:
            results = pool.map(work, jobs)
            for n, ex, pr in results:
                total += n
                for k, v in ex.items():
                    explained[k] = explained.get(k, 0) + v
                problems.extend(pr)
    else:
        for job in jobs:
            n, ex, pr = work(job)
            total += n
            for k, v in ex.items():
                explained[k] = explained.get(k, 0) + v
            problems.extend(pr)

    print('cases: %d  seed: %d  seconds: %.1f' % (total, a.seed, time.time() - t0))
    print('documented differences seen:')
    for name, _ in known.RULES:
        if explained.get(name):
            print('  %7d  %s' % (explained[name], name))
    print('unexplained differences: %d' % len(problems))
    shown = set()
    for kind, src, cp, ks in problems:
        if len(shown) >= a.max_report:
            break
        small = src
        if not a.no_shrink and kind in ('differs', 'message', 'crash'):
            small = shrink(src, exe, signature(cp, ks))
        if small in shown:
            continue
        shown.add(small)
        cps = run_batch([CPYTHON], [small])[0]
        kss = run_batch(ombrix_cmd(exe), [small])[0]
        print('--- %s' % kind)
        print(small)
        print('  cpython: %s' % cps)
        print('  ombrix:  %s' % kss)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
