// Composing a room view: the room's layers plus 1, 4 or 16 posed figures of 280
// polygons each (a ball of quadrilaterals closed by triangles, every other quadrilateral
// textured), spread over the picture at depths between the layers. BM_RenderRoomDirect
// draws the same views with the direct fill (both divisions at every pixel of each
// triangle's box) for comparison; BM_RenderRoomTwoColumns with the fill kept to two
// columns to a vector (SSE2), as on a processor without AVX2. The picture's bands take
// as many cores as the program may run on (at most eight); `taskset -c 1` gives the time
// on one core. The CPU column counts the benchmark's own thread only: read wall time.
#include <benchmark/benchmark.h>

#include "core/picture/Compositor.h"
#include "core/picture/TriangleFill.h"
#include "support/ReferenceFill.h"
#include "support/RoomScene.h"

namespace quorvane {
namespace {

template <bool direct>
void renderRoom(benchmark::State& state) {
    const Compositor compositor = test::RoomScene::room();
    const Camera camera = test::RoomScene::camera();
    const std::vector<DrawFigure> figures = test::RoomScene::figures(state.range(0));
    const std::vector<FlatCel> flats = test::RoomScene::flats();
    const auto polygons = int64_t(figures.front().mesh->polys.size());
    Framebuffer fb;
    for (auto _ : state) {
        if (direct) {
            test::referenceRender(compositor, camera, figures, {}, flats, fb);
        } else {
            compositor.render(camera, figures, {}, flats, fb);
        }
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * polygons);
    state.counters["polygons"] = double(state.range(0) * polygons);
}

void BM_RenderRoom(benchmark::State& state) { renderRoom<false>(state); }
BENCHMARK(BM_RenderRoom)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_RenderRoomDirect(benchmark::State& state) { renderRoom<true>(state); }
BENCHMARK(BM_RenderRoomDirect)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_RenderRoomTwoColumns(benchmark::State& state) {
    TriangleFill::useWideVectors(false);
    renderRoom<false>(state);
    TriangleFill::useWideVectors(true);
}
BENCHMARK(BM_RenderRoomTwoColumns)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
