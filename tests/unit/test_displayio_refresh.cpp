// The change reporting of the display tree: the rectangles get_refresh_areas
// reports after each kind of change (moves, tile and bitmap changes, palette
// changes, hiding, removal, shape changes), that finish_refresh clears them,
// and that a refresh which is skipped (areas read, never finished) loses
// nothing. Also the colour arithmetic and read-only bitmaps, which Python
// cannot reach.
#include <string>
#include <tuple>
#include <vector>

#include "ks_test_env.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/colorspace.h"
#include "shared-module/bitmaptools/__init__.h"

namespace {

// Checks the display tree by building scenes in Python, changing them, and reading the results
// back through the C interface. A rectangle is held as x1, y1, x2, y2 with the right and bottom
// edges excluded, so a single changed pixel reads (102, 53, 103, 54). Tests that look at reported
// areas first drain the marks left by building the scene, then make one change, so what is read
// next comes from that change alone. Other tests render whole frames into memory and compare
// pixels, or call the conversion and bitmap functions directly.
typedef std::tuple<int, int, int, int> rect;

// Gives each test a fresh interpreter environment and a dict that serves as the scripts' globals.
// Objects are created with run(), fetched by name with global(), and the tree is always entered
// through the script variable `root`.
class DisplayRefresh : public ::testing::Test {
protected:
    // Static, so the same storage is reused by each SetUp; nothing allocated in it may be kept
    // across a SetUp or TearDown.
    alignas(16) static inline uint8_t heap[1024 * 1024];
    alignas(16) static inline uint8_t pystack[16 * 1024];
    // The upright 320 x 240 display: origin (0, 0), steps of +1 in both directions, scale 1, then
    // the flags mirror_x, mirror_y and transpose_xy, all off.
    static inline displayio_buffer_transform_t display = {0, 0, 1, 1, 1, 320, 240, false, false, false};
    void SetUp() override {
        ks_test_env_init(heap, sizeof(heap), pystack, sizeof(pystack));
        // Has to follow the environment's start, since the dict is an object of that environment;
        // a repeated SetUp therefore also drops all the script names of the previous round.
        globals = ks_obj_new_dict(0);
    }
    void TearDown() override {
        ks_test_env_deinit();
    }

    // Runs src in the test's globals; the message of what it raised, or "".
    std::string run(const std::string &src) {
        // The source is compiled inside the guarded call too, so a syntax error comes back as text
        // just like an exception raised while running.
        ks_obj_t exc = raised_by([&] {
            ks_lexer_t *lex = ks_lexer_new_from_str_len(qstr_from_str("<scene>"), src.data(), src.size(), 0);
            ks_obj_dict_t *g = (ks_obj_dict_t *)KS_OBJ_TO_PTR(globals);
            // The same dict is passed as globals and locals, so names a script assigns are still
            // there for the next run() and for global().
            ks_parse_compile_execute(lex, KS_PARSE_FILE_INPUT, g, g);
        });
        // Joins the type name and the message, for example "RuntimeError: Read-only"; comparing
        // with "" therefore shows the exception itself when a script fails.
        return exc == KS_OBJ_NULL ? std::string() : std::string(qstr_str(ks_obj_get_type(exc)->name)) + ": " +
                                                        raised_message(exc);
    }

    ks_obj_t global(const char *name) {
        return ks_obj_dict_get(globals, KS_OBJ_NEW_QSTR(qstr_from_str(name)));
    }

    displayio_group_t *root() {
        return (displayio_group_t *)KS_OBJ_TO_PTR(global("root"));
    }

    // Puts `root` on the display and completes a first refresh.
    void show() {
        // The transform comes first because the areas are in display coordinates. Reading and then
        // finishing is the same cycle a real refresh goes through; the areas read here are thrown
        // away.
        displayio_group_update_transform(root(), &display);
        areas();
        displayio_group_finish_refresh(root());
    }

