// A loaded game saved again later: the complete game, and a script that waits in a
// caption's pause, counts a LOOP, walks and plays a motion, each saved at every tick a
// player can save at. Each save is loaded and played on with the same inputs for a
// while, then saved again; the game that never loaded, saved at that same tick, must
// give the same file: every DOS member and the engine's own member byte for byte, and
// the same thumbnail. A difference is told by member, offset and field.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/save/Im1.h"
#include "core/save/LevelIff.h"
#include "core/save/Misc.h"
#include "core/save/ObjRec.h"
#include "core/save/SaveExtras.h"
#include "core/save/SaveFlex.h"
#include "core/save/SaveWrite.h"
#include "core/world/GameSession.h"
#include "support/CompleteGame.h"
#include "support/PausedWalk.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::CompleteGame;

// How long the loaded game plays before it saves again.
constexpr int64_t playedOn = 50;

// --- Telling a difference readably ---

// The field of a fixed layout that holds byte `offset`: the last field starting at or
// before it, and the offset within that field.
std::string fieldAt(const std::vector<std::pair<int64_t, std::string>>& fields, int64_t offset) {
    std::string name = "byte";
    int64_t start = 0;
    for (const auto& [at, field] : fields) {
        if (at > offset) break;
        name = field;
        start = at;
    }
    return name + (offset > start ? " +" + std::to_string(offset - start) : "");
}

std::optional<int64_t> firstDifference(ByteView a, ByteView b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return int64_t(i);
    }
    if (a.size() != b.size()) return int64_t(n);
    return std::nullopt;
}

std::string bytesAt(ByteView data, int64_t offset) {
    std::ostringstream out;
    out << std::hex;
    for (int64_t i = offset; i < offset + 8 && i < int64_t(data.size()); ++i) out << ' ' << int(data[size_t(i)]);
    return out.str();
}

// "offset N (field): expected .. / got .." for the first differing byte of two blobs.
std::string byteDifference(ByteView expected, ByteView actual,
                           const std::vector<std::pair<int64_t, std::string>>& fields = {}) {
    const std::optional<int64_t> at = firstDifference(expected, actual);
    if (!at) return "";
    std::string out = "offset " + std::to_string(*at);
    if (!fields.empty()) out += " (" + fieldAt(fields, *at) + ")";
    if (expected.size() != actual.size()) {
        out += ", size " + std::to_string(expected.size()) + " != " + std::to_string(actual.size());
    }
    return out + ": expected" + bytesAt(expected, *at) + " / got" + bytesAt(actual, *at);
}

const std::vector<std::pair<int64_t, std::string>>& miscFields() {
    static const std::vector<std::pair<int64_t, std::string>> fields = [] {
        std::vector<std::pair<int64_t, std::string>> out{
            {0, "saveName"}, {13, "level"}, {26, "camera"}, {35, "flag50bd"}, {36, "autoCamera"},
            {37, "zero1"},   {39, "zero2"}, {41, "nextSerial"}};
        for (int k = 0; k < Misc::serialCount; ++k) out.emplace_back(45 + 4 * k, "serials[" + std::to_string(k) + "]");
        out.emplace_back(445, "objA");
        out.emplace_back(447, "objB");
        return out;
    }();
    return fields;
}

const std::vector<std::pair<int64_t, std::string>> kernelFields{
    {14, "slot_count"}, {16, "live_tasks"}, {18, "scan_cursor"}, {20, "kernel byte 20"},
    {58, "pit_divisor"}, {60, "tick_accum"}, {62, "kernel byte 62"}, {66, "active_list_count"},
    {68, "kernel byte 68"}};

const std::vector<std::pair<int64_t, std::string>> taskFields{
    {0, "class id"}, {2, "slot number"}, {4, "group"}, {6, "type"}, {8, "class number"}, {14, "flags"},
    {22, "list 1 header"}, {32, "list 2 header"}, {42, "task byte 42"}, {56, "serial"}, {60, "task fields"}};

std::string scriptDatDifference(ByteView expected, ByteView actual) {
    const SaveFlex a = SaveFlex::parse(expected), b = SaveFlex::parse(actual);
    if (a.hdr != b.hdr) return "header " + byteDifference(a.hdr, b.hdr);
    if (a.entries.size() != b.entries.size()) return "entry count";
    static const char* const named[] = {"ident",    "kernel",       "active list",   "size table", "bitmap",
                                        "id flags", "class counts", "name pointers", "entry 8",    "entry 9"};
    for (size_t e = 0; e < a.entries.size(); ++e) {
        const Bytes &x = a.entries[e].data, &y = b.entries[e].data;
        if (x == y) continue;
        if (e == 1) return "kernel " + byteDifference(x, y, kernelFields);
        if (e == 7) {
            const int64_t at = firstDifference(x, y).value_or(0);
            return "name pointer of slot " + std::to_string(at / 4) + ": " + byteDifference(x, y);
        }
        if (e < 10) return std::string(named[e]) + " " + byteDifference(x, y);
        const std::string slot = "slot " + std::to_string((e - 10) / 2);
        if (e % 2 == 0) return slot + " part a " + byteDifference(x, y, taskFields);
        return slot + " part b " + byteDifference(x, y);
    }
    return "the archive's order";
}

