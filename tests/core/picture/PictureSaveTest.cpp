// The screen across a save: a script that tints the palette for some ticks, fades the
// picture down and up again waiting for each fade, shakes it, freezes another script for
// a while and ends by showing a full-screen picture in place of the camera view, saved
// at every tick and each save loaded. From the load on, every frame the loaded game
// shows (the world's picture with the screen effects applied: pixels and palette), its
// state and its game clock are those of the game that never saved.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/picture/Framebuffer.h"
#include "core/world/GameSession.h"
#include "support/CarriedState.h"
#include "support/EORWriter.h"
#include "support/PausedWalk.h"
#include "support/SampleFigure.h"
#include "support/ScriptedWorld.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// What a player meets after a tick: the frame shown, and the state and clocks behind it.
struct Seen {
    Framebuffer frame;
    std::string state;
    std::string textures;  // each figure's animated textures: frame and next step
    int64_t logTime = 0;
    int64_t animClock = 0;
};

// The frame as the shell shows it (the screen effects advance with each frame shown),
// then the rest.
Seen look(World& world) {
    Seen seen;
    world.picture.renderPresentation(seen.frame);
    world.picture.applyPresentation(seen.frame);
    seen.state = test::withoutTheClock(world);
    for (const std::shared_ptr<Figure>& figure : world.figures.values()) {
        for (const auto& [key, anim] : figure->anim) {
            seen.textures += figure->name + " " + key + " " + std::to_string(anim.frame) + " " +
                             std::to_string(anim.next) + "\n";
        }
    }
    seen.logTime = world.logTime();
    seen.animClock = world.motion.animClock();
    return seen;
}

// What differs, for a person to read; empty when nothing does.
std::string difference(const Seen& expected, const Seen& actual) {
    std::string out;
    if (actual.frame.palette != expected.frame.palette) {
        for (size_t i = 0; i < 768; ++i) {
            if (actual.frame.palette[i] == expected.frame.palette[i]) continue;
            out += "palette byte " + std::to_string(i) + " is " + std::to_string(actual.frame.palette[i]) +
                   ", not " + std::to_string(expected.frame.palette[i]) + "\n";
            break;
        }
    }
    if (actual.frame.pixels != expected.frame.pixels) out += "the pixels differ\n";
    if (actual.state != expected.state) {
        const std::string lines = test::differences(expected.state, actual.state);
        out += lines.empty() ? "the state's lines in another order:\n" + actual.state : lines;
    }
    if (actual.textures != expected.textures) out += "textures:\n" + actual.textures + "not\n" + expected.textures;
    if (actual.logTime != expected.logTime) {
        out += "game clock " + std::to_string(actual.logTime) + ", not " + std::to_string(expected.logTime) + "\n";
    }
    if (actual.animClock != expected.animClock) {
        out += "animation clock " + std::to_string(actual.animClock) + ", not " +
               std::to_string(expected.animClock) + "\n";
    }
    return out;
}

const char* const script =
    "{ GAME\n"
    "  CREATEFIGURE \"PLAYER\" \"HERO\" \"ALEX\"\n"
    "  ~0 = SETCURRENTFIGURE(\"ALEX\")\n"
    "  ANIMATE CURFIG \"EYES\" \"INCREMENT\" \"LOOP\"\n"
    "  CHANGEPALETTE 12 0 -6 5\n"
    "  WAIT 7\n"
    "  ~2 = FADE(\"down\", 6)\n"
    // Made after the fade: it comes after the fade in each tick.
    "  ~1 = PROCESS(\"TICKER\")\n"
    "  SUSPENDWHILE ~2\n"
    "  WAIT 3\n"
    "  ~2 = FADE(\"up\", 5)\n"
    "  SUSPENDWHILE ~2\n"
    "  RUMBLE 5\n"
    "  WAIT 6\n"
    "  FREEZE\n"
    "  WAIT 5\n"
    "  THAW\n"
    "  WAIT 4\n"
    "  RUMBLE \"MOVE\" 3 0 -3 0\n"
    "  WAIT 3\n"
    "  RUMBLE\n"
    "  CAMERA \"SHOW\" \"CARD\"\n"
    "  WAIT 3\n"
    "  _done = 1\n"
    ":IDLE\n"
    "  WAIT 1000\n"
    "  JUMP IDLE\n"
    "}\n"
    "{ TICKER\n"
    // Linked to the camera shown: a load lets it run, but not while the freeze holds it.
    "  LINKMETOCAMERAS \"HALL\"\n"
    ":AGAIN\n"
    "  _ticks += 1\n"
    "  WAIT 2\n"
    "  JUMP AGAIN\n"
    "}\n";

