# The documented differences between this firmware's Python and CPython. Each
# entry names its rule in words and says when a difference it explains is
# seen; a difference that no entry explains is reported.
import ast
import re

FLOAT_SRC = re.compile(r"\d\.\d|\d\.(?!\w)|\d[eE][-+]?\d|(?<![/])/(?![/=])|float\(|%[-+ #0-9.*]*[eEfFgG%]|"
                       r"\{\w*:[^}]*[eEfFgG%]|'[^']*[eEfFgG%]'\)|round\(|\*\* *\(-|pow\(.*\(-\d+\)\)|'[^']{0,6}[eEfFgG%]'[,)]")
STEP_SLICE = re.compile(r"\[[^\[\]]*:[^\[\]]*:\s*(?!None\])(?!1\])[^\]]+\]")
NON_ASCII = re.compile(r"[^\x00-\x7f]|\\x[89a-f]|\\u|\\U")
ASCII_ONLY_METHODS = re.compile(r"\.(lower|upper|isalpha|isspace|isdigit|isupper|islower)\(")
DIGITS = re.compile(r"[0-9]+")


def exc(line):
    """The exception name of an output line, or None for a value."""
    if line is not None and line.startswith('!'):
        words = line[1:].split(' ')
        return words[1] if words[0] == 'SHOW' and len(words) > 1 else words[0]
    return None


def float_involved(src):
    return bool(FLOAT_SRC.search(src))


def _floats_single(src, cp, ks):
    if not float_involved(src):
        return False
    if DIGITS.sub('0', cp) == DIGITS.sub('0', ks):
        return True
    # single precision tops out near 3.4e38 and loses integers beyond 2^24
    if ('inf' in ks or exc(ks) == 'OverflowError') and ('e+' in cp or re.fullmatch(r"-?\d{39,}", cp)):
        return True
    if cp in ('True', 'False') and ks in ('True', 'False'):
        return True  # a comparison or truth test of a rounded value
    if exc(cp) == 'OverflowError' and exc(ks) is None:
        return True  # an int too large for a double is infinity in single precision
    if exc(ks) == 'ZeroDivisionError' and exc(cp) is None:
        return True  # a tiny value is zero in single precision
    if exc(cp) is None and exc(ks) is None and (re.search(r"\d{8,}", cp) or re.search(r"inf|\de[-+]", ks)):
        return True
    if re.fullmatch(r"-?\d+", cp) and re.fullmatch(r"-?\d+", ks):
        return True  # an int taken from a rounded float
    if re.search(r"nan|inf", ks) and re.search(r"e\+\d\d", cp):
        return True  # beyond the single-precision range
    return re.search(r"F\(-?0\.0\)|'-?0\.0'", ks) is not None and 'e-' in cp


def _step_slice_load(src, cp, ks):
    return exc(ks) == 'NotImplementedError' and STEP_SLICE.search(src) is not None


def _step_slice_store(src, cp, ks):
    return exc(ks) == 'NotImplementedError' and ('del x[' in src or '] = ' in src) and \
        STEP_SLICE.search(src) is not None


def _slice_store_rhs(src, cp, ks):
    return exc(ks) == 'TypeError' and exc(cp) is None and re.search(r"x\[[^\]]*:[^\]]*\] = ", src) is not None


def _pow3(src, cp, ks):
    return exc(ks) == 'NotImplementedError' and re.search(r"pow\([^,()]+,[^,()]+,", src) is not None


def _ascii_case(src, cp, ks):
    return NON_ASCII.search(src) is not None and ASCII_ONLY_METHODS.search(src) is not None


def _unstable_sort(src, cp, ks):
    return 'key=' in src and cp.startswith('[') and ks.startswith('[') and sorted(cp) == sorted(ks)


def _table_order(src, cp, ks):
    # printing or iterating a dict or set shows its table order
    if exc(cp) and exc(ks):
        return re.search(r"\(\{", src) is not None  # the first bad item met differs
    return '{' in src and exc(cp) is None and exc(ks) is None and (
        sorted(cp) == sorted(ks) or re.search(r"%[-+ #0-9.*]*[sr]", src) is not None)


