// `ombrix run --render-png OUT.png`: the picture a program left in its global
// `root`, written as a PNG file.
#pragma once

#include <stdint.h>
#include "py/obj.h"

struct render_png_options {
    const char *path = nullptr;  // no rendering when null
    uint16_t width = 320;
    uint16_t height = 240;
    uint8_t depth = 16;
};

// Parses "WxH" into the options; false when malformed.
bool render_png_parse_size(const char *text, render_png_options *opts);
// Renders globals["root"] and writes the PNG; returns 0, or 1 after reporting
// a problem on stderr (no root, a tree that does not fit, a write failure).
int render_png_from_globals(ks_obj_dict_t *globals, const render_png_options *opts);
