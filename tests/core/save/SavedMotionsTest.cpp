// A figure's motion under way over a save and a load: the events of its motion's list
// fire once in all, whether the save was taken before or after their frame; a figure
// stopped on one frame of its motion (by a blow, or stopped while its idle motion takes
// over and holds the pose) shows that frame after the load, as the game that never
// saved does; and the player's key actions still waiting for the next tick are carried
// out after the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/save/SaveExtras.h"
#include "core/world/GameSession.h"
#include "support/PausedWalk.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

// SWING: eight frames, each a pose of its own (root height and limbs change frame by
// frame), FIRE at frame 3 and sound cue 1 at frame 5.
std::vector<MotionFrame> swingFrames() {
    std::vector<MotionFrame> out;
    for (int32_t k = 0; k < 8; ++k) out.push_back(test::limbFrame(40 * k, Int3{4 * k, 8 * k, 16 * k}, 3 * k));
    return out;
}

// A game whose level TITLE holds ALEX, a figure of type FENCER (STAND, and SWING with
// the motion flags given: bit 0 turns, bit 1 rises), in the DOS game's full figure
// record layout. The GAME block swings ALEX's motion after 3 ticks and runs `then`
// (script lines) 4 ticks later, then waits. "ALEX_FIRE" counts in `_fired`.
struct Fencing {
    test::SyntheticGame game;
    std::shared_ptr<GameResources> resources;

    Fencing(int flags, const std::string& then) {
        test::addFigureType(game.builder, "FENCER",
                            {test::motionPlan("STAND", {test::limbFrame(0), test::limbFrame(0, {0, 0, 0}, 8)}, {254}),
                             test::motionPlan("SWING", swingFrames(), {1, 2, 3, 240, 4, 5, 252, 6, 7}, flags)});
        game.script("FIGURES.SCP", test::SyntheticGame::figuresScript() + "{ FENCER\n<EXTENT = 25 25 190>\n}\n");
        game.scripts.variable("_fired", "0");
        game.writeLists();
        game.startingSaves();
        game.script("START.SCP",
                    "{ GAME\n"
                    "  ~0 = SETCURRENTFIGURE(\"ALEX\")\n"
                    "  WAIT 3\n"
                    "  MOTION \"swing\" CONTINUE\n"
                    "  WAIT 4\n" +
                        then +
                        ":IDLE\n"
                        "  WAIT 1000\n"
                        "  JUMP IDLE\n"
                        "}\n"
                        "{ ALEX_FIRE\n"
                        "  _fired += 1\n"
                        "}\n");
        game.level("TITLE", test::hallWithAlex("FENCER"));
        resources = game.resources();
    }

    std::shared_ptr<GameSession> start() const { return GameSession::newGame(resources); }
};

std::shared_ptr<Figure> alexOf(const GameSession& session) {
    return session.world->figure(std::optional<std::string>("ALEX"));
}

int64_t fired(const GameSession& session) { return session.vm->globals.at("_fired").intOrZero(); }

// The running game saved in slot 1 of `dir` and loaded into a new session; the running
// game plays on (the host would have ended it).
std::shared_ptr<GameSession> saveAndLoad(GameSession& running, const std::filesystem::path& dir) {
    running.world->saving.savesDir = dir;
    if (!running.world->saving.saveNative(1)) return nullptr;
    std::shared_ptr<GameSession> loaded = running.world->saving.loadNative(1);
    running.world->pendingLoad.reset();
    return loaded;
}

// A pose for a failure message: the motion, the frame shown and that frame's root and
// first limb.
std::string describe(const std::optional<HeldPose>& pose) {
    if (!pose) return "no pose";
    std::ostringstream out;
    out << pose->motion.value_or("-") << " frame " << pose->idx << " of " << pose->frames.size();
    if (!pose->frames.empty()) {
        const MotionFrame& f = pose->frames[size_t(std::min<int64_t>(pose->idx, int64_t(pose->frames.size()) - 1))];
        out << " root z " << f.pos[2];
        if (!f.limbs.empty()) out << " limb 0 (" << f.limbs[0][0] << " " << f.limbs[0][1] << " " << f.limbs[0][2] << ")";
    }
    return out.str();
}

constexpr int64_t horizon = 40;

