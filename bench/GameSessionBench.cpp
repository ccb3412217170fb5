// Ticks per second of a new game on the synthetic game folder (the test fixture's small
// game: title level, two cameras, one placed figure, a waiting GAME script), alone and
// with extra figures walking a looping motion.
#include <benchmark/benchmark.h>

#include <string>

#include "core/world/GameSession.h"
#include "support/SyntheticGame.h"

namespace {

using namespace quorvane;

void newGameTicks(benchmark::State& state) {
    const test::SyntheticGame game;
    const auto session = GameSession::newGame(game.resources());
    World& world = *session->world;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string name = "WALKER" + std::to_string(i);
        auto figure = std::make_shared<Figure>(name, "DUMMY", world.resources->asset("DUMMY"),
                                               Vec3{double(i) * 100, 0, 0}, double(i) * 10, 400, 200, std::nullopt,
                                               std::nullopt, std::map<std::string, TextureAnim>{});
        figure->setMotion("WALK", true, false, false, false);
        world.figures.set(name, figure);
    }
    for (auto _ : state) session->tick();
    state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(newGameTicks)->Arg(0)->Arg(16);

}  // namespace
