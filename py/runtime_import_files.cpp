// The file-system importer behind __import__: finds a module along sys.path
// (or below a package's __path__) through the virtual file system, then loads
// it from Python source or from a precompiled .ksb file.
//
// For each candidate path P: when P is a directory it is a package, unless it
// has no initialiser and P.py (or P.ksb) exists, which is then the module; a
// directory without an initialiser is still a package. When P is not a
// directory, P.py, else P.ksb, must be a file. Source wins over .ksb. Paths are
// built in a fixed buffer on the machine stack; one that cannot hold the path
// with its ending raises RuntimeError.
#include <string.h>

#include "py/runtime.h"
#include "py/runtime_import.h"
#include "py/lexer.h"
#include "py/emitglue.h"
#include "py/persistentcode.h"
#include "py/gc.h"
#include "extmod/vfs.h"

#define IMPORT_PATH_BUF_SIZE (96)

typedef struct {
    char buf[IMPORT_PATH_BUF_SIZE];
    size_t len;  // the candidate path P, without an ending
} import_path_t;

// Sets the text after P (an ending such as ".py") and stats the result.
static ks_import_stat_t stat_with(import_path_t *p, const char *ending) {
    size_t n = strlen(ending);
    if (p->len + n + 1 > IMPORT_PATH_BUF_SIZE) {
        ks_raise_RuntimeError(NULL);
    }
    memcpy(p->buf + p->len, ending, n + 1);
    return ks_vfs_import_stat(p->buf);
}

typedef enum {
    FOUND_NONE,
    FOUND_FILE,     // p->buf holds the file
    FOUND_PACKAGE,  // P is the package folder; init is its initialiser, or none
} found_kind_t;

// What P is; *init gets the initialiser's ending of a package ("" when none),
// and for a file module p->buf holds the file's path.
static found_kind_t stat_module(import_path_t *p, const char **init) {
    static const char *const init_endings[] = {"/__init__.py", "/__init__.ksb"};
    static const char *const file_endings[] = {".py", ".ksb"};
    bool is_dir = stat_with(p, "") == KS_IMPORT_STAT_DIR;
    if (is_dir) {
        for (const char *e : init_endings) {
            if (stat_with(p, e) == KS_IMPORT_STAT_FILE) {
                *init = e;
                return FOUND_PACKAGE;
            }
        }
    }
    for (const char *e : file_endings) {
        if (stat_with(p, e) == KS_IMPORT_STAT_FILE) {
            return FOUND_FILE;
        }
    }
    if (is_dir) {
        *init = "";
        return FOUND_PACKAGE;
    }
    return FOUND_NONE;
}

static bool ends_with(const char *s, const char *tail) {
    size_t n = strlen(s), m = strlen(tail);
    return n >= m && strcmp(s + n - m, tail) == 0;
}

// Runs the file (source or .ksb) in the module's namespace.
static void do_load(ks_obj_t module, const char *file) {
    ks_obj_dict_t *globals = ks_obj_module_get_globals(module);
    qstr file_q = qstr_from_str(file);
    if (ends_with(file, ".ksb")) {
        ks_compiled_module_t cm;
        ks_module_context_t *context = m_new0(ks_module_context_t, 1);
        context->module.base.type = &ks_type_module;
        context->module.globals = globals;
        cm.context = context;
        cm.rc = NULL;
        ks_raw_code_load_file(file_q, &cm);
        ks_obj_dict_store(KS_OBJ_FROM_PTR(globals), KS_OBJ_NEW_QSTR(KS_QSTR___file__), KS_OBJ_NEW_QSTR(file_q));
        ks_obj_dict_t *old_globals = ks_globals_get();
        ks_obj_dict_t *old_locals = ks_locals_get();
        ks_globals_set(globals);
        ks_locals_set(globals);
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            ks_obj_t fun = ks_make_function_from_proto_fun(cm.rc, cm.context, NULL);
            ks_call_function_0(fun);
            nlr_pop();
            ks_globals_set(old_globals);
            ks_locals_set(old_locals);
            return;
        }
        ks_globals_set(old_globals);
        ks_locals_set(old_locals);
        nlr_jump(nlr.ret_val);
    }
    ks_lexer_t *lex = ks_lexer_new_from_file(file_q);
    ks_obj_dict_store(KS_OBJ_FROM_PTR(globals), KS_OBJ_NEW_QSTR(KS_QSTR___file__), KS_OBJ_NEW_QSTR(file_q));
    ks_parse_compile_execute(lex, KS_PARSE_FILE_INPUT, globals, globals);
}