// Saved at every tick of the swing, before its FIRE and cue marks and after them, and
// loaded: the FIRE block has run once and the cue sounded once in all, as in the game
// that never saved.
TEST(SavedMotions, EachEventOfAMotionUnderWayFiresOnceOverASaveAndALoad) {
    const Fencing fencing(0, "");
    {
        const std::shared_ptr<GameSession> whole = fencing.start();
        int64_t cues = 0;
        whole->world->audio.motionCueProbe = [&](Figure&, int64_t) { ++cues; };
        for (int64_t t = 0; t < horizon; ++t) whole->tick();
        ASSERT_EQ(fired(*whole), 1) << ::testing::PrintToString(whole->world->warnings);
        ASSERT_EQ(cues, 1);
    }
    const test::TempDir dir;
    const std::shared_ptr<GameSession> saving = fencing.start();
    int64_t cuesBefore = 0;
    saving->world->audio.motionCueProbe = [&](Figure&, int64_t) { ++cuesBefore; };
    std::set<std::pair<int64_t, int64_t>> savedWith;  // (fired, cues) before the save
    for (int64_t at = 1; at < 30; ++at) {
        SCOPED_TRACE("saved at tick " + std::to_string(at));
        saving->tick();
        const std::shared_ptr<GameSession> loaded = saveAndLoad(*saving, dir.path());
        ASSERT_TRUE(loaded);
        savedWith.emplace(fired(*saving), cuesBefore);
        int64_t cuesAfter = 0;
        loaded->world->audio.motionCueProbe = [&](Figure&, int64_t) { ++cuesAfter; };
        for (int64_t t = at; t < horizon; ++t) loaded->tick();
        EXPECT_EQ(fired(*loaded), 1);
        EXPECT_EQ(cuesBefore + cuesAfter, 1);
    }
    // Saves before both marks, between them and after both.
    EXPECT_EQ(savedWith, (std::set<std::pair<int64_t, int64_t>>{{0, 0}, {1, 0}, {1, 1}}));
}

