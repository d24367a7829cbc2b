// Number literal parsers, shared by the compiler and the int/float/complex
// constructors. When a lexer is given, a ValueError becomes a SyntaxError
// located at the lexer's source name and current line.
#pragma once

#include "py/obj.h"

struct _ks_lexer_t;

ks_obj_t ks_parse_num_integer(const char *str, size_t len, int base, struct _ks_lexer_t *lex);
ks_obj_t ks_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, struct _ks_lexer_t *lex);
// Skips a base prefix (0b, 0o, 0x) allowed by *base (0 = any), setting *base; returns the bytes consumed.
size_t ks_parse_num_base(const char *str, size_t len, int *base);
