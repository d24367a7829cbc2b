// Fuzz target for bitmaptools and bitmapfilter: argument combinations on
// bitmaps of every depth and odd sizes; and for the display tree: tile grids,
// shapes and groups built, changed and rendered through the fill-area path
// into exactly sized buffers of every depth and byte layout, on upright and
// rotated placements.
//
// One input is a byte program: it picks three bitmaps (size 0-40 by 0-40, 1 to
// 16 bits per value), then a run of calls, each naming a function and drawing
// its arguments (coordinates near the edges, far outside, None, out-of-range
// values, buffers and streams of the input's own bytes). The bitmaps' pixel
// data are separate malloc blocks of exactly their size, so with
// AddressSanitizer any write outside a bitmap is reported. Calls may raise
// the documented errors (ValueError, TypeError, IndexError, RuntimeError,
// EOFError, OSError, MemoryError); any other exception, a crash, a
// sanitizer report, or a dirty area outside its bitmap is a failure (abort).
//
//   fuzz_bitmaptools --corpus DIR...
//   fuzz_bitmaptools --random SEED SECONDS
// With -DOMBRIX_LIBFUZZER=ON, build/libfuzzer/fuzz_bitmaptools_libfuzzer is
// the libFuzzer build (cmake/60-display.cmake).
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ks_test_env.h"
#include "py/runtime.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/colorspace.h"

// Turns a string of bytes into bitmaps, a display tree and a series of library calls, and checks
// the outcome of each. One reader is passed through all the builders, so the order in which they
// draw bytes decides what an input means; adding or removing a draw changes every later choice in
// a saved input. one_call handles the bitmap functions and hands the rest to tree_call, whose
// layers may show bitmaps that other calls use. fuzz_one sets up and tears down the interpreter
// around each input, and main feeds it from directories or from a random generator.
#define FUZZ_HEAP_BYTES (512 * 1024)
alignas(16) static uint8_t fuzz_heap[FUZZ_HEAP_BYTES];
alignas(16) static uint8_t fuzz_pystack[8192];

#define FUZZ_NAME "fuzz_bitmaptools"
#include "fuzz_support.h"

static const ks_obj_type_t *const accepted_errors[] = {
    &ks_type_ValueError, &ks_type_TypeError, &ks_type_IndexError, &ks_type_RuntimeError,
    &ks_type_EOFError,   &ks_type_OSError,   &ks_type_MemoryError, &ks_type_AttributeError,  // setting a member a layer lacks
};

namespace {

// Hands out the input one byte at a time. The builders need no length checks, because reading past
// the end is allowed.
struct reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        // An exhausted reader keeps giving 0, so a call that has begun can always finish drawing
        // its arguments. An empty input yields three 0 by 0 bitmaps and no calls.
        if (n == 0) {
            return 0;
        }
        n--;
        return *p++;
    }
    bool done() const {
        return n == 0;
    }
};

// The pixel block is owned here and freed by fuzz_one; the bitmap object only borrows it. bytes is
// the true size, which is 0 for an empty bitmap.
struct fuzz_bitmap {
    displayio_bitmap_t *bitmap;
    uint32_t *data;
    size_t bytes;
};

// The sizes cluster around 8, 16 and 32, where packed rows cross from one byte or word into the
// next.
const uint8_t sizes[] = {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40};
// 3 and 17 lie one past a power of two, so the bit width has to be rounded up: 17 values need 5
// bits.
const uint32_t counts[] = {2, 3, 4, 16, 17, 256, 65536};

// Draws exactly four bytes: width, height, value count and fill.
fuzz_bitmap new_bitmap(reader &r) {
    uint32_t w = sizes[r.byte() % sizeof(sizes)], h = sizes[r.byte() % sizeof(sizes)];
    uint32_t bits = displayio_bitmap_bits_for_value_count(counts[r.byte() % KS_ARRAY_SIZE(counts)]);
    fuzz_bitmap fb;
    fb.bitmap = ks_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    // Rows are padded to whole 32-bit words. A width of 17 at 2 bits gives (34 + 31) / 32 = 2
    // words, so 3 rows take 24 bytes.
    fb.bytes = (size_t)((w * bits + 31) / 32) * h * 4;
    // malloc(0) may return null, so an empty bitmap gets one byte while bytes stays 0.
    fb.data = (uint32_t *)malloc(fb.bytes ? fb.bytes : 1);
    memset(fb.data, r.byte(), fb.bytes);
    common_hal_displayio_bitmap_construct_from_buffer(fb.bitmap, w, h, bits, fb.data, false);
    return fb;
}