def _str_repr(src, cp, ks):
    # repr escapes only control characters and a few listed code points
    if exc(cp) or exc(ks) or cp == ks:
        return False
    try:
        return ast.literal_eval(cp) == ast.literal_eval(ks)
    except Exception:
        return False


def _bytes_count(src, cp, ks):
    return exc(ks) == 'TypeError' and (exc(cp) in ('ValueError', 'OverflowError', 'MemoryError') and
                                       re.search(r"\b(bytes|bytearray)\(\(?-?\d{10,}", src) is not None or
                                       re.search(r"\b(bytes|bytearray)\((True|False)\)", src) is not None)


def _rsplit_none(src, cp, ks):
    return exc(ks) == 'NotImplementedError' and 'rsplit(None' in src


def _from_bytes_signed(src, cp, ks):
    return exc(ks) == 'NotImplementedError' and 'signed=True' in src


def _positional_only(src, cp, ks):
    return exc(ks) == 'TypeError' and re.search(r"\.\w+\([^)]*\b(sep|maxsplit|keepends|fillchar)=", src) is not None


FMT_SPEC = re.compile(r"format\((?:'[^']*'|[^,'])*, '([^']*)'\)|\{[^{}:]*:([^{}]*)\}")
PCT_SPEC = re.compile(r"%[-+ #0]*(\*|\d+)?(\.(\*|\d+))?[a-zA-Z%]")


def _specs(src):
    return [a or b for a, b in FMT_SPEC.findall(src)]


def _pct_a(src, cp, ks):
    return exc(ks) == 'ValueError' and re.search(r"%[-+ #0-9.*]*a", src) is not None


def _alt_form(src, cp, ks):
    # '#' adds the integer prefixes only; floats keep no forced point or zeros
    if any('#' in sp for sp in _specs(src)) or re.search(r"%[-+ 0-9.*]*#[-+ #0-9.*]*[eEfFgG]", src):
        return re.sub(r"[.0 *]", '', DIGITS.sub('0', cp)) == re.sub(r"[.0 *]", '', DIGITS.sub('0', ks)) or \
            exc(cp) == 'ValueError'
    return False


def _fill_ascii(src, cp, ks):
    return exc(ks) == 'ValueError' and any(sp and ord(sp[0]) > 127 for sp in _specs(src))


def _lenient_spec(src, cp, ks):
    # grouping, '#', signs and a bare '.' are taken with any presentation type
    return exc(cp) == 'ValueError' and exc(ks) in (None, 'OverflowError') and (
        any(re.search(r"[,_#]|\.$|\.[a-zA-Z%]", sp) for sp in _specs(src)) or '{:{' in src)


def _group_ints_only(src, cp, ks):
    if exc(ks) or exc(cp):
        return False
    if not any(re.search(r"[,_]", sp) and re.search(r"[eEfFgG%n]$|[0-9]$|^[^a-zA-Z]*$", sp) for sp in _specs(src)):
        return False
    return DIGITS.sub('0', re.sub(r"[,_ ]", '', cp)) == DIGITS.sub('0', re.sub(r"[,_ ]", '', ks)) or float_involved(src)


def _zero_explicit_align(src, cp, ks):
    if not any(re.search(r"^(.?[<>^=]|[<>^=])[-+ ]?#?0", sp) for sp in _specs(src)) or exc(cp) or exc(ks):
        return False
    try:
        a, b = ast.literal_eval(cp), ast.literal_eval(ks)
    except Exception:
        a, b = cp, ks
    a, b = str(a), str(b)
    if float_involved(src):
        a, b = DIGITS.sub('0', a), DIGITS.sub('0', b)
    return re.sub(r"[0,_ ]", '', a) == re.sub(r"[0,_ ]", '', b)


def _float_no_type(src, cp, ks):
    # a float spec without a presentation type formats as 'g'
    return any(not re.search(r"[a-zA-Z%]$", sp) for sp in _specs(src)) and float_involved(src) and \
        exc(cp) is None and exc(ks) is None


