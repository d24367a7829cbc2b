// Writes the frame a program's `root` layer tree renders to as a PNG file,
// through libpng's simplified writer. The frame is rendered by the same
// fill-area path a display refresh uses (shared-module/displayio/frame.cpp).
#include "board/render_png.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "py/runtime.h"
#include "shared-module/displayio/frame.h"

// Parses a picture size and turns a program's layer tree into an RGB file of that size. A size
// needs two numbers from 1 to 4096 joined by 'x' with nothing after them, and the options change
// only when both pass. Rendering looks up the global, draws into plain heap buffers with
// interpreter exceptions caught, and writes the file only if drawing succeeded.
bool render_png_parse_size(const char *text, render_png_options *opts) {
    char *end;
    unsigned long w = strtoul(text, &end, 10);
    if (end == text || *end != 'x') {
        return false;
    }
    const char *h_text = end + 1;
    unsigned long h = strtoul(h_text, &end, 10);
    if (end == h_text || *end != '\0' || w == 0 || h == 0 || w > 4096 || h > 4096) {
        return false;
    }
    opts->width = (uint16_t)w;
    opts->height = (uint16_t)h;
    return true;
}

static bool write_png(const char *path, uint16_t width, uint16_t height, const uint8_t *rgb) {
    png_image image;
    // The simplified libpng API needs the structure zeroed, its opaque pointer above all, before
    // the version and size are set.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    // The row stride is 3 * width because the pixels are packed without padding: 960 bytes for a
    // width of 320.
    return png_image_write_to_file(&image, path, 0, rgb, 3 * width, nullptr) != 0;
}

int render_png_from_globals(ks_obj_dict_t *globals, const render_png_options *opts) {
    ks_map_elem_t *elem = ks_map_lookup(&globals->map, KS_OBJ_NEW_QSTR(KS_QSTR_root), KS_MAP_LOOKUP);
    if (elem == nullptr) {
        fputs("ombrix run: --render-png: the program left no global 'root'\n", stderr);
        return 1;
    }
    size_t pixels = (size_t)opts->width * opts->height;
    uint8_t *rgb = (uint8_t *)malloc(3 * pixels);
    uint32_t *mask = (uint32_t *)malloc(displayio_render_frame_mask_bytes(opts->width, opts->height));
    uint8_t *raw = (uint8_t *)malloc(displayio_render_frame_pixel_bytes(opts->width, opts->height, opts->depth));
    int status = 0;
    nlr_buf_t nlr;
    // nlr_push returns 0 the first time; an exception raised while rendering jumps back here with
    // a nonzero result. The buffers are allocated before this point, so both paths reach the frees
    // below with valid pointers. Only the normal path calls nlr_pop, as a raise has already
    // removed the handler.
    if (nlr_push(&nlr) == 0) {
        if (!displayio_render_frame(elem->value, opts->width, opts->height, opts->depth, rgb, mask, raw)) {
            fputs("ombrix run: --render-png: depth must be 16, 24 or 32\n", stderr);
            status = 1;
        }
        nlr_pop();
    } else {
        fputs("ombrix run: --render-png: ", stderr);
        ks_obj_print_exception(&ks_plat_print, (ks_obj_t)nlr.ret_val);
        status = 1;
    }
    if (status == 0 && !write_png(opts->path, opts->width, opts->height, rgb)) {
        fprintf(stderr, "ombrix run: --render-png: can't write '%s'\n", opts->path);
        status = 1;
    }
    free(rgb);
    free(mask);
    free(raw);
    return status;
}
