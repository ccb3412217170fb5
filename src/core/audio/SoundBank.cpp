// Sound bank reader: the sample archive's headers and name table, then the two name
// lists that map script names to sample numbers.
#include "core/audio/SoundBank.h"

#include <algorithm>
#include <stdexcept>

#include "core/formats/Flex.h"
#include "core/text/Decimal.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

constexpr int64_t nameRecordSize = 9;
constexpr int64_t sampleHeaderSize = 32;
constexpr size_t keyLength = 24;

// A byte no line of a text file holds: a control character other than tab, line feed
// and carriage return.
bool controlByte(uint8_t b) { return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F; }

// The lines of SCRIPT/<file>: split at every line feed, empty lines kept (no bytes
// give one empty line), each decoded as Latin-1. A carriage return stays in its line.
// The first line holding a control byte is told in `problems`: a damaged list.
std::vector<std::string> lines(const GameFolder& game, std::string_view file, std::vector<std::string>& problems) {
    const std::string path = "SCRIPT/" + std::string(file);
    const Bytes bytes = game.read(path);
    std::vector<std::string> out;
    size_t start = 0;
    bool told = false;
    // A DOS editor ends a text file with one or more end-of-file bytes (26): no damage.
    size_t text = bytes.size();
    while (text > 0 && bytes[text - 1] == 0x1A) --text;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < text && !told && controlByte(bytes[i])) {
            told = true;
            problems.push_back(path + ": line " + std::to_string(out.size() + 1) + " is not text (byte " +
                               std::to_string(bytes[i]) + ")");
        }
        if (i == bytes.size() || bytes[i] == '\n') {
            out.push_back(latin1String(ByteView(bytes).subspan(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

bool isWordCharacter(char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A line's word: after spaces, tabs and carriage returns, a run of word characters that
// begins with "_". `rest` gets what follows it. False when the line has no word.
bool word(std::string_view line, std::string_view& found, std::string_view& rest) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] != '_') return false;
    size_t end = i;
    while (end < line.size() && isWordCharacter(line[end])) ++end;
    found = line.substr(i, end - i);
    rest = line.substr(end);
    return true;
}

// The value of an alias line's rest: "=" after optional blanks, then the token up to the
// next space, tab or carriage return. False when there is no "=".
bool aliasValue(std::string_view rest, std::string_view& token) {
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    if (i >= rest.size() || rest[i] != '=') return false;
    ++i;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    size_t end = i;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '\r') ++end;
    token = rest.substr(i, end - i);
    return true;
}

}  // namespace

std::string SoundBank::key(std::string_view name) {
    std::u32string cps = codePoints(pyLower(name));
    if (cps.size() > keyLength) cps.resize(keyLength);
    return fromCodePoints(cps);
}

void SoundBank::readSamples(Bytes archive, const std::string& path) {
    Flex flex(std::move(archive));
    const ByteView file = flex.data;
    // The last entry is the name table: an archive needs two entries to hold a sample.
    if (flex.entries.size() < 2) problems.push_back(path + ": lists no samples");
    if (const std::string cut = flex.cutShort(); !cut.empty()) problems.push_back(path + ": " + cut);

    if (flex.entries.size() >= 2) {
        const ByteView table = flex.view(flex.entries.back());
        const int64_t count = int64_t(flex.entries.size()) - 1;
        const int64_t named = std::min<int64_t>(int64_t(table.size()) / nameRecordSize, count);
        samples.reserve(size_t(count));
        for (int64_t k = 0; k < count; ++k) {
            const FlexEntry& entry = flex.entries[size_t(k)];
            const int64_t at = entry.offset;
            SoundSample s;
            s.index = k;
            if (k < named) s.name = cString(table, k * nameRecordSize, (k + 1) * nameRecordSize);
            // Header fields in the order 0, 4, 8, 12, each bounds-checked against the file.
            const int64_t stored = u32(file, at);
            s.rate = u16(file, at + 4);
            s.loopStart = u32(file, at + 8);
            const int64_t loopLength = u32(file, at + 12);
            s.loopEnd = loopLength != 0 ? s.loopStart + loopLength : 0;
            s.length = std::min(int64_t(entry.size) - sampleHeaderSize, stored);
            s.pcmOffset = at + sampleHeaderSize;
            samples.push_back(std::move(s));
        }
    }
    data = std::move(flex.data);
}

SoundBank::SoundBank(const GameFolder& game, std::string_view language) {
    const std::string path = "SOUND/" + std::string(language) + "SAMPLES.FLX";
    archive_ = path;
    Bytes archive = game.read(path);
    try {
        readSamples(std::move(archive), path);
    } catch (const FormatError& error) {
        throw FormatError(path + ": " + error.what());
    }

    int64_t counter = 0;
    for (const std::string& line : lines(game, "SOUNDS.DEF", problems)) {
        std::string_view name, rest;
        if (!word(line, name, rest)) continue;
        ids[key(name)] = counter++;
    }
    for (const std::string& line : lines(game, "SOUNDS2.DEF", problems)) {
        std::string_view name, rest, token;
        if (!word(line, name, rest) || !aliasValue(rest, token)) continue;
        std::optional<int64_t> index;
        if (const auto known = ids.find(key(token)); known != ids.end()) {
            index = known->second;
        } else {
            index = parseDecimal(token);
        }
        if (index) ids[key(name)] = *index;
    }
    const int64_t count = int64_t(samples.size());
    std::erase_if(ids, [this, count](const auto& id) {
        if (id.second >= 0 && id.second < count) return false;
        beyond.insert(id);
        return true;
    });
}

std::string SoundBank::whyMissing(std::string_view name) const {
    if (const auto found = beyond.find(key(name)); found != beyond.end()) {
        return "its sample " + std::to_string(found->second) + " is not in " + archive_;
    }
    return "not in SCRIPT/SOUNDS.DEF or SCRIPT/SOUNDS2.DEF";
}

const SoundSample& SoundBank::sample(int64_t index) const {
    if (index < 0 || index >= int64_t(samples.size())) {
        throw std::out_of_range("sound sample " + std::to_string(index) + " outside 0..<" + std::to_string(samples.size()));
    }
    return samples[size_t(index)];
}

std::vector<int8_t> SoundBank::pcm(int64_t index) const {
    const SoundSample& s = sample(index);
    if (s.length <= 0) return {};
    const ByteView bytes = sliceView(data, s.pcmOffset, s.pcmOffset + s.length);
    std::vector<int8_t> out(bytes.size());
    std::transform(bytes.begin(), bytes.end(), out.begin(), [](uint8_t b) { return int8_t(b); });
    return out;
}

double SoundBank::duration(int64_t index, int64_t pitch) const {
    const SoundSample& s = sample(index);
    // In doubles so that an extreme pitch cannot overflow; exact for the game's values.
    return double(s.length) / std::max(double(s.rate) - double(pitch), 1.0);
}

}  // namespace quorvane