// An integer argument: edges of the bitmap, small values, far values.
ks_obj_t int_arg(reader &r, const displayio_bitmap_t *b) {
    // One byte selects the case by its remainder, and its high four bits vary the offset in some
    // cases. 0x34 is 52, 52 % 12 is 4, and the result is -1 - 3 = -4.
    uint8_t k = r.byte();
    int32_t w = b->width, h = b->height;
    switch (k % 12) {
        case 0:
            return KS_OBJ_NEW_SMALL_INT(0);
        case 1:
            return KS_OBJ_NEW_SMALL_INT(w);
        case 2:
            return KS_OBJ_NEW_SMALL_INT(h);
        case 3:
            // For a bitmap of width 0 this is -1, so it is not always a valid column.
            return KS_OBJ_NEW_SMALL_INT(w - 1);
        case 4:
            return KS_OBJ_NEW_SMALL_INT(-1 - (k >> 4));
        // Cases 5 and 6 stay within 15 of the 16-bit limits, where adding a width or an offset
        // would overflow an int16_t; case 7 lies outside that range altogether.
        case 5:
            return KS_OBJ_NEW_SMALL_INT(32767 - (k >> 4));
        case 6:
            return KS_OBJ_NEW_SMALL_INT(-32768 + (k >> 4));
        case 7:
            return KS_OBJ_NEW_SMALL_INT(100000);
        case 8:
            return ks_const_none;
        // Remainders 9 to 11 draw a second byte for a value from -128 to 127, which covers the
        // inside of a bitmap and its near surroundings.
        default:
            return KS_OBJ_NEW_SMALL_INT((int8_t)r.byte());
    }
}

ks_obj_t value_arg(reader &r) {
    // Mostly the largest value of a bit depth and the one after it, such as 15 and 16 or 255 and
    // 256, so a value may or may not fit the bitmap it is used on.
    static const int32_t v[] = {0, 1, 2, 3, 15, 16, 255, 256, 65535, 65536, -1};
    return KS_OBJ_NEW_SMALL_INT(v[r.byte() % KS_ARRAY_SIZE(v)]);
}

ks_obj_t bytes_of(reader &r, size_t max) {
    // max itself can occur. The length comes from a single byte, so a max above 255 would never be
    // reached.
    size_t n = r.byte() % (max + 1);
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += (char)r.byte();
    }
    return ks_obj_new_bytes((const uint8_t *)s.data(), s.size());
}

// Finds the function by import and attribute lookup, as a script would, so the calls go through
// the module's public argument parsing.
ks_obj_t call_name(const char *module, const char *fun) {
    ks_obj_t m = ks_import_name(qstr_from_str(module), ks_const_none, KS_OBJ_NEW_SMALL_INT(0));
    return ks_load_attr(m, qstr_from_str(fun));
}

// Makes the name half of a keyword argument; in the argument array its value must follow directly.
ks_obj_t kw(const char *name) {
    return KS_OBJ_NEW_QSTR(qstr_from_str(name));
}

void check_dirty(const displayio_bitmap_t *b) {
    const displayio_area_t &d = b->dirty_area;
    // An area with no width or no height means nothing is dirty, and its coordinates are then not
    // checked.
    if (d.x1 == d.x2 || d.y1 == d.y2) {
        return;
    }
    // x2 and y2 are exclusive, so on a bitmap 40 wide x2 may be 40 but not 41.
    if (d.x1 < 0 || d.y1 < 0 || d.x2 > b->width || d.y2 > b->height || d.x1 > d.x2 || d.y1 > d.y2) {
        fail("dirty area outside the bitmap");
    }
}

// The display tree of one input: its root, the layers made so far, shaders.
struct fuzz_tree {
    ks_obj_t root;
    // Layers stay listed when removed from a group, so later calls can add them again, add them
    // twice or change them while detached.
    ks_obj_t layers[8];
    // Counts the filled slots; those past it may hold nothing and must not be used.
    size_t n_layers;
    // Slot 0 is a 16-entry palette with entry 3 transparent, slot 1 a ColorConverter; fuzz_one
    // fills both before the first call.
    ks_obj_t shaders[2];
};

void tree_call(reader &r, fuzz_bitmap *bm, fuzz_tree &tree, uint8_t op);

