#!/usr/bin/env python3
"""Compresses every KS_ERROR_TEXT("...") message of the sources.

Scans the source folders for KS_ERROR_TEXT( followed by one or more adjacent
string literals (C escapes decoded), builds the shared decoding tables and one
compressed record per distinct text:

  byte 0     expanded length in bytes (at most 255)
  bytes 1..  bit stream, most significant bit first

Symbols: 1 = interned-string escape (11 more bits: a qstr number below 2048
whose text is inserted), 128 + k = dictionary word k, anything else = a
character code (0-127 or 208-255) written as UTF-8. Codes are canonical
Huffman codes of 2 to 13 bits; `lengths[n]` counts the codes of n + 1 bits.

Outputs (written only when their contents change):
  genhdr/compressed_translations.h       declarations and the sorted lookup
                                         table that KS_ERROR_TEXT searches at
                                         compile time (hash, text, record)
  genhdr/compressed_translations_data.h  the records and decoding tables, for
                                         supervisor/shared/translate/translate.cpp
"""
import argparse
import collections
import heapq
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from makeqstrdata import c_string as qstr_c_string, write_if_changed  # noqa: E402


def c_string(data):
    """A C string literal holding exactly these (UTF-8) bytes."""
    return qstr_c_string(data.decode('utf-8'))


def c_bytes(data, per_line=16):
    return ',\n'.join('    ' + ', '.join('0x%02x' % b for b in data[i:i + per_line])
                      for i in range(0, len(data), per_line)) or '    0'


SOURCE_EXT = ('.cpp', '.c', '.h', '.hpp', '.inc')
MAX_WORDS = 80
WORD_MIN, WORD_MAX = 2, 11
CODE_MIN, CODE_MAX = 2, 13
QSTR_ESCAPE = 1
QSTR_BITS = 11
QSTR_MIN_TEXT = 4       # shorter names cost more as an escape than as letters
WORD_BASE = 128
WORD_PRIVATE = 0xE000   # stands for word k while choosing words
QSTR_PRIVATE = 0xF0000  # stands for qstr n while choosing words
SPECIAL_RE = re.compile('[\uE000-\U0010FFFF]')
PLAIN_RUN_RE = re.compile('[^\uE000-\U0010FFFF]+')
IDENT_RE = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')

SIMPLE_ESCAPES = {'n': 10, 't': 9, 'r': 13, '\\': 92, '"': 34, "'": 39, '?': 63,
                  'a': 7, 'b': 8, 'f': 12, 'v': 11, 'e': 27}


def fail(msg):
    sys.exit('maketranslationdata: ' + msg)


