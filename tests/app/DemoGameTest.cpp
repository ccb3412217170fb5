// The complete game as a newcomer meets it (scripts/demo): written into a folder with
// its starting saves beside it and opened in the window. The first room is a drawn
// picture with the player plainly in it, and the game is heard; every key of the
// controls finds its motion on the player; the fight is seen blow by blow; the sounds
// are balanced and never clip; and the game ends in a last scene that stays until the
// player leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/audio/OPL2.h"
#include "core/audio/SoundMixer.h"
#include "core/monitor/Settings.h"
#include "core/motion/Keys.h"
#include "core/replay/PlayLog.h"
#include "core/world/GameSession.h"
#include "host/AudioScheduler.h"
#include "host/GameHost.h"
#include "host/PaletteShader.h"
#include "support/CompleteGame.h"
#include "support/CompleteGameArt.h"
#include "support/TempDir.h"
#include "support/WAVWriter.h"
#include "support/WindowShot.h"
#include "support/WindowedRun.h"

namespace quorvane {
namespace {

using test::CompleteGame;
namespace Art = test::CompleteGameArt;

using RGB = std::array<uint8_t, 3>;

RGB colour(const std::array<uint8_t, 768>& palette, size_t index) {
    return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
}

// The RMS amplitude of a WAV file by sox, or -1 when sox cannot read it.
double rmsAmplitude(const std::filesystem::path& wav) {
    FILE* p = popen(("sox " + test::shellQuoted(wav.string()) + " -n stat 2>&1").c_str(), "r");
    if (!p) return -1;
    double rms = -1;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) {
        const std::string line(buffer);
        if (line.rfind("RMS     amplitude:", 0) == 0) std::istringstream(line.substr(18)) >> rms;
    }
    pclose(p);
    return rms;
}

TEST(DemoGame, TheWrittenGameOpensOnADrawnRoomWithThePlayerPlainlyInItAndIsHeard) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    if (!test::haveCommand("sox")) GTEST_SKIP() << "sox is not installed (scripts/setup installs it)";
    test::TempDir home;
    const std::filesystem::path game = home.path() / "demo-game" / "GAME";
    const CompleteGame written(game);
    ASSERT_TRUE(std::filesystem::is_regular_file(home.path() / "demo-game" / "GAMEDAT" / "CHAOS.IFF"));

    // Two seconds in: the movie and the fade are over, the player stands where he began.
    const int64_t shotTick = 60;
    const std::filesystem::path shot = home.path() / "shot.png";
    const test::WindowedRun run =
        test::runWindowed(home.path(), test::shellQuoted(QUORVANE_BINARY) + " " + test::shellQuoted(game.string()),
                          {{"QUORVANE_SHOT", shot.string()},
                           {"QUORVANE_SHOT_AFTER", "0"},
                           {"QUORVANE_SHOT_TICK", std::to_string(shotTick)},
                           {"QUORVANE_NO_ART_OFFER", "1"},
                           {"QUORVANE_AUDIO_TAP", (home.path() / "heard.wav").string()},
                           {"QUORVANE_MUSIC_TAP", (home.path() / "music.wav").string()},
                           {"QUORVANE_AUDIO_TAP_SECONDS", "1.5"}});
    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    const auto actual = test::readShot(shot);
    ASSERT_TRUE(actual) << run.output;

    // The colours as the game shows them at that tick (the same palette the window
    // draws through): the room's are the background's, the hero's his own.
    const auto resources = std::make_shared<GameResources>(GameFolder(game));
    const auto session = GameSession::newGame(resources);
    session->world->monitors.configureSettings(std::make_shared<Settings>(Settings::load(GameFolder(game))));
    session->autoDifficulty = false;
    while (session->world->frames < shotTick) session->tick();
    const ShownPicture shown = test::shownPicture(*session);
    std::set<RGB> background, hero;
    for (size_t i = Art::firstBackground; i < 256; ++i) background.insert(colour(shown.palette, i));
    for (size_t i = Art::heroFirst; i <= Art::heroLast; ++i) hero.insert(colour(shown.palette, i));
    for (const RGB& c : hero) ASSERT_EQ(background.count(c), 0u) << "a hero's colour is also the room's";