// Creates, registers and fills the module; on an error it leaves sys.modules again.
static ks_obj_t load_module(qstr full_name, import_path_t *p, found_kind_t kind, const char *init) {
    ks_obj_t module = ks_obj_new_module(full_name);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (kind == FOUND_PACKAGE) {
            p->buf[p->len] = '\0';
            ks_obj_dict_store(KS_OBJ_FROM_PTR(ks_obj_module_get_globals(module)), KS_OBJ_NEW_QSTR(KS_QSTR___path__),
                ks_obj_new_str(p->buf, p->len));
            if (init[0] != '\0') {
                stat_with(p, init);
                do_load(module, p->buf);
            }
        } else {
            do_load(module, p->buf);
        }
        nlr_pop();
    } else {
        ks_map_lookup(&KS_STATE_VM(ks_loaded_modules_dict).map, KS_OBJ_NEW_QSTR(full_name),
            KS_MAP_LOOKUP_REMOVE_IF_FOUND);
        nlr_jump(nlr.ret_val);
    }
    return module;
}

// Tries dir + "/" + name (name alone for an empty dir).
static ks_obj_t try_path(qstr full_name, const char *dir, size_t dir_len, qstr level_name) {
    import_path_t p;
    size_t name_len;
    const char *name = (const char *)qstr_data(level_name, &name_len);
    size_t sep = dir_len > 0 ? 1 : 0;
    if (dir_len + sep + name_len + 1 > IMPORT_PATH_BUF_SIZE) {
        ks_raise_RuntimeError(NULL);
    }
    memcpy(p.buf, dir, dir_len);
    if (sep) {
        p.buf[dir_len] = '/';
    }
    memcpy(p.buf + dir_len + sep, name, name_len);
    p.len = dir_len + sep + name_len;
    p.buf[p.len] = '\0';
    const char *init = "";
    found_kind_t kind = stat_module(&p, &init);
    if (kind == FOUND_NONE) {
        return KS_OBJ_NULL;
    }
    return load_module(full_name, &p, kind, init);
}

ks_obj_t ks_import_file_module(qstr full_name, qstr level_name, ks_obj_t parent) {
    ks_obj_t module = KS_OBJ_NULL;
    if (parent == KS_OBJ_NULL) {
        ks_obj_t path = KS_STATE_VM(sys_mutable)[KS_SYS_MUTABLE_PATH];
        if (!ks_obj_is_list(path)) {
            return KS_OBJ_NULL;
        }
        size_t n;
        ks_obj_t *items;
        ks_obj_list_get(path, &n, &items);
        for (size_t i = 0; i < n && module == KS_OBJ_NULL; i++) {
            if (!ks_obj_is_str(items[i])) {
                continue;  // only text entries name folders
            }
            size_t dir_len;
            const char *dir = ks_obj_str_get_data(items[i], &dir_len);
            module = try_path(full_name, dir, dir_len, level_name);
            ks_obj_list_get(path, &n, &items);  // the list may have changed
        }
    } else {
        ks_obj_t dest[2];
        ks_load_method_maybe(parent, KS_QSTR___path__, dest);
        if (dest[0] == KS_OBJ_NULL || !ks_obj_is_str(dest[0])) {
            return KS_OBJ_NULL;
        }
        size_t dir_len;
        const char *dir = ks_obj_str_get_data(dest[0], &dir_len);
        module = try_path(full_name, dir, dir_len, level_name);
    }
    if (module == KS_OBJ_NULL) {
        return KS_OBJ_NULL;
    }
    gc_collect();
    if (parent != KS_OBJ_NULL) {
        ks_store_attr(parent, level_name, module);
    }
    return module;
}