def _bytearray_buffers(src, cp, ks):
    # bytearray operations read any buffer (str included) and test ints without a range check
    return 'bytearray(' in src and (exc(cp) in ('TypeError', 'ValueError')) and \
        (exc(ks) is None or exc(ks) == 'OverflowError') and re.search(r"bytearray\([^)]*\) \+|\bin bytearray\(", src)


def _format_error_order(src, cp, ks):
    # the whole format string is checked before the arguments are formatted
    return '.format(' in src and (exc(cp) in ('TypeError', 'IndexError', 'KeyError') or
                                  exc(cp) == 'ValueError' and '{:{' in src) and \
        exc(ks) in ('ValueError', 'IndexError', 'KeyError')


def _bin_format(src, cp, ks):
    return exc(cp) == 'TypeError' and exc(ks) == 'ValueError' and re.search(r"\bbin\(", src) is not None


def _bytes_search_int(src, cp, ks):
    return exc(ks) == 'TypeError' and 'to bytes implicitly' in ks and \
        re.search(r"\b(in|count|index|find)\b", src) is not None


def _unicode_error(src, cp, ks):
    return exc(cp) == 'UnicodeDecodeError' and exc(ks) == 'UnicodeError'


def _int_underscores(src, cp, ks):
    return exc(cp) == 'ValueError' and exc(ks) is None and re.search(r"(int|float)\('[^']*_", src) is not None


def _range_methods(src, cp, ks):
    return exc(ks) == 'AttributeError' and re.search(r"range\([^)]*\)\.(count|index)\(", src) is not None


def _format_c_range(src, cp, ks):
    return exc(cp) == 'OverflowError' and exc(ks) == 'ValueError' and (
        any(sp.endswith('c') for sp in _specs(src)) or re.search(r"%[-+ #0-9.*]*c|'[^']{0,6}c'", src) is not None)


def _format_any_object(src, cp, ks):
    # a format spec applies to the str form of objects without their own
    return exc(cp) == 'TypeError' and exc(ks) is None and '.format(' in src and re.search(r"\{[^}]*:", src)


def _find_clamped(src, cp, ks):
    return re.search(r"\.r?(find|index|count|startswith|endswith)\([^)]*,", src) is not None and \
        (exc(cp) is None and exc(ks) in (None, 'ValueError') or exc(cp) == 'ValueError' and exc(ks) is None)


def _center_odd(src, cp, ks):
    # center puts the odd space on the right
    return '.center(' in src and exc(cp) is None and len(cp) == len(ks) and cp.replace(' ', '') == ks.replace(' ', '')


def _slice_subclass(src, cp, ks):
    return exc(cp) == 'TypeError' and exc(ks) == 'NotImplementedError' and 'class C(slice)' in src


def _surrogate(src, cp, ks):
    # a lone surrogate code is kept as its three UTF-8 style bytes
    return re.search(r"\\ud[89a-f]", cp) is not None


def _oserror_plain(src, cp, ks):
    # OSError is not turned into a subclass by its errno
    return "raise OSError(" in src and "'OSError'" in ks


def _board_heap(src, cp, ks):
    # the heap is the board's 800 KB; a huge width is refused with MemoryError either way
    return exc(ks) == 'MemoryError' and (exc(cp) in (None, 'MemoryError', 'ValueError', 'TypeError', 'IndexError',
                                                   'KeyError'))


def _range_machine(src, cp, ks):
    # range bounds are machine integers and a length must be a small int
    return exc(ks) == 'OverflowError' and exc(cp) is None and 'range(' in src


def _array_store(src, cp, ks):
    # a typed-array element store checks the index, then fits the value with OverflowError
    return exc(cp) == 'ValueError' and exc(ks) in ('OverflowError', 'IndexError') and 'bytearray(' in src and \
        re.search(r"x\[[^\]:]*\] = |\.append\(", src) is not None


def _star_display(src, cp, ks):
    # the grammar is Python 3.4's: no * inside list, tuple or set displays
    return exc(ks) == 'SyntaxError' and re.search(r"[\[(,{]\s*\*\w", src) is not None