    // Copies the linked list in its own order, and callers compare whole vectors, so the order of
    // the rectangles is part of what the tests fix. An empty vector means nothing needs redrawing.
    // Reading does not clear any marks; that takes displayio_group_finish_refresh.
    std::vector<rect> areas() {
        std::vector<rect> out;
        for (const displayio_area_t *a = displayio_group_get_refresh_areas(root(), nullptr); a != nullptr; a = a->next) {
            out.emplace_back(a->x1, a->y1, a->x2, a->y2);
        }
        return out;
    }

    ks_obj_t globals = KS_OBJ_NULL;
};

// One layer of each kind, far enough apart that their areas cannot be confused. `single` covers
// (100, 50)-(106, 55) and `poly` (150, 150)-(160, 160). `sg` doubles its content, so the 8-pixel
// tile 1 of `st` lands on (216, 100)-(232, 116). The palette `p` is shared by `t`, `single` and
// `poly`, while `st` has its own and so stays out of the palette case.
const char *const scene =
    "import displayio, vectorio\n"
    "b = displayio.Bitmap(32, 16, 4)\n"
    "p = displayio.Palette(4)\n"
    "root = displayio.Group()\n"
    "g = displayio.Group(x=4, y=2)\n"
    "root.append(g)\n"
    "t = displayio.TileGrid(b, pixel_shader=p, width=4, height=2, tile_width=8, tile_height=8, x=10, y=20)\n"
    "g.append(t)\n"
    "one = displayio.Bitmap(6, 5, 2)\n"
    "single = displayio.TileGrid(one, pixel_shader=p, x=100, y=50)\n"
    "root.append(single)\n"
    "sg = displayio.Group(scale=2, x=200, y=100)\n"
    "root.append(sg)\n"
    "st = displayio.TileGrid(b, pixel_shader=displayio.Palette(4), width=2, height=1, tile_width=8, tile_height=8)\n"
    "sg.append(st)\n"
    "poly = vectorio.Polygon(pixel_shader=p, points=[(0, 0), (10, 0), (0, 10)], x=150, y=150)\n"
    "root.append(poly)\n";

// One row of the table: `change` is Python run on the freshly shown scene, and `what` labels the
// failure messages.
struct refresh_case {
    const char *what;
    const char *change;
    // In reported order. A short move gives one union: (14, 22, 46, 38) and (15, 22, 47, 38) make
    // (14, 22, 47, 38). A move from x 14 to x 104 stays two rectangles, the new place before the
    // old one, whereas the polygon's far change lists the old place first.
    std::vector<rect> expected;
};

// Display coordinates: g is at (4, 2), so t covers (14, 22)-(46, 38).
const refresh_case cases[] = {
    {"nothing changed", "pass", {}},
    {"grid moved by one pixel: one union", "t.x = 11", {{14, 22, 47, 38}}},
    {"grid moved far: current then previous", "t.x = 100", {{104, 22, 136, 38}, {14, 22, 46, 38}}},
    {"one tile changed", "t[1, 0] = 2", {{22, 22, 30, 30}}},
    {"the same tile set again still marks it", "t[3, 1] = 0", {{38, 30, 46, 38}}},
    {"two tiles: their union", "t[0, 0] = 1\nt[3, 1] = 1", {{14, 22, 46, 38}}},
    {"palette entry changed: every layer using it, back layer first", "p[1] = 0x123456",
     {{14, 22, 46, 38}, {100, 50, 106, 55}, {150, 150, 160, 160}}},
    {"palette entry set to its colour: nothing", "p[0] = 0", {}},
    {"group hidden: where its grid was", "g.hidden = True", {{14, 22, 46, 38}}},
    {"group moved: its grid moved", "g.x = 5", {{14, 22, 47, 38}}},
    {"pixel of a one-tile grid's bitmap", "one[2, 3] = 1", {{102, 53, 103, 54}}},
    {"grid flipped: all of it", "single.flip_x = True\n", {{100, 50, 106, 55}}},
    {"tile in a scaled group", "st[1] = 3", {{216, 100, 232, 116}}},
    {"grid removed: the group's vacated area", "g.remove(t)", {{14, 22, 46, 38}}},
    {"polygon points changed (far): old then new", "poly.points = [(100, 100), (110, 100), (100, 110)]",
     {{150, 150, 160, 160}, {250, 250, 260, 260}}},
    {"polygon grown in place: one union", "poly.points = [(0, 0), (12, 0), (0, 12)]", {{150, 150, 162, 162}}},
    {"shape hidden: where it is", "poly.hidden = True", {{150, 150, 160, 160}}},
};

TEST_F(DisplayRefresh, AreasAfterEachChange) {
    for (const refresh_case &c : cases) {
        // The test framework has already called SetUp once; calling it again per case gives each
        // change an untouched scene, so cases cannot affect one another.
        SetUp();
        ASSERT_EQ(run(scene), "") << c.what;
        show();
        // Marks left over from building the scene would be mixed into the case's result, so the
        // case is abandoned here rather than compared.
        ASSERT_EQ(areas(), std::vector<rect>{}) << c.what << ": marks left after the first refresh";
        ASSERT_EQ(run(c.change), "") << c.what;
        EXPECT_EQ(areas(), c.expected) << c.what;
        // A skipped refresh (areas read, not finished) reports the same again.
        EXPECT_EQ(areas(), c.expected) << c.what << " (after a skipped refresh)";
        displayio_group_finish_refresh(root());
        EXPECT_EQ(areas(), std::vector<rect>{}) << c.what << " (after the refresh)";
        TearDown();
    }
    // The loop has torn down its last environment, and the framework calls TearDown once more
    // after the body, so it needs a live one to close. A failed ASSERT inside the loop returns
    // before the loop's own TearDown and leaves one open in the same way.
    SetUp();
}

// A hidden grid no longer draws, yet its old place must be repainted, so the area has to be
// repeated until a refresh is finished. Showing it again reports the same place once more.
TEST_F(DisplayRefresh, HiddenGridReportedUntilRefreshed) {
    ASSERT_EQ(run(scene), "");
    show();
    ASSERT_EQ(run("t.hidden = True"), "");
    EXPECT_EQ(areas(), (std::vector<rect>{{14, 22, 46, 38}}));
    EXPECT_EQ(areas(), (std::vector<rect>{{14, 22, 46, 38}}));
    displayio_group_finish_refresh(root());
    EXPECT_EQ(areas(), std::vector<rect>{});
    ASSERT_EQ(run("t.hidden = False"), "");
    EXPECT_EQ(areas(), (std::vector<rect>{{14, 22, 46, 38}}));
}

TEST_F(DisplayRefresh, BitmapChangeInFlippedAndTransposedGrids) {
    ASSERT_EQ(run(scene), "");
    // Set before show(), so the full-grid mark caused by flipping is used up there and only the
    // later pixel write is reported.
    ASSERT_EQ(run("single.flip_x = True\n"), "");
    show();
    ASSERT_EQ(run("one[2, 3] = 1"), "");
    // `one` is 6 pixels wide, so column 2 is drawn at column 5 - 2 = 3: x is 100 + 3 = 103, while
    // row 3 stays at y 53.
    EXPECT_EQ(areas(), (std::vector<rect>{{103, 53, 104, 54}}));
    displayio_group_finish_refresh(root());
    ASSERT_EQ(run("single.flip_x = False\nsingle.transpose_xy = True\n"), "");
    // Drains the marks made by changing the orientation; without this the whole grid would be
    // reported instead of the one pixel.
    areas();
    displayio_group_finish_refresh(root());
    ASSERT_EQ(run("one[2, 3] = 0"), "");
    // Transposing swaps the axes: bitmap (2, 3) is drawn 3 across and 2 down, at (103, 52).
    EXPECT_EQ(areas(), (std::vector<rect>{{103, 52, 104, 53}}));
}

TEST_F(DisplayRefresh, PaletteSameColourLeavesNoMark) {
    ASSERT_EQ(run("import displayio\np = displayio.Palette(4)\np[1] = 5\n"), "");
    // Works on the palette alone, with no tree around it, so the mark and its clearing are seen
    // directly on the object.
    displayio_palette_t *p = (displayio_palette_t *)KS_OBJ_TO_PTR(global("p"));
    EXPECT_TRUE(p->needs_refresh);
    displayio_palette_finish_refresh(p);
    // Neither write changes a colour: entry 1 already holds 5 and entry 0 still has its starting
    // 0. Making an entry transparent below does count as a change.
    ASSERT_EQ(run("p[1] = 5\np[0] = 0\n"), "");
    EXPECT_FALSE(p->needs_refresh);
    ASSERT_EQ(run("p.make_transparent(3)\n"), "");
    EXPECT_TRUE(p->needs_refresh);
}

TEST_F(DisplayRefresh, ColourArithmetic) {
    // Channels are only shifted up, leaving the low bits zero: 31 << 3 is 0xF8 and 63 << 2 is
    // 0xFC. The RGB555 case below differs in that full channels do reach 0xFF.
    EXPECT_EQ(displayio_colorspace_to_rgb888(DISPLAYIO_COLORSPACE_RGB565, 0xFFFF), 0xF8FCF8u);
    EXPECT_EQ(displayio_colorspace_to_rgb888(DISPLAYIO_COLORSPACE_RGB555, 0x7FFF), 0xFFFFFFu);
    // Swapping the bytes of 0x00F8 gives 0xF800, which is full red in RGB565.
    EXPECT_EQ(displayio_colorspace_to_rgb888(DISPLAYIO_COLORSPACE_RGB565_SWAPPED, 0x00F8), 0xF80000u);
    // Only the low byte counts as the grey level, so the 0x12 above it is ignored.
    EXPECT_EQ(displayio_colorspace_to_rgb888(DISPLAYIO_COLORSPACE_L8, 0x1280), 0x808080u);
    // Red, green and blue lie 80 apart on the hue scale, which is the scale tricolor_hue is given
    // in.
    EXPECT_EQ(displayio_colorconverter_compute_hue(0xFF0000), 0);
    EXPECT_EQ(displayio_colorconverter_compute_hue(0x00FF00), 80);
    EXPECT_EQ(displayio_colorconverter_compute_hue(0x0000FF), 160);
    _displayio_colorspace_t cs = {};
    cs.depth = 1;
    cs.tricolor = true;
    // Hue 0 is red, so red input matches the display's extra colour and gives 1, while white has
    // no hue and gives 0. With grayscale switched on below, both results are reversed.
    cs.tricolor_hue = 0;
    displayio_input_pixel_t in = {0xFF0000, 0, 0, 0, 0, 0};
    displayio_output_pixel_t out;
    displayio_convert_color(&cs, false, &in, &out);
    EXPECT_TRUE(out.opaque);
    EXPECT_EQ(out.pixel, 1u);
    in.pixel = 0xFFFFFF;
    displayio_convert_color(&cs, false, &in, &out);
    EXPECT_EQ(out.pixel, 0u);
    cs.grayscale = true;
    cs.grayscale_bit = 7;
    displayio_convert_color(&cs, false, &in, &out);
    EXPECT_EQ(out.pixel, 1u);  // grey keeps its luma bit
    in.pixel = 0xFF0000;
    displayio_convert_color(&cs, false, &in, &out);
    EXPECT_EQ(out.pixel, 0u);
    _displayio_colorspace_t c16 = {};
    c16.depth = 16;
    c16.reverse_bytes_in_word = true;
    in.pixel = 0xFF0000;
    displayio_convert_color(&c16, false, &in, &out);
    // Red is 0xF800 in RGB565, and reversing the bytes in the word turns that into 0x00F8.
    EXPECT_EQ(out.pixel, 0x00F8u);
    _displayio_colorspace_t c1 = {};
    c1.depth = 1;
    displayio_convert_color(&c1, false, &in, &out);
    // One bit with neither grayscale nor tricolor set offers no way to express a colour, and this
    // is signalled by clearing `opaque`.
    EXPECT_FALSE(out.opaque);
}

TEST_F(DisplayRefresh, ReadOnlyBitmapsRefuseWrites) {
    // At one bit per pixel a row of 32 pixels is exactly one word, so the four words are the four
    // rows. The bitmap uses this memory directly, which lets the test look for stray writes in it.
    static uint32_t words[4] = {0x80000000u, 0, 0, 0};
    displayio_bitmap_t *b = ks_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    common_hal_displayio_bitmap_construct_from_buffer(b, 32, 4, 1, words, true);
    // pixel 0 is the most significant bit of the row's first byte
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 0, 0), 0u);
    // On a little-endian machine the 0x80 of the first word is its fourth byte, which holds pixels
    // 24 to 31, and its top bit is pixel 24.
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 24, 0), 1u);
    EXPECT_EQ(displayio_bitmap_get_refresh_areas(b, nullptr), nullptr);
    ks_obj_t exc = raised_by([&] { common_hal_displayio_bitmap_fill(b, 1); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(raised_message(exc), "Read-only");
    exc = raised_by([&] { common_hal_displayio_bitmap_set_pixel(b, 0, 0, 1); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(words[0], 0x80000000u);
    globals = ks_obj_new_dict(0);
    // Makes the bitmap built in C visible to scripts as `ro`, so the refusals can also be checked
    // through the Python-level operations.
    ks_obj_dict_store(globals, KS_OBJ_NEW_QSTR(qstr_from_str("ro")), KS_OBJ_FROM_PTR(b));
    EXPECT_EQ(run("import bitmaptools\nbitmaptools.fill_region(ro, 0, 0, 4, 4, 1)\n"), "RuntimeError: Read-only");
    EXPECT_EQ(run("ro[0] = 1\n"), "RuntimeError: Read-only");
    EXPECT_EQ(run("ro.dirty()\n"), "RuntimeError: Read-only");
    // Checked again after the scripts, because raising the error is not enough: the refusal has to
    // come before the memory is touched.
    EXPECT_EQ(words[0], 0x80000000u);
}

TEST_F(DisplayRefresh, ReadintoStores24BitValues) {
    displayio_bitmap_t *b = ks_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    // Two pixels of 32 bits each, wider than the 24-bit values read. Six input bytes fill the row,
    // the first byte of each three becoming the highest: 11 22 33 gives 0x112233, with the top
    // byte left zero.
    common_hal_displayio_bitmap_construct(b, 2, 1, 32);
    globals = ks_obj_new_dict(0);
    ks_obj_dict_store(globals, KS_OBJ_NEW_QSTR(qstr_from_str("b32")), KS_OBJ_FROM_PTR(b));
    EXPECT_EQ(run("import bitmaptools, io\nbitmaptools.readinto(b32, io.BytesIO(b'\\x11\\x22\\x33\\x44\\x55\\x66'), 24)\n"),
        "");
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 0, 0), 0x112233u);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 1, 0), 0x445566u);
}

