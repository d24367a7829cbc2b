// Argument checking for native functions: the fixed-arity check on a packed
// signature word, keyword/positional parsing against a table of allowed
// arguments, and the validators whose messages every module shares.
#include "py/runtime.h"

// Checks native-call arguments and turns failures into Python exceptions. The arity check works
// from a packed word alone, while the table parser fills one output slot per allowed argument from
// positionals, keywords or defaults, then rejects leftovers. The validators test single values and
// hand them back so that calls can be nested in expressions. All of them rely on the raise calls
// not returning.
void ks_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    // The minimum sits from bit 17 up, the maximum in bits 1 to 16 and the keyword flag in bit 0.
    // One to three arguments without keywords pack as (1 << 17) + (3 << 1) = 131078.
    size_t n_args_min = sig >> 17;
    size_t n_args_max = (sig >> 1) & 0xffff;
    bool takes_kw = sig & 1;
    // Tested before the counts, so a call wrong in both ways reports the keywords.
    if (n_kw && !takes_kw) {
        ks_raise_TypeError(KS_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    // Fixed arity gets its own message with the exact count; a range reports how many are missing
    // or the upper limit.
    if (n_args_min == n_args_max) {
        if (n_args != n_args_min) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                (int)n_args_min, (int)n_args);
        }
    } else {
        if (n_args < n_args_min) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function missing %d required positional arguments"),
                (int)(n_args_min - n_args));
        } else if (n_args > n_args_max) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function expected at most %d arguments, got %d"),
                (int)n_args_max, (int)n_args);
        }
    }
}

// Entry i of the table, the positional arguments and out_vals all share one index. Slots are
// written as the loop goes, so out_vals may be partly filled when an error is raised.
void ks_arg_parse_all(size_t n_pos, const ks_obj_t *pos, ks_map_t *kws, size_t n_allowed,
    const ks_arg_t *allowed, ks_arg_val_t *out_vals) {
    size_t pos_found = 0;
    size_t kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        ks_obj_t given;
        if (i < n_pos) {
            // Positional arguments run in table order, so reaching a keyword-only entry with one
            // still in hand means too many were given.
            if (allowed[i].flags & KS_ARG_KW_ONLY) {
                ks_raise_TypeError(KS_ERROR_TEXT("extra positional arguments given"));
            }
            pos_found++;
            given = pos[i];
        } else {
            ks_map_elem_t *kw = NULL;
            // A null map is accepted and means that no keywords were passed.
            if (kws != NULL) {
                kw = ks_map_lookup(kws, KS_OBJ_NEW_QSTR(allowed[i].qst), KS_MAP_LOOKUP);
            }
            if (kw == NULL) {
                if (allowed[i].flags & KS_ARG_REQUIRED) {
                    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' argument required"), (qstr)allowed[i].qst);
                }
                // The default is copied as it stands, without conversion, so it must already be in
                // the form its kind calls for.
                out_vals[i] = allowed[i].defval;
                continue;
            }
            // Counts matched keywords, so that leftovers can be detected later without marking the
            // map.
            kws_found++;
            given = kw->value;
        }
        // Kinds other than bool and int are stored as the object itself, with no type check.
        switch (allowed[i].flags & KS_ARG_KIND_MASK) {
            case KS_ARG_BOOL:
                out_vals[i].u_bool = ks_obj_is_true(given);
                break;
            case KS_ARG_INT:
                out_vals[i].u_int = ks_obj_get_int(given);
                break;
            default:
                out_vals[i].u_obj = given;
                break;
        }
    }
    // True only when there are more positionals than table entries, as the loop stops at
    // n_allowed.
    if (pos_found < n_pos) {
        ks_raise_TypeError(KS_ERROR_TEXT("extra positional arguments given"));
    }
    // With allowed x and y, a call with 1 and x=2 takes x by position and never looks up the
    // keyword, so 0 found is less than 1 used. The name x is known, so the general message below
    // is raised.
    if (kws != NULL && kws_found < kws->used) {
        // Name the first given keyword that no allowed argument accepts; if
        // every one matches, a keyword repeated a positional argument.
        for (size_t j = 0; j < kws->alloc; j++) {
            // The scan covers the table's full capacity, where unused slots can lie between filled
            // ones.
            if (!ks_map_slot_is_filled(kws, j)) {
                continue;
            }
            ks_obj_t key = kws->table[j].key;
            bool known = false;
            for (size_t i = 0; i < n_allowed; i++) {
                // Names are compared as interned numbers. A key that is not interned can match
                // nothing and is reported with a fixed placeholder name.
                if (ks_obj_is_qstr(key) && KS_OBJ_QSTR_VALUE(key) == allowed[i].qst) {
                    known = true;
                    break;
                }
            }
            if (!known) {
                ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"),
                    ks_obj_is_qstr(key) ? KS_OBJ_QSTR_VALUE(key) : (qstr)KS_QSTR_);
            }
        }
        ks_raise_TypeError(KS_ERROR_TEXT("extra keyword arguments given"));
    }
}

void ks_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ks_obj_t *args, size_t n_allowed,
    const ks_arg_t *allowed, ks_arg_val_t *out_vals) {
    ks_map_t kw_args;
    // The keyword entries start straight after the n_pos positionals in the same array.
    ks_map_init_fixed_table(&kw_args, n_kw, args + n_pos);
    ks_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
}

