// The world's picture of a redraw with 1, 4 or 16 figures in the room, as the shell
// asks for it: renderPresentation at 320 x 200 (scale 1), then at 2x and 4x also
// hiResFrame from an empty pack, where every layer and texture is enlarged from the
// game's pixels (the slowest case), drawn into a picture kept across redraws
// (BM_WorldPictureFresh makes a new one each time). The figures are balls of 280 polygons (the
// compositor benchmark's scene) posed from their figure type's files, so the time
// includes choosing, posing and projecting the figures. Arguments: figures, scale.
#include <benchmark/benchmark.h>

#include <random>

#include "core/picture/HiResPack.h"
#include "core/world/World.h"
#include "support/LevelWriter.h"
#include "support/RoomScene.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

template <bool kept>
void worldPicture(benchmark::State& state) {
    test::SyntheticGame game;
    test::RoomScene::addBallFigure(game.builder, "BALL");
    game.builder.file("ROOMS/ROOM.CAM", test::RoomScene::roomFile());
    game.builder.file("SCRIPT/VIEW.LVL", test::levelList({"START.scr"}));
    game.level("VIEW", test::RoomScene::ballLevel(state.range(0)));
    World world(game.resources(), "VIEW", std::nullopt, std::nullopt);
    if (world.figures.size() != size_t(state.range(0))) state.SkipWithError("the balls did not load");
    if (const std::optional<std::string> failure = world.resources->assetFailure("BALL")) state.SkipWithError(failure->c_str());
    const auto scale = int(state.range(1));
    test::TempDir empty;
    HiResPack pack(empty.path(), std::max(scale, 2));
    Framebuffer frame;
    HiResFrame picture(std::max(scale, 2));
    int64_t drawn = 0;
    for (auto _ : state) {
        world.picture.renderPresentation(frame);
        if (scale > 1) {
            if (kept) {
                drawn += world.picture.hiResFrame(frame, pack, picture) ? 1 : 0;
                benchmark::DoNotOptimize(picture.pixels.data());
            } else {
                const std::optional<HiResFrame> fresh = world.picture.hiResFrame(frame, pack);
                drawn += fresh ? 1 : 0;
                benchmark::DoNotOptimize(fresh);
            }
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    if (scale > 1 && drawn != int64_t(state.iterations())) state.SkipWithError("no high-resolution picture");
    const auto input = world.picture.drawInput("ROOM");
    state.counters["figures drawn"] = input ? double(input->figures.size()) : 0.0;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_WorldPicture(benchmark::State& state) { worldPicture<true>(state); }
BENCHMARK(BM_WorldPicture)->ArgsProduct({{1, 4, 16}, {1, 2, 4}})->Unit(benchmark::kMillisecond);

// The high-resolution picture made afresh for every redraw, for comparison.
void BM_WorldPictureFresh(benchmark::State& state) { worldPicture<false>(state); }
BENCHMARK(BM_WorldPictureFresh)->ArgsProduct({{16}, {2, 4}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
