#!/usr/bin/env python3
"""Generates the interned-string tables from the names the sources use.

Inputs: py/qstrdefs_static.txt (the static pool, fixed order), every
qstrdefs*.txt below the source folders (extra texts, typically with
punctuation), and every KS_QSTR_<name> token in the sources. A token's text is
the text whose mangled name it is, or else the name itself.

Outputs (written only when their contents change):
  genhdr/qstrdefs.generated.h  the KS_QSTR_ numbers
  genhdr/qstrdefs.pools.h      the two read-only pools, for py/qstr.cpp
  genhdr/qstrdefs.json         every number's text (null for reserved ones),
                               for tools/maketranslationdata.py
The main pool is sorted by bytes and padded with reserved entries so that the
first run-time number is always the same (KS_QSTRnumber_of).
"""
import argparse
import json
import os
import re
import sys

MAIN_POOL_SIZE = 1118   # numbers 217 ... 1334
STATIC_POOL_SIZE = 217  # numbers 0 ... 216

ESCAPES = {
    '<': 'lt', '>': 'gt', '.': 'dot', '/': 'slash', '*': 'star', ' ': 'space',
    '\n': 'NL', '\r': 'CR', '\t': 'TAB', '%': 'percent', '#': 'hash', '-': 'dash',
    '+': 'plus', '=': 'equals', ':': 'colon', ',': 'comma', '(': 'paren_open',
    ')': 'paren_close', '[': 'bracket_open', ']': 'bracket_close', '{': 'brace_open',
    '}': 'brace_close', "'": 'squot', '"': 'dquot', '!': 'bang', '?': 'question',
    '&': 'amp', '|': 'pipe', '^': 'caret', '~': 'tilde', '@': 'at', '$': 'dollar',
    ';': 'semicolon', '\\': 'backslash', '`': 'backquote',
}

TOKEN = re.compile(rb'\bKS_QSTR_([A-Za-z0-9_]*)')
SOURCE_EXT = ('.cpp', '.c', '.h', '.hpp', '.inc')
SKIP_NAMES = {b'null', b'number_of', b'number_of_static'}


def mangle(text):
    out = []
    for c in text:
        if c.isascii() and (c.isalnum() or c == '_'):
            out.append(c)
        elif c in ESCAPES:
            out.append('_' + ESCAPES[c] + '_')
        else:
            out.append('_%02x_' % ord(c))
    return ''.join(out)


def qhash(data):
    h = 5381
    for c in data:
        h = ((h * 33) ^ c) & 0xFFFFFFFF
    h &= 0xFF
    return h or 1


def read_list(path):
    texts = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            line = {'<empty>': '', '<space>': ' ', '\\n': '\n'}.get(line, line)
            texts.append(line)
    return texts


