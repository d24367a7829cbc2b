// Import statements (import name, from ... import name, from ... import *) and
// the built-in __import__: relative names are resolved against the importing
// module, then the dotted name is walked component by component through the
// loaded modules, the built-in module tables and the file-system importer.
#include "py/runtime.h"
#include "py/runtime_import.h"
#include "py/weakstub_runtime.h"

// Packs the five arguments of `__import__` by position and calls it, so an import statement and a
// direct call of the built-in take the same path. Locals are passed as None, and globals too when
// no namespace is current.
ks_obj_t ks_import_name(qstr name, ks_obj_t fromlist, ks_obj_t level) {
    ks_obj_t args[5] = {
        KS_OBJ_NEW_QSTR(name),
        ks_globals_get() == NULL ? ks_const_none : KS_OBJ_FROM_PTR(ks_globals_get()),
        ks_const_none,
        fromlist,
        level,
    };
    ks_obj_t import_fun = KS_OBJ_FROM_PTR((void *)&ks_builtin___import___obj);
    ks_obj_dict_t *override = KS_STATE_VM(ks_module_builtins_override_dict);
    // An `__import__` stored in the builtins override dict takes the place of the built-in one,
    // also for the submodule import that ks_import_from makes through here.
    if (override != NULL) {
        ks_map_elem_t *elem = ks_map_lookup(&override->map, KS_OBJ_NEW_QSTR(KS_QSTR___import__), KS_MAP_LOOKUP);
        if (elem != NULL) {
            import_fun = elem->value;
        }
    }
    return ks_call_function_n_kw(import_fun, 5, 0, args);
}

// Looks for an attribute of the module first and imports a submodule only when there is none, so
// an attribute hides a submodule of the same name.
ks_obj_t ks_import_from(ks_obj_t module, qstr name) {
    ks_obj_t dest[2];
    ks_load_method_maybe(module, name, dest);
    // A filled second slot means the lookup gave a method and its self; they are joined into one
    // object because a single value has to be returned.
    if (dest[1] != KS_OBJ_NULL) {
        return ks_obj_new_bound_meth(dest[0], dest[1]);
    }
    if (dest[0] != KS_OBJ_NULL) {
        return dest[0];
    }
    // A package: import the submodule.
    ks_load_method_maybe(module, KS_QSTR___path__, dest);
    if (dest[0] != KS_OBJ_NULL) {
        ks_load_method_maybe(module, KS_QSTR___name__, dest);
        if (dest[0] != KS_OBJ_NULL && ks_obj_is_str(dest[0])) {
            size_t pkg_len;
            const char *pkg = ks_obj_str_get_data(dest[0], &pkg_len);
            size_t sub_len;
            const char *sub = (const char *)qstr_data(name, &sub_len);
            size_t len = pkg_len + 1 + sub_len;
            char *buf = (char *)ks_pystack_alloc(len);
            memcpy(buf, pkg, pkg_len);
            buf[pkg_len] = '.';
            memcpy(buf + pkg_len + 1, sub, sub_len);
            qstr full = qstr_from_strn(buf, len);
            ks_pystack_free(buf);
            // The name is already absolute, hence level 0. The fromlist only has to differ from
            // None: `__import__` then returns the last module of the path, so package "a.b" with
            // name "c" yields a.b.c and not a.
            return ks_import_name(full, ks_const_true, KS_OBJ_NEW_SMALL_INT(0));
        }
    }
    ks_raise_msg_varg(&ks_type_ImportError, KS_ERROR_TEXT("can't import name %q"), name);
}

// Stores the module's public names into the current namespace; a leading underscore in the name is
// the only thing that keeps an interned key out.
void ks_import_all(ks_obj_t module) {
    ks_map_t *map = &ks_obj_module_get_globals(module)->map;
    for (size_t i = 0; i < map->alloc; i++) {
        if (!ks_map_slot_is_filled(map, i)) {
            continue;
        }
        ks_obj_t key = map->table[i].key;
        if (!ks_obj_is_qstr(key)) {
            continue;
        }
        qstr q = KS_OBJ_QSTR_VALUE(key);
        if (qstr_str(q)[0] != '_') {
            ks_store_name(q, map->table[i].value);
        }
    }
}

// ---------------------------------------------------------------------------
// The built-in __import__.

KS_NORETURN static void raise_no_module(qstr name) {
    ks_raise_msg_varg(&ks_type_ImportError, KS_ERROR_TEXT("no module named '%q'"), name);
}

