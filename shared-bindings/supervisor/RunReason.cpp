// supervisor.RunReason: why the current program runs. Members are constant
// objects, printed as supervisor.RunReason.<name>.
#include "py/runtime.h"
#include "shared-bindings/supervisor/__init__.h"

namespace {

// Maps a numeric run reason to one of four constant objects. The class dictionary and the lookup
// function both point into the same table, so the member a script names and the object it reads
// back are identical. The table's order is the numbering.
struct run_reason_obj_t {
    ks_obj_base_t base;
    uint16_t name;
    uint8_t value;
};

const run_reason_obj_t reasons[] = {
    {{&supervisor_run_reason_type}, KS_QSTR_STARTUP, 0},
    {{&supervisor_run_reason_type}, KS_QSTR_AUTO_RELOAD, 1},
    {{&supervisor_run_reason_type}, KS_QSTR_SUPERVISOR_RELOAD, 2},
    {{&supervisor_run_reason_type}, KS_QSTR_REPL_RELOAD, 3},
};

void run_reason_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t) {
    const run_reason_obj_t *self = static_cast<const run_reason_obj_t *>(KS_OBJ_TO_PTR(self_in));
    ks_printf(print, "%q.%q.%q", KS_QSTR_supervisor, KS_QSTR_RunReason, (qstr)self->name);
}

const ks_rom_map_elem_t run_reason_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_STARTUP), KS_ROM_PTR(&reasons[0])},
    {KS_ROM_QSTR(KS_QSTR_AUTO_RELOAD), KS_ROM_PTR(&reasons[1])},
    {KS_ROM_QSTR(KS_QSTR_SUPERVISOR_RELOAD), KS_ROM_PTR(&reasons[2])},
    {KS_ROM_QSTR(KS_QSTR_REPL_RELOAD), KS_ROM_PTR(&reasons[3])},
};
KS_DEFINE_CONST_DICT(run_reason_locals, run_reason_locals_table);

}  // namespace

// A reason outside 0 to 3 falls back to entry 0, so 7 or -1 gives STARTUP and the table is never
// indexed out of bounds.
ks_obj_t supervisor_run_reason_obj(int reason) {
    if (reason < 0 || reason > 3) reason = 0;
    return KS_OBJ_FROM_PTR(&reasons[reason]);
}

KS_DEFINE_CONST_OBJ_TYPE(supervisor_run_reason_type, KS_QSTR_RunReason, KS_TYPE_FLAG_NONE,
    print, run_reason_print,
    locals_dict, &run_reason_locals);