// Renders `root` into a w x h 16-bit frame placed by transform t.
static std::vector<uint16_t> render16(ks_obj_t root, const displayio_buffer_transform_t *t, int w, int h) {
    static displayio_buffer_transform_t placed;
    // Copied to static storage so that the address handed to the tree stays valid after this
    // function and the caller's transform are gone.
    placed = *t;
    static _displayio_colorspace_t cs = {};
    cs.depth = 16;
    cs.pixels_in_byte_share_row = true;
    displayio_layer_update_transform(root, &placed);
    // One bit per pixel rounded up to whole 32-bit words: 40 x 24 = 960 pixels take 30 words.
    std::vector<uint32_t> mask((w * h + 31) / 32);
    // Two spare pixels give one extra 32-bit word at the end, as the fill function takes the
    // buffer as 32-bit words; they are cut off again before frames are compared.
    std::vector<uint16_t> px(w * h + 2);
    displayio_area_t area = {0, 0, (int16_t)w, (int16_t)h, nullptr};
    displayio_layer_fill_area(root, &cs, &area, mask.data(), (uint32_t *)px.data());
    px.resize(w * h);
    return px;
}

// Rotated displays place the root with mirrored and transposed transforms;
// every layer must then show the upright picture turned as a whole.
TEST_F(DisplayRefresh, RotatedDisplaysShowTheTurnedPicture) {
    const int W = 40, H = 24;
    // The irregular pixel pattern, a transparent colour, a scaled group, and flipped and
    // transposed grids make a wrongly combined mirror or transpose visible in the result.
    ASSERT_EQ(run("import displayio, vectorio\n"
                  "b = displayio.Bitmap(12, 8, 16)\n"
                  "for i in range(96):\n"
                  "    b[i] = (i * 7 + i // 12) % 16\n"
                  "p = displayio.Palette(16)\n"
                  "for i in range(16):\n"
                  "    p[i] = i * 0x0F1E2D\n"
                  "p.make_transparent(3)\n"
                  "root = displayio.Group()\n"
                  "g = displayio.Group(scale=2, x=1, y=2)\n"
                  "root.append(g)\n"
                  "t = displayio.TileGrid(b, pixel_shader=p, width=2, height=1, tile_width=6, tile_height=8, x=1)\n"
                  "t[0] = 1\n"
                  "t.flip_x = True\n"
                  "g.append(t)\n"
                  "u = displayio.TileGrid(b, pixel_shader=p, x=26, y=12)\n"
                  "u.transpose_xy = True\n"
                  "u.flip_y = True\n"
                  "root.append(u)\n"
                  "root.append(vectorio.Polygon(pixel_shader=p, points=[(0, 0), (7, 2), (3, 6)], x=30, y=1, color_index=9))\n"
                  "root.append(vectorio.Circle(pixel_shader=p, radius=3, x=5, y=18, color_index=12))\n"),
        "");
    displayio_buffer_transform_t upright = {0, 0, 1, 1, 1, W, H, false, false, false};
    std::vector<uint16_t> a = render16(global("root"), &upright, W, H);
    // the turned pictures: clockwise, half turn, counter-clockwise
    auto turned = [&](int kind) {
        // Quarter turns exchange width and height; only the half turn, kind 1, keeps them.
        int tw = kind == 1 ? W : H, th = kind == 1 ? H : W;
        std::vector<uint16_t> out(tw * th);
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                int nx, ny;
                if (kind == 0) {
                    // Clockwise: the top left pixel (0, 0) goes to (23, 0), the top right of the
                    // 24-wide result.
                    nx = H - 1 - y;
                    ny = x;
                } else if (kind == 1) {
                    nx = W - 1 - x;
                    ny = H - 1 - y;
                } else {
                    // Counter-clockwise: (0, 0) goes to (0, 39), the bottom left.
                    nx = y;
                    ny = W - 1 - x;
                }
                out[ny * tw + nx] = a[y * W + x];
            }
        }
        return out;
    };
    // 90: transposed and mirrored in x; 180: both mirrors; 270: transposed, mirrored in y
    displayio_buffer_transform_t r90 = {(int16_t)H, 0, -1, 1, 1, H, W, true, false, true};
    // A mirrored axis starts at its far edge and steps by -1, so the origin is the full width or
    // height rather than 0.
    displayio_buffer_transform_t r180 = {(int16_t)W, (int16_t)H, -1, -1, 1, W, H, true, true, false};
    displayio_buffer_transform_t r270 = {0, (int16_t)W, 1, -1, 1, H, W, false, true, true};
    std::vector<uint16_t> b90 = render16(global("root"), &r90, H, W);
    std::vector<uint16_t> b180 = render16(global("root"), &r180, W, H);
    std::vector<uint16_t> b270 = render16(global("root"), &r270, H, W);
    EXPECT_EQ(b180, turned(1));
    // Either turning direction is accepted for the transposed and x-mirrored transform, but the
    // other quarter turn must then be its opposite; two equal turns would fail.
    bool cw = b90 == turned(0) && b270 == turned(2);
    bool ccw = b90 == turned(2) && b270 == turned(0);
    EXPECT_TRUE(cw || ccw);
    // Blank frames would satisfy all the comparisons above, so the picture must contain something.
    EXPECT_NE(a, std::vector<uint16_t>(W * H, 0));
}

