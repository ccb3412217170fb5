// The world's constant name sets: their sizes and members, and every statement and
// function name checked against the script token tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/script/ScriptTokens.h"
#include "core/world/World.h"

namespace quorvane {
namespace {

bool isStatement(std::string_view name) {
    return std::any_of(ScriptTokens::statements.begin(), ScriptTokens::statements.end(),
                       [&](const StatementToken& t) { return t.name == name; });
}

bool isFunction(std::string_view name) {
    return std::any_of(ScriptTokens::functions.begin(), ScriptTokens::functions.end(),
                       [&](const FunctionToken& t) { return t.name == name; });
}

TEST(WorldNames, SizesOfTheSets) {
    EXPECT_EQ(MotionPart::turnWhileMoving().size(), 5u);
    EXPECT_EQ(MotionPart::turnKeys().size(), 4u);
    EXPECT_EQ(World::engineOneshots().size(), 10u);
    EXPECT_EQ(World::waypointFuncs().size(), 4u);
    EXPECT_EQ(World::modelledStmts().size(), 88u);
    EXPECT_EQ(World::modelledFuncs().size(), 62u);
    EXPECT_EQ(MotionPart::turnMotions().size(), 4u);
    EXPECT_EQ(World::manualMoves().size(), 13u);
    EXPECT_EQ(MotionPart::defaultExtentCM, (std::array<double, 3>{10.0, 10.0, 10.0}));
}

TEST(WorldNames, ModelledNamesAreScriptNames) {
    for (const std::string& name : World::modelledStmts()) {
        EXPECT_TRUE(isStatement(name)) << name;
        EXPECT_NE(name.rfind("MON_", 0), 0u) << name;  // monitor statements are a group of their own
    }
    for (const std::string& name : World::modelledFuncs()) EXPECT_TRUE(isFunction(name)) << name;
    for (const std::string& name : World::waypointFuncs()) EXPECT_TRUE(World::modelledFuncs().count(name)) << name;
}

TEST(WorldNames, HandSteeredMovesAndTurning) {
    const auto& manual = World::manualMoves();
    for (const char* name : {"ATK_M1", "ATK_M2", "ATK_M3", "ATK_M4", "ATK_M6", "ATK_M7", "ATK_M8", "ATK_M9", "WALK",
                             "RUN", "WALK_BACK", "SIDESTEP_LEFT", "SIDESTEP_RIGHT"}) {
        EXPECT_TRUE(manual.count(name)) << name;
    }
    EXPECT_FALSE(manual.count("ATK_M5"));
    EXPECT_FALSE(manual.count("walk"));  // compared exactly
    for (const std::string& name : MotionPart::turnWhileMoving()) EXPECT_TRUE(manual.count(name)) << name;

    // Left arrow and Home turn left, right arrow and Page Up right; up and down are not turns.
    EXPECT_EQ(MotionPart::turnKeys(), (std::map<int64_t, int64_t>{{71, -1}, {73, 1}, {75, -1}, {77, 1}}));
    EXPECT_TRUE(World::engineOneshots().count("WHOAH_LEFT"));
    EXPECT_TRUE(MotionPart::turnMotions().count("TURN_LEFT_FAST"));
}

}  // namespace
}  // namespace quorvane
