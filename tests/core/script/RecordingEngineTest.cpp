/*
 * Checks the engine that logs script calls instead of carrying them out, first driven by a script,
 * then alone, then attached by a machine that was given none. Each log entry takes its tick from
 * the machine and its block name from the calling process. The engine only refers to the machine
 * weakly, so it can outlive it.
 */
#include "core/script/RecordingEngine.h"

#include <gtest/gtest.h>

#include "core/script/ScriptVM.h"
#include "support/ScriptRig.h"

namespace quorvane {
namespace {

TEST(RecordingEngine, LogsEveryCallAndAnswersFromItsTable) {
    test::ScriptRig rig;
    rig.engine->returns["ISHIDDEN"] = ScriptValue(1);
    rig.engine->returns["GO"] = ScriptValue(1);
    rig.load("{ MAIN\n~1 = ISHIDDEN(\"A\")\n~2 = COORDX(\"A\")\nWAIT 1\nGO \"B\" 2\n}\n");
    // Spawning already runs the block up to its WAIT, so both locals are set at tick 0, before
    // runTo. GO follows at tick 1.
    const ScriptProcessPtr p = rig.vm->spawn("MAIN");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->locals[1], ScriptValue(1));  // answered from the table
    EXPECT_EQ(p->locals[2], ScriptValue(0));  // a name missing from the table answers 0
    rig.runTo(2);
    // A statement is logged as one; its answer is dropped.
    EXPECT_EQ(rig.calls(),
              (std::vector<std::string>{"0 MAIN ISHIDDEN() 'A'", "0 MAIN COORDX() 'A'", "1 MAIN GO 'B' 2"}));
    const auto& log = rig.engine->log;
    EXPECT_EQ(log[0].kind, CallKind::function);
    EXPECT_EQ(log[2].kind, CallKind::stmt);

    RecordingEngine::Entry other = log[2];
    EXPECT_EQ(other, log[2]);
    // The argument was 2, so this shows that equality looks into the arguments.
    other.args[1] = ScriptValue(3);
    EXPECT_FALSE(other == log[2]);
}

TEST(RecordingEngine, StandAloneAnswers) {
    RecordingEngine engine;
    EXPECT_EQ(engine.objectKey("door"), "door");
    EXPECT_EQ(engine.enemy(std::string("HERO")), std::nullopt);
    EXPECT_TRUE(engine.sceneAlive());
    EXPECT_FALSE(engine.isWorld());
    EXPECT_FALSE(engine.paused());
    engine.setPaused(true);
    EXPECT_TRUE(engine.paused());
}

TEST(RecordingEngine, MachineWithoutEngineAttachesAFreshOneHeldWeakly) {
    auto vm = ScriptVM::make(nullptr, nullptr);
    auto engine = std::dynamic_pointer_cast<RecordingEngine>(vm->engine);
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->returns.empty());
    EXPECT_EQ(engine->vm.lock(), vm);

    // A call after the machine is gone logs tick 0.
    auto block = std::make_shared<ScriptBlock>("LOOSE", "routine", 1, std::nullopt);
    // Moves the clock off 0, so that a real tick can be told from the fallback.
    vm->runTicks(3);
    auto process = vm->adopt(block, 0, 7);
    engine->call(CallKind::stmt, "GO", {}, *process);
    EXPECT_EQ(engine->log.back().tick, 3);
    // This was the last owner: neither the engine nor the process keeps the machine alive, yet
    // both remain usable for the next call.
    vm.reset();
    EXPECT_TRUE(engine->vm.expired());
    engine->call(CallKind::stmt, "GO", {}, *process);
    EXPECT_EQ(engine->log.back().tick, 0);
    EXPECT_EQ(engine->log.back().block, "LOOSE");
}

}  // namespace
}  // namespace quorvane