// A figure stopped on a frame of its swing, by a blow (it stays frozen there) or by
// AI OFF (its idle motion takes over the next tick, holding the stopped pose for that
// picture), saved at every tick and loaded: the loaded figure shows what the figure of
// the game that never saved shows, at the load and on every tick after it, for a plain,
// a turning and a rising swing.
TEST(SavedMotions, AStoppedFigureShowsTheFrameItStoppedOnAfterALoad) {
    struct Case {
        const char* name;
        int flags;
        const char* then;
    };
    const Case cases[] = {
        {"a blow", 0, "  DAMAGE 5\n"},          {"a blow, turning", 1, "  DAMAGE 5\n"},
        {"a blow, rising", 2, "  DAMAGE 5\n"},  {"AI OFF", 0, "  AI OFF\n"},
        {"AI OFF, turning", 1, "  AI OFF\n"},   {"AI OFF, rising", 2, "  AI OFF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fencing fencing(c.flags, c.then);
        std::vector<std::optional<HeldPose>> poses, held;  // after each tick, from tick 1
        bool stopped = false;
        {
            const std::shared_ptr<GameSession> whole = fencing.start();
            for (int64_t t = 0; t < horizon; ++t) {
                whole->tick();
                const std::shared_ptr<Figure> alex = alexOf(*whole);
                ASSERT_TRUE(alex);
                poses.push_back(World::poseState(*alex));
                held.push_back(alex->heldPose);
                stopped = stopped || (alex->stopped && alex->frames && alex->frames->size() == 1) ||
                          (alex->heldPose && alex->heldPose->frames.size() == 1);
            }
        }
        ASSERT_TRUE(stopped) << "ALEX never stood or held his pose on one frame";
        const test::TempDir dir;
        const std::shared_ptr<GameSession> saving = fencing.start();
        for (int64_t at = 1; at < 16; ++at) {
            SCOPED_TRACE("saved at tick " + std::to_string(at));
            saving->tick();
            const std::shared_ptr<GameSession> loaded = saveAndLoad(*saving, dir.path());
            ASSERT_TRUE(loaded);
            const std::shared_ptr<Figure> alex = alexOf(*loaded);
            ASSERT_TRUE(alex);
            EXPECT_TRUE(alex->heldPose == held[size_t(at - 1)])
                << "held " << describe(alex->heldPose) << ", not " << describe(held[size_t(at - 1)]);
            // A whole motion comes back as the motion's own frames in the type's assets,
            // not a copy of them; only a frame stopped on is the figure's own.
            const auto shared = [&](const std::optional<std::string>& motion, const FrameList& frames) {
                const Motion* own = motion ? alex->assets->assets.motion(*motion) : nullptr;
                return !own || frames.size() == 1 || frames.refersTo(own->frames);
            };
            EXPECT_TRUE(!alex->frames || shared(alex->motion, *alex->frames));
            EXPECT_TRUE(!alex->heldPose || shared(alex->heldPose->motion, alex->heldPose->frames));
            for (int64_t t = at; t <= horizon; ++t) {
                const std::optional<HeldPose> pose = World::poseState(*alexOf(*loaded));
                if (pose != poses[size_t(t - 1)]) {
                    ADD_FAILURE() << "at tick " << t << " shows " << describe(pose) << ", not "
                                  << describe(poses[size_t(t - 1)]);
                    break;
                }
                if (t < horizon) loaded->tick();
            }
        }
    }
}

// A blow, a use, a combat switch and a pick-up pressed just before the save key wait
// for the next tick while the options dialog holds the game; a game loaded from that
// save has them waiting too.
TEST(SavedMotions, KeyActionsWaitingForTheNextTickAreKeptOverASaveAndALoad) {
    const Fencing fencing(0, "");
    const std::shared_ptr<GameSession> running = fencing.start();
    running->tick();
    const std::vector<KeyAction> waiting{KeyAction::oneshot("SWING"), KeyAction::plain(KeyAction::Case::use),
                                         KeyAction::plain(KeyAction::Case::combatToggle),
                                         KeyAction::plain(KeyAction::Case::pickup)};
    running->world->motion.keyPending = waiting;
    const test::TempDir dir;
    const std::shared_ptr<GameSession> loaded = saveAndLoad(*running, dir.path());
    ASSERT_TRUE(loaded);
    const auto named = [](const std::vector<KeyAction>& actions) {
        std::vector<std::string> out;
        for (const KeyAction& action : actions) out.push_back(action.name() + " " + action.detail().value_or("-"));
        return out;
    };
    EXPECT_EQ(named(loaded->world->motion.keyPending), named(waiting));
}

// A piece whose marks do not fit the loaded game leaves the walk as none would: a mark
// of another motion instance, or one before the list's start, is not taken up; a piece
// of the wrong form changes nothing.
TEST(SavedMotions, AMarkIsTakenUpOnlyByItsOwnMotionInstance) {
    const Fencing fencing(0, "");
    const std::shared_ptr<GameSession> session = fencing.start();
    for (int t = 0; t < 5; ++t) session->tick();
    const std::shared_ptr<Figure> alex = alexOf(*session);
    ASSERT_TRUE(alex);
    ASSERT_EQ(alex->motion, "SWING");
    using nlohmann::json;
    const json mine = session->world->combat.savePiece();
    ASSERT_TRUE(mine.at("cues").contains("ALEX"));
    const CueMark saved = session->world->itemState.cueSeen.at("ALEX");
    const auto withMark = [&](const char* field, json value) {
        json piece = mine;
        piece["cues"]["ALEX"][field] = std::move(value);
        return piece;
    };
    struct Case {
        const char* name;
        json piece;
        bool throws;
    };
    const Case cases[] = {
        {"another instance", withMark("motId", alex->motId + 1), false},
        {"another motion", withMark("motion", "STAND"), false},
        {"before the list", withMark("pos", -5), false},
        {"before no frame", withMark("last", -2), false},
        {"of the wrong form", withMark("pos", "three"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CueMark moved{saved.id, saved.pos + 1, saved.last};
        session->world->itemState.cueSeen["ALEX"] = moved;
        if (c.throws) {
            EXPECT_THROW(session->world->combat.restorePiece(c.piece), json::exception);
        } else {
            session->world->combat.restorePiece(c.piece);
        }
        EXPECT_EQ(session->world->itemState.cueSeen.at("ALEX"), moved);
    }
    session->world->combat.restorePiece(mine);
    EXPECT_EQ(session->world->itemState.cueSeen.at("ALEX"), saved);
}

}  // namespace
}  // namespace quorvane