TEST(PictureSave, EverySaveDuringScreenEffectsLoadsIntoTheSameFrames) {
    test::SyntheticGame synthetic;
    for (const char* name : {"_ticks", "_done"}) synthetic.scripts.variable(name, "0");
    synthetic.writeLists();
    synthetic.startingSaves();
    synthetic.walkingPlayer();
    synthetic.script("START.SCP", script);
    // ALEX's eyes are an animated texture, which steps on the game clock that the
    // freeze's periods are left out of.
    test::EORBuilder mesh = test::SampleFigure::mesh();
    mesh.txma.push_back(test::EORRecords::txma("EYES", 2, 2, 4, {Bytes(4, 1), Bytes(4, 2), Bytes(4, 3), Bytes(4, 4)}));
    synthetic.builder.file("BODY/HERO.EOR", mesh.build());
    // A full-screen picture whose palette is far from the room's: showing it is a
    // palette cut, one black frame.
    synthetic.room("CARD", Bytes(768, 40), 1);
    synthetic.level("TITLE", test::hallWithAlex());
    const std::shared_ptr<GameResources> resources = synthetic.resources();

    // The game that never saved, to a little past the script's end.
    std::vector<Seen> whole;
    int64_t end = 0;
    {
        const std::shared_ptr<GameSession> session = GameSession::newGame(resources);
        for (int64_t t = 1; t < 200 && (end == 0 || t <= end + 10); ++t) {
            session->tick();
            whole.push_back(look(*session->world));
            if (end == 0 && session->vm->globals.at("_done").intOrZero() == 1) end = t;
        }
        ASSERT_NE(end, 0) << ::testing::PrintToString(session->world->warnings);
        EXPECT_GT(session->vm->globals.at("_ticks").intOrZero(), 10);
    }
    const auto last = int64_t(whole.size());

    const test::TempDir saves;
    const std::shared_ptr<GameSession> saving = GameSession::newGame(resources);
    saving->world->saving.savesDir = saves.path();
    int failures = 0;
    for (int64_t at = 1; at <= end && failures < 5; ++at) {
        SCOPED_TRACE("saved at tick " + std::to_string(at));
        saving->tick();
        // Saved before the tick's frame is shown, so that the palette-cut memory a load
        // restores is the one that frame is compared with.
        ASSERT_TRUE(saving->world->saving.saveNative(1));
        ASSERT_EQ(difference(whole[size_t(at - 1)], look(*saving->world)), "") << "saving changed the game";
        const std::shared_ptr<GameSession> loaded = saving->world->saving.loadNative(1);
        ASSERT_TRUE(loaded);
        saving->world->pendingLoad.reset();
        for (int64_t t = at; t <= last; ++t) {
            if (t > at) loaded->tick();
            const std::string differs = difference(whole[size_t(t - 1)], look(*loaded->world));
            if (differs.empty()) continue;
            ADD_FAILURE() << "at tick " << t << ":\n" << differs;
            ++failures;
            break;
        }
    }
}

// A piece that does not read leaves the screen, the freeze and the script machine as
// they were, whichever value is wrong; a good one is laid whole.
TEST(PictureSave, APieceOfTheWrongFormChangesNothing) {
    using json = nlohmann::json;
    test::ScriptedWorld saved;
    saved.run("CHANGEPALETTE 3 4 5 0\nRUMBLE 9\n");
    saved.value("FADE(\"down\", 6)");
    saved.run("WAIT 100\n");
    saved.run("FREEZE\n");
    saved.ticks(2);
    const json good = saved.world->picture.savePiece();
    ASSERT_EQ(good.at("fades").size(), 1u);
    ASSERT_EQ(good.at("freeze").at("marks").size(), 1u);

    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
    };
    const Case cases[] = {
        {"a fade of no steps", [](json& p) { p["fades"][0]["steps"] = 0; }},
        {"a fade past its last step", [](json& p) { p["fades"][0]["k"] = 6; }},
        {"a fade without its waiters", [](json& p) { p["fades"][0].erase("waiters"); }},
        {"two palette offsets", [](json& p) { p["effects"]["cp"] = json::array({1, 2}); }},
        {"a fade level that is a word", [](json& p) { p["effects"]["fade"] = "grey"; }},
        {"a shake offset that is text", [](json& p) { p["effects"]["rumbleX"] = "3"; }},
        {"a freeze mark without its tick", [](json& p) { p["freeze"]["marks"][0] = json::array({1}); }},
        {"a freeze mark without its hold", [](json& p) { p["freeze"]["marks"][0].erase(2); }},
        {"no full-screen picture field", [](json& p) { p.erase("shownPicture"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedWorld other;
        other.run("CHANGEPALETTE 1 1 1 0\n");
        const PresentationState before = other.world->picture.presentation;
        const size_t processes = other.vm->processes().size();
        json piece = good;
        c.spoil(piece);
        EXPECT_THROW(other.world->picture.restorePiece(piece), json::exception);
        EXPECT_EQ(other.world->picture.presentation, before);
        EXPECT_EQ(other.vm->processes().size(), processes);
        EXPECT_FALSE(other.world->picture.show.frozen);
        EXPECT_TRUE(other.world->picture.show.freezeMarks.empty());
    }
    // An empty piece, as the part once wrote, keeps nothing and changes nothing.
    test::ScriptedWorld other;
    other.run("CHANGEPALETTE 1 1 1 0\n");
    const PresentationState before = other.world->picture.presentation;
    other.world->picture.restorePiece(json::object());
    EXPECT_EQ(other.world->picture.presentation, before);
    // The piece itself reads.
    other.world->picture.restorePiece(good);
    EXPECT_EQ(other.world->picture.presentation, saved.world->picture.presentation);
    EXPECT_TRUE(other.world->picture.show.frozen);
}

}  // namespace
}  // namespace quorvane
