// The bookkeeping statements on figures: walking the figures, renaming one, the AI
// switch counted across nested AI OFF and AI ON, avoidance points and their limits,
// camera links and their limits, SETAI and the checks of APPLY; scripts written as text
// on the real script machine against the motion stage (support/MotionStage.h).
#include <gtest/gtest.h>

#include "core/world/World.h"
#include "support/MotionStage.h"

namespace quorvane {
namespace {

using test::MotionStage;
using test::ScriptedWorld;
using Strings = std::vector<std::string>;

// Checks script statements that change what is recorded about figures and processes. Each test
// builds a stage that already holds the figure GUARD, usually adds its own figures at this shared
// point, and runs script text, often as a chosen current figure. It then compares the figure, the
// process returned by the run, the object records or the world's warnings. Warnings collect across
// the runs of one stage, so a later check sees the earlier ones too.
constexpr Vec3 walkway{25000, 6000, 0};

TEST(WorldFigureBookkeeping, FindingFiguresWalksTheWorldsOrder) {
    MotionStage m;
    // The stage brings GUARD along; with it gone the list is empty and the search has nothing to
    // choose.
    m.s.world->figures.remove("GUARD");
    // No figures: the current figure stays.
    const ScriptProcessPtr none =
        m.s.run("FINDFIRSTFIGURE\n~0 = FINDNEXTFIGURE()\n", ScriptedWorld::as("KEPT"));
    EXPECT_EQ(none->curFig, std::optional<std::string>("KEPT"));
    EXPECT_EQ(none->locals[0], ScriptValue(int64_t(0)));

    m.add("ONLY", walkway);
    const ScriptProcessPtr one = m.s.run("FINDFIRSTFIGURE\n~0 = FINDNEXTFIGURE()\n~1 = FINDNEXTFIGURE()\n");
    EXPECT_EQ(one->curFig, std::optional<std::string>("ONLY"));
    EXPECT_EQ(one->locals[0], ScriptValue(int64_t(0)));
    EXPECT_EQ(one->locals[1], ScriptValue(int64_t(0)));

    m.add("SECOND", walkway);
    m.add("THIRD", walkway);
    const ScriptProcessPtr three = m.s.run(
        "FINDFIRSTFIGURE\n~0 = FINDNEXTFIGURE()\n~1 = FINDNEXTFIGURE()\n~2 = FINDNEXTFIGURE()\n");
    // FINDFIRSTFIGURE has already taken ONLY, so three figures allow two successful steps before
    // the 0.
    EXPECT_EQ(three->locals[0], ScriptValue(int64_t(1)));
    EXPECT_EQ(three->locals[1], ScriptValue(int64_t(1)));
    EXPECT_EQ(three->locals[2], ScriptValue(int64_t(0)));
    EXPECT_EQ(three->curFig, std::optional<std::string>("THIRD"));  // stays on the last
}

TEST(WorldFigureBookkeeping, IndividualizeRenamesInPlaceWithThePlayerAndTheObjectRecord) {
    MotionStage m;
    m.add("FIRST", walkway);
    const auto hero = m.add("HERO", walkway);
    m.add("LAST", walkway);
    m.s.world->setPlayerName("HERO");
    m.s.vm->objects["HERO"][0] = ScriptValue(int64_t(42));
    // The current figure PLAYER stands for HERO through setPlayerName. The rename must therefore
    // reach the figure's key and name, the player's name, the process's curFig and the object
    // record.
    const ScriptProcessPtr p = m.s.run("INDIVIDUALIZE CURFIG \"bob\"\n", ScriptedWorld::as("PLAYER"));
    // BOB keeps HERO's third place; removing and adding again would put it last and change the
    // order of the figure walk.
    EXPECT_EQ(m.s.world->figures.keys(), (Strings{"GUARD", "FIRST", "BOB", "LAST"}));
    EXPECT_EQ(hero->name, "BOB");
    EXPECT_EQ(m.s.world->playerName(), std::optional<std::string>("BOB"));
    EXPECT_EQ(p->curFig, std::optional<std::string>("BOB"));
    EXPECT_EQ(m.s.vm->objects.count("HERO"), 0u);
    EXPECT_EQ(m.s.vm->objects["BOB"][0], ScriptValue(int64_t(42)));

    // Without a record under the old name, one under the new name goes.
    m.s.vm->objects.erase("LAST");
    // ZED has a record before a figure bears the name. The rename must drop it, or the former LAST
    // would inherit the value 1.
    m.s.vm->objects["ZED"][0] = ScriptValue(int64_t(1));
    m.s.run("INDIVIDUALIZE CURFIG \"zed\"\n", ScriptedWorld::as("LAST"));
    EXPECT_EQ(m.s.vm->objects.count("ZED"), 0u);
    EXPECT_EQ(m.s.world->figures.keys(), (Strings{"GUARD", "FIRST", "BOB", "ZED"}));
}

TEST(WorldFigureBookkeeping, AIHoldCountsNestedOffAndOn) {
    MotionStage m;
    const auto f = m.add("F", walkway);
    // The long wait keeps the process alive through the steps, so its suspended flag can be read
    // after each.
    m.s.load("{ F_BRAIN\n  WAIT 1000\n}\n");
    f->aiProc = m.s.vm->spawn(std::string_view("F_BRAIN"), {}, ScriptedWorld::as("F"), true);
    ASSERT_TRUE(f->aiProc);
    struct Step {
        const char* body;
        int64_t hold;
        bool suspended;
    };
    // The process resumes when the count is back at 0, not at the first AI ON: two OFF need two
    // ON. A surplus ON leaves 0 instead of going negative, so the next OFF counts 1 and suspends
    // at once.
    const Step steps[] = {
        {"AI \"off\"\n", 1, true},  {"AI \"off\"\n", 2, true},  {"AI \"on\"\n", 1, true},
        {"AI \"on\"\n", 0, false},  {"AI \"on\"\n", 0, false},  {"AI \"off\" \"f\"\n", 1, true},
        {"AI \"on\" \"F\"\n", 0, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.body);
        m.s.run(s.body, ScriptedWorld::as("F"));
        EXPECT_EQ(f->hold, s.hold);
        EXPECT_EQ(f->aiProc->suspended, s.suspended);
    }
    EXPECT_TRUE(m.s.world->warnings.empty());
}

TEST(WorldFigureBookkeeping, AIOffStopsTheFigureOnlyOnTheFirstHoldAndAIOnRefusesTheDead) {
    struct Case {
        const char* body;
        int64_t holdBefore;
        bool stopped;
    };
    // Stopping depends on the count before the statement: from 0 the walk is stopped, from 1 it
    // goes on. NO_STOP_MOTION keeps it going from 0 too, with or without a figure name before it.
    // The count rises by one in each case.
    const Case cases[] = {
        {"AI \"off\"\n", 0, true},
        {"AI \"off\"\n", 1, false},
        {"AI \"off\" \"no_stop_motion\"\n", 0, false},
        {"AI \"off\" \"F\" \"NO_STOP_MOTION\"\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MotionStage m;
        const auto f = m.add("F", walkway);
        f->setMotion("WALK", true, false, false, false);
        f->hold = c.holdBefore;
        m.s.run(c.body, ScriptedWorld::as("F"));
        EXPECT_EQ(f->hold, c.holdBefore + 1);
        EXPECT_EQ(f->stopped, c.stopped);
    }

    MotionStage m;
    const auto f = m.add("F", walkway);
    f->hold = 2;
    // Slot 0 of the object record holds the hit points, so 0 makes F dead and AI ON leaves the
    // hold at 2.
    m.s.vm->objects["F"][0] = ScriptValue(int64_t(0));
    m.s.run("AI \"on\"\n", ScriptedWorld::as("F"));
    EXPECT_EQ(f->hold, 2);
    m.s.run("AI \"on\" \"nobody\"\n", ScriptedWorld::as("F"));
    EXPECT_EQ(m.s.world->warnings, (Strings{"AI ON: F is dead", "AI ON NOBODY: no such figure"}));
}

TEST(WorldFigureBookkeeping, AvoidancePointsKeepEightAndRemovalSearchesSeven) {
    MotionStage m;
    const auto f = m.add("F", walkway);
    const auto hero = m.add("HERO", walkway);
    m.s.world->setPlayerName("HERO");
    std::string body;
    for (int i = 1; i <= 7; ++i) body += "ADDAVOIDANCEPOINT \"a" + std::to_string(i) + "\" " + std::to_string(i) + "\n";
    body += "ADDAVOIDANCEPOINT \"A1\" 99\n";       // listed already: unchanged
    body += "ADDAVOIDANCEPOINT \"player\" 8\n";    // the player by its name
    body += "ADDAVOIDANCEPOINT \"a9\" 9\n";        // a ninth
    body += "ADDAVOIDANCEPOINT \"attic\" 5\n";     // no such target
    // Has to precede the removal of A3. The player is eighth here, beyond the seven places
    // searched; once A3 is gone it moves up to seventh and would be found.
    body += "REMOVEAVOIDANCEPOINT \"player\"\n";   // in the eighth place: kept
    body += "REMOVEAVOIDANCEPOINT \"a3\"\n";
    body += "REMOVEAVOIDANCEPOINT \"a3\"\n";       // gone already
    m.s.run(body, ScriptedWorld::as("F"));
    const std::vector<Figure::Avoid> expected{{"A1", 1}, {"A2", 2}, {"A4", 4}, {"A5", 5},
                                              {"A6", 6}, {"A7", 7}, {"HERO", 8}};
    EXPECT_EQ(f->avoid, expected);
    EXPECT_EQ(m.s.world->warnings,
              (Strings{"ADDAVOIDANCEPOINT A9 9: refused", "ADDAVOIDANCEPOINT ATTIC 5: refused"}));
    EXPECT_TRUE(hero->avoid.empty());

    // Now seven: an eighth is taken again, and 0 is refused.
    m.s.run("ADDAVOIDANCEPOINT \"a9\" 9\nADDAVOIDANCEPOINT \"a8\" 0\n", ScriptedWorld::as("F"));
    EXPECT_EQ(f->avoid.size(), 8u);
    EXPECT_EQ(f->avoid.back(), (Figure::Avoid{"A9", 9}));
    EXPECT_EQ(m.s.world->warnings.back(), "ADDAVOIDANCEPOINT A8 0: refused");
}

TEST(WorldFigureBookkeeping, CameraLinksHoldTenPerProcess) {
    MotionStage m;
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += " \"hall\"";
    // Only the first ten arguments count; the same camera fills a place each time.
    const ScriptProcessPtr p =
        m.s.run("LINKMETOCAMERAS" + eleven + "\nLINKMETOCAMERAS \"yard\" \"attic\"\n");
    EXPECT_EQ(p->cameras, Strings(10, "HALL"));
    // The eleventh HALL is dropped without a warning. Then YARD meets the limit, while ATTIC is
    // reported as unknown although the process is full, so the name is looked up before the places
    // are counted.
    EXPECT_EQ(m.s.world->warnings,
              (Strings{"LINKMETOCAMERAS YARD: TEST1 already has 10 cameras (error 0xe1)",
                       "LINKMETOCAMERAS ATTIC: unknown camera (error 0x1e)"}));

    MotionStage other;
    const ScriptProcessPtr q = other.s.run("LINKMETOCAMERAS \"yard\" \"hall\" \"yard\"\n");
    EXPECT_EQ(q->cameras, (Strings{"YARD", "HALL", "YARD"}));
}

TEST(WorldFigureBookkeeping, SetAIAndApply) {
    struct Case {
        const char* body;
        std::optional<std::string> aiType;
        Strings warnings;
    };
    // The mode is checked before the texture: paint is refused as a mode, while draw gets as far
    // as the missing texture. A number is no mode name, so the warning for 5 shows none. Extra
    // arguments after the texture raise no warning.
    const Case cases[] = {
        {"SETAI \"patrol\"\n", "PATROL", {}},
        {"SETAI\n", std::nullopt, {}},
        {"APPLY CURFIG \"paint\" \"skin\"\n", "F", {"APPLY PAINT: unknown mode"}},
        {"APPLY CURFIG 5\n", "F", {"APPLY : unknown mode"}},
        {"APPLY CURFIG \"draw\" \"nope\"\n", "F", {"APPLY F NOPE: no such texture"}},
        {"APPLY \"f\" \"restore\"\n", "F", {"APPLY F : no such texture"}},
        {"APPLY CURFIG \"drawonly\" \"skin\" 3 \"x\"\n", "F", {}},
        {"APPLY \"F\" \"clear\" \"all\"\n", "F", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MotionStage m;
        const auto f = m.add("F", walkway);
        // Starting from F tells the outcomes apart: replaced by PATROL, cleared by a bare SETAI,
        // untouched by APPLY.
        f->aiType = "F";
        m.s.run(c.body, ScriptedWorld::as("F"));
        EXPECT_EQ(f->aiType, c.aiType);
        EXPECT_EQ(m.s.world->warnings, c.warnings);
    }
}

}  // namespace
}  // namespace quorvane
