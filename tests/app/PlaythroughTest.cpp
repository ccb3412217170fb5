// The complete synthetic game played through from a new game with its timeline of
// inputs: it reaches its last scene with every subsystem at work in the world's logs and no
// warning (nor in the play log), also when written into a folder of one's choosing; its sound and its music
// in both arrangements reach the renderers; and the same playthrough recorded and
// replayed matches at every checkpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/audio/SoundMixer.h"
#include "core/formats/GameFolder.h"
#include "core/replay/PlayLog.h"
#include "core/replay/SessionReplay.h"
#include "core/world/GameSession.h"
#include "host/AudioScheduler.h"
#include "support/CompleteGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::CompleteGame;
using Strings = std::vector<std::string>;

// The logged lines and every line `watch` gave at any tick, each once.
struct Observed {
    Strings lines;
    std::set<std::string> seen;

    void add(const std::string& line) {
        if (seen.insert(line).second) lines.push_back(line);
    }
};

TEST(Playthrough, ReachesTheEndWithEverySubsystemAtWork) {
    CompleteGame complete;
    const std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
    Observed observed;
    std::optional<int64_t> endTick;
    PlayLog playLog(std::nullopt);
    test::play(*session, CompleteGame::playthrough(), CompleteGame::endTick(), [&](World& world) {
        playLog.observe(world);
        for (const std::string& line : CompleteGame::watch(world)) observed.add(line);
        if (CompleteGame::atTheEnd(world) && !endTick) endTick = world.frames;
    });
    const World& world = *session->world;
    for (const std::string& line : CompleteGame::observedEvents(world)) observed.add(line);

    Strings missing;
    for (const std::string& line : CompleteGame::expectedEvents()) {
        if (observed.seen.count(line) == 0) missing.push_back(line);
    }
    std::string all;
    for (const std::string& line : observed.lines) all += line + "\n";
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing) << "\nobserved:\n" << all;
    EXPECT_TRUE(world.warnings.empty()) << ::testing::PrintToString(world.warnings);
    EXPECT_TRUE(world.unmodelled.empty()) << ::testing::PrintToString(world.unmodelled);

    // The play log notes the levels, the cameras and the blow the player took, and no
    // warning.
    Strings noted;
    for (const std::string& line : playLog.lines()) {
        const size_t tick = line.find(" t");
        const size_t text = tick == std::string::npos ? std::string::npos : line.find(' ', tick + 1);
        if (text != std::string::npos) noted.push_back(line.substr(text + 1));
    }
    for (const char* line : {"level TITLE", "camera HALL", "camera YARD", "level DOCK", "camera QUAY", "level ARENA",
                             "camera RING", "hp 100 -> 71"}) {
        EXPECT_NE(std::find(noted.begin(), noted.end(), line), noted.end()) << line << " in\n" << playLog.tail(50);
    }
    const auto warning = [](const std::string& line) { return line.rfind("warning", 0) == 0; };
    EXPECT_TRUE(std::none_of(noted.begin(), noted.end(), warning)) << playLog.tail(50);
    // The last scene begins in the last level, near the end tick, and the game goes on.
    ASSERT_TRUE(endTick);
    EXPECT_GT(*endTick, CompleteGame::endTick() - 30);
    EXPECT_EQ(world.level, "ARENA");
    EXPECT_FALSE(world.exitRequested);
    // The dock is where the save tick falls, with the key in hand and nothing in flight.
    EXPECT_LT(CompleteGame::saveTick(), CompleteGame::endTick());

    // What the mixer makes of the sound log is heard.
    const std::vector<int16_t> track = SoundMixer::mix(world, world.frames);
    const auto loudest = std::max_element(track.begin(), track.end(), [](int16_t a, int16_t b) {
        return std::abs(int(a)) < std::abs(int(b));
    });
    ASSERT_NE(loudest, track.end());
    EXPECT_GT(std::abs(int(*loudest)), 1000);
}

// The world stopped at the save tick: in the dock, the key in the player's hand, no
// movie, monitor, dialog or missile.
TEST(Playthrough, TheSaveTickFallsWhereNothingIsInFlight) {
    CompleteGame complete;
    const std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
    test::play(*session, CompleteGame::playthrough(), CompleteGame::saveTick());
    const World& world = *session->world;
    EXPECT_EQ(world.level, "DOCK");
    EXPECT_TRUE(CompleteGame::watch(world).empty()) << ::testing::PrintToString(CompleteGame::watch(world));
    const std::vector<std::shared_ptr<Item>> items = world.items.values();
    const auto key = std::find_if(items.begin(), items.end(),
                                  [](const std::shared_ptr<Item>& item) { return item->type == "KEY"; });
    ASSERT_NE(key, items.end());
    EXPECT_EQ((*key)->owner, std::optional<std::string>("ALEX"));
}

