// Raw codes: created reserved with their scope, filled when the scope's code
// has been written.
#include "py/emitglue.h"

ks_raw_code_t *ks_emit_glue_new_raw_code(void) {
    ks_raw_code_t *rc = m_new0(ks_raw_code_t, 1);
    rc->kind = KS_CODE_RESERVED;
    return rc;
}

void ks_emit_glue_assign_bytecode(ks_raw_code_t *rc, const uint8_t *code, size_t len,
    ks_raw_code_t **children, size_t n_children, uint16_t scope_flags) {
    rc->kind = KS_CODE_BYTECODE;
    rc->is_generator = (scope_flags & KS_SCOPE_FLAG_GENERATOR) != 0;
    rc->is_async = (scope_flags & KS_SCOPE_FLAG_ASYNC) != 0;
    rc->fun_data = code;
    rc->fun_data_len = len;
    rc->children = children;
    rc->n_children = (uint16_t)n_children;
}
