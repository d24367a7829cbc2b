// The vectorio module: Circle, Rectangle and Polygon shapes, layers of a
// displayio Group drawn with one colour index through a Palette or
// ColorConverter. The members every shape shares come first, then each type.
#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-bindings/displayio/native.h"
#include "shared-module/vectorio/VectorShape.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"

// The native shape record of o (Circle, Rectangle or Polygon, or a subclass).
static void *shape_native(ks_obj_t o, const ks_obj_type_t **type) {
    // The types are tried in turn, and type is written just before a successful return. An object
    // that matches none of them raises, so callers can use both results without a null check.
    static const ks_obj_type_t *const types[] = {&vectorio_circle_type, &vectorio_rectangle_type,
                                                 &vectorio_polygon_type};
    for (const ks_obj_type_t *t : types) {
        void *n = displayio_native_maybe(o, t);
        if (n != nullptr) {
            *type = t;
            return n;
        }
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), (qstr)ks_obj_get_type(o)->name);
}

// Finds the vector-shape record that holds position, visibility and shader for any of the three
// shapes. Each native struct has its own draw_protocol_instance field, so the pointer must be cast
// to the right struct first. The last branch can assume a polygon because shape_native returns no
// other type. The field is filled in by the make_new functions.
static vectorio_vector_shape_t *shape_vs(ks_obj_t o) {
    const ks_obj_type_t *type;
    void *n = shape_native(o, &type);
    ks_obj_t inst;
    if (type == &vectorio_circle_type) {
        inst = ((vectorio_circle_t *)n)->draw_protocol_instance;
    } else if (type == &vectorio_rectangle_type) {
        inst = ((vectorio_rectangle_t *)n)->draw_protocol_instance;
    } else {
        inst = ((vectorio_polygon_t *)n)->draw_protocol_instance;
    }
    return (vectorio_vector_shape_t *)KS_OBJ_TO_PTR(inst);
}

// The range check comes before the cast, so narrowing to int16_t loses nothing: 32767 passes and
// 32768 raises an error that carries the argument's name.
static int16_t coord_arg(ks_obj_t v, qstr name) {
    return (int16_t)ks_arg_validate_int_range(ks_arg_validate_type_int(v, name), -32768, 32767, name);
}

// The limit is one below the uint16_t maximum because the shapes hold the index plus one, as
// shape_get_color_index shows. 65534 is held as 65535, while 65535 would wrap to 0.
static uint16_t color_index_arg(ks_obj_t v) {
    return (uint16_t)ks_arg_validate_int_range(ks_arg_validate_type_int(v, KS_QSTR_color_index), 0, 65534,
        KS_QSTR_color_index);
}

// A size that must be at least 1 at construction; later a negative value
// stores its absolute value.
static uint16_t size_arg(ks_obj_t v, qstr name, bool construct) {
    ks_int_t s = ks_arg_validate_type_int(v, name);
    // A new shape needs a size from 1 to 32767, and a negative one is refused here instead of
    // being made positive.
    if (construct) {
        return (uint16_t)ks_arg_validate_int_range(s, 1, 32767, name);
    }
    // On a later assignment -5 becomes 5 and 0 is accepted. -32768 becomes 32768, which the range
    // check below refuses.
    if (s < 0) {
        s = -s;
    }
    return (uint16_t)ks_arg_validate_int_range(s, 0, 32767, name);
}

// points: a list of at least 3 tuples of two ints in the int16 range.
static void validate_points(ks_obj_t points) {
    // A tuple of points is refused too; the container has to be a list.
    if (!ks_obj_is_type(points, &ks_type_list)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), KS_QSTR_points, KS_QSTR_list,
            (qstr)ks_obj_get_type(points)->name);
    }
    size_t n;
    ks_obj_t *items;
    ks_obj_get_array(points, &n, &items);
    // Tested apart from the upper limit so that a list that is too short gets its own message.
    if (n < 3) {
        ks_raise_TypeError(KS_ERROR_TEXT("Polygon needs at least 3 points"));
    }
    ks_arg_validate_length_max(n, 16383, KS_QSTR_points);
    // Every point is checked before any caller stores the list, so one bad point rejects the whole
    // list. (1, 2) passes, while (1, 2, 3) fails the length check and [1, 2] the type check.
    for (size_t i = 0; i < n; i++) {
        ks_arg_validate_type(items[i], &ks_type_tuple, KS_QSTR_point);
        size_t len;
        ks_obj_t *xy;
        ks_obj_get_array(items[i], &len, &xy);
        ks_arg_validate_length(len, 2, KS_QSTR_point);
        // The converted numbers are dropped; these calls are made for the errors they raise.
        coord_arg(xy[0], KS_QSTR_x);
        coord_arg(xy[1], KS_QSTR_y);
    }
}

