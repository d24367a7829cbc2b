// Shared constant objects: the empty tuple, dict, bytes and traceback. They
// live in static memory, are never freed, and are used wherever an empty value
// is needed so that making one never allocates.
#include "py/obj.h"

const ks_rom_obj_tuple_t ks_const_empty_tuple_obj = {{&ks_type_tuple}, 0, {}};

// A fixed, ordered map with no entries: nothing can be stored into it.
ks_obj_dict_t ks_const_empty_dict_obj = {{&ks_type_dict}, {1, 1, 1, 0, 0, nullptr}};

// The empty bytes object (hash 5, the hash of the empty text) is defined with
// the bytes type.

ks_obj_traceback_t ks_const_empty_traceback_obj = {{&ks_type_traceback}, 0, 0, nullptr};