// Each case chooses a function and fills the argument array, positional arguments first and
// keyword pairs last; one shared call at the end runs it. Bitmap 0 is the target, while 1 and 2
// serve as sources and masks.
void one_call(reader &r, fuzz_bitmap *bm, fuzz_tree &tree) {
    ks_obj_t b[3] = {KS_OBJ_FROM_PTR(bm[0].bitmap), KS_OBJ_FROM_PTR(bm[1].bitmap), KS_OBJ_FROM_PTR(bm[2].bitmap)};
    displayio_bitmap_t *d = bm[0].bitmap;
    // The longest list is rotozoom with every option: 2 + 8 + 8 + 2 + 2 = 22 slots. A case with
    // more arguments needs a larger array.
    ks_obj_t a[24];
    size_t n = 0, n_kw = 0;
    ks_obj_t fun;
    // 0 to 17 are module functions, 18 the bitmap's own methods, and 19 to 23 go to the display
    // tree.
    uint8_t op = r.byte() % 24;
    if (op >= 19) {
        tree_call(r, bm, tree, op);
        return;
    }
    // Drawn for every operation below 19, even those that ignore it, so the byte is consumed in
    // each case.
    ks_obj_t src = b[1 + (r.byte() & 1)];
    switch (op) {
        case 0:
            fun = call_name("bitmaptools", "fill_region");
            a[n++] = b[0];
            for (int i = 0; i < 4; i++) {
                a[n++] = int_arg(r, d);
            }
            a[n++] = value_arg(r);
            break;
        case 1:
            fun = call_name("bitmaptools", "draw_line");
            a[n++] = b[0];
            for (int i = 0; i < 4; i++) {
                a[n++] = int_arg(r, d);
            }
            a[n++] = value_arg(r);
            break;
        case 2:
            fun = call_name("bitmaptools", "draw_circle");
            a[n++] = b[0];
            for (int i = 0; i < 3; i++) {
                a[n++] = int_arg(r, d);
            }
            a[n++] = value_arg(r);
            break;
        case 3: {
            fun = call_name("bitmaptools", "draw_polygon");
            a[n++] = b[0];
            // The two lengths are drawn separately and often differ.
            ks_obj_t xs = bytes_of(r, 12), ys = bytes_of(r, 12);
            a[n++] = xs;
            // One time in four the same object serves as both lists, which guarantees equal
            // lengths and exercises shared buffers.
            a[n++] = (r.byte() & 3) ? ys : xs;
            a[n++] = value_arg(r);
            a[n++] = ks_obj_new_bool(r.byte() & 1);
            break;
        }
        case 4:
            fun = call_name("bitmaptools", "boundary_fill");
            a[n++] = b[0];
            a[n++] = int_arg(r, d);
            a[n++] = int_arg(r, d);
            a[n++] = value_arg(r);
            if (r.byte() & 1) {
                a[n++] = value_arg(r);
            }
            break;
        case 5:
        case 6: {
            fun = call_name("bitmaptools", "blit");
            a[n++] = b[0];
            // Operation 6 copies the bitmap onto itself, where source and target regions can
            // overlap and the copying direction matters.
            a[n++] = op == 6 ? b[0] : src;
            // The last four coordinates are drawn around the source's size, which can differ from
            // the target's.
            const displayio_bitmap_t *s = (const displayio_bitmap_t *)KS_OBJ_TO_PTR(a[1]);
            a[n++] = int_arg(r, d);
            a[n++] = int_arg(r, d);
            for (int i = 0; i < 4; i++) {
                a[n++] = int_arg(r, s);
            }
            if (r.byte() & 1) {
                a[n++] = kw("skip_source_index");
                a[n++] = value_arg(r);
                // n_kw counts pairs, not slots; each pair must raise it by one or the split into
                // positional and keyword arguments below goes wrong.
                n_kw++;
            }
            if (r.byte() & 1) {
                a[n++] = kw("skip_dest_index");
                a[n++] = value_arg(r);
                n_kw++;
            }
            break;
        }
        case 7:
            fun = call_name("bitmaptools", "arrayblit");
            a[n++] = b[0];
            // At most 64 bytes, often fewer than the region asks for, so the length check is
            // exercised too.
            a[n++] = bytes_of(r, 64);
            for (int i = 0; i < 4; i++) {
                a[n++] = int_arg(r, d);
            }
            a[n++] = r.byte() & 1 ? value_arg(r) : ks_const_none;
            break;
        case 8:
            fun = call_name("bitmaptools", "replace_color");
            a[n++] = b[0];
            a[n++] = value_arg(r);
            a[n++] = value_arg(r);
            break;
        case 9: {
            fun = call_name("bitmaptools", "readinto");
            a[n++] = b[0];
            // The stream may end before the bitmap is full: 40 by 40 at 8 bits needs 1600 bytes
            // and at most 200 are given.
            ks_obj_t data = bytes_of(r, 200);
            a[n++] = ks_call_function_1(call_name("io", "BytesIO"), data);
            static const int bpp[] = {1, 2, 4, 8, 16, 24, 32, 3};
            static const int es[] = {1, 2, 4, 3};
            a[n++] = KS_OBJ_NEW_SMALL_INT(bpp[r.byte() % 8]);
            a[n++] = KS_OBJ_NEW_SMALL_INT(es[r.byte() % 4]);
            a[n++] = ks_obj_new_bool(r.byte() & 1);
            a[n++] = ks_obj_new_bool(r.byte() & 1);
            a[n++] = ks_obj_new_bool(r.byte() & 1);
            break;
        }
        case 10: {
            fun = call_name("bitmaptools", "rotozoom");
            a[n++] = b[0];
            a[n++] = src;
            const char *names[] = {"ox", "oy", "px", "py"};
            for (const char *nm : names) {
                // Each option has its own yes-or-no byte, so any combination can occur, including
                // none.
                if (r.byte() & 1) {
                    a[n++] = kw(nm);
                    a[n++] = int_arg(r, d);
                    n_kw++;
                }
            }
            const char *clips[] = {"dest_clip0", "dest_clip1", "source_clip0", "source_clip1"};
            for (const char *nm : clips) {
                if (r.byte() & 1) {
                    // Both values are drawn in order, as a braced list guarantees, and either may
                    // be None or far outside.
                    ks_obj_t xy[2] = {int_arg(r, d), int_arg(r, d)};
                    a[n++] = kw(nm);
                    a[n++] = ks_obj_new_tuple(2, xy);
                    n_kw++;
                }
            }
            if (r.byte() & 1) {
                a[n++] = kw("angle");
                // Gives -12.8 to 12.7 in steps of 0.1.
                a[n++] = ks_obj_new_float((float)(int8_t)r.byte() / 10.0f);
                n_kw++;
            }
            if (r.byte() & 1) {
                // Zero, negative, tiny and huge scales test the division and the range limits
                // along with ordinary ones.
                static const float scales[] = {0.0f, 0.5f, 1.0f, 2.0f, 7.5f, -1.0f, 1e-6f, 1e6f};
                a[n++] = kw("scale");
                a[n++] = ks_obj_new_float(scales[r.byte() % 8]);
                n_kw++;
            }
            break;
        }
        case 11:
        case 12: {
            fun = call_name("bitmaptools", op == 11 ? "alphablend" : "dither");
            a[n++] = b[0];
            a[n++] = b[1];
            // alphablend takes two sources and dither only one, so their argument lists differ
            // from here on.
            if (op == 11) {
                a[n++] = b[2];
            }
            a[n++] = KS_OBJ_NEW_SMALL_INT(r.byte() % 11);
            if (op == 11) {
                a[n++] = ks_obj_new_float((float)(r.byte() % 5) / 4.0f);
                a[n++] = r.byte() & 1 ? ks_obj_new_float((float)(r.byte() % 5) / 4.0f) : ks_const_none;
                if (r.byte() & 1) {
                    a[n++] = kw("mask");
                    // The mask is the same bitmap as the second source, so one object is read in
                    // two roles.
                    a[n++] = b[2];
                    n_kw++;
                }
            } else {
                a[n++] = KS_OBJ_NEW_SMALL_INT(r.byte() % 3);
            }
            break;
        }
        case 13: {
            fun = call_name("bitmapfilter", "morph");
            a[n++] = b[0];
            // 1, 9 and 25 are squares of odd numbers; 4 is the square of an even one and 0 an
            // empty list. The array w must hold the largest count.
            size_t count = (size_t[]){1, 9, 25, 4, 0}[r.byte() % 5];
            ks_obj_t w[25];
            for (size_t i = 0; i < count; i++) {
                w[i] = KS_OBJ_NEW_SMALL_INT((int8_t)r.byte());
            }
            a[n++] = ks_obj_new_list(count, w);
            if (r.byte() & 1) {
                a[n++] = kw("mask");
                a[n++] = b[1];
                n_kw++;
            }
            if (r.byte() & 1) {
                a[n++] = kw("threshold");
                // A plain True is passed here, not a bitmap or a number.
                a[n++] = ks_const_true;
                n_kw++;
            }
            break;
        }
        case 14: {
            fun = call_name("bitmapfilter", "mix");
            a[n++] = b[0];
            ks_obj_t w[9];
            for (int i = 0; i < 9; i++) {
                // Nine weights from -8 to 7.9375, enough to push a mixed channel below zero or
                // past its maximum.
                w[i] = ks_obj_new_float((float)(int8_t)r.byte() / 16.0f);
            }
            a[n++] = ks_call_function_n_kw(call_name("bitmapfilter", "ChannelMixer"), 9, 0, w);
            break;
        }
        case 15:
            fun = call_name("bitmapfilter", "solarize");
            a[n++] = b[0];
            // Ranges from -4 to about 3.97, on both sides of the interval from 0 to 1.
            a[n++] = ks_obj_new_float((float)(int8_t)r.byte() / 32.0f);
            break;
        case 16:
            fun = call_name("bitmapfilter", "blend");
            a[n++] = b[0];
            a[n++] = b[1];
            a[n++] = b[2];
            a[n++] = ks_call_function_1(KS_OBJ_FROM_PTR(&ks_type_bytearray), KS_OBJ_NEW_SMALL_INT(4096));
            break;
        case 17:
            fun = call_name("bitmapfilter", "false_color");
            a[n++] = b[0];
            a[n++] = ks_call_function_1(call_name("displayio", "Palette"), KS_OBJ_NEW_SMALL_INT(256));
            break;
        // Operation 18 makes its two calls here and returns, because fun is not set and the shared
        // call below cannot be used.
        default: {
            // the Bitmap's own writers
            int32_t x = (int8_t)r.byte(), y = (int8_t)r.byte();
            ks_obj_t xy[2] = {KS_OBJ_NEW_SMALL_INT(x), KS_OBJ_NEW_SMALL_INT(y)};
            ks_obj_t exc = raised_by([&] {
                ks_obj_subscr(b[0], ks_obj_new_tuple(2, xy), value_arg(r));
            });
            fuzz_expect_accepted(exc, accepted_errors, KS_ARRAY_SIZE(accepted_errors));
            exc = raised_by([&] {
                ks_obj_t call[6];
                // Fills the first two slots with the method and its object, so the arguments start
                // at slot 2 and four of them need an array of six.
                ks_load_method(b[0], qstr_from_str("dirty"), call);
                call[2] = KS_OBJ_NEW_SMALL_INT(x);
                call[3] = KS_OBJ_NEW_SMALL_INT(y);
                call[4] = KS_OBJ_NEW_SMALL_INT((int8_t)r.byte());
                call[5] = KS_OBJ_NEW_SMALL_INT((int8_t)r.byte());
                ks_call_method_n_kw(4, 0, call);
            });
            fuzz_expect_accepted(exc, accepted_errors, KS_ARRAY_SIZE(accepted_errors));
            check_dirty(bm[0].bitmap);
            return;
        }
    }
    // Each keyword pair takes two slots: a blit with both options has n = 12 and n_kw = 2, which
    // leaves 8 positional arguments.
    size_t n_pos = n - 2 * n_kw;
    // raised_by hands an exception back as a value, or KS_OBJ_NULL if there was none, so an error
    // in the call does not leave this function.
    ks_obj_t exc = raised_by([&] { ks_call_function_n_kw(fun, n_pos, n_kw, a); });
    fuzz_expect_accepted(exc, accepted_errors, KS_ARRAY_SIZE(accepted_errors));
    // The sources are checked as well, since an operation could mark the wrong bitmap.
    for (int i = 0; i < 3; i++) {
        check_dirty(bm[i].bitmap);
    }
}

