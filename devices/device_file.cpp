// The device file (TOML): which models sit on which pins and buses. Sections:
//   [[button]] name, pin, active = "low"|"high", idle = "float"|"low"|"high"
//   [[led]] name, pin                       (a named output line, for reading back)
//   [[encoder]] name, pin_a, pin_b
//   [[i2c]] address, size = 256, registers = [bytes from register 0]
//   [[spi]] name, cs, mode = 0, max_frequency (0: any), byte_time_us (whole bus)
//   [[sdcard]] name = "sd", cs = "CS", image, type = "v1"|"v2"|"sdhc", blocks, inserted,
//              csd_structure (0..3, to try cards with a CSD format of another version)
//   [uart] link = path of a symbolic link to the board UART's pseudo-terminal
//   [wifi] is read by the networking code, not here.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "devices/world.h"

namespace world {
namespace {

// Builds the board's models from the parsed TOML and stores them in the_models(). load_device_file
// walks the sections in a fixed order, whatever their order in the file; each visits the tables of
// one section and calls a lambda that checks the fields, makes the model, or returns false with a
// message in error. pin_of and level_of translate pin and level words for those lambdas. The first
// failure skips the later sections, while models added before it stay in place. error should be
// empty on entry, because each supplies its own text only when it finds none.
bool pin_of(const toml::table &t, const char *key, pin_ref *out, std::string *error, bool required = true) {
    auto v = t[key].value<std::string>();
    if (!v) {
        if (required) *error = std::string("missing ") + key;
        return !required;
    }
    if (!vx_pin_parse(v->c_str(), &out->port, &out->line)) {
        *error = "unknown pin '" + *v + "'";
        return false;
    }
    return true;
}

// Clears *ok on an unknown word but never sets it, so one flag can collect the result of several
// calls; the caller must start it at true.
int level_of(const std::string &s, int fallback, bool *ok) {
    if (s == "low" || s == "0") return 0;
    if (s == "high" || s == "1") return 1;
    if (s == "float" || s == "none") return VX_LEVEL_FLOAT;
    *ok = false;
    return fallback;
}

// A missing section counts as success with no entries, while a key of that name that is not an
// array is an error. fn ends the walk by returning false.
template <typename Fn>
bool each(const toml::table &root, const char *section, std::string *error, Fn fn) {
    const toml::array *arr = root[section].as_array();
    if (!root.contains(section)) return true;
    if (!arr) {
        *error = std::string("[[") + section + "]] must be an array of tables";
        return false;
    }
    int index = 0;
    for (const toml::node &n : *arr) {
        const toml::table *t = n.as_table();
        // Entries are numbered from 1, so a second button without a name is reported as "button
        // #2: missing name".
        std::string where = std::string(section) + " #" + std::to_string(++index);
        if (!t || !fn(*t, where)) {
            if (error->empty()) *error = "bad entry";
            *error = where + ": " + *error;
            return false;
        }
    }
    return true;
}

}  // namespace

bool load_device_file(const std::string &path, std::string *error) {
    toml::parse_result parsed = toml::parse_file(path);
    // With TOML_EXCEPTIONS at 0 a syntax error or unreadable file comes back inside the result
    // instead of being thrown, so this test must come before table() is used.
    if (!parsed) {
        *error = std::string(parsed.error().description()) + " at line " +
                 std::to_string(parsed.error().source().begin.line);
        return false;
    }
    const toml::table &root = parsed.table();
    models &m = the_models();

    bool ok = each(root, "button", error, [&](const toml::table &t, const std::string &) {
        button b;
        std::string name = t["name"].value_or(std::string());
        // The comma expression stores the message and returns false in one statement; the other
        // lambdas use the same form.
        if (name.empty()) return *error = "missing name", false;
        if (!pin_of(t, "pin", &b.pin, error)) return false;
        bool good = true;
        b.active = level_of(t["active"].value_or(std::string("low")), 0, &good);
        b.idle = level_of(t["idle"].value_or(std::string("float")), VX_LEVEL_FLOAT, &good);
        if (!good) return *error = "levels are low, high or float", false;
        m.buttons[name] = b;
        b.set(t["pressed"].value_or(false));
        return true;
    });
    ok = ok && each(root, "led", error, [&](const toml::table &t, const std::string &) {
        pin_ref p;
        std::string name = t["name"].value_or(std::string());
        if (name.empty()) return *error = "missing name", false;
        if (!pin_of(t, "pin", &p, error)) return false;
        m.named_pins[name] = p;
        return true;
    });
    ok = ok && each(root, "encoder", error, [&](const toml::table &t, const std::string &) {
        encoder e;
        std::string name = t["name"].value_or(std::string());
        if (name.empty()) return *error = "missing name", false;
        if (!pin_of(t, "pin_a", &e.a, error) || !pin_of(t, "pin_b", &e.b, error)) return false;
        // Both lines are driven to 0 before the encoder is stored, so it starts from a known pair
        // of levels.
        vx_gpio_drive(e.a.port, e.a.line, 0);
        vx_gpio_drive(e.b.port, e.b.line, 0);
        m.encoders[name] = e;
        return true;
    });
    ok = ok && each(root, "i2c", error, [&](const toml::table &t, const std::string &) {
        auto address = t["address"].value<int64_t>();
        if (!address || *address < 0 || *address > 0x7F) return *error = "address must be 0..0x7f", false;
        int64_t size = t["size"].value_or(int64_t(256));
        if (size < 1 || size > 65536) return *error = "size must be 1..65536", false;
        std::vector<uint8_t> initial;
        // make_registers leaves registers beyond the list at 0 and drops bytes beyond size: with
        // size = 2, the list [1, 2, 3] stores 1 and 2.
        if (const toml::array *regs = t["registers"].as_array()) {
            for (const toml::node &r : *regs) {
                auto v = r.value<int64_t>();
                if (!v || *v < 0 || *v > 255) return *error = "registers are bytes", false;
                initial.push_back(uint8_t(*v));
            }
        }
        m.register_files.push_back(make_registers(uint16_t(*address), size_t(size), initial));
        return true;
    });
    ok = ok && each(root, "spi", error, [&](const toml::table &t, const std::string &where) {
        pin_ref cs;
        if (!pin_of(t, "cs", &cs, error)) return false;
        int64_t mode = t["mode"].value_or(int64_t(0));
        if (mode < 0 || mode > 3) return *error = "mode must be 0..3", false;
        int64_t max_frequency = t["max_frequency"].value_or(int64_t(0));
        // This setting belongs to the whole bus, so when several entries give it, the last one
        // holds.
        if (auto bt = t["byte_time_us"].value<int64_t>()) vx_spi_set_byte_time_us(uint32_t(*bt));
        // An entry without a name is called after its position, such as "spi #1".
        m.shift_registers.push_back(
            make_shift_register(t["name"].value_or(where), cs, int(mode), uint32_t(max_frequency)));
        return true;
    });
    ok = ok && each(root, "sdcard", error, [&](const toml::table &t, const std::string &) {
        pin_ref cs;
        if (!t.contains("cs")) vx_pin_parse("CS", &cs.port, &cs.line);
        else if (!pin_of(t, "cs", &cs, error)) return false;
        std::string name = t["name"].value_or(std::string("sd"));
        std::string image = t["image"].value_or(std::string());
        if (image.empty()) return *error = "missing image", false;
        // 0 lets make_sd_card take the size from the image file. The upper bound keeps the cast to
        // uint32_t exact.
        int64_t blocks = t["blocks"].value_or(int64_t(0));
        if (blocks < 0 || blocks > int64_t(UINT32_MAX)) return *error = "blocks out of range", false;
        auto card = make_sd_card(name, cs, image, t["type"].value_or(std::string("sdhc")), uint32_t(blocks),
                                 t["inserted"].value_or(true), error);
        if (!card) return false;
        // Must follow make_sd_card, which builds the CSD that this changes. On a bad value the
        // card is released on return, which detaches it and closes its image.
        if (auto structure = t["csd_structure"].value<int64_t>()) {
            if (*structure < 0 || *structure > 3) return *error = "csd_structure must be 0..3", false;
            sd_card_set_csd_structure(*card, int(*structure));
        }
        // The map takes ownership; a second card of the same name replaces and releases the first.
        m.sd_cards[name] = std::move(card);
        return true;
    });
    // Reached with ok true only when all the sections above have loaded. An empty path from
    // board_uart_start is taken as failure.
    if (ok && root.contains("uart")) {
        std::string link = root["uart"]["link"].value_or(std::string());
        m.uart_path = board_uart_start(link);
        if (m.uart_path.empty()) return *error = "cannot open the board UART's pseudo-terminal", false;
    }
    return ok;
}

}  // namespace world