    // Every pixel of the shot above the subtitles' rows: the room drawn in many
    // colours, and the player's own colours, not the room's, over a good patch of it.
    std::set<RGB> seen;
    int heroPixels = 0, foreign = 0;
    const int top = actual->height * 150 / 200;
    for (int y = 0; y < top; ++y) {
        for (int x = 0; x < actual->width; ++x) {
            const size_t i = (size_t(y) * size_t(actual->width) + size_t(x)) * 4;
            const RGB c{actual->rgba[i], actual->rgba[i + 1], actual->rgba[i + 2]};
            seen.insert(c);
            if (background.count(c) != 0) continue;
            ++foreign;
            if (hero.count(c) != 0) ++heroPixels;
        }
    }
    EXPECT_GE(seen.size(), 30u) << "the room is not a drawn picture";
    // The player stands 1400 units from the camera, about 11 x 22 of the game's pixels,
    // each a block of about 19 pixels in the shot.
    EXPECT_GE(heroPixels, 2000) << "the player is hard to see";
    EXPECT_EQ(heroPixels, foreign) << "colours that are neither the room's nor the hero's";
    if (heroPixels < 2000) test::keepShots(shot, PaletteShader::exportImage(shown, true), "DemoGameTest");

    // Music and the game's sounds are heard from the first tick.
    EXPECT_GT(rmsAmplitude(home.path() / "music.wav"), 0.005) << run.output;
    EXPECT_GT(rmsAmplitude(home.path() / "heard.wav"), 0.005) << run.output;
}

// Each key of the controls, held in the hall (or in combat), makes the player play the
// motion it asks for, which his body has.
TEST(DemoGame, EveryMotionTheControlsAskForIsThePlayers) {
    struct Case {
        int64_t scan, mods;
        bool combat;
        const char* motion;
    };
    const std::vector<Case> cases{
        {72, 0, false, "WALK"},
        {72, Keys::shift, false, "RUN"},
        {80, 0, false, "WALK_BACK"},
        {75, 0, false, "TURN_LEFT"},
        {77, 0, false, "TURN_RIGHT"},
        {75, Keys::shift, false, "TURN_LEFT_FAST"},
        {77, Keys::shift, false, "TURN_RIGHT_FAST"},
        {79, 0, false, "SIDESTEP_LEFT"},
        {81, 0, false, "SIDESTEP_RIGHT"},
        {72, Keys::shift, true, "RUN"},
        {71, 0, true, "ATK_M7"},
        {72, 0, true, "ATK_M8"},
        {73, 0, true, "ATK_M9"},
        {75, 0, true, "ATK_M4"},
        {77, 0, true, "ATK_M6"},
        {79, 0, true, "ATK_M1"},
        {80, 0, true, "ATK_M2"},
        {81, 0, true, "ATK_M3"},
        {72, Keys::ctrl, true, "ATK_F8"},
        {80, Keys::alt, true, "ATK_H2"},
    };
    const CompleteGame complete;
    const auto resources = complete.game.resources();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.motion) + (c.combat ? " in combat" : ""));
        const auto session = GameSession::newGame(resources);
        World& world = *session->world;
        while (world.frames < 30) session->tick();
        if (c.combat) {
            world.keyEvent(46, 0);
            session->tick();
        }
        std::set<std::string> played;
        world.keyDown(c.scan, c.mods);
        for (int i = 0; i < 6; ++i) {
            session->tick();
            if (const auto player = world.player(); player && player->motion) played.insert(*player->motion);
        }
        EXPECT_EQ(played.count(c.motion), 1u) << ::testing::PrintToString(played);
        for (const std::string& warning : world.warnings) EXPECT_EQ(warning.find("has no motion"), std::string::npos) << warning;
    }
}

// Where a figure shows in a picture: the positions of the pixels in its colours.
std::set<size_t> figurePixels(const ShownPicture& shown, uint8_t first, uint8_t last) {
    std::set<size_t> at;
    for (size_t i = 0; i < shown.pixels.size(); ++i) {
        if (shown.pixels[i] >= first && shown.pixels[i] <= last) at.insert(i);
    }
    return at;
}

// How many pixels lie in one of two sets and not the other.
size_t moved(const std::set<size_t>& a, const std::set<size_t>& b) {
    size_t count = 0;
    for (const size_t i : a) count += b.count(i) == 0 ? 1 : 0;
    for (const size_t i : b) count += a.count(i) == 0 ? 1 : 0;
    return count;
}