// Whatever changes, every pixel that looks different afterwards lies inside a
// reported rectangle: on upright and rotated displays, for each kind of change.
TEST_F(DisplayRefresh, ReportedAreasCoverEveryChangedPixel) {
    const int W = 48, H = 32;
    const char *setup =
        "import displayio, vectorio\n"
        "b = displayio.Bitmap(12, 8, 16)\n"
        "for i in range(96):\n"
        "    b[i] = (i * 7 + i // 12) % 16\n"
        "one = displayio.Bitmap(5, 4, 16)\n"
        "one.fill(4)\n"
        "two = displayio.Bitmap(5, 4, 16)\n"
        "two.fill(6)\n"
        "p = displayio.Palette(16)\n"
        "for i in range(16):\n"
        "    p[i] = i * 0x0F1E2D + 0x010101\n"
        "root = displayio.Group()\n"
        "g = displayio.Group(scale=2, x=2, y=1)\n"
        "root.append(g)\n"
        "t = displayio.TileGrid(b, pixel_shader=p, width=2, height=1, tile_width=6, tile_height=8, x=1)\n"
        "t.flip_y = True\n"
        "g.append(t)\n"
        "s = displayio.TileGrid(one, pixel_shader=p, x=30, y=20)\n"
        "s.transpose_xy = True\n"
        "s.flip_x = True\n"
        "root.append(s)\n"
        "c = vectorio.Circle(pixel_shader=p, radius=4, x=40, y=6, color_index=11)\n"
        "root.append(c)\n";
    // Each entry must alter at least one pixel of the rendered frame, which is checked at the end
    // of the round.
    const char *changes[] = {
        "t[0] = 1", "t.x = 2", "t.flip_x = True", "t.transpose_xy = True", "one[1, 2] = 9", "one[4, 0] = 1",
        "p[7] = 0xFFFFFF", "g.hidden = True", "g.x = 3", "g.scale = 1", "s.hidden = True", "s.y = 2",
        "c.x = 10", "c.radius = 6", "c.color_index = 2", "root.remove(c)", "g.remove(t)", "s.bitmap = two",
    };
    displayio_buffer_transform_t transforms[] = {
        {0, 0, 1, 1, 1, W, H, false, false, false},
        {(int16_t)H, 0, -1, 1, 1, H, W, true, false, true},
        {(int16_t)W, (int16_t)H, -1, -1, 1, W, H, true, true, false},
        {0, (int16_t)W, 1, -1, 1, H, W, false, true, true},
    };
    for (const displayio_buffer_transform_t &t : transforms) {
        int w = t.transpose_xy ? H : W, h = t.transpose_xy ? W : H;
        for (const char *change : changes) {
            SetUp();
            ASSERT_EQ(run(setup), "");
            // The frame before the change is rendered first, and the marks from building and
            // placing the scene are then drained.
            std::vector<uint16_t> before = render16(global("root"), &t, w, h);
            areas();
            displayio_group_finish_refresh(root());
            ASSERT_EQ(run(change), "") << change;
            // Read before the second render, which applies the transform again and could disturb
            // the marks.
            std::vector<rect> reported = areas();
            std::vector<uint16_t> after = render16(global("root"), &t, w, h);
            int missed = 0;
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    if (before[y * w + x] == after[y * w + x]) {
                        continue;
                    }
                    bool inside = false;
                    for (const rect &r : reported) {
                        // The right and bottom edges are excluded, matching how the areas are
                        // defined.
                        inside = inside || (x >= std::get<0>(r) && y >= std::get<1>(r) && x < std::get<2>(r) &&
                                            y < std::get<3>(r));
                    }
                    missed += !inside;
                }
            }
            EXPECT_EQ(missed, 0) << change << " on a display with transpose " << t.transpose_xy << " mirror "
                                 << t.mirror_x << t.mirror_y;
            // A change without visible effect would make the coverage check pass while testing
            // nothing.
            EXPECT_NE(before, after) << change;
            TearDown();
        }
    }
    SetUp();
}

