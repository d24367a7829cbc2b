// The `type` type: type(x), class creation from (name, bases, namespace),
// attributes of type objects, and the subclass tests behind isinstance and
// issubclass. A class record is one heap block holding exactly the slots a
// class uses, always at the same positions; its member table is the namespace
// dict itself.
#include "py/runtime.h"
#include "py/objtype.h"

// ---------------------------------------------------------------------------
// Subclass tests.

bool ks_obj_is_subclass_fast(ks_const_obj_t object, ks_const_obj_t classinfo) {
    // A single parent is followed by looping and a tuple of parents by recursion. The identity
    // test comes first, so a class counts as a subclass of itself.
    for (;;) {
        if (object == classinfo) {
            return true;
        }
        // Something that is not a type gives false instead of an error, so callers that want an
        // error must check beforehand.
        if (!ks_obj_is_type_obj(object)) {
            return false;
        }
        const ks_obj_type_t *self = (const ks_obj_type_t *)object;
        if (!KS_OBJ_TYPE_HAS_SLOT(self, parent)) {
            return false;
        }
        const void *parent = KS_OBJ_TYPE_GET_SLOT(self, parent);
        // The parent slot holds either one type or a tuple of bases, and the two must be told
        // apart before the next round casts it to a type. For class D(B, C) tested against C, the
        // chain from B is tried and fails, then C matches itself.
        if (ks_obj_is_exact_type(parent, &ks_type_tuple)) {
            size_t n;
            ks_obj_t *items;
            ks_obj_tuple_get((ks_obj_t)parent, &n, &items);
            for (size_t i = 0; i < n; i++) {
                if (ks_obj_is_subclass_fast(items[i], classinfo)) {
                    return true;
                }
            }
            return false;
        }
        object = parent;
    }
}

