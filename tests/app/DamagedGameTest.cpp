// The complete synthetic game with one of its files damaged. Each damaged game is played
// through as the program plays it (the pointer shapes read, resources, a new game, the
// playthrough's inputs, the picture drawn, the music scheduled).
//
// DamagedFile: a table of damages, each with the message that must report it, naming the
// file and what is wrong with it.
//
// DamagedGame: every file of the game cut to half its length, zeroed, overwritten with
// random bytes (a fixed seed) or removed; each such game must either play as the whole
// game does, without a word (the same events and, but for a removed file, the same
// pictures: the game may do without some files, such as an item's shape), or report the
// file by its path. Nothing may escape as a
// crash, and a failure to start must name the file too. The cases are dealt out by
// damage and by a share of the files, so that ctest -j runs them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/formats/CosTable.h"
#include "core/formats/FormatError.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/MouseShapes.h"
#include "core/text/Text.h"
#include "core/world/GameSession.h"
#include "host/AudioScheduler.h"
#include "support/CompleteGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::CompleteGame;
using Strings = std::vector<std::string>;

enum class Damage { truncated, zeroed, random, removed };

constexpr int shares = 3;

std::string damageName(Damage damage) {
    switch (damage) {
        case Damage::truncated: return "truncated";
        case Damage::zeroed: return "zeroed";
        case Damage::random: return "random";
        case Damage::removed: return "removed";
    }
    return "?";
}

class Messages final : public HostLog {
public:
    void debug(const std::string&, const std::string&) override {}
    void info(const std::string&, const std::string&) override {}
    void error(const std::string& category, const std::string& message) override {
        lines.push_back(category + ": " + message);
    }
    Strings lines;
};

class QuietSynth final : public MIDISynth {
public:
    void send(const std::vector<uint8_t>&, double) override {}
};

// What one run of a game folder shows: every message (warnings of the world and the
// script machine, the host log, a failure to start) and, when it started, what happened
// (what the watcher saw in the order first seen, a digest of every 30th picture drawn
// when `pictures` is set, then the logged events).
struct Outcome {
    Strings messages;
    Strings events;
};

// A digest of a picture's pixels and palette (FNV-1a), to tell two pictures apart.
std::string digest(const Framebuffer& frame) {
    uint64_t hash = 14695981039346656037ull;
    const auto add = [&](uint8_t b) { hash = (hash ^ b) * 1099511628211ull; };
    for (const uint8_t b : frame.pixels) add(b);
    for (const uint8_t b : frame.palette) add(b);
    return std::to_string(hash);
}

Outcome playGame(const fs::path& root, bool pictures = true) {
    Outcome run;
    const GameFolder folder(root);
    const auto log = std::make_shared<Messages>();
    try {
        // As the shell reads the pointer shapes when it opens the folder.
        MouseShapes::load(folder);
    } catch (const std::exception& failure) {
        run.messages.push_back(failure.what());
    }
    std::shared_ptr<GameSession> session;
    try {
        session = GameSession::newGame(std::make_shared<GameResources>(folder));
    } catch (const std::exception& failure) {
        run.messages.push_back(std::string("cannot start: ") + failure.what());
        return run;
    }
    AudioScheduler scheduler(std::make_shared<QuietSynth>(), log);
    scheduler.newGame(folder, 100, MusicArrangement::generalMIDI);
    Framebuffer frame;
    std::set<std::string> seen;
    test::play(*session, CompleteGame::playthrough(), CompleteGame::endTick(), [&](World& world) {
        scheduler.sync(world);
        if (world.frames % 3 == 0) world.picture.renderPresentation(frame);
        if (pictures && world.frames % 30 == 0) {
            run.events.push_back("picture " + std::to_string(world.frames) + " " + digest(frame));
        }
        for (const std::string& line : CompleteGame::watch(world)) {
            if (seen.insert(line).second) run.events.push_back("seen " + line);
        }
    });
    const World& world = *session->world;
    run.messages.insert(run.messages.end(), world.warnings.begin(), world.warnings.end());
    run.messages.insert(run.messages.end(), session->vm->warnings.begin(), session->vm->warnings.end());
    run.messages.insert(run.messages.end(), log->lines.begin(), log->lines.end());
    for (const std::string& event : CompleteGame::observedEvents(world)) {
        if (event.rfind("warning ", 0) != 0) run.events.push_back(event);
    }
    return run;
}

void writeWhole(const fs::path& file, const Bytes& bytes);