// Depths below 8 pack pixels into bytes: along rows or down columns, first
// pixel in the low or the high bits.
TEST_F(DisplayRefresh, PackedDepthsFollowTheFormat) {
    const int W = 16, H = 8;
    ASSERT_EQ(run("import displayio\n"
                  "b = displayio.Bitmap(16, 8, 2)\n"
                  "for i in range(128):\n"
                  "    b[i] = 1 if (i * 5 + i // 16) % 3 == 0 else 0\n"
                  "p = displayio.Palette(2)\n"
                  "p[1] = 0xFFFFFF\n"
                  "root = displayio.Group()\n"
                  "root.append(displayio.TileGrid(b, pixel_shader=p))\n"),
        "");
    static displayio_buffer_transform_t upright = {0, 0, 1, 1, 1, W, H, false, false, false};
    displayio_layer_update_transform(global("root"), &upright);
    displayio_bitmap_t *b = (displayio_bitmap_t *)KS_OBJ_TO_PTR(global("b"));
    for (int depth : {1, 2, 4}) {
        for (int share = 0; share < 2; share++) {
            for (int reverse = 0; reverse < 2; reverse++) {
                static _displayio_colorspace_t cs;
                cs = {};
                cs.depth = (uint8_t)depth;
                cs.grayscale = true;
                // Selects the top `depth` bits of the luma, so white gives all ones: at depth 2
                // the bit is 6 and white becomes 3.
                cs.grayscale_bit = (uint8_t)(8 - depth);
                cs.pixels_in_byte_share_row = share;
                cs.reverse_pixels_in_byte = reverse;
                // 4 x 32 bits cover the 128 pixels, and the 16-word buffer is 64 bytes, exactly
                // what depth 4 needs. Both must start at zero in each round.
                uint32_t mask[4] = {0};
                uint32_t buffer[16] = {0};
                displayio_area_t area = {0, 0, W, H, nullptr};
                // The grid fills the whole area with opaque pixels, so the call must report it as
                // completely covered.
                EXPECT_TRUE(displayio_layer_fill_area(global("root"), &cs, &area, mask, buffer));
                uint8_t expected[64] = {0};
                int ppb = 8 / depth;
                for (int k = 0; k < W * H; k++) {
                    uint32_t v = common_hal_displayio_bitmap_get_pixel(b, (int16_t)(k % W), (int16_t)(k / W)) ?
                        (1u << depth) - 1 : 0;
                    // Position in the packed pixel sequence: divided by `ppb` it gives the byte,
                    // and the remainder the place inside that byte. Along rows it is simply k.
                    int offset = k;
                    if (!share) {
                        int row = k / W, col = k % W;
                        // Each byte holds `ppb` rows of one column, and bytes run across the width
                        // before the next band of rows starts. At depth 2, pixel x 1, y 5 gives 1
                        // * 4 + 1 * 4 * 16 + 1 = 69, which is byte 17, second place.
                        offset = col * ppb + (row / ppb) * ppb * W + row % ppb;
                    }
                    int shift = (offset % ppb) * depth;
                    if (reverse) {
                        // Counts places from the high end instead: at depth 2 the shifts 0, 2, 4,
                        // 6 become 6, 4, 2, 0.
                        shift = (ppb - 1) * depth - shift;
                    }
                    expected[offset / ppb] |= (uint8_t)(v << shift);
                }
                // Compares only the bytes this depth uses: 16, 32 or 64.
                EXPECT_EQ(memcmp(buffer, expected, W * H * depth / 8), 0)
                    << "depth " << depth << " share " << share << " reverse " << reverse;
            }
        }
    }
}

}  // namespace
