// Module objects and the built-in module tables. A built-in module's globals
// is a read-only table; stores into `builtins` go to the override dict that
// name lookups consult first, and `sys` serves sys.path through its
// delegation handler. The tables are generated from the KS_REGISTER_MODULE
// markers in the module sources.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/builtin.h"
#include "genhdr/moduledefs.h"

// Gives modules their creation, printing and attribute access, built on lookups in a globals dict
// keyed by interned names. A load tries the globals, then __dict__, then a module-level
// __getattr__, then the delegate. A store or delete edits a writable globals dict directly and is
// diverted when the map is fixed. Attribute handlers share a protocol in dest: a null dest[0] asks
// for a load; otherwise dest[1] holds the value to store, or null for a delete, and clearing
// dest[0] reports success.
static ks_obj_t module_lookup(ks_obj_dict_t *globals, qstr name) {
    ks_map_elem_t *elem = ks_map_lookup(&globals->map, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
    return elem == nullptr ? KS_OBJ_NULL : elem->value;
}

static void module_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_dict_t *globals = ks_obj_module_get_globals(self_in);
    ks_obj_t name = module_lookup(globals, KS_QSTR___name__);
    const char *name_str = name == KS_OBJ_NULL ? "" : ks_obj_str_get_str(name);
    ks_obj_t file = module_lookup(globals, KS_QSTR___file__);
    if (file != KS_OBJ_NULL) {
        ks_printf(print, "<module '%s' from '%s'>", name_str, ks_obj_str_get_str(file));
    } else {
        ks_printf(print, "<module '%s'>", name_str);
    }
}

void ks_builtins_store(qstr name, ks_obj_t value) {
    ks_obj_dict_t *d = KS_STATE_VM(ks_module_builtins_override_dict);
    // The dict can be null until the first store, so it is made on demand here.
    if (d == nullptr) {
        d = (ks_obj_dict_t *)KS_OBJ_TO_PTR(ks_obj_new_dict(1));
        KS_STATE_VM(ks_module_builtins_override_dict) = d;
    }
    // A null value means delete, which turns the lookup into a removal instead of an insertion.
    ks_map_lookup_kind_t kind = value == KS_OBJ_NULL ? KS_MAP_LOOKUP_REMOVE_IF_FOUND : KS_MAP_LOOKUP_ADD_IF_NOT_FOUND;
    ks_map_elem_t *elem = ks_map_lookup(&d->map, KS_OBJ_NEW_QSTR(name), kind);
    if (elem != nullptr && value != KS_OBJ_NULL) {
        elem->value = value;
    }
}

static void module_delegate(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    // Only sys has a delegate. For other modules dest stays as it came, so a load that gets here
    // ends with dest[0] still null.
    if (KS_OBJ_TO_PTR(self_in) == &ks_module_sys) {
        ks_module_sys_attr(self_in, attr, dest);
    }
}