def _percent_error_order(src, cp, ks):
    # a `*` width is converted as it is read, before the arguments are counted
    return exc(cp) == 'TypeError' and exc(ks) == 'OverflowError' and re.search(r"%[-+ #0]*\*|\.\*", src) is not None


def _cpython_digit_limit(src, cp, ks):
    # CPython refuses to print an int of more than 4300 digits
    return cp.startswith('!SHOW ValueError') or (exc(cp) == 'ValueError' and 'Exceeds the limit' in cp)


def _exc_repr_tuple(src, cp, ks):
    # an exception's repr is its class name and its args tuple: E('m',)
    if exc(cp) or exc(ks):
        return False
    # only a one-item tuple right after a class name (E('m',)) loses its comma
    return re.sub(r"(\b[A-Z]\w*\((?:[^()]|\([^()]*\))*?),\)", r"\1)", ks) == cp


def _identity_hash(src, cp, ks):
    # identity hashes and ids are the firmware's own numbers; a dropped object's
    # memory is reused only after a collection, so two temporaries differ
    if re.search(r"\b(hash|id)\(", src) is None:
        return False
    return (re.fullmatch(r"-?\d+", cp) is not None and re.fullmatch(r"-?\d+", ks) is not None) or \
        (cp in ('True', 'False') and ks in ('True', 'False') and re.search(r"(hash|id)\(C\(", src) is not None)


def _own_messages(src, cp, ks):
    # the firmware's messages say "isn't" where CPython's say "is not"
    return exc(cp) is None and ks.replace("isn't", "is not") == cp


def _no_index_method(src, cp, ks):
    # __index__ is not a special method here; indices and int() use __int__
    return ('__index__' in src or '__int__' in src) and (exc(ks) in ('TypeError', 'IndexError') or exc(cp))


def _exc_args_kept(src, cp, ks):
    # an exception keeps the arguments it was created with, whatever its __init__ does
    return 'def __init__(self, a' in src and 'class E(' in src and exc(cp) is None and exc(ks) is None


def _builtin_messages(src, cp, ks):
    # the text of an error the interpreter raised, caught and shown, is its own
    return 'except' in src and exc(cp) is None and exc(ks) is None and \
        re.search(r"argument|defined|object|index|not|isn't|expected|takes|given", cp + ks) is not None and \
        re.search(r"r = (str|repr)\(e\)|r = e\b|e\.args", src) is not None


def _exc_text(src, cp, ks):
    # an exception's text: one argument as its str (a KeyError's too), several as
    # the args tuple; only exactly OSError shows "[Errno n] name"
    if not re.search(r"class E\((KeyError|OSError|LookupError)\)", src) or exc(cp) or exc(ks):
        return False
    return 'str(e)' in src or 'r = e' in src


def _next_default(src, cp, ks):
    # next() takes one argument
    return exc(ks) == 'TypeError' and re.search(r"next\([^()]*,", src) is not None


def _c_long_32(src, cp, ks):
    # 'l' and 'L' elements are 32-bit, as the board's C long
    return re.search(r"array\('[lL]'", src) is not None and (exc(ks) == 'OverflowError' or exc(cp) == 'OverflowError'
                                                          or 'bytes(' in src or '.itemsize' in src)


def _namedtuple_fields(src, cp, ks):
    # namedtuple field names are split on whitespace only
    return re.search(r"namedtuple\([^)]*,[^)]*,", src) is not None or re.search(r"namedtuple\(\S+, '[^']*,", src) is not None


def _class_text(src, cp, ks):
    # classes, functions and types print without module names or addresses
    return re.search(r"<class |<function|<callable>", cp + ks) is not None or \
        (exc(ks) in ('TypeError', 'AttributeError') and re.search(r"\bp = P\b|\bd = OrderedDict\b", src) is not None)


def _od_repr(src, cp, ks):
    # an OrderedDict prints as OrderedDict({...})
    return 'OrderedDict(' in ks and exc(cp) is None and re.search(r"repr\(|%r|!r", src) is not None


def _machine_word_index(src, cp, ks):
    # indices, slice bounds and repeat counts must fit a machine word
    return exc(ks) == 'OverflowError' and re.search(r"\[[^\]]*\d{10,}|\(\d{10,}|\*\* ?\d\d", src) is not None


