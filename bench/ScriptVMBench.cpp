// The script machine's speed: instructions per second in a tight arithmetic loop, and
// processes walked per second when many small processes wait.
#include <benchmark/benchmark.h>

#include "support/ScriptRig.h"

namespace {

using quorvane::ScriptValue;
using quorvane::ScriptVM;
using quorvane::test::ScriptRig;

// One process that never waits: every tick runs it for its whole budget of instructions.
void arithmeticLoop(benchmark::State& state) {
    ScriptRig rig;
    rig.load(
        "{ SPIN\n"
        ": TOP\n"
        "~1 = ~1 + 3 * ~2 - ~3 / 7\n"
        "~2 += 1\n"
        "IF ~2 % 5 == 0 THEN ~3 -= ~1\n"
        "JUMP TOP\n"
        "}\n");
    rig.vm->spawn("SPIN", {}, std::nullopt, false);
    for (auto _ : state) rig.vm->tickOnce();
    state.SetItemsProcessed(state.iterations() * ScriptVM::statementBudget);
}
BENCHMARK(arithmeticLoop)->Unit(benchmark::kMillisecond);

// Many processes that each wake every tick for a moment.
void shortSleepers(benchmark::State& state) {
    ScriptRig rig;
    rig.load(
        "{ NAP\n"
        ": TOP\n"
        "WAIT 1\n"
        "JUMP TOP\n"
        "}\n");
    const int64_t n = state.range(0);
    for (int64_t i = 0; i < n; ++i) rig.vm->spawn("NAP", {}, std::nullopt, false);
    for (auto _ : state) rig.vm->tickOnce();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(shortSleepers)->Arg(100)->Arg(10'000);

// Many processes that wait for another one, walked and skipped every tick.
void waiters(benchmark::State& state) {
    ScriptRig rig;
    rig.load(
        "{ WAITER\n"
        "SUSPENDWHILE ~0\n"
        "}\n");
    const int64_t n = state.range(0);
    const int64_t activity = rig.vm->nativeHandle("ACTIVITY", "level");
    for (int64_t i = 0; i < n; ++i) rig.vm->spawn("WAITER", {ScriptValue(activity)});
    for (auto _ : state) rig.vm->tickOnce();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(waiters)->Arg(100)->Arg(10'000);

}  // namespace
