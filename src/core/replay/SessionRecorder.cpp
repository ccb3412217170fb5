// SessionRecorder: opening a recording folder (rotation to ".previous", the copy of the
// starting save), the canonical JSON writer of its lines and the tolerant reader the
// replay uses. The writer is our own so that every line is exactly what `jq -S -c`
// prints: keys sorted, no spaces, non-ASCII text as UTF-8, and control characters and
// DEL as \u00xx; reading goes through the JSON library.
#include "core/replay/SessionRecorder.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "core/formats/FormatError.h"
#include "core/text/Text.h"
#include "core/world/GameSession.h"

namespace quorvane {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A JSON string as jq writes it; bytes that are not UTF-8 become U+FFFD, as jq reads them.
void putString(std::string& out, std::string_view text) {
    out += '"';
    size_t pos = 0;
    while (pos < text.size()) {
        // The loop has no step of its own, so nextCodePoint has to move pos past what it read.
        const char32_t c = nextCodePoint(text, pos);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                    out += escape;
                } else if (c >= 0xD800 && c <= 0xDFFF) {
                    // A surrogate has no UTF-8 form of its own, so the replacement character goes
                    // out in its place.
                    appendUtf8(out, 0xFFFD);
                } else {
                    appendUtf8(out, c);
                }
        }
    }
    out += '"';
}

// Builds one object; keys must be given in ascending order.
class ObjectWriter {
public:
    // The opening brace is also the marker for "no member yet": key() puts a comma first only once
    // out_ is longer than this one character.
    ObjectWriter() { out_ = "{"; }
    ObjectWriter& key(const char* name) {
        if (out_.size() > 1) out_ += ',';
        putString(out_, name);
        out_ += ':';
        return *this;
    }
    ObjectWriter& integer(int64_t v) { return raw(std::to_string(v)); }
    ObjectWriter& boolean(bool v) { return raw(v ? "true" : "false"); }
    ObjectWriter& string(std::string_view v) {
        putString(out_, v);
        return *this;
    }
    // Writes the numbers in the order given, so {3, -1} becomes [3,-1] and an empty range becomes
    // [].
    template <typename Integers>
    ObjectWriter& integers(const Integers& values) {
        out_ += '[';
        bool first = true;
        for (const auto v : values) {
            if (!first) out_ += ',';
            first = false;
            out_ += std::to_string(v);
        }
        out_ += ']';
        return *this;
    }
    // Appends text as it stands, without quoting or checks, so it must already be JSON, or a piece
    // that later calls complete, as encode does for "rng".
    ObjectWriter& raw(std::string_view text) {
        out_ += text;
        return *this;
    }
    // Returns a copy with the closing brace and leaves out_ open.
    std::string done() { return out_ + "}"; }

private:
    std::string out_;
};

// The last argument of parse turns exceptions off, so broken text comes back as a discarded value.
// Valid JSON that is not an object, such as [1] or 5, is refused as well.
std::optional<json> parseObject(std::string_view text) {
    json value = json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// The integer a member holds, when it is one and fits 64 bits.
std::optional<int64_t> integerOf(const json& value) {
    // The library keeps a literal without a minus sign as unsigned and counts it as an integer
    // too, so -5 is taken here and 5 on the next line. 9223372036854775808 is one above INT64_MAX
    // and gives none, as does 1.0, which is held as a float.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(value.get<uint64_t>());
    return std::nullopt;
}

// Reads an optional member of the object into `into`; false when it is present with
// the wrong type.
bool readInteger(const json& object, const char* key, std::optional<int64_t>& into) {
    const auto found = object.find(key);
    if (found == object.end()) return true;
    into = integerOf(*found);
    return into.has_value();
}

// A missing key is a success that leaves `into` alone, so a caller that requires the member must
// test `into` afterwards. A JSON null is present with the wrong type and fails.
bool readString(const json& object, const char* key, std::optional<std::string>& into) {
    const auto found = object.find(key);
    if (found == object.end()) return true;
    if (!found->is_string()) return false;
    into = found->get<std::string>();
    return true;
}

// Unlike the two readers above, this one also fails when the key is missing, because a plain bool
// cannot show that nothing was read.
bool readBool(const json& object, const char* key, bool& into) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) return false;
    into = found->get<bool>();
    return true;
}

}  // namespace

