// help(): the welcome text, the list of built-in modules in four columns, or
// a description of an object and the members of its table.
#include <stdlib.h>
#include "py/obj.h"
#include "py/runtime.h"
#include "py/builtin.h"

// Prints help text straight to standard output and returns None in all cases. builtin_help chooses
// the path: no argument gives the welcome text, the string modules gives a sorted listing merged
// from both built-in module maps, and other objects get a type line followed by the entries of a
// module's globals or a type's locals.
#define HELP_COLUMN_WIDTH (18)
#define HELP_COLUMNS (4)

// Compares the texts behind the qstr ids, by byte value, so __future__ sorts before collections.
static int compare_names(const void *a, const void *b) {
    return strcmp(qstr_str(*(const qstr *)a), qstr_str(*(const qstr *)b));
}

static void help_modules(void) {
    const ks_map_t *tables[] = {&ks_builtin_module_map, &ks_builtin_extensible_module_map};
    size_t n = tables[0]->used + tables[1]->used;
    qstr *names = m_new(qstr, n);
    size_t k = 0;
    for (const ks_map_t *t : tables) {
        // Walks the first used slots without testing them, so both maps must be filled without
        // gaps; help_members, by contrast, checks its slots.
        for (size_t i = 0; i < t->used; i++) {
            names[k++] = KS_OBJ_QSTR_VALUE(t->table[i].key);
        }
    }
    qsort(names, n, sizeof(qstr), compare_names);
    // Rounds up so that a partly filled last column still fits: 10 names give (10 + 3) / 4 = 3
    // rows.
    size_t rows = (n + HELP_COLUMNS - 1) / HELP_COLUMNS;
    for (size_t r = 0; r < rows; r++) {
        for (size_t c = 0; c < HELP_COLUMNS; c++) {
            // Names run down the columns. With 10 names in 3 rows, row 0 shows indexes 0, 3, 6 and
            // 9, while row 1 shows 1, 4 and 7 and stops at 10.
            size_t i = c * rows + r;
            if (i >= n) {
                break;
            }
            const char *name = qstr_str(names[i]);
            ks_print_str(&ks_sys_stdout_print, name);
            size_t next = i + rows;
            // Pads only when another name follows on this row, which avoids trailing spaces.
            if (c + 1 < HELP_COLUMNS && next < n) {
                size_t len = strlen(name);
                // Goes to the next multiple of the column width strictly above len, so at least
                // one space separates names: length 5 pads to 18, length 18 to 36.
                size_t width = (len / HELP_COLUMN_WIDTH + 1) * HELP_COLUMN_WIDTH;
                for (; len < width; len++) {
                    ks_print_str(&ks_sys_stdout_print, " ");
                }
            }
        }
        ks_print_str(&ks_sys_stdout_print, "\n");
    }
    ks_print_str(&ks_sys_stdout_print, "Plus any modules on the filesystem\r\n");
}

static void help_members(ks_map_t *map) {
    // Covers the whole allocation because a map may have empty slots between its entries.
    for (size_t i = 0; i < map->alloc; i++) {
        if (ks_map_slot_is_filled(map, i)) {
            ks_print_str(&ks_sys_stdout_print, "  ");
            ks_obj_print(map->table[i].key, PRINT_STR);
            ks_print_str(&ks_sys_stdout_print, " -- ");
            ks_obj_print(map->table[i].value, PRINT_STR);
            ks_print_str(&ks_sys_stdout_print, "\n");
        }
    }
}

static ks_obj_t builtin_help(size_t n_args, const ks_obj_t *args) {
    const ks_print_t *out = &ks_sys_stdout_print;
    if (n_args == 0) {
        ks_printf(out, "Welcome to Corvane Ombrix %s!\r\n\r\n", KS_FIRMWARE_VERSION);
        ks_print_str(out, "Visit https://ombrix.corvane.dev for more information.");
        ks_print_str(out, "\r\n\r\nTo list built-in modules type `help(\"modules\")`.\r\n");
        return ks_const_none;
    }
    ks_obj_t obj = args[0];
    // Matches by object identity with the interned qstr, not by comparing characters.
    if (obj == KS_OBJ_NEW_QSTR(KS_QSTR_modules)) {
        help_modules();
        return ks_const_none;
    }
    ks_print_str(out, "object ");
    ks_obj_print(obj, PRINT_STR);
    ks_printf(out, " is of type %q\r\n", (qstr)ks_obj_get_type(obj)->name);
    const ks_obj_type_t *type = ks_obj_get_type(obj);
    if (type == &ks_type_module) {
        help_members(&ks_obj_module_get_globals(obj)->map);
        return ks_const_none;
    }
    // A type object is described by its own table instead of that of ks_type_type, so help(int)
    // and help(5) list the same members.
    if (type == &ks_type_type) {
        type = (const ks_obj_type_t *)KS_OBJ_TO_PTR(obj);
    }
    // A type without this slot gets just the type line.
    if (KS_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        help_members(&KS_OBJ_TYPE_GET_SLOT(type, locals_dict)->map);
    }
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin_help_obj, 0, 1, builtin_help);