ks_obj_t ks_obj_is_subclass(ks_obj_t object, ks_obj_t classinfo) {
    size_t len;
    ks_obj_t *items;
    // A lone class is treated as an array of one by pointing at the parameter itself, so both
    // forms share the loop below. An empty tuple gives length 0 and so the answer false.
    if (ks_obj_is_type_obj(classinfo)) {
        len = 1;
        items = &classinfo;
    } else if (ks_obj_is_exact_type(classinfo, &ks_type_tuple)) {
        ks_obj_tuple_get(classinfo, &len, &items);
    } else {
        ks_raise_TypeError(KS_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
    }
    for (size_t i = 0; i < len; i++) {
        // object needs its own test because parent chains do not have to reach it: a class made
        // without bases has no parent slot, and the walk would end in false.
        if (items[i] == KS_OBJ_FROM_PTR((void *)&ks_type_object)) {
            return ks_const_true;
        }
        if (ks_obj_is_subclass_fast(object, items[i])) {
            return ks_const_true;
        }
    }
    return ks_const_false;
}

ks_obj_t ks_builtin_isinstance(ks_obj_t object, ks_obj_t classinfo) {
    // Every value has a type, so unlike issubclass there is no first argument to reject.
    return ks_obj_is_subclass(KS_OBJ_FROM_PTR((void *)ks_obj_get_type(object)), classinfo);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_builtin_isinstance_obj, ks_builtin_isinstance);

ks_obj_t ks_builtin_issubclass(ks_obj_t object, ks_obj_t classinfo) {
    // Without this check a non-class would quietly yield False, or even True when classinfo is
    // object.
    if (!ks_obj_is_type_obj(object)) {
        ks_raise_TypeError(KS_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return ks_obj_is_subclass(object, classinfo);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_builtin_issubclass_obj, ks_builtin_issubclass);

// ---------------------------------------------------------------------------
// Class creation.

// Whether storing (key, value) into a class makes its attribute access take
// the slow path.
static bool check_for_special_accessors(ks_obj_t key, ks_obj_t value) {
    // These two names count by key alone, whatever value is stored under them.
    if (key == KS_OBJ_NEW_QSTR(KS_QSTR___setattr__) || key == KS_OBJ_NEW_QSTR(KS_QSTR___delattr__)) {
        return true;
    }
    if (ks_obj_is_exact_type(value, &ks_type_property)) {
        return true;
    }
    static const qstr_short_t accessors[] = {KS_QSTR___get__, KS_QSTR___set__, KS_QSTR___delete__};
    for (size_t i = 0; i < KS_ARRAY_SIZE(accessors); i++) {
        ks_obj_t dest[2];
        // One of the three accessor methods is enough to make the value a descriptor; a null
        // dest[0] means the value lacks this one.
        ks_load_method_protected(value, accessors[i], dest, true);
        if (dest[0] != KS_OBJ_NULL) {
            return true;
        }
    }
    return false;
}

// A pending __set_name__ call: {method, self, next, name}.
typedef struct _setname_list_t {
    ks_obj_t method;
    ks_obj_t self;
    // New entries go on at the tail, so the calls later run in the order of the namespace table.
    struct _setname_list_t *next;
    ks_obj_t name;
} setname_list_t;

// Unassigned names count up by one from the anchor before them, so inserting a slot shifts those
// after it up to the next anchor. With parent at 10, protocol lands at 11.
enum {
    CLASS_SLOT_MAKE_NEW = KS_CLASS_POS_MAKE_NEW, CLASS_SLOT_PRINT, CLASS_SLOT_CALL, CLASS_SLOT_UNARY_OP,
    CLASS_SLOT_BINARY_OP, CLASS_SLOT_ATTR, CLASS_SLOT_SUBSCR, CLASS_SLOT_ITER, CLASS_SLOT_BUFFER,
    CLASS_SLOT_LOCALS_DICT = KS_CLASS_POS_LOCALS_DICT, CLASS_SLOT_PARENT = KS_CLASS_POS_PARENT, CLASS_SLOT_PROTOCOL,
};
// The size computed in ks_obj_new_type depends on these values: slots up to locals_dict at 9 need
// 10 words, parent takes the eleventh and protocol the twelfth.
static_assert(CLASS_SLOT_LOCALS_DICT == 9 && CLASS_SLOT_PARENT == 10, "class slot words keep their places");

// The order of steps matters: bases are checked before anything is allocated, the record is filled
// before its native bases are counted, and __set_name__ runs last, so that Python code sees a
// complete class.
ks_obj_t ks_obj_new_type(qstr name, ks_obj_t bases_tuple, ks_obj_t locals_dict) {
    if (!ks_obj_is_exact_type(bases_tuple, &ks_type_tuple) || !ks_obj_is_dict_or_ordereddict(locals_dict)) {
        ks_raise_TypeError(NULL);
    }
    uint16_t flags = KS_TYPE_FLAG_INSTANCE_TYPE | KS_TYPE_FLAG_EQ_HAS_NEQ | KS_TYPE_FLAG_EQ_OTHER_TYPES
        | KS_TYPE_FLAG_EQ_NOT_REFLEXIVE;
    size_t n_bases;
    ks_obj_t *bases;
    ks_obj_tuple_get(bases_tuple, &n_bases, &bases);
    for (size_t i = 0; i < n_bases; i++) {
        if (!ks_obj_is_type_obj(bases[i])) {
            ks_raise_TypeError(NULL);
        }
        ks_obj_type_t *t = (ks_obj_type_t *)KS_OBJ_TO_PTR(bases[i]);
        if (t == &ks_type_slice) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("Cannot subclass slice"));
        }
        if (!KS_OBJ_TYPE_HAS_SLOT(t, make_new)) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("type '%q' isn't an acceptable base type"), (qstr)t->name);
        }
        // The mark is what lets type_attr refuse a later change that existing subclasses would not
        // notice.
        if (t->flags & KS_TYPE_FLAG_INSTANCE_TYPE) {
            t->flags |= KS_TYPE_FLAG_SUBCLASSED;  // classes are heap records
        }
        // The flag is copied once, at creation. Setting it on a base afterwards does not reach
        // classes already derived from it.
        flags |= t->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS;
    }

    // Only the first base can supply a protocol; those of later bases are not considered.
    const ks_obj_type_t *first = n_bases > 0 ? (const ks_obj_type_t *)bases[0] : NULL;
    bool has_protocol = first != NULL && KS_OBJ_TYPE_HAS_SLOT(first, protocol);
    // Without bases this is 10, with a base 11, and with a base that has a protocol 12. A protocol
    // implies a base, so position 10 is never left as a gap.
    size_t n_slots = 10 + (n_bases > 0) + has_protocol;
    ks_obj_type_t *o = (ks_obj_type_t *)m_malloc0(sizeof(ks_obj_empty_type_t) + n_slots * sizeof(ks_type_slot_t));
    o->base.type = &ks_type_type;
    o->flags = flags;
    o->name = (uint16_t)name;
    KS_OBJ_TYPE_SET_SLOT(o, make_new, ks_obj_instance_make_new, CLASS_SLOT_MAKE_NEW);
    KS_OBJ_TYPE_SET_SLOT(o, print, ks_obj_instance_print, CLASS_SLOT_PRINT);
    KS_OBJ_TYPE_SET_SLOT(o, call, ks_obj_instance_call, CLASS_SLOT_CALL);
    KS_OBJ_TYPE_SET_SLOT(o, unary_op, ks_obj_instance_unary_op, CLASS_SLOT_UNARY_OP);
    KS_OBJ_TYPE_SET_SLOT(o, binary_op, ks_obj_instance_binary_op, CLASS_SLOT_BINARY_OP);
    KS_OBJ_TYPE_SET_SLOT(o, attr, ks_obj_instance_attr, CLASS_SLOT_ATTR);
    KS_OBJ_TYPE_SET_SLOT(o, subscr, ks_obj_instance_subscr, CLASS_SLOT_SUBSCR);
    KS_OBJ_TYPE_SET_SLOT(o, iter, (const void *)ks_obj_instance_getiter, CLASS_SLOT_ITER);
    KS_OBJ_TYPE_SET_SLOT(o, buffer, ks_obj_instance_get_buffer, CLASS_SLOT_BUFFER);
    KS_OBJ_TYPE_SET_SLOT(o, locals_dict, (ks_obj_dict_t *)KS_OBJ_TO_PTR(locals_dict), CLASS_SLOT_LOCALS_DICT);
    if (n_bases > 0) {
        // This is the form that ks_obj_is_subclass_fast and type_bases expect: one base is stored
        // directly, two or more as the tuple.
        const void *parent = n_bases == 1 ? (const void *)bases[0] : (const void *)bases_tuple;
        KS_OBJ_TYPE_SET_SLOT(o, parent, parent, CLASS_SLOT_PARENT);
        if (has_protocol) {
            KS_OBJ_TYPE_SET_SLOT(o, protocol, KS_OBJ_TYPE_GET_SLOT(first, protocol), CLASS_SLOT_PROTOCOL);
        }
    }

    // Walk the namespace: accessor flag, pending __set_name__ calls.
    ks_map_t *locals_map = ks_obj_dict_get_map(locals_dict);
    // Calls are collected here and made after the walk, because a __set_name__ method may change
    // the namespace and so disturb the table being iterated.
    setname_list_t *setnames = NULL;
    setname_list_t **tail = &setnames;
    for (size_t i = 0; i < locals_map->alloc; i++) {
        // The loop runs over allocated slots, not entries, so gaps have to be skipped.
        if (!ks_map_slot_is_filled(locals_map, i)) {
            continue;
        }
        ks_obj_t key = locals_map->table[i].key;
        ks_obj_t value = locals_map->table[i].value;
        // Once the flag is set, by a base or an earlier member, the remaining values skip the
        // accessor lookups.
        if (!(o->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) && check_for_special_accessors(key, value)) {
            o->flags |= KS_TYPE_FLAG_SPECIAL_ACCESSORS;
        }
        ks_obj_t dest[2];
        ks_load_method_maybe(value, KS_QSTR___set_name__, dest);
        // Both halves are required: a method found without a self cannot fill the call layout used
        // at the end.
        if (dest[0] != KS_OBJ_NULL && dest[1] != KS_OBJ_NULL) {
            setname_list_t *entry = m_new_obj(setname_list_t);
            entry->method = dest[0];
            entry->self = dest[1];
            entry->next = NULL;
            entry->name = key;
            *tail = entry;
            tail = &entry->next;
        }
    }

    const ks_obj_type_t *native_base = NULL;
    // The count works on the finished record, so it must follow the parent slot being set. One
    // native base is accepted, two or more are not.
    if (ks_obj_instance_count_native_bases(o, &native_base) > 1) {
        ks_raise_TypeError(KS_ERROR_TEXT("multiple bases have instance lay-out conflict"));
    }

    // __new__ is implicitly a static method.
    ks_map_elem_t *elem = ks_map_lookup(locals_map, KS_OBJ_NEW_QSTR(KS_QSTR___new__), KS_MAP_LOOKUP);
    // Only a function is wrapped; a value that is already something else, such as a staticmethod
    // object, stays as it is. The element is replaced in place, before any __set_name__ call can
    // move the table.
    if (elem != NULL && ks_obj_is_fun(elem->value)) {
        ks_obj_static_class_method_t *sm = ks_obj_malloc(ks_obj_static_class_method_t, &ks_type_staticmethod);
        sm->fun = elem->value;
        elem->value = KS_OBJ_FROM_PTR(sm);
    }

    for (setname_list_t *e = setnames; e != NULL; e = e->next) {
        // The layout is method, self, then two positional arguments, which amounts to
        // value.__set_name__(cls, name). An exception raised here propagates and the new class is
        // not returned.
        ks_obj_t args[4] = {e->method, e->self, KS_OBJ_FROM_PTR(o), e->name};
        ks_call_method_n_kw(2, 0, args);
    }
    return KS_OBJ_FROM_PTR(o);
}