// Damages `file` in place the given way.
void damage(const fs::path& file, Damage how, uint32_t seed) {
    if (how == Damage::removed) {
        fs::remove(file);
        return;
    }
    Bytes bytes = test::readFile(file);
    switch (how) {
        case Damage::truncated: bytes.resize(bytes.size() / 2); break;
        case Damage::zeroed: std::fill(bytes.begin(), bytes.end(), uint8_t(0)); break;
        case Damage::random: {
            std::mt19937 random(seed);
            for (uint8_t& b : bytes) b = uint8_t(random() >> 24);
            break;
        }
        case Damage::removed: break;
    }
    writeWhole(file, bytes);
}

// Whether `message` names `relative` (a path within the game folder), in any letter case;
// a script is named as its reports name it, "START.scr" for SCRIPT/START.SCP.
bool names(const std::string& message, const std::string& relative) {
    const std::string text = pyUpper(message);
    const std::string path = pyUpper(relative);
    if (text.find(path) != std::string::npos) return true;
    if (path.rfind("SCRIPT/", 0) == 0 && path.ends_with(".SCP")) {
        return text.find(path.substr(7, path.size() - 11) + ".SCR") != std::string::npos;
    }
    return false;
}

// A fresh copy of the complete game in `temp`, its starting saves beside it.
fs::path copyGame(const fs::path& pristine, const test::TempDir& temp) {
    const fs::path root = temp.path() / "GAME";
    fs::copy(pristine, root, fs::copy_options::recursive);
    if (fs::exists(pristine.parent_path() / "GAMEDAT")) {
        fs::copy(pristine.parent_path() / "GAMEDAT", temp.path() / "GAMEDAT", fs::copy_options::recursive);
    }
    return root;
}

void writeWhole(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each file the engine reads, damaged, is reported by its path and what is wrong.
TEST(DamagedFile, EachIsNamedWithWhatIsWrong) {
    struct Case {
        std::string file;
        std::function<void(Bytes&)> change;  // none: the file is removed
        std::string expected;                // a message holding this text
    };
    const auto half = [](Bytes& b) { b.resize(b.size() / 2); };
    const auto empty = [](Bytes& b) { b.clear(); };
    const auto zeroed = [](Bytes& b) { std::fill(b.begin(), b.end(), uint8_t(0)); };
    const auto random = [](Bytes& b) {
        std::mt19937 bytes(7);
        for (uint8_t& x : b) x = uint8_t(bytes() >> 24);
    };
    // "SKIN = HERO.SKN" cut after "HE".
    const auto cutInsideSkin = [](Bytes& b) {
        const std::string text(b.begin(), b.end());
        b.resize(text.find("SKIN = ") + 9);
    };
    const auto zeroedCosines = [](Bytes& b) {
        std::fill(b.begin() + cosTableOffset, b.begin() + cosTableOffset + cosTableEntries, uint8_t(0));
    };
    const std::vector<Case> cases = {
        {"QUORVANE.EXE", half, "QUORVANE.EXE too short for the cosine table"},
        {"QUORVANE.EXE", empty, "figure type HERO: no cosine table (QUORVANE.EXE)"},
        {"QUORVANE.EXE", zeroedCosines, "QUORVANE.EXE: the cosine table at 1075060: entry 1 (0) is no greater than entry 360"},
        {"ROOMS/YARD.CAM", half, "ROOMS/YARD.CAM: "},
        {"ROOMS/QUAY.CAM", nullptr, "ROOMS/QUAY.CAM not found"},
        {"DATA/MOUSE.SHP", half, "DATA/MOUSE.SHP: "},
        {"DATA/MOUSE.SHP", nullptr, "DATA/MOUSE.SHP not found"},
        {"MONITORS/POINTER.CAM", half, "MON_START panel: MONITORS/POINTER.CAM: "},
        {"MONITORS/PANEL.CAM", half, "MON_START panel: MONITORS/PANEL.CAM: "},
        {"DATA/7.FNT", half, "DATA/7.FNT: "},
        {"SCRIPT/VARS.DEF", empty, "a name not in SCRIPT/VARS.DEF"},
        {"SCRIPT/DOCK.LVL", empty, "SCRIPT/DOCK.LVL: lists no scripts"},
        {"SCRIPT/DOCK.LVL", half, "SCRIPT/DOCK.LVL: the last line is cut off: DOCK"},
        {"BODY/HERO.BED", half, "BODY/HERO.BED"},
        {"BODY/HERO.BED", nullptr, "CREATEFIGURE HERO: no such figure type (no BODY/HERO.BED)"},
        {"BODY/HERO.MTN", half, "figure type HERO: BODY/HERO.MTN: cut short: "},
        {"INITGAME/ARENA.IFF", half, "INITGAME/ARENA.IFF: cut short: "},
        {"INITGAME/DOCK.IFF", nullptr, "LOADLEVEL DOCK: no such level (no INITGAME/DOCK.IFF)"},
        {"INITGAME/TITLE.IFF", nullptr, "INITGAME/TITLE.IFF not found"},
        {"BODY/HERO.MTN", nullptr, "figure type HERO: BODY/HERO.MTN not found, listed in BODY/HERO.BED"},
        {"MUSIC/MUSIC.FLX", half, "audio: music load failed: MUSIC/MUSIC.FLX: "},
        {"SHOW/INTRO.SHO", half, "STARTFLIC intro: cannot open SHOW/INTRO.SHO: "},
        {"SCRIPT/PIMM.SCP", half, "options dialog: SCRIPT/PIMM.SCP has no label "},
        {"SCRIPT/PIMM.SCP", zeroed, "options dialog: SCRIPT/PIMM.SCP holds none of the labels"},
        {"SCRIPT/PIMM.SCP", random, "options dialog: SCRIPT/PIMM.SCP holds none of the labels"},
        {"INSTALL.OPT", half, "INSTALL.OPT has no subtitles: 1 is used"},
        {"INSTALL.OPT", zeroed, "INSTALL.OPT: line 1 is not text (byte 0 at 0)"},
        {"INSTALL.OPT", random, "INSTALL.OPT: "},
        {"BODY/HERO.EOR", half, "figure type HERO: BODY/HERO.EOR: cut short: "},
        {"BODY/OGRE.COL", nullptr, "figure type OGRE: BODY/OGRE.COL not found: blows cannot hit figures of type OGRE"},
        {"ITEMS/KEY.IFF", zeroed, "ITEMS/KEY.IFF: "},
        {"DATA/1.FNT", zeroed, "DATA/1.FNT has no visible glyphs"},
        {"DATA/7.FNT", zeroed, "DATA/7.FNT has no visible glyphs"},
        {"BODY/HERO.BED", cutInsideSkin, "BODY/HE not found in "},
        {"BODY/HERO.BED", cutInsideSkin, ", named by SKIN in BODY/HERO.BED"},
    };
    const CompleteGame complete;
    const fs::path pristine = complete.game.builder.root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ", expecting: " + c.expected);
        test::TempDir temp;
        const fs::path root = copyGame(pristine, temp);
        if (c.change) {
            Bytes bytes = test::readFile(root / c.file);
            c.change(bytes);
            writeWhole(root / c.file, bytes);
        } else {
            fs::remove(root / c.file);
        }
        const Outcome run = playGame(root);
        EXPECT_TRUE(std::any_of(run.messages.begin(), run.messages.end(),
                                [&](const std::string& m) { return m.find(c.expected) != std::string::npos; }))
            << ::testing::PrintToString(run.messages);
    }
}