// Builds, changes and renders the display tree.
void tree_call(reader &r, fuzz_bitmap *bm, fuzz_tree &tree, uint8_t op) {
    // Stays null when no branch applies, for instance when the layer list is full or still empty;
    // the operation then does nothing.
    ks_obj_t exc = KS_OBJ_NULL;
    if (op == 19 && tree.n_layers < KS_ARRAY_SIZE(tree.layers)) {
        // a tile grid over one of the bitmaps, with random geometry
        exc = raised_by([&] {
            // One bitmap, the shader pair and seven optional pairs fill all 17 slots at most.
            ks_obj_t a[1 + 2 * 8];
            size_t n = 0;
            a[n++] = KS_OBJ_FROM_PTR(bm[1 + (r.byte() & 1)].bitmap);
            const char *names[] = {"width", "height", "tile_width", "tile_height", "default_tile", "x", "y"};
            a[n++] = kw("pixel_shader");
            a[n++] = tree.shaders[r.byte() & 1];
            for (const char *nm : names) {
                if (r.byte() & 1) {
                    a[n++] = kw(nm);
                    // Gives -32 to 31, so sizes can be zero or negative and tiles need not divide
                    // the bitmap evenly.
                    a[n++] = KS_OBJ_NEW_SMALL_INT((int8_t)r.byte() / 4);
                }
            }
            size_t n_kw = (n - 1) / 2;
            tree.layers[tree.n_layers] = ks_call_function_n_kw(call_name("displayio", "TileGrid"), 1, n_kw, a);
            // Reached only if the constructor did not raise; after an error the slot remains free
            // for the next layer.
            tree.n_layers++;
        });
    } else if (op == 20 && tree.n_layers < KS_ARRAY_SIZE(tree.layers)) {
        // a shape or a group
        exc = raised_by([&] {
            uint8_t kind = r.byte() % 4;
            // A rectangle uses all 12 slots: four common pairs plus width and height.
            ks_obj_t a[12];
            size_t n = 0;
            if (kind == 3) {
                a[n++] = kw("scale");
                a[n++] = KS_OBJ_NEW_SMALL_INT(1 + r.byte() % 4);
                a[n++] = kw("x");
                a[n++] = KS_OBJ_NEW_SMALL_INT((int8_t)r.byte());
                tree.layers[tree.n_layers] = ks_call_function_n_kw(call_name("displayio", "Group"), 0, 2, a);
            } else {
                a[n++] = kw("pixel_shader");
                a[n++] = tree.shaders[0];
                a[n++] = kw("x");
                a[n++] = KS_OBJ_NEW_SMALL_INT((int8_t)r.byte());
                a[n++] = kw("y");
                a[n++] = KS_OBJ_NEW_SMALL_INT((int8_t)r.byte());
                a[n++] = kw("color_index");
                // The palette has 16 entries, so 16 to 19 are out of range.
                a[n++] = KS_OBJ_NEW_SMALL_INT(r.byte() % 20);
                const char *type;
                if (kind == 0) {
                    type = "Circle";
                    a[n++] = kw("radius");
                    a[n++] = KS_OBJ_NEW_SMALL_INT(r.byte() % 40);
                } else if (kind == 1) {
                    type = "Rectangle";
                    a[n++] = kw("width");
                    a[n++] = KS_OBJ_NEW_SMALL_INT(r.byte() % 70);
                } else {
                    type = "Polygon";
                    ks_obj_t pts[4];
                    for (int i = 0; i < 4; i++) {
                        ks_obj_t xy[2] = {KS_OBJ_NEW_SMALL_INT((int8_t)r.byte()), KS_OBJ_NEW_SMALL_INT((int8_t)r.byte())};
                        pts[i] = ks_obj_new_tuple(2, xy);
                    }
                    a[n++] = kw("points");
                    // Four points are always drawn but the list may take only the first three, so
                    // the number of bytes consumed does not depend on the choice.
                    a[n++] = ks_obj_new_list(3 + (r.byte() & 1), pts);
                }
                if (kind == 1) {
                    a[n++] = kw("height");
                    a[n++] = KS_OBJ_NEW_SMALL_INT(1 + r.byte() % 70);
                }
                tree.layers[tree.n_layers] = ks_call_function_n_kw(call_name("vectorio", type), 0, n / 2, a);
            }
            tree.n_layers++;
        });
    } else if (op == 21 && tree.n_layers > 0) {
        // into or out of a group
        ks_obj_t layer = tree.layers[r.byte() % tree.n_layers];
        ks_obj_t group = tree.root;
        ks_obj_t other = tree.layers[r.byte() % tree.n_layers];
        // The extra byte is drawn only when the layer is a group. Both picks may be the same
        // layer, so a group can be asked to contain itself.
        if (displayio_group_native(other) != nullptr && (r.byte() & 1)) {
            group = other;
        }
        exc = raised_by([&] {
            ks_obj_t call[3];
            // Appends three times out of four; a remove may name a layer that is not in the group.
            ks_load_method(group, qstr_from_str((r.byte() & 3) ? "append" : "remove"), call);
            call[2] = layer;
            ks_call_method_n_kw(1, 0, call);
        });
    } else if (op == 22 && tree.n_layers > 0) {
        // a property change
        static const char *const names[] = {"x", "y", "hidden", "flip_x", "flip_y", "transpose_xy", "scale",
                                            "radius", "color_index", "width"};
        ks_obj_t layer = tree.layers[r.byte() % tree.n_layers];
        // Names are chosen without regard to the layer's type, so many of them do not exist on the
        // layer picked.
        const char *nm = names[r.byte() % KS_ARRAY_SIZE(names)];
        ks_obj_t v = KS_OBJ_NEW_SMALL_INT((int8_t)r.byte());
        exc = raised_by([&] { ks_store_attr(layer, qstr_from_str(nm), v); });
    } else if (op == 23) {
        // a refresh: areas, fills of sub-rectangles into exact buffers, finish
        static const uint8_t depths[] = {1, 2, 4, 8, 16, 24, 32};
        int w = 1 + r.byte() % 64, h = 1 + r.byte() % 64;
        uint8_t rot = r.byte() % 4;
        static displayio_buffer_transform_t t;
        bool transposed = rot == 1 || rot == 3;
        int pw = transposed ? h : w, ph = transposed ? w : h;  // the panel
        // rot counts quarter turns. With w = 10, h = 20 and rot = 1, the panel is 20 by 10, x
        // starts at 20 and steps by -1, and y runs upward from 0.
        t = {0, 0, 1, 1, 1, (uint16_t)pw, (uint16_t)ph, false, false, transposed};
        t.mirror_x = rot == 1 || rot == 2;
        t.mirror_y = rot == 2 || rot == 3;
        if (t.mirror_x) {
            t.x = (int16_t)pw;
            t.dx = -1;
        }
        if (t.mirror_y) {
            t.y = (int16_t)ph;
            t.dy = -1;
        }
        exc = raised_by([&] { displayio_layer_update_transform(tree.root, &t); });
        fuzz_expect_accepted(exc, accepted_errors, KS_ARRAY_SIZE(accepted_errors));
        // Without a complete transform the layers' positions are not settled, so nothing is
        // rendered.
        if (exc != KS_OBJ_NULL) {
            return;
        }
        for (const displayio_area_t *a = displayio_layer_get_refresh_areas(tree.root, nullptr); a != nullptr;
             a = a->next) {
            if (a->x2 < a->x1 || a->y2 < a->y1) {
                fail("refresh area not in order");
            }
        }
        static _displayio_colorspace_t cs;
        // The colour space is static, so it is cleared to keep settings of an earlier refresh from
        // carrying over.
        cs = {};
        cs.depth = depths[r.byte() % KS_ARRAY_SIZE(depths)];
        cs.grayscale = (r.byte() & 1) && cs.depth <= 8;
        // The number of low bits to drop from an 8-bit grey: 6 at depth 2, and 0 from depth 8
        // upwards.
        cs.grayscale_bit = (uint8_t)(8 - (cs.depth <= 8 ? cs.depth : 8));
        cs.pixels_in_byte_share_row = r.byte() & 1;
        cs.reverse_pixels_in_byte = r.byte() & 1;
        cs.reverse_bytes_in_word = r.byte() & 1;
        cs.tricolor = (r.byte() & 7) == 0;
        int x1 = r.byte() % pw, y1 = r.byte() % ph;
        // The remainder keeps the end within the panel: with pw = 10 and x1 = 7, x2 is 8, 9 or 10,
        // so the area is never empty.
        int x2 = x1 + 1 + r.byte() % (pw - x1), y2 = y1 + 1 + r.byte() % (ph - y1);
        if (x2 > pw) {
            x2 = pw;
        }
        if (y2 > ph) {
            y2 = ph;
        }
        displayio_area_t area = {(int16_t)x1, (int16_t)y1, (int16_t)x2, (int16_t)y2, nullptr};
        size_t aw = x2 - x1, ah = y2 - y1, pixels = aw * ah;
        // Below 8 bits the pixels are packed across the whole area: 5 by 3 at 2 bits gives (30 +
        // 7) / 8 = 4 bytes.
        size_t bytes = cs.depth >= 8 ? pixels * (cs.depth / 8) : (pixels * cs.depth + 7) / 8;
        if (cs.depth < 8 && !cs.pixels_in_byte_share_row) {
            // bytes hold pixels of a column: whole groups of rows
            size_t ppb = 8 / cs.depth;
            // At depth 1 a byte covers 8 rows of one column, so 10 rows need 2 groups, and a width
            // of 5 takes 10 bytes.
            bytes = ((ah + ppb - 1) / ppb) * aw;
        }
        // Exactly the computed size, with no rounding up to words although it is passed as a word
        // pointer, so a write past the last pixel's byte can be detected.
        uint8_t *buffer = (uint8_t *)malloc(bytes);
        // One bit per pixel in whole words: 33 pixels take 2 words, or 8 bytes.
        uint32_t *mask = (uint32_t *)malloc(((pixels + 31) / 32) * 4);
        memset(buffer, 0, bytes);
        memset(mask, 0, ((pixels + 31) / 32) * 4);
        displayio_layer_fill_area(tree.root, &cs, &area, mask, (uint32_t *)buffer);
        free(buffer);
        free(mask);
        // Finishing is left out about half the time, so a later refresh also meets changes that
        // were never marked as shown.
        if (r.byte() & 1) {
            displayio_layer_finish_refresh(tree.root);
        }
        return;
    }
    fuzz_expect_accepted(exc, accepted_errors, KS_ARRAY_SIZE(accepted_errors));
}

}  // namespace