// ---------------------------------------------------------------------------
// The type type.

static void type_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const ks_obj_type_t *self = (const ks_obj_type_t *)KS_OBJ_TO_PTR(self_in);
    ks_printf(print, "<class '%q'>", (qstr)self->name);
}

static ks_obj_t type_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // The range check lets 2 arguments through, and the default case below rejects them.
    ks_arg_check_num(n_args, n_kw, 1, 3, false);
    switch (n_args) {
        case 1:
            return KS_OBJ_FROM_PTR((void *)ks_obj_get_type(args[0]));
        case 3:
            // Only the name is checked here; ks_obj_new_type checks the bases and the namespace
            // itself.
            if (!ks_obj_is_str(args[0])) {
                ks_raise_TypeError(NULL);
            }
            return ks_obj_new_type(ks_obj_str_get_qstr(args[0]), args[1], args[2]);
        default:
            ks_raise_TypeError(KS_ERROR_TEXT("type takes 1 or 3 arguments"));
    }
}

static ks_obj_t type_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_type_t *self = (const ks_obj_type_t *)KS_OBJ_TO_PTR(self_in);
    if (!KS_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("can't create '%q' instances"), (qstr)self->name);
    }
    // The type is passed along because one constructor serves many types: every class from
    // ks_obj_new_type shares ks_obj_instance_make_new.
    return KS_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

