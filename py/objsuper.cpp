// super(type, obj): attribute loads that start at the bases of `type` on
// behalf of obj. super().m(...) in the bytecode builds its super object on the
// machine stack, so the common case allocates nothing.
#include "py/runtime.h"
#include "py/objtype.h"

// Unlike ks_load_super_method, this makes a heap object and first checks that type and obj belong
// together, since super_attr does not check again.
static ks_obj_t super_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 2, false);
    if (!ks_obj_is_type_obj(args[0])) {
        ks_raise_TypeError(KS_ERROR_TEXT("first argument to super() must be type"));
    }
    ks_obj_t obj = args[1];
    // obj may be an instance of the given type, or itself a class derived from it, as in a class
    // method that passes its class.
    bool ok = ks_obj_is_subclass_fast(ks_obj_get_type(obj), args[0])
        || (ks_obj_is_type_obj(obj) && ks_obj_is_subclass_fast(obj, args[0]));
    if (!ok) {
        ks_raise_TypeError(NULL);
    }
    ks_obj_super_t *o = ks_obj_malloc(ks_obj_super_t, type_in);
    o->type = args[0];
    o->obj = obj;
    return KS_OBJ_FROM_PTR(o);
}

static void super_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_super_t *self = (ks_obj_super_t *)KS_OBJ_TO_PTR(self_in);
    ks_print_str(print, "<super: ");
    ks_obj_print_helper(print, (ks_obj_t)self->type, PRINT_STR);
    ks_print_str(print, ", ");
    ks_obj_print_helper(print, self->obj, PRINT_STR);
    ks_print_str(print, ">");
}

// On entry dest[0] is KS_OBJ_NULL for a load. On return dest[0] holds the attribute and dest[1]
// the object to bind, or KS_OBJ_NULL for a plain value; dest[0] left null means not found.
static void super_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;  // stores and deletes are not supported
    }
    ks_obj_super_t *self = (ks_obj_super_t *)KS_OBJ_TO_PTR(self_in);
    const ks_obj_type_t *type = (const ks_obj_type_t *)self->type;
    // For __init__ the lookup also asks for the make_new slot, so that a native base can answer;
    // such a match comes back as KS_OBJ_SENTINEL in dest[0].
    ks_class_lookup_t lookup = {
        (ks_obj_instance_t *)KS_OBJ_TO_PTR(self->obj), attr,
        attr == KS_QSTR___init__ ? KS_CLASS_SLOT_MAKE_NEW : KS_CLASS_SLOT_NONE, dest, false,
    };
    // The parent slot holds either one base type or a tuple of several, and the exact tuple type
    // tells the two apart.
    if (KS_OBJ_TYPE_HAS_SLOT(type, parent)) {
        const void *parent = KS_OBJ_TYPE_GET_SLOT(type, parent);
        if (ks_obj_is_exact_type(parent, &ks_type_tuple)) {
            size_t n;
            ks_obj_t *items;
            ks_obj_tuple_get((ks_obj_t)parent, &n, &items);
            // Bases are tried in order until one fills dest[0]. object is passed over so that it
            // cannot hide a later base; it gets its turn last.
            for (size_t i = 0; i < n && dest[0] == KS_OBJ_NULL; i++) {
                if (items[i] != KS_OBJ_FROM_PTR((void *)&ks_type_object)) {
                    ks_obj_class_lookup(&lookup, (const ks_obj_type_t *)items[i]);
                }
            }
        } else if (parent != &ks_type_object) {
            ks_obj_class_lookup(&lookup, (const ks_obj_type_t *)parent);
        }
    }
    if (dest[0] == KS_OBJ_NULL) {
        // Clearing the slot limits the search of object to the attribute name, so its make_new is
        // not reported as a native match.
        lookup.slot = KS_CLASS_SLOT_NONE;
        ks_obj_class_lookup(&lookup, &ks_type_object);
    }
    // A native base supplies the initialiser: the wrapper is returned as a method bound to the
    // real object, not to the super object.
    if (dest[0] == KS_OBJ_SENTINEL) {
        dest[0] = KS_OBJ_FROM_PTR((void *)&native_base_init_wrapper_obj);
        dest[1] = self->obj;
        return;
    }
    if (dest[0] == KS_OBJ_NULL) {
        return;
    }
    // A property is evaluated at once with the original object, and dest[1] is cleared because the
    // result is a value, not a method.
    if (ks_obj_is_exact_type(dest[0], &ks_type_property)) {
        ks_obj_t getter = ((ks_obj_property_t *)KS_OBJ_TO_PTR(dest[0]))->proxy[0];
        if (getter == ks_const_none) {
            ks_raise_AttributeError(KS_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = ks_call_function_1(getter, self->obj);
        dest[1] = KS_OBJ_NULL;
        return;
    }
    // Slots 0 and 1 take the __get__ method and its self, slots 2 and 3 its two arguments: the
    // object and the object's type.
    ks_obj_t get[4];
    ks_load_method_maybe(dest[0], KS_QSTR___get__, get);
    if (get[0] != KS_OBJ_NULL) {
        get[2] = self->obj;
        get[3] = KS_OBJ_FROM_PTR((void *)ks_obj_get_type(self->obj));
        dest[0] = ks_call_method_n_kw(2, 0, get);
        dest[1] = KS_OBJ_NULL;
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_super, KS_QSTR_super, KS_TYPE_FLAG_NONE,
    make_new, super_make_new,
    print, super_print,
    attr, super_attr);

// On entry dest[1] is the type and dest[2] the object. Both are copied into the local record
// before ks_load_method overwrites dest. That record dies on return, so nothing may keep a pointer
// to it.
void ks_load_super_method(qstr attr, ks_obj_t *dest) {
    ks_obj_super_t super = {{&ks_type_super}, dest[1], dest[2]};
    ks_load_method(KS_OBJ_FROM_PTR(&super), attr, dest);
}
