// The single record of mutable interpreter state, ks_state_ctx, in three parts:
// thread (stacks, namespaces, handlers, the pending exception), vm (interned
// string pools, loaded modules, the main dict, pre-built exceptions, ...) and
// mem (the heap). The run cycle re-initialises it for every run. The collector
// treats the words from thread.dict_locals through vm.vfs_mount_table as roots.
#pragma once

#include "py/obj.h"
#include "py/gc.h"
#include "py/nlr.h"

struct _ks_vfs_mount_t;

typedef enum {
    WARNINGS_DEFAULT = 0,
    WARNINGS_ERROR,
    WARNINGS_IGNORE,
    WARNINGS_ALWAYS,
} warnings_action_t;

#define KS_SYS_MUTABLE_PATH (0)
#define KS_SYS_MUTABLE_NUM (1)
#define KS_READLINE_HIST_SIZE (8)

typedef struct _ks_state_thread_t {
    char *stack_top;
    size_t stack_limit;
    uint8_t *pystack_start;
    uint8_t *pystack_end;
    uint8_t *pystack_cur;
    uint16_t gc_lock_depth;

    // Collector roots begin here.
    ks_obj_dict_t *dict_locals;
    ks_obj_dict_t *dict_globals;
    nlr_buf_t *nlr_top;
    nlr_jump_callback_node_t *nlr_jump_callback_top;
    volatile ks_obj_t ks_pending_exception;
    ks_obj_t stop_iteration_arg;
    warnings_action_t warnings_action;
} ks_state_thread_t;

typedef struct _ks_state_vm_t {
    const qstr_pool_t *last_pool;
    m_tracked_node_t *m_tracked_head;
    ks_obj_traceback_t *ks_emergency_traceback_obj;
    ks_obj_exception_t *ks_emergency_exception_obj;
    ks_obj_exception_t ks_kbd_exception;
    ks_obj_exception_t ks_reload_exception;
    ks_obj_dict_t ks_loaded_modules_dict;
    ks_obj_dict_t dict_main;
    ks_obj_dict_t *ks_module_builtins_override_dict;
    const char *cwd_path;
    const char *readline_hist[KS_READLINE_HIST_SIZE];
    ks_obj_list_t ks_sys_argv_obj;
    ks_obj_t sys_mutable[KS_SYS_MUTABLE_NUM];
    ks_obj_t wifi_monitor_singleton;
    struct _ks_vfs_mount_t *vfs_cur;
    struct _ks_vfs_mount_t *vfs_mount_table;
    // Collector roots end with vfs_mount_table.
    char *qstr_last_chunk;
    size_t qstr_last_alloc;
    size_t qstr_last_used;
    ks_uint_t ks_optimise_value;
} ks_state_vm_t;

typedef struct _ks_state_ctx_t {
    ks_state_thread_t thread;
    ks_state_vm_t vm;
    ks_state_mem_t mem;
} ks_state_ctx_t;

extern ks_state_ctx_t ks_state_ctx;

#define KS_STATE_VM(x) (ks_state_ctx.vm.x)
#define KS_STATE_MEM(x) (ks_state_ctx.mem.x)
#define KS_STATE_THREAD(x) (ks_state_ctx.thread.x)
#define KS_STATE_MAIN_THREAD(x) (ks_state_ctx.thread.x)
