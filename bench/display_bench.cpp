// Timings of the display code on the host, run by bench/display.py: filling a
// full 320x240 frame of a typical tree at 16 bits per pixel through the
// fill-area path, and bitmaptools.blit, fill_region and rotozoom on a 320x240
// bitmap. Prints one "name microseconds-per-run" line per measurement (the
// median of several rounds).
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ks_test_env.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/colorspace.h"

// Times native display code against a scene built by a script. main starts the interpreter on the
// two static buffers, runs the script in a fresh dictionary, then looks up the scene root and the
// functions to time by name. The frame is filled by calling the layer code directly, while the
// bitmap operations are called through their script functions. Each measurement goes through
// median_us, which reads now_us around every round. The environment has to be set up before the
// first object is made and is torn down last.
alignas(16) static uint8_t heap[4 * 1024 * 1024];
alignas(16) static uint8_t pystack[16 * 1024];

// The names root, do_blit, do_fill and do_rotozoom are looked up by main, so they must stay in
// step with it. Both big bitmaps are made here, once, which keeps their allocation out of the
// timings.
static const char *const tree =
    "import displayio, vectorio, bitmaptools\n"
    "tiles = displayio.Bitmap(128, 64, 16)\n"
    "for i in range(128 * 64):\n"
    "    tiles[i] = (i * 7 + i // 128) % 16\n"
    "pal = displayio.Palette(16)\n"
    "for i in range(16):\n"
    "    pal[i] = i * 0x0F0E0D\n"
    "root = displayio.Group()\n"
    "grid = displayio.TileGrid(tiles, pixel_shader=pal, width=20, height=15, tile_width=16, tile_height=16)\n"
    "for i in range(300):\n"
    "    grid[i] = i % 32\n"
    "root.append(grid)\n"
    "text_pal = displayio.Palette(2)\n"
    "text_pal.make_transparent(0)\n"
    "text_pal[1] = 0xFFFFFF\n"
    "for k in range(2):\n"
    "    t = displayio.Bitmap(120, 16, 2)\n"
    "    for i in range(0, 120 * 16, 3):\n"
    "        t[i] = 1\n"
    "    root.append(displayio.TileGrid(t, pixel_shader=text_pal, x=10 + 150 * k, y=10))\n"
    "root.append(vectorio.Circle(pixel_shader=pal, radius=30, x=80, y=150, color_index=3))\n"
    "root.append(vectorio.Rectangle(pixel_shader=pal, width=100, height=40, x=180, y=120, color_index=5))\n"
    "root.append(vectorio.Polygon(pixel_shader=pal, points=[(0, 0), (60, 10), (30, 50)], x=200, y=180, color_index=9))\n"
    "big = displayio.Bitmap(320, 240, 65536)\n"
    "src = displayio.Bitmap(320, 240, 65536)\n"
    "src.fill(0x1234)\n"
    "def do_blit():\n"
    "    bitmaptools.blit(big, src, 0, 0)\n"
    "def do_fill():\n"
    "    bitmaptools.fill_region(big, 0, 0, 320, 240, 0xF800)\n"
    "def do_rotozoom():\n"
    "    bitmaptools.rotozoom(big, src, angle=0.5)\n";

static double now_us() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 500 ns give 2000000.5. The monotonic clock is not moved when the system time is set,
    // so differences stay meaningful.
    return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

template <typename F>
static double median_us(F f, int rounds) {
    std::vector<double> t;
    for (int i = 0; i < rounds; i++) {
        double a = now_us();
        f();
        t.push_back(now_us() - a);
    }
    std::sort(t.begin(), t.end());
    // With 21 sorted rounds this is index 10, with ten values on either side. At least one round
    // is needed, or the index would fall outside the empty vector.
    return t[t.size() / 2];
}

int main() {
    ks_test_env_init(heap, sizeof(heap), pystack, sizeof(pystack));
    ks_obj_t globals = ks_obj_new_dict(0);
    ks_obj_t exc = raised_by([&] {
        ks_lexer_t *lex = ks_lexer_new_from_str_len(qstr_from_str("<bench>"), tree, strlen(tree), 0);
        ks_obj_dict_t *g = (ks_obj_dict_t *)KS_OBJ_TO_PTR(globals);
        ks_parse_compile_execute(lex, KS_PARSE_FILE_INPUT, g, g);
    });
    if (exc != KS_OBJ_NULL) {
        fprintf(stderr, "bench tree failed: %s\n", raised_message(exc).c_str());
        return 1;
    }
    auto global = [&](const char *name) { return ks_obj_dict_get(globals, KS_OBJ_NEW_QSTR(qstr_from_str(name))); };
    static displayio_buffer_transform_t display = {0, 0, 1, 1, 1, 320, 240, false, false, false};
    static _displayio_colorspace_t cs = {};
    cs.depth = 16;
    cs.bytes_per_cell = 2;
    cs.reverse_bytes_in_word = true;
    cs.pixels_in_byte_share_row = true;
    ks_obj_t root = global("root");
    displayio_layer_update_transform(root, &display);
    // One bit for each pixel: 76800 / 32 = 2400 words.
    static uint32_t mask[320 * 240 / 32];
    static uint16_t buffer[320 * 240];
    displayio_area_t area = {0, 0, 320, 240, nullptr};
    double frame = median_us([&] {
        // Both buffers are cleared inside the timed function, so each round starts from the same
        // state and the clearing counts in the frame time.
        memset(mask, 0, sizeof(mask));
        memset(buffer, 0, sizeof(buffer));
        displayio_layer_fill_area(root, &cs, &area, mask, (uint32_t *)buffer);
    }, 21);
    printf("frame_fill_320x240_16bpp %.1f\n", frame);
    const char *ops[] = {"do_blit", "do_fill", "do_rotozoom"};
    for (const char *op : ops) {
        ks_obj_t f = global(op);
        double t = median_us([&] { ks_call_function_0(f); }, 11);
        // Skips the "do_" prefix, so do_blit is printed as blit.
        printf("%s %.1f\n", op + 3, t);
    }
    ks_test_env_deinit();
    return 0;
}