// memoryOnly_ keeps its default of true, which makes write(Line) collect into `lines`. The folder
// is only remembered, not created.
SessionRecorder::SessionRecorder(fs::path directory) : directory(std::move(directory)) {}

SessionRecorder::SessionRecorder(fs::path directory, const GameSession& session)
    : directory(std::move(directory)), memoryOnly_(false) {
    // The parameter of the same name has been moved from, so the body must go through this-> to
    // reach the member.
    const fs::path parent = this->directory.parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    std::error_code ignored;
    if (fs::exists(this->directory, ignored)) {
        fs::path previous = this->directory;
        // += extends the last name without a separator, so "rec" becomes its sibling
        // "rec.previous" and not a folder inside it.
        previous += ".previous";
        // A folder cannot be renamed onto one that has contents, so the older copy has to go
        // first.
        fs::remove_all(previous, ignored);
        fs::rename(this->directory, previous, ignored);
    }
    fs::create_directories(this->directory);
    // The save is copied before the header is written, so a copy that throws leaves no header
    // claiming a save that is not there.
    if (session.origin) {
        fs::copy(*session.origin, this->directory / startFolder, fs::copy_options::recursive);
    }
    const World& world = *session.world;
    Header header;
    // Replay chooses between "start.d" and a new game by this word, so it must follow the same
    // condition as the copy above.
    header.start = session.origin ? "save" : "new";
    header.rng = world.rng.state();
    header.autoDifficulty = session.autoDifficulty;
    // Without resources the game stays absent, and replay then skips its check. Without settings
    // the Header defaults stand, for instance sound 100 and gamma 30.
    if (world.resources) header.game = world.resources->identity();
    if (world.settings) {
        header.sound = world.settings->sound;
        header.music = world.settings->music;
        header.gamma = world.settings->gamma;
        header.subtitles = world.settings->subtitles;
        header.language = world.settings->language;
    }
    write(header, true);
}

void SessionRecorder::append(const std::string& text, bool create) {
    // Only a call with `create` opens the file. If that fails the handle is dropped, and each
    // later line ends at the test below.
    if (create && !memoryOnly_) {
        handle = std::make_unique<std::ofstream>(directory / fileName, std::ios::binary | std::ios::trunc);
        if (!*handle) handle.reset();
    }
    if (!handle) return;
    *handle << text << '\n';
    handle->flush();  // a line written is on disk even if the run ends in a crash
}

// A recorder without a file has no handle, so its header is dropped; `lines` holds only Line
// values.
void SessionRecorder::write(const Header& header, bool create) { append(encode(header), create); }

void SessionRecorder::write(const Line& line, bool create) {
    // Kept as the value itself and not as text, so an absent field stays distinct from an empty
    // one.
    if (memoryOnly_) {
        lines.push_back(line);
        return;
    }
    append(encode(line), create);
}

// Sets t and digest only. Replay ticks to t and then takes its own digest at the same place among
// the lines, so a checkpoint must be written in order with the inputs around it.
void SessionRecorder::checkpoint(const World& world) {
    Line line;
    line.t = world.frames;
    line.digest = world.replay.stateDigest();
    write(line);
}

void SessionRecorder::close() {
    if (handle) handle->close();
    handle.reset();
    // With the flag cleared and no handle, write(Line) goes to append, which returns at once.
    // Lines already collected stay in `lines`.
    memoryOnly_ = false;  // a closed recorder writes nothing anywhere
}

// ObjectWriter does not sort, so the order of these calls is the key order. A new key must go in
// at its sorted place, as "game" stands before "gamma".
std::string SessionRecorder::encode(const Header& header) {
    ObjectWriter w;
    w.key("autoDifficulty").boolean(header.autoDifficulty);
    if (header.game) {
        ObjectWriter game;
        game.key("id").string(header.game->id);
        game.key("name").string(header.game->name);
        w.key("game").raw(game.done());
    }
    w.key("gamma").integer(header.gamma);
    if (header.language) w.key("language").string(*header.language);
    w.key("music").integer(header.music);
    // The nested object is assembled in the same writer: raw opens it and integers adds the array,
    // giving "rng":{"index":…,"mt":[…]}.
    w.key("rng").raw("{\"index\":" + std::to_string(header.rng.index) + ",\"mt\":");
    w.integers(header.rng.mt).raw("}");
    w.key("sound").integer(header.sound);
    w.key("start").string(header.start);
    w.key("subtitles").boolean(header.subtitles);
    w.key("version").integer(header.version);
    return w.done();
}

