// Identifier records of a scope, closing over, and local-slot numbering.
#include "py/scope.h"

// Keeps the table of identifiers of each scope and turns it into frame slots. Records are added
// while a scope is being examined, then scope_check_to_close_over changes kinds along the chain of
// parents, and scope_compute_local_numbers finally assigns slots from the settled kinds. The order
// of records in id_info matters throughout, since slots are handed out in that order.
static const uint16_t scope_simple_name_table[] = {
    KS_QSTR__lt_module_gt_, KS_QSTR__lt_module_gt_, KS_QSTR__lt_lambda_gt_, KS_QSTR__lt_listcomp_gt_,
    KS_QSTR__lt_dictcomp_gt_, KS_QSTR__lt_setcomp_gt_, KS_QSTR__lt_genexpr_gt_,
};

scope_t *scope_new(scope_kind_t kind, ks_parse_node_t pn, uint16_t emit_options) {
    // Zeroed memory matters: parent, id_info_len and the argument counts are not set below and
    // must start at zero.
    scope_t *scope = m_new0(scope_t, 1);
    scope->kind = kind;
    scope->pn = pn;
    scope->raw_code = ks_emit_glue_new_raw_code();
    if (kind == SCOPE_FUNCTION || kind == SCOPE_CLASS) {
        // the name is the second child of a funcdef or classdef node
        ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)pn;
        scope->simple_name = (uint16_t)KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
    } else {
        // Indexed by scope_kind_t. The table stops at SCOPE_GEN_EXPR (6), so SCOPE_FUNCTION (7)
        // must take the branch above; the class entry only keeps the later ones in position.
        scope->simple_name = scope_simple_name_table[kind];
    }
    scope->emit_options = emit_options;
    scope->id_info_alloc = SCOPE_ID_INFO_ALLOC_INIT;
    scope->id_info = m_new(id_info_t, scope->id_info_alloc);
    return scope;
}

// The array goes first because its pointer and size are stored in the scope. The raw code is not
// released here.
void scope_free(scope_t *scope) {
    m_del(id_info_t, scope->id_info, scope->id_info_alloc);
    m_del(scope_t, scope, 1);
}

// The result points into id_info, so it becomes stale once scope_find_or_add_id has to grow that
// array.
id_info_t *scope_find(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; i++) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

// kind applies only to a new record; an existing one comes back unchanged, so callers must look at
// its kind themselves.
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, uint8_t kind) {
    id_info_t *id = scope_find(scope, qst);
    if (id != nullptr) {
        return id;
    }
    // Capacity goes 4, 10, 16 and so on. The array may move, which invalidates record pointers
    // held for this scope.
    if (scope->id_info_len >= scope->id_info_alloc) {
        scope->id_info = m_renew(id_info_t, scope->id_info, scope->id_info_alloc,
            scope->id_info_alloc + SCOPE_ID_INFO_ALLOC_INC);
        scope->id_info_alloc += SCOPE_ID_INFO_ALLOC_INC;
    }
    id = &scope->id_info[scope->id_info_len++];
    id->kind = kind;
    id->flags = 0;
    id->local_num = 0;
    id->qst = qst;
    return id;
}

id_info_t *scope_find_global(scope_t *scope, qstr qst) {
    while (scope->parent != nullptr) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

// Marks qst free in every scope from s outwards until the scope that binds it
// (a local there becomes a cell) or one that already carries it.
static void scope_close_over_in_parents(scope_t *s, qstr qst) {
    // Suppose f binds x, g inside f does not mention it, and h inside g uses it: g gains a FREE
    // record, x in f turns from LOCAL into CELL, and the walk stops there. The outermost scope is
    // never marked.
    for (; s->parent != nullptr; s = s->parent) {
        id_info_t *id = scope_find(s, qst);
        if (id == nullptr) {
            scope_find_or_add_id(s, qst, ID_INFO_KIND_FREE);
        } else if (id->kind == ID_INFO_KIND_UNDECIDED) {
            id->kind = ID_INFO_KIND_FREE;
        } else if (id->kind == ID_INFO_KIND_LOCAL) {
            id->kind = ID_INFO_KIND_CELL;
            return;
        } else if (id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE) {
            return;
        }
    }
}

void scope_check_to_close_over(scope_t *scope, id_info_t *id) {
    if (scope->parent == nullptr) {
        return;
    }
    // The loop ends before the outermost scope, so a name bound only at module level stays global.
    // The nearest scope with a record decides.
    for (scope_t *s = scope->parent; s->parent != nullptr; s = s->parent) {
        id_info_t *id2 = scope_find(s, id->qst);
        if (id2 == nullptr) {
            continue;
        }
        if (id2->kind == ID_INFO_KIND_LOCAL || id2->kind == ID_INFO_KIND_CELL || id2->kind == ID_INFO_KIND_FREE) {
            id->kind = ID_INFO_KIND_FREE;
            // The walk starts at the parent, so an array that grows there is not the one id points
            // into.
            scope_close_over_in_parents(scope->parent, id->qst);
        }
        return;
    }
}

// Run this once per scope: num_locals is reset, but num_pos_args is increased again on each run
// with free variables.
void scope_compute_local_numbers(scope_t *scope) {
    // *args goes after every named parameter (keyword-only ones too), before **kwargs
    if (scope->scope_flags & KS_SCOPE_FLAG_VARARGS) {
        id_info_t *star = nullptr;
        id_info_t *last_plain = nullptr;
        for (size_t i = 0; i < scope->id_info_len; i++) {
            id_info_t *id = &scope->id_info[i];
            if (id->flags & ID_FLAG_IS_STAR_PARAM) {
                star = id;
            } else if (star != nullptr && id->flags == ID_FLAG_IS_PARAM) {
                last_plain = id;
            }
        }
        // For parameters a, *args, b, c the swap gives a, c, b, args, so *args takes slot 3 before
        // any free variables are added.
        if (star != nullptr && last_plain != nullptr) {
            id_info_t tmp = *star;
            *star = *last_plain;
            *last_plain = tmp;
        }
    }

    scope->num_locals = 0;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (scope->kind == SCOPE_CLASS && id->qst == KS_QSTR___class__) {
            continue;
        }
        if (SCOPE_IS_FUNC_LIKE(scope->kind) && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        // A parameter gets its slot here even when it is a cell, which keeps the parameters
        // together in record order.
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL && !(id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }

    // Free variables are numbered from 0 in the parent's record order, not this scope's.
    // Reordering the parent's records afterwards, as its *args swap does, would not be reflected
    // here.
    if (scope->parent != nullptr) {
        size_t num_free = 0;
        for (size_t i = 0; i < scope->parent->id_info_len; i++) {
            id_info_t *id = &scope->parent->id_info[i];
            if (id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE) {
                for (size_t j = 0; j < scope->id_info_len; j++) {
                    id_info_t *id2 = &scope->id_info[j];
                    if (id2->kind == ID_INFO_KIND_FREE && id->qst == id2->qst) {
                        id2->local_num = (uint16_t)num_free++;
                    }
                }
            }
        }
        // Everything else moves up to make room: with two free variables, locals in slots 0 and 1
        // move to 2 and 3. The free variables also count as leading positional arguments.
        if (num_free > 0) {
            for (size_t i = 0; i < scope->id_info_len; i++) {
                id_info_t *id = &scope->id_info[i];
                if (id->kind != ID_INFO_KIND_FREE || (id->flags & ID_FLAG_IS_PARAM)) {
                    id->local_num += (uint16_t)num_free;
                }
            }
            scope->num_pos_args += (uint16_t)num_free;
            scope->num_locals += (uint16_t)num_free;
        }
    }
}
