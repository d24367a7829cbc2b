// The gc module: collection and the automatic-collection switch, and the
// free/used figures of the heap.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/gc.h"
#include "py/builtin.h"

// Thin wrappers let scripts drive the collector: they run a collection, flip one flag in the
// runtime state, or take a fresh snapshot of heap figures. Disable, enable and isenabled share
// that flag, and none of the wrappers keeps state of its own.
static ks_obj_t gc_collect_(void) {
    gc_collect();
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, gc_collect_);

static ks_obj_t gc_disable(void) {
    // Only the flag changes: a collection asked for through gc.collect() still runs, as that path
    // does not test it.
    KS_STATE_MEM(gc_auto_collect_enabled) = 0;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, gc_disable);

static ks_obj_t gc_enable(void) {
    KS_STATE_MEM(gc_auto_collect_enabled) = 1;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, gc_enable);

static ks_obj_t gc_isenabled(void) {
    return ks_obj_new_bool(KS_STATE_MEM(gc_auto_collect_enabled));
}
static KS_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, gc_isenabled);

static ks_obj_t gc_mem_free(void) {
    gc_info_t info;
    gc_info(&info);
    // Adds the largest free block of the port heap to the free part of the collected heap: 10000
    // free inside and a largest block of 50000 outside report 60000.
    return ks_obj_new_int_from_uint(info.free + port_heap_get_largest_free_size());
}
static KS_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, gc_mem_free);

static ks_obj_t gc_mem_alloc(void) {
    gc_info_t info;
    gc_info(&info);
    // Counts the collected heap alone, so mem_alloc and mem_free do not add up to a fixed heap
    // size.
    return ks_obj_new_int_from_uint(info.used);
}
static KS_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, gc_mem_alloc);

static const ks_rom_map_elem_t gc_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_gc)},
    {KS_ROM_QSTR(KS_QSTR_collect), KS_ROM_PTR(&gc_collect_obj)},
    {KS_ROM_QSTR(KS_QSTR_disable), KS_ROM_PTR(&gc_disable_obj)},
    {KS_ROM_QSTR(KS_QSTR_enable), KS_ROM_PTR(&gc_enable_obj)},
    {KS_ROM_QSTR(KS_QSTR_isenabled), KS_ROM_PTR(&gc_isenabled_obj)},
    {KS_ROM_QSTR(KS_QSTR_mem_free), KS_ROM_PTR(&gc_mem_free_obj)},
    {KS_ROM_QSTR(KS_QSTR_mem_alloc), KS_ROM_PTR(&gc_mem_alloc_obj)},
};
static KS_DEFINE_CONST_DICT(gc_module_globals, gc_module_globals_table);

const ks_obj_module_t ks_module_gc = {{&ks_type_module}, &gc_module_globals};
KS_REGISTER_MODULE(KS_QSTR_gc, ks_module_gc);