// Runs one input from start to end in a newly initialised interpreter, which must exist before the
// first bitmap is made.
static void fuzz_one(const uint8_t *data, size_t size) {
    ks_test_env_init(fuzz_heap, sizeof(fuzz_heap), fuzz_pystack, sizeof(fuzz_pystack));
    reader r = {data, size};
    fuzz_bitmap bm[3];
    for (int i = 0; i < 3; i++) {
        // The three bitmaps use up the first 12 bytes; the calls begin with the thirteenth.
        bm[i] = new_bitmap(r);
    }
    fuzz_tree tree = {};
    ks_obj_t exc = raised_by([&] {
        tree.root = ks_call_function_0(call_name("displayio", "Group"));
        tree.shaders[0] = ks_call_function_1(call_name("displayio", "Palette"), KS_OBJ_NEW_SMALL_INT(16));
    });
    fuzz_expect_accepted(exc, accepted_errors, KS_ARRAY_SIZE(accepted_errors));
    exc = raised_by([&] {
        ks_obj_t call[3];
        ks_load_method(tree.shaders[0], qstr_from_str("make_transparent"), call);
        // Makes one palette entry transparent, so rendering also meets pixels through which lower
        // layers show.
        call[2] = KS_OBJ_NEW_SMALL_INT(3);
        ks_call_method_n_kw(1, 0, call);
        tree.shaders[1] = ks_call_function_0(call_name("displayio", "ColorConverter"));
    });
    fuzz_expect_accepted(exc, accepted_errors, KS_ARRAY_SIZE(accepted_errors));
    // The end of the input is tested only between calls, and the limit of 24 bounds the work for
    // long inputs.
    for (int calls = 0; calls < 24 && !r.done(); calls++) {
        one_call(r, bm, tree);
    }
    for (int i = 0; i < 3; i++) {
        // The bitmap objects still point at these blocks, so no bitmap may be used from here on.
        free(bm[i].data);
    }
    ks_test_env_deinit();
}

