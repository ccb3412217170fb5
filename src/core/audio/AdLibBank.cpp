// AdLib timbre bank: the timbre library's records, then the keys the AdLib songs and
// transition pieces use, which decide what the bank keeps.
#include "core/audio/AdLibBank.h"

#include <set>
#include <string>

#include "core/formats/Flex.h"
#include "core/formats/IFF.h"

namespace quorvane {

namespace {

constexpr size_t libraryEntry = 259;
constexpr size_t entriesNeeded = 262;
constexpr size_t firstSong = 128;
constexpr size_t lastSong = 176;
constexpr size_t transitionsEntry = 260;
constexpr int64_t recordSize = 6;
constexpr int64_t minTimbreLength = 14;

// Adds the (bank, patch) keys of every TIMB chunk in the tree. A chunk's pairs are read
// only where they lie inside both the chunk and the file, so a count larger than the
// chunk never reads the bytes after it.
void collectUsed(const std::vector<IFFNode>& nodes, ByteView file, std::set<int>& used) {
    for (const IFFNode& node : nodes) {
        if (node.isContainer()) {
            collectUsed(node.children, file, used);
            continue;
        }
        if (node.id != "TIMB") continue;
        const ByteView chunk = node.data(file);
        if (chunk.size() < 2) continue;
        const int64_t count = u16(chunk, 0);
        const int64_t fits = (int64_t(chunk.size()) - 2) / 2;
        for (int64_t i = 0; i < std::min(count, fits); ++i) {
            const int patch = chunk[size_t(2 + 2 * i)];
            const int bank = chunk[size_t(3 + 2 * i)];
            used.insert(bank * 256 + patch);
        }
    }
}

}  // namespace

AdLibBank::AdLibBank(const GameFolder& game) try : AdLibBank(game.read("MUSIC/MUSIC.FLX")) {
} catch (const FormatError& failure) {
    const std::string what = failure.what();
    if (what.rfind("MUSIC/MUSIC.FLX", 0) == 0) throw;  // "not found" names it already
    throw FormatError("MUSIC/MUSIC.FLX: " + what);
}

AdLibBank::AdLibBank(Bytes archive) {
    const Flex flex(std::move(archive));
    if (flex.entries.size() < entriesNeeded) throw FormatError("MUSIC.FLX is missing its AdLib timbres");

    const ByteView library = flex.view(flex.entries[libraryEntry]);
    const int64_t size = int64_t(library.size());
    std::map<int, Bytes> all;
    for (int64_t at = 0; size - at >= recordSize; at += recordSize) {
        const int patch = library[size_t(at)];
        const int bank = library[size_t(at + 1)];
        if (patch == 0xFF && bank == 0xFF) break;
        const int64_t h = u32(library, at + 2);
        if (h + 2 > size) throw FormatError("bad AdLib timbre offset " + std::to_string(h));
        const int64_t length = u16(library, h);
        if (length < minTimbreLength || h + length > size) {
            throw FormatError("bad AdLib timbre length " + std::to_string(length));
        }
        all.try_emplace(bank * 256 + patch, library.begin() + h, library.begin() + h + length);
    }

    std::set<int> used;
    for (size_t entry = firstSong; entry <= lastSong + 1; ++entry) {
        const size_t e = entry == lastSong + 1 ? transitionsEntry : entry;
        const ByteView file = flex.view(flex.entries[e]);
        if (file.empty()) continue;
        collectUsed(IFF::parse(file), file, used);
    }
    for (auto& [key, bytes] : all) {
        if (used.contains(key)) timbres.emplace(key, std::move(bytes));
    }
}

const Bytes* AdLibBank::timbre(int key) const {
    const auto found = timbres.find(key);
    return found == timbres.end() ? nullptr : &found->second;
}

}  // namespace quorvane