// The game written into a folder of one's choosing (as quorvane_write_game does, here
// named with a trailing slash) is the same game, with its starting saves beside it.
TEST(Playthrough, TheGameWrittenIntoAFolderPlaysThroughWithItsSavesBesideIt) {
    test::TempDir temp;
    const CompleteGame written(temp.path() / "GAME" / "");
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "GAMEDAT" / "CHAOS.IFF"));
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "GAME" / "QUORVANE.EXE"));
    const auto resources = std::make_shared<GameResources>(GameFolder(temp.path() / "GAME"));
    const std::shared_ptr<GameSession> session = GameSession::newGame(resources);
    test::play(*session, CompleteGame::playthrough(), CompleteGame::endTick());
    EXPECT_TRUE(CompleteGame::atTheEnd(*session->world));
    EXPECT_TRUE(session->world->warnings.empty()) << ::testing::PrintToString(session->world->warnings);
}

struct Sent {
    std::vector<uint8_t> bytes;
};

class FakeSynth final : public MIDISynth {
public:
    void send(const std::vector<uint8_t>& bytes, double) override { sent.push_back({bytes}); }
    std::vector<Sent> sent;
};

// The keys of the note-ons the synthesizer received, in order, each run of one key once.
std::vector<int> noteKeys(const std::vector<Sent>& sent) {
    std::vector<int> keys;
    for (const Sent& s : sent) {
        if (s.bytes.size() < 3 || (s.bytes[0] & 0xF0) != 0x90 || s.bytes[2] == 0) continue;
        if (keys.empty() || keys.back() != s.bytes[1]) keys.push_back(s.bytes[1]);
    }
    return keys;
}

TEST(Playthrough, MusicPlaysInBothArrangementsWithItsTransitions) {
    CompleteGame complete;
    // General MIDI: each level's song, with the transition between them.
    {
        const std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
        const auto synth = std::make_shared<FakeSynth>();
        AudioScheduler scheduler(synth, nullptr);
        scheduler.newGame(complete.game.folder(), 100, MusicArrangement::generalMIDI);
        test::play(*session, CompleteGame::playthrough(), CompleteGame::endTick(),
                   [&](World& world) { scheduler.sync(world); });
        EXPECT_EQ(noteKeys(synth->sent), (std::vector<int>{61, 70, 62, 70, 63}));
    }
    // AdLib: the chip is written and sounds; nothing goes to the synthesizer.
    {
        const std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
        const auto synth = std::make_shared<FakeSynth>();
        AudioScheduler scheduler(synth, nullptr);
        scheduler.newGame(complete.game.folder(), 100, MusicArrangement::adlib);
        ASSERT_TRUE(scheduler.hasAdLib());
        float loudest = 0;
        std::vector<float> chip(1657);
        test::play(*session, CompleteGame::playthrough(), CompleteGame::endTick(), [&](World& world) {
            scheduler.sync(world);
            scheduler.opl().render(chip.data(), int64_t(chip.size()));
            for (const float v : chip) loudest = std::max(loudest, std::abs(v));
        });
        EXPECT_TRUE(noteKeys(synth->sent).empty());
        EXPECT_GT(loudest, 0.01f);
    }
}

TEST(Playthrough, RecordedAndReplayedWithoutMismatch) {
    CompleteGame complete;
    test::TempDir temp;
    const std::filesystem::path folder = temp.path() / "Session";
    const std::shared_ptr<GameSession> recorded = test::recordPlaythrough(complete, folder);
    ASSERT_TRUE(CompleteGame::atTheEnd(*recorded->world));

    const SessionReplay::Result replayed = SessionReplay::replay(folder, complete.game.resources());
    if (const auto& saves = replayed.session->world->saving.savesDir) std::filesystem::remove_all(*saves);
    EXPECT_TRUE(replayed.mismatches.empty()) << ::testing::PrintToString(replayed.mismatches);
    EXPECT_TRUE(replayed.warnings.empty()) << ::testing::PrintToString(replayed.warnings);
    EXPECT_EQ(replayed.session->world->frames, CompleteGame::endTick());
    EXPECT_TRUE(CompleteGame::atTheEnd(*replayed.session->world));
    EXPECT_EQ(replayed.session->world->replay.stateText(), recorded->world->replay.stateText());
}

}  // namespace
}  // namespace quorvane