void ks_arg_error_terse_mismatch(void) {
    ks_raise_TypeError(KS_ERROR_TEXT("argument num/types mismatch"));
}

void ks_arg_error_unimpl_kw(void) {
    ks_raise_NotImplementedError(KS_ERROR_TEXT("keyword argument(s) not implemented - use normal args instead"));
}

// ---------------------------------------------------------------------------
// Validators: each returns its (converted) argument when it passes.

ks_int_t ks_arg_validate_int(ks_int_t i, ks_int_t required_i, qstr arg_name) {
    // The comparison uses the full integer width; only the number shown in the message is narrowed
    // to int.
    if (i != required_i) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d"), arg_name, (int)required_i);
    }
    return i;
}

ks_int_t ks_arg_validate_int_min(ks_int_t i, ks_int_t min, qstr arg_name) {
    if (i < min) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be >= %d"), arg_name, (int)min);
    }
    return i;
}

ks_int_t ks_arg_validate_int_max(ks_int_t i, ks_int_t max, qstr arg_name) {
    if (i > max) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be <= %d"), arg_name, (int)max);
    }
    return i;
}

ks_int_t ks_arg_validate_int_range(ks_int_t i, ks_int_t min, ks_int_t max, qstr arg_name) {
    // Both ends are allowed: with 0 to 10, both 0 and 10 pass and 11 raises.
    if (i < min || i > max) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return i;
}

ks_float_t ks_arg_validate_type_float(ks_obj_t obj, qstr arg_name) {
    ks_float_t f;
    // Accepts whatever the conversion can read as a float, and f is used only when it succeeds.
    if (!ks_obj_get_float_maybe(obj, &f)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)KS_QSTR_float,
            ks_obj_get_type_qstr(obj));
    }
    return f;
}

ks_float_t ks_arg_validate_obj_float_non_negative(ks_obj_t float_in, ks_float_t default_for_null, qstr arg_name) {
    // A null object stands for an omitted argument and takes the default, which then goes through
    // the same sign test. A non-null object of the wrong type raises TypeError before its value is
    // looked at.
    ks_float_t f = float_in == KS_OBJ_NULL ? default_for_null : ks_arg_validate_type_float(float_in, arg_name);
    if (f < 0.0f) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be >= %d"), arg_name, 0);
    }
    return f;
}

ks_float_t ks_arg_validate_float_range(ks_float_t f, ks_int_t min, ks_int_t max, qstr arg_name) {
    // The integer limits are converted to float for the comparison, and both are inclusive.
    if (f < (ks_float_t)min || f > (ks_float_t)max) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return f;
}

size_t ks_arg_validate_length_range(size_t length, size_t min, size_t max, qstr arg_name) {
    // Inclusive at both ends; equal limits demand one exact length.
    if (length < min || length > max) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return length;
}

size_t ks_arg_validate_length_min(size_t length, size_t min, qstr arg_name) {
    if (length < min) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be >= %d"), arg_name, (int)min);
    }
    return length;
}

size_t ks_arg_validate_length_max(size_t length, size_t max, qstr arg_name) {
    if (length > max) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be <= %d"), arg_name, (int)max);
    }
    return length;
}

size_t ks_arg_validate_length(size_t length, size_t required_length, qstr arg_name) {
    if (length != required_length) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d"), arg_name, (int)required_length);
    }
    return length;
}

ks_int_t ks_arg_validate_index_range(ks_int_t index, ks_int_t min, ks_int_t max, qstr arg_name) {
    // Raises IndexError where the other range checks raise ValueError, and the message leaves out
    // the limits.
    if (index < min || index > max) {
        ks_raise_IndexError_varg(KS_ERROR_TEXT("%q out of range"), arg_name);
    }
    return index;
}

ks_obj_t ks_arg_validate_type(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name) {
    // Compares type identity, so an object whose type merely derives from the wanted one is
    // refused.
    if (!(ks_obj_get_type(obj) == type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)type->name,
            ks_obj_get_type_qstr(obj));
    }
    return obj;
}

ks_obj_t ks_arg_validate_type_or_none(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name) {
    // None is let through and returned unchanged, so the caller must still tell it apart from a
    // real instance.
    if (obj != ks_const_none && ks_obj_get_type(obj) != type) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name, (qstr)type->name,
            (qstr)KS_QSTR_None, ks_obj_get_type_qstr(obj));
    }
    return obj;
}

ks_int_t ks_arg_validate_type_int(ks_obj_t obj, qstr arg_name) {
    ks_int_t i;
    // Returns the converted integer, not the object; a failed conversion becomes a TypeError
    // naming the actual type.
    if (!ks_obj_get_int_maybe(obj, &i)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)KS_QSTR_int,
            ks_obj_get_type_qstr(obj));
    }
    return i;
}

ks_obj_t ks_arg_validate_type_string(ks_obj_t obj, qstr arg_name) {
    // The object comes back unconverted, so the caller still has to extract its text.
    if (!ks_obj_is_str(obj)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)KS_QSTR_str,
            ks_obj_get_type_qstr(obj));
    }
    return obj;
}

// Raises unconditionally; the caller has already decided that the value is bad.
void ks_arg_error_invalid(qstr arg_name) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), arg_name);
}