// ---- shared members

static ks_obj_t shape_get_x(ks_obj_t self_in) {
    // Works for all three shapes and their subclasses, since shape_vs finds the record. Reads take
    // the field directly, while writes go through the common-hal setters.
    return KS_OBJ_NEW_SMALL_INT(shape_vs(self_in)->x);
}
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_x_obj, shape_get_x);
static ks_obj_t shape_set_x(ks_obj_t self_in, ks_obj_t v) {
    common_hal_vectorio_vector_shape_set_x(shape_vs(self_in), coord_arg(v, KS_QSTR_x));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_x_obj, shape_set_x);
static KS_DEFINE_CONST_PROP_GETSET(shape_x_obj, &shape_get_x_obj, &shape_set_x_obj);

static ks_obj_t shape_get_y(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(shape_vs(self_in)->y);
}
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_y_obj, shape_get_y);
static ks_obj_t shape_set_y(ks_obj_t self_in, ks_obj_t v) {
    common_hal_vectorio_vector_shape_set_y(shape_vs(self_in), coord_arg(v, KS_QSTR_y));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_y_obj, shape_set_y);
static KS_DEFINE_CONST_PROP_GETSET(shape_y_obj, &shape_get_y_obj, &shape_set_y_obj);

// Returns a new tuple, a snapshot of the position that does not follow later moves.
static ks_obj_t shape_get_location(ks_obj_t self_in) {
    vectorio_vector_shape_t *s = shape_vs(self_in);
    ks_obj_t xy[2] = {KS_OBJ_NEW_SMALL_INT(s->x), KS_OBJ_NEW_SMALL_INT(s->y)};
    return ks_obj_new_tuple(2, xy);
}
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_location_obj, shape_get_location);
// Both coordinates are converted before the shape is touched, so a bad y does not leave it moved
// in x alone. The single common-hal call then sets them together.
static ks_obj_t shape_set_location(ks_obj_t self_in, ks_obj_t v) {
    vectorio_vector_shape_t *s = shape_vs(self_in);
    size_t len;
    ks_obj_t *xy;
    ks_obj_get_array(v, &len, &xy);
    ks_arg_validate_length(len, 2, KS_QSTR_location);
    int16_t x = coord_arg(xy[0], KS_QSTR_x), y = coord_arg(xy[1], KS_QSTR_y);
    common_hal_vectorio_vector_shape_set_location(s, x, y);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_location_obj, shape_set_location);
static KS_DEFINE_CONST_PROP_GETSET(shape_location_obj, &shape_get_location_obj, &shape_set_location_obj);