// The rows a figure's pixels span.
int heightOf(const std::set<size_t>& pixels) {
    if (pixels.empty()) return 0;
    return int(*pixels.rbegin() / 320 - *pixels.begin() / 320) + 1;
}

// The arena's fight as the room's picture shows it, tick by tick: every blow the log
// notes lands while the striker's picture differs from the one it showed just before it
// began the blow (the fist out), and the brute's death lays him down before he bursts.
TEST(DemoGame, TheFightIsSeenBlowByBlowAndTheBruteFalls) {
    const CompleteGame complete;
    const auto session = GameSession::newGame(complete.game.resources());
    struct Fighter {
        std::string name;
        uint8_t first, last;
        std::set<size_t> shown, beforeBlow;
        std::optional<std::string> motion;
    };
    std::vector<Fighter> fighters{{"ALEX", Art::heroFirst, Art::heroLast, {}, {}, {}},
                                  {"BRUTE", Art::bruteFirst, Art::bruteLast, {}, {}, {}}};
    std::vector<std::string> blows;
    std::set<size_t> bruteStanding, bruteDying;
    size_t hitsSeen = 0;
    test::play(*session, CompleteGame::playthrough(), CompleteGame::endTick(), [&](World& world) {
        if (world.level != "ARENA") return;
        const ShownPicture shown = test::shownPicture(*session);
        for (Fighter& fighter : fighters) {
            const std::shared_ptr<Figure> figure = world.figure(std::optional<std::string>(fighter.name));
            const std::set<size_t> now = figurePixels(shown, fighter.first, fighter.last);
            const std::optional<std::string> motion = figure ? figure->motion : std::nullopt;
            // A blow begun this tick: what it showed before is the last tick's picture.
            if (figure && figure->motionInfo && figure->motionInfo->kind == 1 && motion != fighter.motion) {
                fighter.beforeBlow = fighter.shown;
            }
            fighter.shown = now;
            fighter.motion = motion;
        }
        const std::vector<World::Hit>& hits = world.combat.hits();
        for (; hitsSeen < hits.size(); ++hitsSeen) {
            const World::Hit& hit = hits[hitsSeen];
            for (const Fighter& fighter : fighters) {
                if (hit.attacker != fighter.name) continue;
                blows.push_back(fighter.name + " " + hit.motion + (hit.label.empty() ? "" : " " + hit.label) + ": " +
                                std::to_string(moved(fighter.shown, fighter.beforeBlow)) + " pixels moved");
                EXPECT_FALSE(fighter.beforeBlow.empty()) << blows.back();
                EXPECT_GE(moved(fighter.shown, fighter.beforeBlow), 12u) << blows.back();
            }
        }
        const Fighter& brute = fighters[1];
        if (brute.motion == std::optional<std::string>("STAND") && bruteDying.empty()) bruteStanding = brute.shown;
        if (brute.motion == std::optional<std::string>("DIE") && world.combat.fragments.empty() && !brute.shown.empty()) {
            bruteDying = brute.shown;
        }
    });
    EXPECT_GE(blows.size(), 3u) << ::testing::PrintToString(blows);
    // Standing, the brute is a tall figure; at the end of his death he lies, a few rows high.
    ASSERT_FALSE(bruteStanding.empty());
    ASSERT_FALSE(bruteDying.empty()) << "the brute's death is never drawn";
    EXPECT_LT(heightOf(bruteDying) * 2, heightOf(bruteStanding))
        << heightOf(bruteDying) << " rows dying, " << heightOf(bruteStanding) << " standing";
}

// The key lying in the dock, in the room's picture just before the player picks it up:
// a key standing up, taller than wide, with the gaps of its bow and teeth, not a block.
TEST(DemoGame, TheKeyLooksLikeAKey) {
    const CompleteGame complete;
    const auto session = GameSession::newGame(complete.game.resources());
    const std::vector<test::PlayStep> steps = CompleteGame::playthrough();
    const auto pickUp = std::find_if(steps.begin(), steps.end(),
                                     [](const test::PlayStep& step) { return step.what == "pick up the key"; });
    ASSERT_NE(pickUp, steps.end());
    test::play(*session, steps, pickUp->tick);
    ASSERT_EQ(session->world->level, "DOCK");
    const std::set<size_t> key = figurePixels(test::shownPicture(*session), Art::keyFirst, Art::keyFirst + 5);
    ASSERT_FALSE(key.empty()) << "the key is not seen";
    size_t left = 320, right = 0;
    for (const size_t i : key) {
        left = std::min(left, i % 320);
        right = std::max(right, i % 320);
    }
    const size_t width = right - left + 1, height = size_t(heightOf(key));
    EXPECT_GT(height, width) << width << " x " << height;
    EXPECT_LT(double(key.size()), 0.6 * double(width * height)) << key.size() << " pixels in " << width << " x " << height;
}