// The absolute name of a relative import of `name` (len bytes) at `level`.
static qstr resolve_relative(ks_obj_t globals, const char *name, size_t len, ks_int_t level) {
    ks_obj_dict_t *g = ks_globals_get();
    // None selects the current globals; a dict passed by the caller decides instead which module
    // the import is relative to.
    if (globals != ks_const_none) {
        if (!ks_obj_is_dict_or_ordereddict(globals)) {
            ks_raise_TypeError(NULL);
        }
        g = (ks_obj_dict_t *)KS_OBJ_TO_PTR(globals);
    }
    ks_map_elem_t *this_name = ks_map_lookup(&g->map, KS_OBJ_NEW_QSTR(KS_QSTR___name__), KS_MAP_LOOKUP);
    if (this_name == NULL || !ks_obj_is_str(this_name->value)) {
        ks_raise_msg(&ks_type_ImportError, KS_ERROR_TEXT("can't perform relative import"));
    }
    size_t base_len;
    const char *base = ks_obj_str_get_data(this_name->value, &base_len);
    // With name "c" at level 1, a plain module "a.b" loses its last component and gives "a.c",
    // while a package "a.b" has its level lowered to 0 and gives "a.b.c".
    if (ks_map_lookup(&g->map, KS_OBJ_NEW_QSTR(KS_QSTR___path__), KS_MAP_LOOKUP) != NULL) {
        level--;  // a package's own name is the first level
    }
    for (; level > 0; level--) {
        while (base_len > 0 && base[base_len - 1] != '.') {
            base_len--;
        }
        // No dot is left, so the level climbs above the top-level package, as level 1 does in a
        // plain module "m".
        if (base_len == 0) {
            ks_raise_msg(&ks_type_ImportError, KS_ERROR_TEXT("can't perform relative import"));
        }
        base_len--;  // the dot
    }
    // Still needed after the loop, which does not run for a package with an empty name at level 1.
    if (base_len == 0) {
        ks_raise_msg(&ks_type_ImportError, KS_ERROR_TEXT("can't perform relative import"));
    }
    // An empty name, as in `from . import x`, gives the base alone, without a trailing dot.
    size_t total = base_len + (len ? 1 + len : 0);
    char *buf = (char *)ks_pystack_alloc(total);
    memcpy(buf, base, base_len);
    if (len) {
        buf[base_len] = '.';
        memcpy(buf + base_len + 1, name, len);
    }
    qstr q = qstr_from_strn(buf, total);
    ks_pystack_free(buf);
    return q;
}

static bool sys_path_is_empty(void) {
    ks_obj_t path = KS_STATE_VM(sys_mutable)[KS_SYS_MUTABLE_PATH];
    // A path that is not a list counts as not empty, so loaded modules are still looked up.
    if (!ks_obj_is_list(path)) {
        return false;
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_list_get(path, &len, &items);
    return len == 0;
}

static ks_obj_t import_component(qstr full, qstr level_name, ks_obj_t parent) {
    // While sys.path is an empty list the loaded modules are not consulted, and the search goes
    // straight to the built-in tables or the parent.
    if (!sys_path_is_empty()) {
        ks_map_elem_t *elem = ks_map_lookup(&KS_STATE_VM(ks_loaded_modules_dict).map, KS_OBJ_NEW_QSTR(full),
            KS_MAP_LOOKUP);
        if (elem != NULL) {
            return elem->value;
        }
    }
    ks_obj_t mod;
    if (parent == KS_OBJ_NULL) {
        // The order sets precedence: a module found on sys.path wins over one that only the second
        // built-in lookup, with true, would return.
        mod = ks_module_get_builtin(full, false);
        if (mod == KS_OBJ_NULL) {
            mod = ks_import_file_module(full, level_name, KS_OBJ_NULL);
        }
        if (mod == KS_OBJ_NULL) {
            mod = ks_module_get_builtin(full, true);
        }
    } else {
        mod = KS_OBJ_NULL;
        ks_map_t *pmap = &ks_obj_module_get_globals(parent)->map;
        // A parent with a fixed table can hold its submodules as entries, and only real module
        // objects are accepted. For other parents an attribute of that name is not taken as the
        // submodule; the file importer decides.
        if (pmap->is_fixed) {
            ks_map_elem_t *elem = ks_map_lookup(pmap, KS_OBJ_NEW_QSTR(level_name), KS_MAP_LOOKUP);
            if (elem != NULL && ks_obj_is_exact_type(elem->value, &ks_type_module)) {
                mod = elem->value;
            }
        }
        if (mod == KS_OBJ_NULL) {
            mod = ks_import_file_module(full, level_name, parent);
        }
    }
    // Callers never get null: a missing component raises with the dotted name up to that point,
    // such as "a.b" while importing "a.b.c".
    if (mod == KS_OBJ_NULL) {
        raise_no_module(full);
    }
    return mod;
}

static ks_obj_t builtin___import__(size_t n_args, const ks_obj_t *args) {
    ks_obj_t globals = n_args > 1 ? args[1] : ks_const_none;
    ks_obj_t fromlist = n_args > 3 ? args[3] : ks_const_none;
    ks_int_t level = n_args > 4 ? ks_obj_get_int(args[4]) : 0;
    if (level < 0) {
        ks_raise_ValueError(NULL);
    }
    size_t len;
    const char *name = ks_obj_str_get_data(args[0], &len);
    qstr full;
    if (level > 0) {
        full = resolve_relative(globals, name, len, level);
    } else {
        // An empty name is an error only here; a relative import may leave it out and mean the
        // package itself.
        if (len == 0) {
            ks_raise_ValueError(NULL);
        }
        full = qstr_from_strn(name, len);
    }
    const char *text = qstr_str(full);
    size_t text_len = strlen(text);
    ks_obj_t top = KS_OBJ_NULL;
    ks_obj_t outer = KS_OBJ_NULL;
    size_t start = 0;
    // The loop includes the terminator's index so that the last component is handled too. For
    // "a.b" it imports "a" at i = 1 with no parent, then "a.b" at i = 3 with level name "b" and a
    // as parent.
    for (size_t i = 0; i <= text_len; i++) {
        if (i < text_len && text[i] != '.') {
            continue;
        }
        qstr prefix = qstr_from_strn(text, i);
        qstr level_name = qstr_from_strn(text + start, i - start);
        ks_obj_t mod = import_component(prefix, level_name, outer);
        if (top == KS_OBJ_NULL) {
            top = mod;
        }
        outer = mod;
        start = i + 1;
    }
    // `import a.b` binds a, so without a fromlist the first module is returned; otherwise the
    // names are taken from the last one.
    if (fromlist == ks_const_none) {
        return top;
    }
    return outer;
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin___import___obj, 1, 5, builtin___import__);
