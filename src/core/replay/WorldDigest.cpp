// World: the state text and its digest. A recording stores, at chosen frames, the
// SHA-256 of a canonical text of the whole simulated state, and a replay prints the
// same text at the same frame and compares: the world line (counters, level, camera,
// player, the random generator, god mode), a line per figure and per item in the
// world's order, and while the script machine lives, its globals and object slots
// sorted by name and its live processes in creation order.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/replay/Sha256.h"
#include "core/replay/StateText.h"
#include "core/world/World.h"

namespace quorvane {

namespace StateText {

std::string number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string out = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return out + "0.0";
    // The shortest digits that read back, and their decimal exponent.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, size_t(written.ptr - buffer));
    const size_t e = text.find('e');
    std::string digits(1, text[0]);
    if (e > 1) digits += text.substr(2, e - 2);
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

    if (magnitude >= 1e-4 && magnitude <= 9007199254740992.0) {
        if (exponent < 0) return out + "0." + std::string(size_t(-exponent - 1), '0') + digits;
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
        return out + digits.substr(0, whole) + "." + digits.substr(whole);
    }
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + tail;
}

std::string position(const Vec3& value) {
    return "SIMD3<Double>(" + number(value[0]) + ", " + number(value[1]) + ", " + number(value[2]) + ")";
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = uint8_t(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case 0: out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 32 || c == 127) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u{%02X}", unsigned(c));
                    out += escape;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string plain(const ScriptValue& value) {
    switch (value.kind()) {
        case ScriptValue::Kind::integer: return "int(" + std::to_string(value.asInt()) + ")";
        case ScriptValue::Kind::str: return "str(" + StateText::quoted(value.asStr()) + ")";
        case ScriptValue::Kind::list: return "list(" + list(value.asList()) + ")";
    }
    return "";
}

}  // namespace StateText

namespace {

// A name or "-" for none.
const std::string& orDash(const std::optional<std::string>& name) {
    static const std::string dash = "-";
    return name ? *name : dash;
}

std::string orDash(const std::optional<Vec3>& pos) { return pos ? StateText::position(*pos) : "-"; }

const char* flag(bool on) { return on ? "true" : "false"; }

// Appends the fields, each after one space.
void fields(std::string& out, std::initializer_list<std::string_view> values) {
    for (const std::string_view value : values) {
        out += ' ';
        out += value;
    }
}

}  // namespace

std::string ReplayPart::stateText() const {
    using StateText::integers;
    using StateText::number;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    const PyRandom::State random = world.rng.state();
    std::string out = "frames " + std::to_string(world.frames) + " tick " +
                      std::to_string(machine ? machine->tick : 0) + " level " + world.level + " camera " +
                      orDash(world.camera) + " player " + orDash(world.playerName()) + " rng " +
                      std::to_string(random.index) + " " + integers(random.mt) + (world.godMode() ? " god" : "") + "\n";

    for (const std::shared_ptr<Figure>& f : world.figures.values()) {
        out += "F";
        fields(out, {f->name, f->type, orDash(f->pos), number(f->heading), orDash(f->motion), std::to_string(f->idx),
                     std::to_string(f->phase), flag(f->loop), flag(f->combat), flag(f->spar), flag(f->invulnerable),
                     flag(f->hidden), flag(f->gravity), flag(f->bouncy), flag(f->finished), flag(f->frozen),
                     flag(f->falling), std::to_string(f->hold), std::to_string(f->vx), std::to_string(f->vy),
                     std::to_string(f->vz), integers(f->step), orDash(f->enemy)});
        out += '\n';
    }
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        out += "I";
        fields(out, {item->key, item->type, orDash(item->owner), orDash(item->slot), orDash(item->pos),
                     flag(item->hidden), integers(item->vel)});
        out += '\n';
    }
    if (!machine) return out;
    // std::map keeps the names in ascending byte order.
    for (const auto& [name, value] : machine->globals) out += "G " + name + " " + StateText::plain(value) + "\n";
    for (const auto& [key, slots] : machine->objects) out += "O " + key + " " + StateText::list(slots) + "\n";
    for (const ScriptProcessPtr& process : machine->processes()) {
        out += "P " + std::to_string(process->handle) + " " + (process->block ? process->block->name : "-") + " " +
               std::to_string(process->pc) + " " + std::to_string(process->wake) + " " +
               StateText::list(process->locals) + "\n";
    }
    return out;
}

std::string ReplayPart::stateDigest() const { return Sha256::hex(stateText()); }

}  // namespace quorvane