def strip_comments(src):
    """Source text with comments blanked out; string and char literals kept."""
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if c == '/' and src.startswith('//', i):
            j = src.find('\n', i)
            i = n if j < 0 else j
        elif c == '/' and src.startswith('/*', i):
            j = src.find('*/', i + 2)
            i = n if j < 0 else j + 2
            out.append(' ')
        elif c in '"\'':
            j = i + 1
            while j < n and src[j] != c and src[j] != '\n':
                j += 2 if src[j] == '\\' else 1
            out.append(src[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def decode_literal(body, where):
    """Bytes of one C string literal's body (between the quotes)."""
    out = bytearray()
    i, n = 0, len(body)
    while i < n:
        c = body[i]
        if c != '\\':
            out += c.encode('utf-8')
            i += 1
            continue
        i += 1
        if i >= n:
            fail('%s: string ends in a backslash' % where)
        c = body[i]
        if c in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[c])
            i += 1
        elif c in '01234567':
            j = i
            while j < n and j < i + 3 and body[j] in '01234567':
                j += 1
            out.append(int(body[i:j], 8) & 0xFF)
            i = j
        elif c == 'x':
            j = i + 1
            while j < n and body[j] in '0123456789abcdefABCDEF':
                j += 1
            if j == i + 1:
                fail('%s: \\x without digits' % where)
            out.append(int(body[i + 1:j], 16) & 0xFF)
            i = j
        else:
            fail('%s: unsupported escape \\%s' % (where, c))
    return bytes(out)


MESSAGE_RE = re.compile(r'\bKS_ERROR_TEXT\s*\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)\)')
LITERAL_RE = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def scan_messages(root, dirs):
    texts = {}
    for d in dirs:
        top = os.path.join(root, d)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for fn in sorted(filenames):
                if not fn.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(dirpath, fn)
                with open(path, encoding='utf-8', errors='surrogateescape') as f:
                    src = f.read()
                if 'KS_ERROR_TEXT' not in src:
                    continue
                for m in MESSAGE_RE.finditer(strip_comments(src)):
                    where = '%s:%d' % (os.path.relpath(path, root), src.count('\n', 0, m.start()) + 1)
                    data = b''.join(decode_literal(lit, where) for lit in LITERAL_RE.findall(m.group(1)))
                    texts.setdefault(data, where)
    return texts


def check_text(data, where):
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:
        fail('%s: message is not UTF-8: %r' % (where, data))
    if len(data) > 255:
        fail('%s: message longer than 255 bytes: %r' % (where, text))
    for ch in text:
        cp = ord(ch)
        if not (cp < 128 or 208 <= cp <= 255):
            fail('%s: character U+%04X cannot be stored in a message: %r' % (where, cp, text))
    return text


def load_qstrs(path):
    """text -> number for the flash qstrs that an escape can name."""
    if not path:
        return {}
    with open(path, encoding='utf-8') as f:
        numbers = json.load(f)
    found = {}
    for q, t in enumerate(numbers):
        if t is not None and q < (1 << QSTR_BITS) and len(t.encode('utf-8')) >= QSTR_MIN_TEXT:
            found.setdefault(t, q)
    return found


def with_qstr_escapes(text, qstrs):
    def repl(m):
        q = qstrs.get(m.group(0))
        return m.group(0) if q is None else chr(QSTR_PRIVATE + q)
    return IDENT_RE.sub(repl, text)


def substrings(s):
    c = collections.Counter()
    for run in PLAIN_RUN_RE.findall(s):
        n = len(run)
        for length in range(WORD_MIN, min(WORD_MAX, n) + 1):
            for i in range(n - length + 1):
                c[run[i:i + length]] += 1
    return c


def word_score(word, count):
    return count * (len(word) - 1) - len(word)


def choose_words(msgs):
    """Greedy dictionary: repeatedly take the fragment that saves most symbols."""
    per = [substrings(s) for s in msgs]
    total = collections.Counter()
    for c in per:
        total.update(c)
    heap = [(-word_score(w, n), w) for w, n in total.items() if word_score(w, n) > 0]
    heapq.heapify(heap)
    words = []
    while heap and len(words) < MAX_WORDS:
        neg, w = heapq.heappop(heap)
        cur = word_score(w, total[w])
        if cur != -neg:
            if cur > 0:
                heapq.heappush(heap, (-cur, w))
            continue
        sym = chr(WORD_PRIVATE + len(words))
        words.append(w)
        for i, s in enumerate(msgs):
            if w in s:
                total.subtract(per[i])
                msgs[i] = s.replace(w, sym)
                per[i] = substrings(msgs[i])
                total.update(per[i])
    return words


def package_merge(weights, lmin, lmax):
    """Optimal code lengths in [lmin, lmax] for symbol -> weight."""
    syms = sorted(weights)
    n = len(syms)
    if n < (1 << lmin) or n > (1 << lmax):
        fail('cannot build a code for %d symbols' % n)
    coins = sorted((weights[s], (s,)) for s in syms)
    packages = []
    for _level in range(lmax, lmin, -1):
        items = sorted(coins + packages)
        packages = [(items[k][0] + items[k + 1][0], items[k][1] + items[k + 1][1])
                    for k in range(0, len(items) - 1, 2)]
    lengths = dict((s, lmin) for s in syms)
    for _w, members in sorted(packages)[:n - (1 << lmin)]:
        for s in members:
            lengths[s] += 1
    kraft = sum(2 ** (lmax - l) for l in lengths.values())
    if kraft != 2 ** lmax or max(lengths.values()) > lmax:
        fail('internal error: code lengths do not form a complete code')
    return lengths


def canonical(lengths):
    """values in canonical order and symbol -> (code, bit count)."""
    order = sorted(lengths, key=lambda s: (lengths[s], s))
    codes = {}
    code, prev = 0, lengths[order[0]]
    for s in order:
        code <<= lengths[s] - prev
        prev = lengths[s]
        codes[s] = (code, lengths[s])
        code += 1
    return order, codes


class Decoder:
    """The firmware's decoder, to check every record before it is written."""

    def __init__(self, counts, values, words, qstr_texts):
        self.counts, self.values, self.words, self.qstr_texts = counts, values, words, qstr_texts

    def expand_symbol(self, sym, out):
        if WORD_BASE <= sym < WORD_BASE + len(self.words):
            for b in self.words[sym - WORD_BASE]:
                self.expand_symbol(b, out)
        else:
            out += chr(sym).encode('utf-8')

    def run(self, record):
        length, bits = record[0], ''.join('{:08b}'.format(b) for b in record[1:])
        pos, out = 0, bytearray()
        while len(out) < length:
            code = n = limit = index = 0
            while True:
                code = (code << 1) | int(bits[pos])
                pos += 1
                n += 1
                if code < limit:
                    break
                limit = self.counts[n] + 2 * limit
                index += self.counts[n]
            sym = self.values[code + index - limit]
            if sym == QSTR_ESCAPE:
                q = int(bits[pos:pos + QSTR_BITS], 2)
                pos += QSTR_BITS
                out += self.qstr_texts[q].encode('utf-8')
            else:
                self.expand_symbol(sym, out)
        return bytes(out)


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def build(found, qstr_path):
    datas = sorted(found)
    texts = [check_text(d, found[d]) for d in datas]
    qstrs = load_qstrs(qstr_path)
    qstr_texts = {}
    if qstr_path:
        with open(qstr_path, encoding='utf-8') as f:
            qstr_texts = dict(enumerate(json.load(f)))

    msgs = [with_qstr_escapes(t, qstrs) for t in texts]
    words = choose_words(msgs)
    # Final word numbers: shorter words first (the table is grouped by length).
    order = sorted(range(len(words)), key=lambda k: (len(words[k]), k))
    renumber = dict((chr(WORD_PRIVATE + k), WORD_BASE + i) for i, k in enumerate(order))
    words = [words[k] for k in order]

    def symbols(s):
        out = []
        for ch in s:
            cp = ord(ch)
            if cp >= QSTR_PRIVATE:
                out.append((QSTR_ESCAPE, cp - QSTR_PRIVATE))
            elif cp >= WORD_PRIVATE:
                out.append((renumber[ch], None))
            else:
                out.append((cp, None))
        return out

    seqs = [symbols(s) for s in msgs]
    weights = collections.Counter(sym for seq in seqs for sym, _ in seq)
    filler = 2  # unused character codes keep the code complete for tiny message sets
    while len(weights) < (1 << CODE_MIN):
        if filler not in weights:
            weights[filler] = 0
        filler += 1
    lengths = package_merge(weights, CODE_MIN, CODE_MAX)
    values, codes = canonical(lengths)
    counts = [0] * (CODE_MAX + 1)
    for s in values:
        counts[lengths[s] - 1] += 1
    wlencount = [sum(1 for w in words if len(w) == m) for m in range(WORD_MIN, WORD_MAX + 1)]
    word_bytes = [ord(c) for w in words for c in w]
    decoder = Decoder(counts, values, [[ord(c) for c in w] for w in words], qstr_texts)

    records = []
    for data, seq in zip(datas, seqs):
        bits = []
        for sym, q in seq:
            code, n = codes[sym]
            bits.append(format(code, '0%db' % n))
            if q is not None:
                bits.append(format(q, '0%db' % QSTR_BITS))
        bits = ''.join(bits)
        bits += '0' * (-len(bits) % 8)
        record = bytes([len(data)]) + bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        if decoder.run(record) != data:
            fail('internal error: %r does not decode back' % data)
        records.append(record)
    return datas, records, counts, values, wlencount, word_bytes


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--root', required=True, help='source tree')
    ap.add_argument('--out', required=True, help='folder for genhdr/')
    ap.add_argument('--qstrs', help='genhdr/qstrdefs.json written by makeqstrdata.py')
    ap.add_argument('--stamp', help='file to touch when done')
    ap.add_argument('dirs', nargs='+', help='source folders below the root to scan')
    args = ap.parse_args()

    found = scan_messages(args.root, args.dirs)
    datas, records, counts, values, wlencount, word_bytes = build(found, args.qstrs)

    entries = sorted(range(len(datas)), key=lambda i: (fnv1a(datas[i]), datas[i]))
    hdr = ['// Generated by tools/maketranslationdata.py: do not edit.',
           '// Included by supervisor/shared/translate/translate.h.', '#pragma once',
           '#define KS_TRANSLATION_MESSAGE_COUNT (%d)' % len(datas),
           'namespace ks_msg {']
    hdr += ['extern const compressed_string m%d;' % i for i in range(len(datas))]
    hdr.append('}')
    hdr.append('namespace ks_translation {')
    hdr.append('struct entry {')
    hdr.append('    uint32_t hash;')
    hdr.append('    const char *text;')
    hdr.append('    const compressed_string *msg;')
    hdr.append('};')
    hdr.append('inline constexpr size_t count = %d;' % len(datas))
    hdr.append('// Sorted by (FNV-1a hash of the text, text).')
    hdr.append('inline constexpr entry table[%d] = {' % max(1, len(datas)))
    for i in entries:
        hdr.append('    {0x%08xu, %s, &ks_msg::m%d},' % (fnv1a(datas[i]), c_string(datas[i]), i))
    if not datas:
        hdr.append('    {0, "", nullptr},')
    hdr.append('};')
    hdr.append('}')

    data = ['// Generated by tools/maketranslationdata.py: do not edit.',
            '// Included once, by supervisor/shared/translate/translate.cpp.', '#pragma once',
            '#define KS_TRANSLATION_SYMBOLS (%d)' % len(values),
            '#define KS_TRANSLATION_WORDS (%d)' % sum(wlencount),
            'static const uint8_t translation_lengths[%d] = {%s};' % (len(counts), ', '.join(map(str, counts))),
            'static const mchar_t translation_values[%d] = {\n%s\n};' % (len(values), c_bytes(values)),
            'static const uint8_t translation_wlencount[%d] = {%s};' % (len(wlencount), ', '.join(map(str, wlencount))),
            'static const mchar_t translation_words[%d] = {\n%s\n};' % (max(1, len(word_bytes)), c_bytes(word_bytes)),
            'namespace ks_msg {']
    for i, rec in enumerate(records):
        data.append('const compressed_string m%d = {%d, {%s}};' % (
            i, rec[0], ', '.join('0x%02x' % b for b in rec[1:])))
    data.append('}')

    gen = os.path.join(args.out, 'genhdr')
    os.makedirs(gen, exist_ok=True)
    write_if_changed(os.path.join(gen, 'compressed_translations.h'), '\n'.join(hdr) + '\n')
    write_if_changed(os.path.join(gen, 'compressed_translations_data.h'), '\n'.join(data) + '\n')
    if args.stamp:
        with open(args.stamp, 'w') as f:
            f.write('')


if __name__ == '__main__':
    main()
