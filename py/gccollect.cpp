// The collection driver: the state record and the Python stack (marked by
// gc_collect_start), the processor registers and the machine stack, the open
// interned-string chunk, then the roots that other subsystems hold in static
// memory, and finally the finalise-and-sweep phase.
#include "py/gc.h"
#include "py/ksstate.h"
#include "py/weakstub_gc_roots.h"

// The registers that may hold pointers between calls: on x86 the callee-saved
// ebx, esi, edi and ebp plus the stack pointer; ten words as on the board.
typedef struct _gc_helper_regs_t {
    uintptr_t r[10];
} gc_helper_regs_t;

static_assert(offsetof(ks_state_vm_t, qstr_last_used) - offsetof(ks_state_vm_t, vfs_mount_table) == 3 * sizeof(void *),
    "vfs_mount_table and the qstr chunk fields are four consecutive words");

// Stores the registers into `regs`. A C library setjmp would do on the board,
// but on this host it scrambles the frame pointer, which the compiler uses as
// an ordinary register, so the registers are read directly.
static KS_NOINLINE void gc_helper_get_regs(gc_helper_regs_t *regs) {
#if defined(__i386__)
    __asm__ volatile(
        "movl %%ebx, 0(%0)\n\t"
        "movl %%esi, 4(%0)\n\t"
        "movl %%edi, 8(%0)\n\t"
        "movl %%ebp, 12(%0)\n\t"
        "movl %%esp, 16(%0)\n\t"
        :
        : "r"(regs)
        : "memory");
#else
#error "gc_helper_get_regs: registers of this processor not listed"
#endif
}

KS_NOINLINE void gc_helper_collect_regs_and_stack(void) {
    gc_helper_regs_t regs = {};
    // Forces the caller-visible callee-saved registers into this frame too.
    __builtin_unwind_init();
    gc_helper_get_regs(&regs);
    char *top = KS_STATE_THREAD(stack_top);
    void **from = (void **)&regs;
    if (top != nullptr && (char *)from < top) {
        gc_collect_root(from, (size_t)(top - (char *)from) / sizeof(void *));
    }
}

void gc_collect(void) {
    gc_collect_start();
    gc_helper_collect_regs_and_stack();
    gc_collect_root((void **)&KS_STATE_VM(vfs_mount_table), 4);
    gc_collect_port_roots();
    background_callback_gc_collect();
    displayio_gc_collect();
    bleio_gc_collect();
    wifi_gc_collect();
    gc_collect_end();
}
