// Finding the draw protocol of a layer, looking through Python subclasses of
// the shape types to their native part.
#include "shared-module/vectorio/draw_protocol.h"

extern const ks_obj_type_t vectorio_circle_type;
extern const ks_obj_type_t vectorio_rectangle_type;
extern const ks_obj_type_t vectorio_polygon_type;

// An instance of a Python class is first swapped for its native shape, so the lookup and the
// protocol's self call both run on that object.
const vectorio_draw_protocol_t *vectorio_draw_protocol_of(ks_obj_t o, ks_obj_t *native) {
    if (!ks_obj_is_obj(o)) {
        return nullptr;
    }
    if (ks_obj_get_type(o)->flags & KS_TYPE_FLAG_INSTANCE_TYPE) {
        static const ks_obj_type_t *const shapes[] = {&vectorio_circle_type, &vectorio_rectangle_type,
                                                      &vectorio_polygon_type};
        ks_obj_t base = KS_OBJ_NULL;
        for (const ks_obj_type_t *t : shapes) {
            // The cast takes one target type at a time, so each shape type is tried until one
            // yields a base.
            base = ks_obj_cast_to_native_base(o, KS_OBJ_FROM_PTR(t));
            if (base != KS_OBJ_NULL) {
                break;
            }
        }
        if (base == KS_OBJ_NULL || !ks_obj_is_obj(base) || ks_obj_get_type(base)->flags & KS_TYPE_FLAG_INSTANCE_TYPE) {
            return nullptr;
        }
        o = base;
    }
    const vectorio_draw_protocol_t *proto =
        (const vectorio_draw_protocol_t *)ks_proto_get(KS_QSTR_protocol_draw, o);
    // *native is written only when a record was found; a caller must test the returned pointer
    // before using it. Passing null for native asks for the record alone.
    if (proto != nullptr && native != nullptr) {
        *native = proto->draw_get_protocol_self(o);
    }
    return proto;
}