static ks_obj_t shape_get_hidden(ks_obj_t self_in) {
    return ks_obj_new_bool(shape_vs(self_in)->hidden);
}
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_hidden_obj, shape_get_hidden);
// Takes any object by its truth value, so 0, None and an empty list all make the shape visible.
static ks_obj_t shape_set_hidden(ks_obj_t self_in, ks_obj_t v) {
    common_hal_vectorio_vector_shape_set_hidden(shape_vs(self_in), ks_obj_is_true(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_hidden_obj, shape_set_hidden);
static KS_DEFINE_CONST_PROP_GETSET(shape_hidden_obj, &shape_get_hidden_obj, &shape_set_hidden_obj);

static ks_obj_t shape_get_pixel_shader(ks_obj_t self_in) {
    return shape_vs(self_in)->pixel_shader;
}
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_pixel_shader_obj, shape_get_pixel_shader);
// The validator runs as an argument of the setter call, so an object that is neither a palette nor
// a converter raises before the current shader is replaced.
static ks_obj_t shape_set_pixel_shader(ks_obj_t self_in, ks_obj_t v) {
    vectorio_vector_shape_t *s = shape_vs(self_in);
    common_hal_vectorio_vector_shape_set_pixel_shader(s, displayio_validate_palette_or_converter(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_pixel_shader_obj, shape_set_pixel_shader);
static KS_DEFINE_CONST_PROP_GETSET(shape_pixel_shader_obj, &shape_get_pixel_shader_obj, &shape_set_pixel_shader_obj);

// The index is kept in the native shape, not in the shared vector-shape record, so this goes
// through shape_native instead of shape_vs.
static ks_obj_t shape_get_color_index(ks_obj_t self_in) {
    const ks_obj_type_t *type;
    void *n = shape_native(self_in, &type);
    uint16_t stored = type == &vectorio_circle_type      ? ((vectorio_circle_t *)n)->color_index
                      : type == &vectorio_rectangle_type ? ((vectorio_rectangle_t *)n)->color_index
                                                         : ((vectorio_polygon_t *)n)->color_index;
    // The field holds the index plus one: a stored 1 reads back as 0 and a stored 65535 as 65534.
    return KS_OBJ_NEW_SMALL_INT(stored - 1);
}
static KS_DEFINE_CONST_FUN_OBJ_1(shape_get_color_index_obj, shape_get_color_index);
// The setters are given the caller's own index, without the offset that the getter takes off.
// Adding one here as well would shift the value twice.
static ks_obj_t shape_set_color_index(ks_obj_t self_in, ks_obj_t v) {
    const ks_obj_type_t *type;
    void *n = shape_native(self_in, &type);
    uint16_t index = color_index_arg(v);
    if (type == &vectorio_circle_type) {
        common_hal_vectorio_circle_set_color_index((vectorio_circle_t *)n, index);
    } else if (type == &vectorio_rectangle_type) {
        common_hal_vectorio_rectangle_set_color_index((vectorio_rectangle_t *)n, index);
    } else {
        common_hal_vectorio_polygon_set_color_index((vectorio_polygon_t *)n, index);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(shape_set_color_index_obj, shape_set_color_index);
static KS_DEFINE_CONST_PROP_GETSET(shape_color_index_obj, &shape_get_color_index_obj, &shape_set_color_index_obj);

// Coordinates beyond the int16 range raise an error and do not simply give False: contains(40000,
// 0) fails in coord_arg.
static ks_obj_t shape_contains(ks_obj_t self_in, ks_obj_t x, ks_obj_t y) {
    vectorio_vector_shape_t *s = shape_vs(self_in);
    return ks_obj_new_bool(common_hal_vectorio_vector_shape_contains(s, coord_arg(x, KS_QSTR_x), coord_arg(y, KS_QSTR_y)));
}
static KS_DEFINE_CONST_FUN_OBJ_3(shape_contains_obj, shape_contains);

// Table entries common to the three shapes, so a member added here appears in all of them. The
// last entry has no trailing comma because each table writes its own after the macro.
#define SHAPE_SHARED_MEMBERS \
    {KS_ROM_QSTR(KS_QSTR_x), KS_ROM_PTR(&shape_x_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_y), KS_ROM_PTR(&shape_y_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_location), KS_ROM_PTR(&shape_location_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_hidden), KS_ROM_PTR(&shape_hidden_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&shape_pixel_shader_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_color_index), KS_ROM_PTR(&shape_color_index_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_contains), KS_ROM_PTR(&shape_contains_obj)}

// Builds the vector-shape record of a new shape and links the two.
static vectorio_vector_shape_t *new_vector_shape(ks_obj_t shape, vectorio_get_area_fun get_area,
    vectorio_get_pixel_fun get_pixel, ks_obj_t shader, ks_obj_t x, ks_obj_t y) {
    vectorio_vector_shape_t *vs = ks_obj_malloc(vectorio_vector_shape_t, &vectorio_vector_shape_type);
    // Bundles the shape with its own area and pixel functions, so the vector-shape code can serve
    // any shape without knowing its type.
    vectorio_ishape_t ishape = {shape, get_area, get_pixel};
    // Covers the direction from record to shape. The caller must store the returned pointer in
    // draw_protocol_instance for the way back, as shape_vs depends on it.
    common_hal_vectorio_vector_shape_construct(vs, ishape, shader, coord_arg(x, KS_QSTR_x), coord_arg(y, KS_QSTR_y));
    return vs;
}


// ---- Circle

static ks_obj_t circle_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    // These names index args, so they must keep the order of the table below.
    enum { A_pixel_shader, A_radius, A_x, A_y, A_color_index };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_radius, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_x, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_y, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_color_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    // All arguments are checked before anything is allocated, so a bad one raises without leaving
    // a half-built circle.
    ks_obj_t shader = displayio_validate_palette_or_converter(args[A_pixel_shader].u_obj);
    uint16_t radius = size_arg(args[A_radius].u_obj, KS_QSTR_radius, true);
    uint16_t color_index = color_index_arg(args[A_color_index].u_obj);
    // x and y are checked here for their errors alone; new_vector_shape converts the same objects
    // again when it builds the record.
    coord_arg(args[A_x].u_obj, KS_QSTR_x);
    coord_arg(args[A_y].u_obj, KS_QSTR_y);
    vectorio_circle_t *self = ks_obj_malloc(vectorio_circle_t, &vectorio_circle_type);
    // The circle gets its radius and colour before the vector shape is built, because that record
    // is handed functions that work on this circle.
    common_hal_vectorio_circle_construct(self, radius, color_index);
    vectorio_vector_shape_t *vs = new_vector_shape(KS_OBJ_FROM_PTR(self), common_hal_vectorio_circle_get_area,
        common_hal_vectorio_circle_get_pixel, shader, args[A_x].u_obj, args[A_y].u_obj);
    // From here shape_vs and circle_protocol_self can reach the record; the shared members do not
    // work on a circle without it.
    self->draw_protocol_instance = KS_OBJ_FROM_PTR(vs);
    // Registered last because it needs the finished record. It gives the circle the vector shape's
    // set_dirty function, with the record as its argument, as the way to report a change.
    common_hal_vectorio_circle_set_on_dirty(self, {KS_OBJ_FROM_PTR(vs), common_hal_vectorio_vector_shape_set_dirty});
    return KS_OBJ_FROM_PTR(self);
}

// displayio_native finds the circle's own record in self_in, which may be an instance of a Python
// subclass.
static ks_obj_t circle_get_radius(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(((vectorio_circle_t *)displayio_native(self_in, &vectorio_circle_type))->radius);
}
static KS_DEFINE_CONST_FUN_OBJ_1(circle_get_radius_obj, circle_get_radius);
// Uses the lenient form of size_arg: assigning -7 sets a radius of 7, and 0 is allowed although
// the constructor refuses it.
static ks_obj_t circle_set_radius(ks_obj_t self_in, ks_obj_t v) {
    vectorio_circle_t *self = (vectorio_circle_t *)displayio_native(self_in, &vectorio_circle_type);
    common_hal_vectorio_circle_set_radius(self, size_arg(v, KS_QSTR_radius, false));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(circle_set_radius_obj, circle_set_radius);
static KS_DEFINE_CONST_PROP_GETSET(circle_radius_obj, &circle_get_radius_obj, &circle_set_radius_obj);

static const ks_rom_map_elem_t circle_locals_dict_table[] = {
    SHAPE_SHARED_MEMBERS,
    {KS_ROM_QSTR(KS_QSTR_radius), KS_ROM_PTR(&circle_radius_obj)},
};
static KS_DEFINE_CONST_DICT(circle_locals_dict, circle_locals_dict_table);

// Drawing works on the vector-shape record, so the protocol swaps the circle for it. The plain
// cast, unlike displayio_native, requires o to be the native circle itself and not a subclass
// instance.
static ks_obj_t circle_protocol_self(ks_obj_t o) {
    return ((vectorio_circle_t *)KS_OBJ_TO_PTR(o))->draw_protocol_instance;
}
// Pairs the lookup above with the one draw implementation that all three shapes share; just the
// lookup differs between them.
static const vectorio_draw_protocol_t circle_draw_protocol = {
    KS_QSTR_protocol_draw, circle_protocol_self, &vectorio_vector_shape_draw_protocol_impl};

// The special-accessors flag goes with the property objects in the locals dict, such as radius and
// location.
KS_DEFINE_CONST_OBJ_TYPE(vectorio_circle_type, KS_QSTR_Circle, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, circle_make_new,
    protocol, &circle_draw_protocol,
    locals_dict, &circle_locals_dict);

// ---- Rectangle

static ks_obj_t rectangle_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    // Must stay in step with allowed_args: swapping width and height in one place alone would
    // exchange the two sizes silently, since both are checked by the same rule.
    enum { A_pixel_shader, A_width, A_height, A_x, A_y, A_color_index };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_width, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_height, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_x, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_y, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_color_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_obj_t shader = displayio_validate_palette_or_converter(args[A_pixel_shader].u_obj);
    // Width and height are checked separately and each must be at least 1, so a rectangle cannot
    // start out empty. Either may be set to 0 later.
    uint16_t width = size_arg(args[A_width].u_obj, KS_QSTR_width, true);
    uint16_t height = size_arg(args[A_height].u_obj, KS_QSTR_height, true);
    uint16_t color_index = color_index_arg(args[A_color_index].u_obj);
    coord_arg(args[A_x].u_obj, KS_QSTR_x);
    coord_arg(args[A_y].u_obj, KS_QSTR_y);
    // Reached once every argument has passed. The remaining steps depend on each other: fill the
    // rectangle, build its record, store the link, then register the change callback.
    vectorio_rectangle_t *self = ks_obj_malloc(vectorio_rectangle_t, &vectorio_rectangle_type);
    common_hal_vectorio_rectangle_construct(self, width, height, color_index);
    vectorio_vector_shape_t *vs = new_vector_shape(KS_OBJ_FROM_PTR(self), common_hal_vectorio_rectangle_get_area,
        common_hal_vectorio_rectangle_get_pixel, shader, args[A_x].u_obj, args[A_y].u_obj);
    self->draw_protocol_instance = KS_OBJ_FROM_PTR(vs);
    // Later changes to the rectangle are reported to its own vector-shape record through this
    // callback, so it must be given vs and not the rectangle.
    common_hal_vectorio_rectangle_set_on_dirty(self,
        {KS_OBJ_FROM_PTR(vs), common_hal_vectorio_vector_shape_set_dirty});
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t rectangle_get_width(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(((vectorio_rectangle_t *)displayio_native(self_in, &vectorio_rectangle_type))->width);
}
static KS_DEFINE_CONST_FUN_OBJ_1(rectangle_get_width_obj, rectangle_get_width);
// The new width is validated before the setter runs, so an error leaves the rectangle as it was. A
// negative width is taken as its absolute value and does not mirror the shape.
static ks_obj_t rectangle_set_width(ks_obj_t self_in, ks_obj_t v) {
    vectorio_rectangle_t *self = (vectorio_rectangle_t *)displayio_native(self_in, &vectorio_rectangle_type);
    common_hal_vectorio_rectangle_set_width(self, size_arg(v, KS_QSTR_width, false));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(rectangle_set_width_obj, rectangle_set_width);
static KS_DEFINE_CONST_PROP_GETSET(rectangle_width_obj, &rectangle_get_width_obj, &rectangle_set_width_obj);

static ks_obj_t rectangle_get_height(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(((vectorio_rectangle_t *)displayio_native(self_in, &vectorio_rectangle_type))->height);
}
static KS_DEFINE_CONST_FUN_OBJ_1(rectangle_get_height_obj, rectangle_get_height);
// Follows the same rules as the width and leaves the width alone: assigning -20 gives a height of
// 20, and 40000 raises.
static ks_obj_t rectangle_set_height(ks_obj_t self_in, ks_obj_t v) {
    vectorio_rectangle_t *self = (vectorio_rectangle_t *)displayio_native(self_in, &vectorio_rectangle_type);
    common_hal_vectorio_rectangle_set_height(self, size_arg(v, KS_QSTR_height, false));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(rectangle_set_height_obj, rectangle_set_height);
static KS_DEFINE_CONST_PROP_GETSET(rectangle_height_obj, &rectangle_get_height_obj, &rectangle_set_height_obj);

static const ks_rom_map_elem_t rectangle_locals_dict_table[] = {
    SHAPE_SHARED_MEMBERS,
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&rectangle_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&rectangle_height_obj)},
};
static KS_DEFINE_CONST_DICT(rectangle_locals_dict, rectangle_locals_dict_table);

// The cast must match the rectangle's struct, as draw_protocol_instance is a member of each
// shape's own layout.
static ks_obj_t rectangle_protocol_self(ks_obj_t o) {
    return ((vectorio_rectangle_t *)KS_OBJ_TO_PTR(o))->draw_protocol_instance;
}
static const vectorio_draw_protocol_t rectangle_draw_protocol = {
    KS_QSTR_protocol_draw, rectangle_protocol_self, &vectorio_vector_shape_draw_protocol_impl};

KS_DEFINE_CONST_OBJ_TYPE(vectorio_rectangle_type, KS_QSTR_Rectangle, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, rectangle_make_new,
    protocol, &rectangle_draw_protocol,
    locals_dict, &rectangle_locals_dict);

// ---- Polygon

static ks_obj_t polygon_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    // Index order of the parsed arguments. A polygon has points where the other shapes have sizes,
    // so no size_arg call is needed.
    enum { A_pixel_shader, A_points, A_x, A_y, A_color_index };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_points, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_x, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_y, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_color_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_obj_t shader = displayio_validate_palette_or_converter(args[A_pixel_shader].u_obj);
    // Has to come before the construct call below, which is passed the Python list itself and not
    // converted coordinates.
    validate_points(args[A_points].u_obj);
    uint16_t color_index = color_index_arg(args[A_color_index].u_obj);
    coord_arg(args[A_x].u_obj, KS_QSTR_x);
    coord_arg(args[A_y].u_obj, KS_QSTR_y);
    vectorio_polygon_t *self = ks_obj_malloc(vectorio_polygon_t, &vectorio_polygon_type);
    common_hal_vectorio_polygon_construct(self, args[A_points].u_obj, color_index);
    // The polygon already has its points at this stage, so its area and pixel functions have data
    // to work on when the vector shape is constructed.
    vectorio_vector_shape_t *vs = new_vector_shape(KS_OBJ_FROM_PTR(self), common_hal_vectorio_polygon_get_area,
        common_hal_vectorio_polygon_get_pixel, shader, args[A_x].u_obj, args[A_y].u_obj);
    // Stores the link from polygon to record that new_vector_shape leaves to its caller.
    self->draw_protocol_instance = KS_OBJ_FROM_PTR(vs);
    common_hal_vectorio_polygon_set_on_dirty(self, {KS_OBJ_FROM_PTR(vs), common_hal_vectorio_vector_shape_set_dirty});
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t polygon_get_points(ks_obj_t self_in) {
    return common_hal_vectorio_polygon_get_points((vectorio_polygon_t *)displayio_native(self_in, &vectorio_polygon_type));
}
static KS_DEFINE_CONST_FUN_OBJ_1(polygon_get_points_obj, polygon_get_points);
// Applies the constructor's checks to the whole new list first; a list with two points, or with
// one bad coordinate, raises and the polygon keeps its old points.
static ks_obj_t polygon_set_points(ks_obj_t self_in, ks_obj_t v) {
    vectorio_polygon_t *self = (vectorio_polygon_t *)displayio_native(self_in, &vectorio_polygon_type);
    validate_points(v);
    common_hal_vectorio_polygon_set_points(self, v);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(polygon_set_points_obj, polygon_set_points);
static KS_DEFINE_CONST_PROP_GETSET(polygon_points_obj, &polygon_get_points_obj, &polygon_set_points_obj);

static const ks_rom_map_elem_t polygon_locals_dict_table[] = {
    SHAPE_SHARED_MEMBERS,
    {KS_ROM_QSTR(KS_QSTR_points), KS_ROM_PTR(&polygon_points_obj)},
};
static KS_DEFINE_CONST_DICT(polygon_locals_dict, polygon_locals_dict_table);

// Expects a native polygon, as the cast does no type check, and returns the record on which the
// shared draw implementation works.
static ks_obj_t polygon_protocol_self(ks_obj_t o) {
    return ((vectorio_polygon_t *)KS_OBJ_TO_PTR(o))->draw_protocol_instance;
}
static const vectorio_draw_protocol_t polygon_draw_protocol = {
    KS_QSTR_protocol_draw, polygon_protocol_self, &vectorio_vector_shape_draw_protocol_impl};

KS_DEFINE_CONST_OBJ_TYPE(vectorio_polygon_type, KS_QSTR_Polygon, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, polygon_make_new,
    protocol, &polygon_draw_protocol,
    locals_dict, &polygon_locals_dict);

// Lists the three shape types alone. The vector-shape record type is internal and is not offered
// to Python code from here.
static const ks_rom_map_elem_t vectorio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_vectorio)},
    {KS_ROM_QSTR(KS_QSTR_Circle), KS_ROM_PTR(&vectorio_circle_type)},
    {KS_ROM_QSTR(KS_QSTR_Polygon), KS_ROM_PTR(&vectorio_polygon_type)},
    {KS_ROM_QSTR(KS_QSTR_Rectangle), KS_ROM_PTR(&vectorio_rectangle_type)},
};
static KS_DEFINE_CONST_DICT(vectorio_module_globals, vectorio_module_globals_table);

// Gives the constant external linkage, which a const object at file scope would otherwise lack in
// C++.
extern const ks_obj_module_t vectorio_module;
const ks_obj_module_t vectorio_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&vectorio_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_vectorio, vectorio_module);