// sox's peak and RMS levels (dBFS) of `seconds` of a WAV file from `from`; none when
// sox cannot read it.
struct Levels {
    double peak = 0, rms = 0;
};
std::optional<Levels> soxLevels(const std::filesystem::path& wav, double from, double seconds) {
    const std::string command = "sox " + test::shellQuoted(wav.string()) + " -n trim " + std::to_string(from) + " " +
                                std::to_string(seconds) + " stats 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::optional<double> peak, rms;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) {
        const std::string line(buffer);
        double value = 0;
        if (line.rfind("Pk lev dB", 0) == 0 && std::istringstream(line.substr(9)) >> value) peak = value;
        if (line.rfind("RMS lev dB", 0) == 0 && std::istringstream(line.substr(10)) >> value) rms = value;
    }
    pclose(p);
    if (!peak || !rms) return std::nullopt;
    return Levels{*peak, *rms};
}

// The game's sound track as the mixer renders it over the whole playthrough, measured
// with sox: it never clips (its peak stays a decibel below full scale), and the steady
// loops (the hall's drone alone after the spoken line, the arena's hum alone before the
// first blow) lie well below the spoken line and below the music (as the AdLib chip
// plays it) at the same time.
TEST(DemoGame, TheSoundsAreBalancedAndNeverClip) {
    if (!test::haveCommand("sox")) GTEST_SKIP() << "sox is not installed (scripts/setup installs it)";
    const CompleteGame complete;
    const auto session = GameSession::newGame(complete.game.resources());
    // The music as the AdLib chip plays it, a tick's worth of the chip's samples a tick.
    AudioScheduler scheduler(nullptr, nullptr);
    scheduler.newGame(complete.game.folder(), 100, MusicArrangement::adlib);
    std::vector<int16_t> music;
    std::vector<float> chip;
    test::play(*session, CompleteGame::playthrough(), CompleteGame::endTick(), [&](World& world) {
        scheduler.sync(world);
        chip.resize(size_t(OPL2::rate * world.frames / 30) - music.size());
        scheduler.opl().render(chip.data(), int64_t(chip.size()));
        for (const float v : chip) music.push_back(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
    });
    const World& world = *session->world;
    const std::vector<int16_t> track = SoundMixer::mix(world, world.frames);
    test::TempDir temp;
    const auto write = [&](const std::string& name, const std::vector<int16_t>& samples, int64_t rate) {
        const std::filesystem::path wav = temp.path() / name;
        const Bytes bytes = test::wavBytes(samples, uint32_t(rate));
        std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return wav;
    };
    const std::filesystem::path wav = write("track.wav", track, SoundMixer::rate);
    const std::filesystem::path song = write("music.wav", music, OPL2::rate);

    const auto startOf = [&](const std::string& name) -> std::optional<double> {
        for (const SoundEvent& sound : world.audio.soundLog) {
            if (sound.name == name) return double(sound.tick) / 30;
        }
        return std::nullopt;
    };
    const std::optional<double> speech = startOf("SPEECH"), door = startOf("DOOR"), hum = startOf("HUM");
    ASSERT_TRUE(speech && door && hum);
    double firstBlow = double(world.frames) / 30;
    if (!world.combat.hits().empty()) firstBlow = double(world.combat.hits().front().tick) / 30;
    // The spoken line lasts a second; the drone plays on alone until the door.
    struct Case {
        const char* what;
        double from, seconds;
    };
    const std::vector<Case> steady{{"the hall's drone", *speech + 1.1, std::min(0.8, *door - *speech - 1.2)},
                                   {"the arena's hum", *hum + 0.1, std::min(0.8, firstBlow - *hum - 0.2)}};
    const std::optional<Levels> whole = soxLevels(wav, 0, double(track.size()) / SoundMixer::rate);
    const std::optional<Levels> spoken = soxLevels(wav, *speech, 1.0);
    ASSERT_TRUE(whole && spoken);
    EXPECT_LT(whole->peak, -1.0) << "the mix comes within a decibel of clipping";
    for (const Case& c : steady) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.seconds, 0.2);
        const std::optional<Levels> loop = soxLevels(wav, c.from, c.seconds);
        ASSERT_TRUE(loop);
        EXPECT_LT(loop->rms, spoken->rms - 10) << loop->rms << " dB beside the spoken line's " << spoken->rms << " dB";
        const std::optional<Levels> played = soxLevels(song, c.from, c.seconds);
        ASSERT_TRUE(played);
        EXPECT_LT(loop->rms, played->rms) << loop->rms << " dB beside the music's " << played->rms << " dB";
    }
}

