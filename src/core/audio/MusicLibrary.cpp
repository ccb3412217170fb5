// Music archive reader: the music table's song and transition rows, then the EVNT data
// of every song and transition piece of the chosen arrangement.
#include "core/audio/MusicLibrary.h"

#include <limits>
#include <string_view>

#include "core/audio/XMIDI.h"
#include "core/formats/Flex.h"
#include "core/formats/IFF.h"
#include "core/text/Decimal.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

constexpr size_t tableEntry = 261;
constexpr size_t adlibOffset = 128;
constexpr size_t midiTransitions = 258;
constexpr size_t adlibTransitions = 260;

// White space as the table is split: the Latin-1 bytes with the Unicode white-space
// property. A carriage return at a line's end is one of them.
bool isSpace(uint8_t b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20 || b == 0x85 || b == 0xA0; }

// The table's lines: split at every line feed, empty lines kept.
std::vector<ByteView> linesOf(ByteView text) {
    std::vector<ByteView> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            lines.push_back(text.subspan(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// A line's fields as Latin-1 text, split at runs of white space.
std::vector<std::string> fieldsOf(ByteView line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        if (i > start) fields.push_back(latin1String(line.subspan(start, i - start)));
    }
    return fields;
}

bool endsWithXmi(std::string_view name) { return name.size() >= 4 && name.substr(name.size() - 4) == ".xmi"; }

// A transition value: a decimal integer, negated when written with a leading "!".
int64_t transitionValue(const std::string& field) {
    const bool negated = !field.empty() && field[0] == '!';
    const auto value = parseDecimal(std::string_view(field).substr(negated ? 1 : 0));
    // The most negative integer has no negation; no table can mean it.
    if (!value || *value == std::numeric_limits<int64_t>::min()) {
        throw FormatError("bad MUSIC transition value: " + field);
    }
    return negated ? -*value : *value;
}

// The EVNT chunks of an IFF entry, in file order.
std::vector<Bytes> sequencesOf(ByteView entry) {
    std::vector<Bytes> found;
    XMIDI::sequences(IFF::parse(entry), entry, found);
    return found;
}

}  // namespace

MusicLibrary::MusicLibrary(const GameFolder& game, MusicArrangement arrangement) try
    : MusicLibrary(game.read(folderPath), arrangement) {
    source = folderPath;
} catch (const FormatError& failure) {
    const std::string what = failure.what();
    if (what.rfind(folderPath, 0) == 0) throw;  // "not found" names it already
    throw FormatError(std::string(folderPath) + ": " + what);
}

std::shared_ptr<const Sequence> MusicLibrary::decoded(const Bytes& events) const {
    try {
        return std::make_shared<const Sequence>(events);
    } catch (const FormatError& failure) {
        if (source.empty()) throw;
        throw FormatError(source + ": " + failure.what());
    }
}

MusicLibrary::MusicLibrary(Bytes archive, MusicArrangement arrangement) {
    const Flex flex(std::move(archive));
    if (flex.entries.size() <= tableEntry) throw FormatError("MUSIC.FLX is missing its music table");

    const std::vector<ByteView> lines = linesOf(flex.view(flex.entries[tableEntry]));
    if (lines.size() < size_t(songCount)) {
        throw FormatError("MUSIC.FLX song table has " + std::to_string(lines.size()) + " rows");
    }
    std::map<std::string, int64_t> numbers;
    for (int64_t s = 0; s < songCount; ++s) {
        const std::vector<std::string> fields = fieldsOf(lines[size_t(s)]);
        const auto measures = fields.size() == 4 ? parseDecimal(fields[2]) : std::nullopt;
        const auto loopMeasure = fields.size() == 4 ? parseDecimal(fields[3]) : std::nullopt;
        if (!measures || !loopMeasure) throw FormatError("bad MUSIC.FLX song row: " + latin1String(lines[size_t(s)]));
        songs.push_back(Song{fields[0], *measures, *loopMeasure});
        numbers[fields[0]] = s;
    }

    for (size_t l = size_t(songCount); l < lines.size(); ++l) {
        const std::vector<std::string> fields = fieldsOf(lines[l]);
        if (fields.size() < 3 || !endsWithXmi(fields[0]) || !endsWithXmi(fields[1])) continue;
        const auto from = numbers.find(fields[0]);
        const auto to = numbers.find(fields[1]);
        if (from == numbers.end() || to == numbers.end()) continue;
        std::vector<int64_t> values;
        for (size_t f = 2; f < fields.size(); ++f) values.push_back(transitionValue(fields[f]));
        table[TransitionKey{from->second, to->second}] = std::move(values);
    }

    for (int64_t s = 0; s < songCount; ++s) {
        size_t entry = size_t(s);
        if (arrangement == MusicArrangement::adlib && flex.entries[entry + adlibOffset].size >= 1) entry += adlibOffset;
        std::vector<Bytes> found = sequencesOf(flex.view(flex.entries[entry]));
        if (found.empty()) throw FormatError("MUSIC.FLX song " + std::to_string(s) + " has no XMIDI sequence");
        songData.push_back(std::move(found.front()));
    }
    const size_t pieces = arrangement == MusicArrangement::adlib ? adlibTransitions : midiTransitions;
    transitions = sequencesOf(flex.view(flex.entries[pieces]));
}

std::shared_ptr<const Sequence> MusicLibrary::song(int64_t id) {
    if (id < 0 || id >= int64_t(songs.size())) {
        throw FormatError("MUSIC song id " + std::to_string(id) + " is outside 0...48");
    }
    auto found = songCache.find(id);
    if (found == songCache.end()) {
        found = songCache.emplace(id, decoded(songData[size_t(id)])).first;
    }
    return found->second;
}

std::shared_ptr<const Sequence> MusicLibrary::transition(int64_t n) {
    if (n < 1 || n > int64_t(transitions.size())) {
        throw FormatError((source.empty() ? std::string() : source + ": ") + "MUSIC transition " + std::to_string(n) +
                          " is missing");
    }
    auto found = transitionCache.find(n);
    if (found == transitionCache.end()) {
        found = transitionCache.emplace(n, decoded(transitions[size_t(n - 1)])).first;
    }
    return found->second;
}

}  // namespace quorvane