static void module_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    ks_obj_dict_t *globals = ks_obj_module_get_globals(self_in);
    if (dest[0] == KS_OBJ_NULL) {
        ks_obj_t value = module_lookup(globals, attr);
        if (value != KS_OBJ_NULL) {
            dest[0] = value;
        } else if (attr == KS_QSTR___dict__) {
            dest[0] = KS_OBJ_FROM_PTR(globals);
        } else {
            // When attr is __getattr__ itself the first lookup has already missed, so the second
            // search is skipped.
            ks_obj_t getattr = attr == KS_QSTR___getattr__ ? KS_OBJ_NULL : module_lookup(globals, KS_QSTR___getattr__);
            if (getattr != KS_OBJ_NULL) {
                dest[0] = ks_call_function_1(getattr, KS_OBJ_NEW_QSTR(attr));
            } else {
                module_delegate(self_in, attr, dest);
            }
        }
        return;
    }
    // A fixed map is a constant table, so it must not reach the adding and removing lookups below.
    if (globals->map.is_fixed) {
        if (KS_OBJ_TO_PTR(self_in) == &ks_module_builtins) {
            ks_builtins_store(attr, dest[1]);
            dest[0] = KS_OBJ_NULL;
        } else {
            module_delegate(self_in, attr, dest);
        }
        return;
    }
    if (dest[1] == KS_OBJ_NULL) {
        // Deleting an absent name returns with dest[0] still set, which marks the request as not
        // handled.
        if (ks_map_lookup(&globals->map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
            return;
        }
    } else {
        ks_map_lookup(&globals->map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    }
    dest[0] = KS_OBJ_NULL;
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_module, KS_QSTR_module, KS_TYPE_FLAG_NONE, print, module_print, attr, module_attr);

// Asking again for a loaded name returns the same module object with its existing globals; a new
// module starts with only __name__ set.
ks_obj_t ks_obj_new_module(qstr module_name) {
    ks_map_t *modules = &KS_STATE_VM(ks_loaded_modules_dict).map;
    ks_map_elem_t *elem = ks_map_lookup(modules, KS_OBJ_NEW_QSTR(module_name), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value != KS_OBJ_NULL) {
        return elem->value;
    }
    ks_obj_module_t *o = ks_obj_malloc(ks_obj_module_t, &ks_type_module);
    o->globals = (ks_obj_dict_t *)KS_OBJ_TO_PTR(ks_obj_new_dict(1));
    ks_map_lookup(&o->globals->map, KS_OBJ_NEW_QSTR(KS_QSTR___name__), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
        KS_OBJ_NEW_QSTR(module_name);
    // elem was found before the allocations above. Code added in between must not insert into the
    // loaded-modules map, as that could move the entry.
    elem->value = KS_OBJ_FROM_PTR(o);
    return KS_OBJ_FROM_PTR(o);
}

// Searches keys, a list ended by 0 that runs parallel to values. A delete matches neither branch
// and an unknown attr matches no key, so both leave dest unchanged.
void ks_module_generic_attr(qstr attr, ks_obj_t *dest, const uint16_t *keys, ks_obj_t *values) {
    for (size_t i = 0; keys[i] != 0; i++) {
        if (keys[i] != attr) {
            continue;
        }
        if (dest[0] == KS_OBJ_NULL) {
            dest[0] = values[i];
        } else if (dest[1] != KS_OBJ_NULL) {
            values[i] = dest[1];
            dest[0] = KS_OBJ_NULL;
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// The tables.

static const ks_rom_map_elem_t builtin_module_table[] = {KS_BUILTIN_MODULE_ENTRIES};
static const ks_rom_map_elem_t builtin_extensible_module_table[] = {KS_BUILTIN_EXTENSIBLE_MODULE_ENTRIES};

KS_DEFINE_CONST_MAP(ks_builtin_module_map, builtin_module_table);
KS_DEFINE_CONST_MAP(ks_builtin_extensible_module_map, builtin_extensible_module_table);

ks_obj_t ks_module_get_builtin(qstr module_name, bool extensible) {
    if (module_name == KS_QSTR_usys) {
        module_name = KS_QSTR_sys;
    }
    const ks_map_t *table = extensible ? &ks_builtin_extensible_module_map : &ks_builtin_module_map;
    ks_map_elem_t *elem = ks_map_lookup((ks_map_t *)table, KS_OBJ_NEW_QSTR(module_name), KS_MAP_LOOKUP);
    if (elem == nullptr) {
        return KS_OBJ_NULL;
    }
    // Nothing here records that __init__ has run: it is called on each successful lookup, so it
    // has to cope with repeats unless the caller prevents them.
    ks_obj_t init = module_lookup(ks_obj_module_get_globals(elem->value), KS_QSTR___init__);
    if (init != KS_OBJ_NULL) {
        ks_call_function_0(init);
    }
    return elem->value;
}

// __main__: its globals are the main dict of the state record.
const ks_obj_module_t ks_module___main__ = {{&ks_type_module}, &ks_state_ctx.vm.dict_main};
KS_REGISTER_MODULE(KS_QSTR___main__, ks_module___main__);