class DamagedGame : public ::testing::TestWithParam<std::tuple<Damage, int>> {};

TEST_P(DamagedGame, PlaysOnOrNamesTheFile) {
    const auto [how, share] = GetParam();
    const CompleteGame complete;
    const fs::path pristine = complete.game.builder.root();
    const Outcome whole = playGame(pristine);
    ASSERT_TRUE(whole.messages.empty()) << ::testing::PrintToString(whole.messages);
    const Outcome plain = playGame(pristine, false);

    Strings files;
    for (const auto& entry : fs::recursive_directory_iterator(pristine)) {
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(pristine).generic_string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 20u);

    for (size_t i = size_t(share); i < files.size(); i += shares) {
        const std::string& relative = files[i];
        SCOPED_TRACE(relative + " " + damageName(how));
        test::TempDir temp;
        const fs::path root = copyGame(pristine, temp);
        damage(root / relative, how, uint32_t(1000 + i));
        const Outcome run = playGame(root, how != Damage::removed);
        if (run.messages.empty()) {
            EXPECT_EQ(run.events, how == Damage::removed ? plain.events : whole.events)
                << "played differently without a word";
        } else {
            EXPECT_TRUE(std::any_of(run.messages.begin(), run.messages.end(),
                                    [&](const std::string& m) { return names(m, relative); }))
                << ::testing::PrintToString(run.messages);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DamagedGame,
                         ::testing::Combine(::testing::Values(Damage::truncated, Damage::zeroed, Damage::random,
                                                              Damage::removed),
                                            ::testing::Range(0, shares)),
                         [](const ::testing::TestParamInfo<std::tuple<Damage, int>>& info) {
                             return damageName(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace quorvane