// A line with t 12, e "keyDown" and a {65, 0} becomes {"a":[65,0],"e":"keyDown","t":12}. An empty
// but present `a` is written as [].
std::string SessionRecorder::encode(const Line& line) {
    ObjectWriter w;
    if (line.a) w.key("a").integers(*line.a);
    if (line.digest) w.key("digest").string(*line.digest);
    if (line.e) w.key("e").string(*line.e);
    if (line.s) w.key("s").string(*line.s);
    if (line.t) w.key("t").integer(*line.t);
    return w.done();
}

// Kept apart from decodeHeader so that parse can name a foreign version even when the rest of that
// header has another shape.
std::optional<int64_t> SessionRecorder::decodeVersion(std::string_view text) {
    const std::optional<json> object = parseObject(text);
    if (!object) return std::nullopt;
    std::optional<int64_t> version;
    if (!readInteger(*object, "version", version)) return std::nullopt;
    return version;
}

std::optional<SessionRecorder::Header> SessionRecorder::decodeHeader(std::string_view text) {
    const std::optional<json> object = parseObject(text);
    if (!object) return std::nullopt;
    Header header;
    // Read into optionals first, because the defaults in Header would hide a missing member. Only
    // language and game may be absent.
    std::optional<int64_t> version, sound, music, gamma;
    std::optional<std::string> start;
    if (!readInteger(*object, "version", version) || !readInteger(*object, "sound", sound) ||
        !readInteger(*object, "music", music) || !readInteger(*object, "gamma", gamma) ||
        !readString(*object, "start", start) || !readString(*object, "language", header.language) ||
        !readBool(*object, "autoDifficulty", header.autoDifficulty) ||
        !readBool(*object, "subtitles", header.subtitles)) {
        return std::nullopt;
    }
    if (!version || !sound || !music || !gamma || !start) return std::nullopt;
    const auto rng = object->find("rng");
    if (rng == object->end()) return std::nullopt;
    // A generator state the conversion rejects with FormatError becomes the same none as any other
    // bad header.
    try {
        header.rng = rng->get<PyRandom::State>();
    } catch (const FormatError&) {
        return std::nullopt;
    }
    // The game the session was played in; recordings made before it was kept lack it.
    if (const auto game = object->find("game"); game != object->end()) {
        std::optional<std::string> id, name;
        if (!game->is_object() || !readString(*game, "id", id) || !readString(*game, "name", name) || !id || !name ||
            !GameIdentity::isId(*id))
            return std::nullopt;
        header.game = GameIdentity{*id, *name};
    }
    // The version is passed on without a comparison; parse has compared it before it calls this.
    header.version = *version, header.sound = *sound, header.music = *music, header.gamma = *gamma;
    header.start = *start;
    return header;
}

std::optional<SessionRecorder::Line> SessionRecorder::decodeLine(std::string_view text) {
    const std::optional<json> object = parseObject(text);
    if (!object) return std::nullopt;
    Line line;
    // Each of these may be missing, so {} decodes to a line with nothing set. Replay passes over
    // lines without t.
    if (!readInteger(*object, "t", line.t) || !readString(*object, "e", line.e) || !readString(*object, "s", line.s) ||
        !readString(*object, "digest", line.digest)) {
        return std::nullopt;
    }
    const auto a = object->find("a");
    if (a != object->end()) {
        if (!a->is_array()) return std::nullopt;
        std::vector<int64_t> values;
        for (const json& element : *a) {
            const std::optional<int64_t> value = integerOf(element);
            // One element that is not a 64-bit integer refuses the whole line. Dropping only that
            // element would shift the later arguments into the wrong places.
            if (!value) return std::nullopt;
            values.push_back(*value);
        }
        line.a = std::move(values);
    }
    return line;
}

}  // namespace quorvane