// A platform that only notes what the game asks of it: a quit goes into the play log as
// the window notes it when it closes.
class NotingPlatform final : public HostPlatform {
public:
    explicit NotingPlatform(PlayLog& log) : log_(log) {}
    std::vector<std::string> asked;
    void terminate() override {
        asked.push_back("terminate");
        log_.quit();
    }
    void startNewGame() override { asked.push_back("startNewGame"); }
    void startPendingLoad() override { asked.push_back("startPendingLoad"); }
    void reportFileError(World&) override {}
    void afterTicks(World&) override {}
    void redrawGame() override {}
    double now() override { return 0; }

private:
    PlayLog& log_;
};

class SilentAudio final : public HostAudio {
public:
    bool muted() const override { return true; }
    void setMuted(bool) override {}
    void newGame(const GameFolder&, int, std::optional<MusicArrangement>, World&) override {}
    void setMusicDevice(std::optional<MusicArrangement>, World*) override {}
    void sync(World&) override {}
    void setPaused(bool) override {}
    void stop() override {}
};

// Played through in the host that runs the window's game, the game reaches its last
// scene after the fight and stays in it, its caption up, twenty seconds on: nothing
// asks the program to quit and the play log notes no quit.
TEST(DemoGame, AfterTheFightTheLastSceneStaysUntilThePlayerLeaves) {
    const CompleteGame complete;
    PlayLog playLog(std::nullopt);
    const auto platform = std::make_shared<NotingPlatform>(playLog);
    GameHost host(std::make_shared<InputRouter>(), std::make_shared<SilentAudio>(), {});
    host.platform = platform;
    host.session = GameSession::newGame(complete.game.resources());
    host.gameStarted();
    const std::vector<test::PlayStep> steps = CompleteGame::playthrough();
    size_t next = 0;
    std::optional<int64_t> lastSceneFrom;
    std::vector<int64_t> ticksWithoutIt;
    // Each step is given before its tick runs, as the playthrough gives it.
    const auto giveSteps = [&](World& world) {
        while (next < steps.size() && steps[next].tick == world.frames) steps[next++].act(world);
    };
    host.observePlay = [&](World& world) {
        playLog.observe(world);
        if (CompleteGame::atTheEnd(world) && !lastSceneFrom) lastSceneFrom = world.frames;
        if (lastSceneFrom && !CompleteGame::atTheEnd(world)) ticksWithoutIt.push_back(world.frames);
        giveSteps(world);
    };
    giveSteps(*host.session->world);
    const int64_t until = CompleteGame::endTick() + 20 * 30;
    for (int call = 0; call < 4 * until && host.session->world->frames < until && platform->asked.empty(); ++call) {
        host.advance(1.0 / 30);
    }
    const World& world = *host.session->world;
    EXPECT_EQ(world.frames, until);
    EXPECT_TRUE(platform->asked.empty()) << ::testing::PrintToString(platform->asked);
    ASSERT_TRUE(lastSceneFrom) << "the last scene never came";
    EXPECT_LE(*lastSceneFrom, CompleteGame::endTick());
    EXPECT_TRUE(ticksWithoutIt.empty()) << "the last scene's caption went at ticks " << ::testing::PrintToString(ticksWithoutIt);
    EXPECT_EQ(world.level, "ARENA");
    const std::vector<std::string> observed = CompleteGame::observedEvents(world);
    EXPECT_EQ(std::count(observed.begin(), observed.end(), "exit"), 0);
    for (const std::string& line : playLog.lines()) {
        EXPECT_FALSE(line.size() >= 5 && line.compare(line.size() - 5, 5, " quit") == 0) << line;
    }
}

}  // namespace
}  // namespace quorvane