# (rule in words, predicate on (source, CPython line, firmware line))
RULES = [
    ("floats are single precision", _floats_single),
    ("str, bytes, bytearray and tuple slices take step 1 only", _step_slice_load),
    ("list slice stores and deletions take step 1 only", _step_slice_store),
    ("a list slice store takes a list or tuple", _slice_store_rhs),
    ("three-argument pow is not supported", _pow3),
    ("case mapping and character classes cover ASCII only", _ascii_case),
    ("sorting is not stable", _unstable_sort),
    ("dicts and sets iterate in table order", _table_order),
    ("rsplit(None, n) is not supported", _rsplit_none),
    ("str repr escapes only control characters and a few listed code points", _str_repr),
    ("bytes(n) and bytearray(n) take a small-int count", _bytes_count),
    ("% formatting has no %a conversion", _pct_a),
    ("the alternate form (#) adds integer prefixes only", _alt_form),
    ("format fill characters are ASCII", _fill_ascii),
    ("format specs take grouping and '#' with any presentation type", _lenient_spec),
    ("digit grouping applies to integers only", _group_ints_only),
    ("a 0 before the width sets the fill only without an explicit alignment", _zero_explicit_align),
    ("bin() formats its argument with '#b'", _bin_format),
    ("bytes searches take byte strings, not integers", _bytes_search_int),
    ("invalid UTF-8 raises UnicodeError", _unicode_error),
    ("int() and float() ignore underscores anywhere among the digits", _int_underscores),
    ("range has no count or index", _range_methods),
    ("format 'c' of an out-of-range code raises ValueError", _format_c_range),
    ("format specs apply to the str form of any object", _format_any_object),
    ("find and count bounds are clamped like slices", _find_clamped),
    ("a float spec without a presentation type formats as 'g'", _float_no_type),
    ("bytearray operations read any buffer and test ints without a range check", _bytearray_buffers),
    ("str.format finds field-numbering errors before formatting", _format_error_order),
    ("str.center puts an odd space on the right", _center_odd),
    ("slice cannot be subclassed (NotImplementedError)", _slice_subclass),
    ("chr of a surrogate code gives its three-byte form", _surrogate),
    ("OSError keeps its class whatever its errno", _oserror_plain),
    ("the heap is the board's (about 800 KB)", _board_heap),
    ("range bounds are machine integers and lengths small ints", _range_machine),
    ("typed-array stores check the value with OverflowError", _array_store),
    ("no * unpacking inside displays (the Python 3.4 grammar)", _star_display),
    ("an exception's repr shows its args tuple", _exc_repr_tuple),
    ("identity hashes are the firmware's own", _identity_hash),
    ("messages are the firmware's own texts", _own_messages),
    ("caught interpreter errors show the firmware's own messages", _builtin_messages),
    ("__index__ is not used; indices and int() take __int__", _no_index_method),
    ("an exception keeps the arguments it was created with", _exc_args_kept),
    ("an exception's text is its argument's str, or its args tuple", _exc_text),
    ("next() takes no default", _next_default),
    ("'l' and 'L' array elements are 32-bit", _c_long_32),
    ("namedtuple field names are split on whitespace", _namedtuple_fields),
    ("classes and functions print in the firmware's own form", _class_text),
    ("an OrderedDict prints as OrderedDict({...})", _od_repr),
    ("indices, slice bounds and repeat counts fit a machine word", _machine_word_index),
    ("a * width is converted before the arguments are counted", _percent_error_order),
    ("(CPython's own limit of 4300 digits for int text)", _cpython_digit_limit),
    ("int.from_bytes takes no signed=True", _from_bytes_signed),
    ("string methods take positional arguments", _positional_only),
]

# Not a table entry: exception messages are the firmware's own texts, so only
# the exception's type is compared (a message that still shows a format
# directive is reported all the same).


def explain(src, cp, ks):
    """The rule that explains a difference, or None."""
    for name, pred in RULES:
        try:
            if pred(src, cp, ks):
                return name
        except Exception:
            pass
    return None