#ifndef OMBRIX_LIBFUZZER

// Left out of the libFuzzer build, since that library brings its own main.
int main(int argc, char **argv) {
    signal(SIGALRM, on_alarm);
    if (argc >= 3 && strcmp(argv[1], "--corpus") == 0) {
        size_t n = 0;
        for (int i = 2; i < argc; i++) {
            DIR *dir = opendir(argv[i]);
            if (dir == nullptr) {
                continue;
            }
            while (struct dirent *e = readdir(dir)) {
                std::string input;
                // Skips the "." and ".." entries along with hidden files; only inputs that could
                // be read are run and counted.
                if (e->d_name[0] != '.' && read_file(std::string(argv[i]) + "/" + e->d_name, input)) {
                    run_guarded(input);
                    n++;
                }
            }
            closedir(dir);
        }
        printf(FUZZ_NAME ": %zu corpus inputs passed\n", n);
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "--random") == 0) {
        // Setting the lowest bit keeps the state from being zero, so seeds 4 and 5 give the same
        // run.
        rng_state = (uint32_t)strtoul(argv[2], nullptr, 0) | 1;
        double elapsed;
        std::string save = "/tmp/fuzz_bitmaptools_last";
        // Any value of FUZZ_SAVE, even an empty one, turns saving on, because only its presence is
        // tested.
        size_t execs = run_for(atof(argv[3]), getenv("FUZZ_SAVE") ? &save : nullptr, [] {
            std::string s;
            // Starts at 8 bytes, less than the three bitmaps need, so the shortest inputs build
            // the last one from zeros and make no calls.
            size_t len = 8 + rnd_below(300);
            for (size_t i = 0; i < len; i++) {
                s += (char)rnd();
            }
            return s;
        }, &elapsed);
        printf(FUZZ_NAME ": %zu random inputs in %.1f s\n", execs, elapsed);
        return 0;
    }
    fputs("usage: fuzz_bitmaptools --corpus DIR... | --random SEED SECONDS\n", stderr);
    return 2;
}

#endif