const std::vector<std::pair<int64_t, std::string>> headFields{
    {0, "name"},      {9, "pos"},       {21, "flags"},   {22, "holder"}, {24, "hand"},
    {33, "inst"},     {58, "velocity"}, {70, "head bytes 70-105"}, {106, "locals"}, {146, "head byte 146"},
    {147, "matrix"},  {183, "head bytes 183-190"}};

std::string levelDifference(ByteView expected, ByteView actual) {
    const LevelIff a = LevelIff::parse(expected), b = LevelIff::parse(actual);
    std::string out;
    const auto chunkNames = [](const LevelIff& iff) {
        std::string names;
        for (const auto& chunk : iff.chunks) {
            names += " " + chunk.id;
            if (ObjRec::tags().count(chunk.id)) names += ":" + SaveWrite::recName(chunk.id, chunk.data);
        }
        return names;
    };
    if (a.chunks.size() != b.chunks.size()) {
        return "chunks expected" + chunkNames(a) + "\n  got" + chunkNames(b);
    }
    for (size_t c = 0; c < a.chunks.size(); ++c) {
        const auto &x = a.chunks[c], &y = b.chunks[c];
        std::string what = "chunk " + std::to_string(c) + " " + x.id;
        if (x.id != y.id) return what + " != " + y.id + "; chunks expected" + chunkNames(a) + "\n  got" + chunkNames(b);
        if (ObjRec::tags().count(x.id)) what += " " + SaveWrite::recName(x.id, x.data);
        if (x.data != y.data) {
            std::vector<std::pair<int64_t, std::string>> fields = headFields;
            if (x.id != "ITEM") {
                try {
                    for (const auto& [key, at] : ObjRec(x.id, x.data).t) fields.emplace_back(at, key);
                } catch (const std::exception&) {
                }
                std::sort(fields.begin(), fields.end());
            }
            out += "\n  " + what + ": " + byteDifference(x.data, y.data, fields);
        }
        if (x.pad != y.pad) out += "\n  " + what + ": pad " + std::to_string(x.pad.size()) + " != " +
                                   std::to_string(y.pad.size());
    }
    if (a.shortPad != b.shortPad) out += "\n  short last pad " + std::to_string(a.shortPad);
    if (a.trailer != b.trailer) out += "\n  trailer";
    return out.empty() ? "the form's bytes" : out;
}

std::string extrasDifference(ByteView expected, ByteView actual) {
    const auto parse = [](ByteView bytes) { return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false); };
    const nlohmann::json a = parse(expected), b = parse(actual);
    std::string out;
    for (const auto& change : nlohmann::json::diff(a, b)) {
        const std::string path = change.value("path", "");
        out += "\n  " + change.value("op", "") + " " + path;
        const nlohmann::json::json_pointer pointer(path);
        if (a.contains(pointer)) out += ": expected " + a.at(pointer).dump().substr(0, 160);
        if (change.contains("value")) out += ", got " + change["value"].dump().substr(0, 160);
    }
    return out;
}

// What differs between the member as the game that never loaded wrote it and as the
// loaded game wrote it; empty when nothing does.
std::string memberDifference(const std::string& name, ByteView expected, ByteView actual) {
    if (std::equal(expected.begin(), expected.end(), actual.begin(), actual.end())) return "";
    try {
        if (name == "MISC.DAT") return byteDifference(expected, actual, miscFields());
        if (name == "SCRIPT.DAT") return scriptDatDifference(expected, actual);
        if (name.ends_with(".IFF")) return levelDifference(expected, actual);
        if (name == SaveExtras::member) return extrasDifference(expected, actual);
    } catch (const std::exception& error) {
        return std::string("(unreadable: ") + error.what() + ") " + byteDifference(expected, actual);
    }
    return byteDifference(expected, actual);
}