def c_string(text):
    out = []
    for b in text.encode('utf-8'):
        ch = chr(b)
        if ch in '"\\':
            out.append('\\' + ch)
        elif 32 <= b < 127 and ch != '?':
            out.append(ch)
        else:
            out.append('\\%03o' % b)
    return '"' + ''.join(out) + '"'


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--root', required=True, help='source tree')
    ap.add_argument('--out', required=True, help='folder for genhdr/')
    ap.add_argument('--stamp', help='file to touch when done')
    ap.add_argument('dirs', nargs='+', help='source folders below the root to scan')
    args = ap.parse_args()

    static = [None] + read_list(os.path.join(args.root, 'py', 'qstrdefs_static.txt'))
    if len(static) != STATIC_POOL_SIZE:
        sys.exit('makeqstrdata: the static pool must have %d entries, found %d' % (STATIC_POOL_SIZE, len(static)))

    extra = []
    names = set()
    for d in args.dirs:
        top = os.path.join(args.root, d)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for fn in sorted(filenames):
                path = os.path.join(dirpath, fn)
                if fn.startswith('qstrdefs') and fn.endswith('.txt') and fn != 'qstrdefs_static.txt':
                    extra.extend(read_list(path))
                elif fn.endswith(SOURCE_EXT):
                    with open(path, 'rb') as f:
                        for m in TOKEN.finditer(f.read()):
                            if m.group(1) not in SKIP_NAMES:
                                names.add(m.group(1).decode())

    by_mangled = {}
    for t in static[1:] + extra:
        by_mangled.setdefault(mangle(t), t)
    static_set = set(static[1:])
    main = set(t for t in extra if t not in static_set)
    for n in names:
        t = by_mangled.get(n, n)
        if t not in static_set:
            main.add(t)
    for t in main:
        if len(t.encode('utf-8')) > 255:
            sys.exit('makeqstrdata: interned string too long: %r' % t)
    main = sorted(main, key=lambda t: t.encode('utf-8'))
    if len(main) > MAIN_POOL_SIZE:
        sys.exit('makeqstrdata: %d names for a main pool of %d: raise MAIN_POOL_SIZE together with '
                 'the first run-time number' % (len(main), MAIN_POOL_SIZE))
    pad = MAIN_POOL_SIZE - len(main)
    # Reserved entries sort after every printable name and are never referred to.
    main += ['\x7f%04d' % i for i in range(pad)]

    hdr = ['// Generated by tools/makeqstrdata.py: do not edit.', '#pragma once', 'enum {',
           '    KS_QSTRnull = 0,']
    seen = set(['null'])
    for i, t in enumerate(static[1:], 1):
        m = mangle(t)
        if m not in seen:
            hdr.append('    KS_QSTR_%s = %d,' % (m, i))
            seen.add(m)
    hdr.append('    KS_QSTRnumber_of_static = %d,' % STATIC_POOL_SIZE)
    for i, t in enumerate(main, STATIC_POOL_SIZE):
        if t.startswith('\x7f'):
            continue
        m = mangle(t)
        if m not in seen:
            hdr.append('    KS_QSTR_%s = %d,' % (m, i))
            seen.add(m)
    hdr.append('    KS_QSTRnumber_of = %d,' % (STATIC_POOL_SIZE + MAIN_POOL_SIZE))
    hdr.append('};')

    pools = ['// Generated by tools/makeqstrdata.py: do not edit.',
             '// Included once, by py/qstr.cpp, after qstr_pool_t is defined.', '#pragma once']

    def pool(name, texts, prev, sorted_flag, total_prev):
        datas = [b'' if t is None else t.encode('utf-8') for t in texts]
        lines = []
        lines.append('static const qstr_hash_t %s_hashes[] = {' % name)
        lines.append(', '.join(str(0 if t is None else qhash(d)) for t, d in zip(texts, datas)))
        lines.append('};')
        lines.append('static const qstr_len_t %s_lengths[] = {' % name)
        lines.append(', '.join(str(len(d)) for d in datas))
        lines.append('};')
        lines.append('const qstr_pool_t %s = {' % name)
        lines.append('    %s, %d, %d, 10, %d, (qstr_hash_t *)%s_hashes, (qstr_len_t *)%s_lengths, {'
                     % (prev, total_prev, sorted_flag, len(texts), name, name))
        for t in texts:
            lines.append('        %s,' % ('""' if t is None else c_string(t)))
        lines.append('    }};')
        return lines

    pools += pool('ks_qstr_const_pool_static', static, 'nullptr', 0, 0)
    pools += pool('ks_qstr_const_pool', main, '&ks_qstr_const_pool_static', 1, STATIC_POOL_SIZE)

    gen = os.path.join(args.out, 'genhdr')
    os.makedirs(gen, exist_ok=True)
    write_if_changed(os.path.join(gen, 'qstrdefs.generated.h'), '\n'.join(hdr) + '\n')
    write_if_changed(os.path.join(gen, 'qstrdefs.pools.h'), '\n'.join(pools) + '\n')
    numbers = [None] + static[1:] + [None if t.startswith('\x7f') else t for t in main]
    write_if_changed(os.path.join(gen, 'qstrdefs.json'), json.dumps(numbers, ensure_ascii=False) + '\n')
    if args.stamp:
        with open(args.stamp, 'w') as f:
            f.write('')


if __name__ == '__main__':
    main()