static ks_obj_t type_bases(const ks_obj_type_t *self) {
    // This must precede the missing-parent case, which would otherwise list object as its own
    // base.
    if (self == &ks_type_object) {
        return ks_const_empty_tuple;
    }
    if (!KS_OBJ_TYPE_HAS_SLOT(self, parent)) {
        ks_obj_t object = KS_OBJ_FROM_PTR((void *)&ks_type_object);
        return ks_obj_new_tuple(1, &object);
    }
    ks_obj_t parent = (ks_obj_t)KS_OBJ_TYPE_GET_SLOT(self, parent);
    // Several bases are already kept as a tuple, so that same tuple is returned without a copy.
    if (ks_obj_is_exact_type(parent, &ks_type_tuple)) {
        return parent;
    }
    return ks_obj_new_tuple(1, &parent);
}

// A null dest[0] asks for a load. Otherwise dest[1] is the value to store, or null to delete, and
// clearing dest[0] marks the request as done.
static void type_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    ks_obj_type_t *self = (ks_obj_type_t *)KS_OBJ_TO_PTR(self_in);
    if (dest[0] == KS_OBJ_NULL) {
        if (attr == KS_QSTR___name__) {
            dest[0] = KS_OBJ_NEW_QSTR(self->name);
        } else if (attr == KS_QSTR___dict__) {
            if (!KS_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
                dest[0] = KS_OBJ_FROM_PTR(&ks_const_empty_dict_obj);
            } else {
                ks_obj_dict_t *d = KS_OBJ_TYPE_GET_SLOT(self, locals_dict);
                // A fixed dict can be handed out directly. A writable one is copied and the copy
                // frozen, so writes cannot bypass the accessor check below; the result is a
                // snapshot that misses later changes.
                if (d->map.is_fixed) {
                    dest[0] = KS_OBJ_FROM_PTR(d);
                } else {
                    ks_obj_t copy = ks_obj_dict_copy(KS_OBJ_FROM_PTR(d));
                    ks_obj_dict_get_map(copy)->is_fixed = 1;
                    dest[0] = copy;
                }
            }
        } else if (attr == KS_QSTR___bases__) {
            dest[0] = type_bases(self);
        } else {
            // The class itself takes the place of the instance, since the attribute is being read
            // from the class.
            ks_class_lookup_t lookup = {(ks_obj_instance_t *)self, attr, KS_CLASS_SLOT_NONE, dest, true};
            ks_obj_class_lookup(&lookup, self);
        }
        return;
    }
    // Store or delete: only into a class's own (writable) namespace.
    if (!KS_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        return;
    }
    ks_map_t *map = &KS_OBJ_TYPE_GET_SLOT(self, locals_dict)->map;
    if (map->is_fixed) {
        return;
    }
    ks_obj_t key = KS_OBJ_NEW_QSTR(attr);
    if (dest[1] != KS_OBJ_NULL) {
        // The test runs before the map is touched, so a refused store leaves the namespace
        // unchanged.
        if (!(self->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) && check_for_special_accessors(key, dest[1])) {
            // Subclasses took their copy of the flag at creation and would keep the fast path. If
            // B derives from a plain A, setting a property on A raises; had A held one before B
            // was made, both carry the flag and the store goes through.
            if (self->flags & KS_TYPE_FLAG_SUBCLASSED) {
                ks_raise_AttributeError(KS_ERROR_TEXT("can't add special method to already-subclassed class"));
            }
            self->flags |= KS_TYPE_FLAG_SPECIAL_ACCESSORS;
        }
        ks_map_lookup(map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
        dest[0] = KS_OBJ_NULL;
    } else if (ks_map_lookup(map, key, KS_MAP_LOOKUP_REMOVE_IF_FOUND) != NULL) {
        // Deleting a missing name never gets here, so dest[0] stays set. Removing an accessor does
        // not clear the special-accessor flag.
        dest[0] = KS_OBJ_NULL;
    }
}

// Classes built by ks_obj_new_type have this as their type, so calling one goes through type_call
// and reading its attributes through type_attr.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_type, KS_QSTR_type, KS_TYPE_FLAG_NONE,
    make_new, type_make_new,
    print, type_print,
    call, type_call,
    attr, type_attr);