std::string saveDifference(const Bytes& expected, const Bytes& actual) {
    const Im1::Unpacked a = Im1::unpack(expected), b = Im1::unpack(actual);
    std::string out;
    if (a.names != b.names) out += "\nmembers differ";
    for (const auto& [name, bytes] : a.files) {
        const auto other = b.files.find(name);
        if (other == b.files.end()) continue;
        if (const std::string difference = memberDifference(name, bytes, other->second); !difference.empty()) {
            out += "\n" + name + ": " + difference;
        }
    }
    if (a.thumbnail != b.thumbnail) out += "\nthumbnail: " + byteDifference(a.thumbnail, b.thumbnail);
    return out;
}

// --- The games ---

struct Scenario {
    std::function<std::shared_ptr<GameSession>()> newGame;
    std::vector<test::PlayStep> steps;
    int64_t end = 0;
};

// Whether a player can save now: not while the options dialog holds the game, a monitor
// screen or a movie takes the keys, or the game refuses a save.
bool canSave(const World& world) {
    return !world.paused() && !world.monitor() && !world.flicOpen() && world.saveSafe();
}

// Saves the game into slot 1 of `folder` and gives the file's bytes; none (with a
// failure) when there is no save.
std::optional<Bytes> save(World& world, const std::filesystem::path& folder) {
    world.saving.savesDir = folder;
    if (!world.saving.saveNative(1)) {
        const auto& error = world.saving.fileError;
        ADD_FAILURE() << "no save: " << (error ? error->reason : "");
        return std::nullopt;
    }
    return readWholeFile(folder / "GAME1.IM1");
}

// Each save of the game that never loaded, loaded and played on to the next tick at
// least `playedOn` later at which it can be saved, and saved there, gives the file the
// game that never loaded saved at that tick. Returns how many saves were compared.
int savedAgainLaterGivesTheSameFile(const Scenario& game) {
    const test::TempDir folder;
    const std::filesystem::path straight = folder.path() / "straight", again = folder.path() / "again";

    // The game that never loaded, saved at every tick it can be saved at.
    std::map<int64_t, Bytes> saves;
    {
        const std::shared_ptr<GameSession> session = game.newGame();
        test::play(*session, game.steps, game.end + playedOn, [&](World& world) {
            if (!canSave(world)) return;
            if (const std::optional<Bytes> file = save(world, straight)) saves[world.frames] = *file;
        });
    }

    int compared = 0;
    int failures = 0;
    const std::shared_ptr<GameSession> loader = game.newGame();
    loader->world->saving.savesDir = again;
    for (const auto& [at, file] : saves) {
        if (at >= game.end || failures >= 5) break;
        const auto later = saves.lower_bound(at + playedOn);
        if (later == saves.end()) break;
        SCOPED_TRACE("saved at tick " + std::to_string(at) + ", again at tick " + std::to_string(later->first));
        folder.write("again/GAME1.IM1", file);
        const std::shared_ptr<GameSession> loaded = loader->world->saving.loadNative(1);
        loader->world->pendingLoad.reset();
        if (!loaded) {
            ADD_FAILURE() << "no load";
            ++failures;
            continue;
        }
        test::playFrom(*loaded, game.steps, at, later->first);
        const std::optional<Bytes> second = save(*loaded->world, again);
        if (!second) {
            ++failures;
            continue;
        }
        ++compared;
        if (const std::string difference = saveDifference(later->second, *second); !difference.empty()) {
            ADD_FAILURE() << "the loaded game's save differs from the save of the game that never loaded:"
                          << difference;
            ++failures;
        }
    }
    return compared;
}

TEST(SaveAgain, ALoadedPlaythroughSavedAgainLaterWritesTheFileOfTheGameThatNeverLoaded) {
    const CompleteGame complete;
    Scenario game;
    game.newGame = [&] { return GameSession::newGame(complete.game.resources()); };
    game.steps = CompleteGame::playthrough();
    game.end = CompleteGame::endTick();
    EXPECT_GT(savedAgainLaterGivesTheSameFile(game), game.end / 2);
}

TEST(SaveAgain, ALoadedPauseLoopWalkAndMotionSavedAgainLaterWritesTheFileOfTheGameThatNeverLoaded) {
    test::SyntheticGame synthetic;
    test::writePausedWalk(synthetic);
    const std::shared_ptr<GameResources> resources = synthetic.resources();
    Scenario game;
    game.newGame = [&] { return GameSession::newGame(resources); };
    // Saved up to a little after the script is through.
    const std::shared_ptr<GameSession> check = game.newGame();
    for (; game.end < 400 && check->vm->globals.at("_done").intOrZero() == 0; ++game.end) check->tick();
    game.end += 5;
    EXPECT_GT(savedAgainLaterGivesTheSameFile(game), game.end / 2);
}

}  // namespace
}  // namespace quorvane
