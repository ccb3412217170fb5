// The room view at 2x and 4x: the compositor's draw commands for the room's layers plus
// 1, 4 or 16 posed figures of 280 polygons each (the compositor benchmark's scene),
// drawn into a HiResFrame. BM_HiResRoomEnlarged has an empty pack (every layer and
// texture enlarged from the game's pixels); BM_HiResRoomPack a pack holding every layer
// and the figures' texture at exactly the scale. The 1x picture is BM_RenderRoom of
// bench_CompositorBench. Arguments: figures, scale.
#include <benchmark/benchmark.h>

#include "core/picture/HDArt.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"
#include "support/RoomScene.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// An image of w x h with every pixel set: what a builder writes for a layer.
Bytes packImage(int w, int h, uint8_t colour) {
    const auto n = size_t(w) * size_t(h);
    return PixelPackBuilder::encode(w, h, Bytes(n, colour), Bytes(n, 1));
}

template <bool withPack>
void hiResRoom(benchmark::State& state) {
    const Compositor compositor = test::RoomScene::room();
    const Camera camera = test::RoomScene::camera();
    const std::vector<DrawFigure> figures = test::RoomScene::figures(state.range(0));
    const std::vector<FlatCel> flats = test::RoomScene::flats();
    const auto scale = int(state.range(1));
    test::TempDir dir;
    if (withPack) {
        const PixelPackBuilder builder(dir.path());
        for (const Compositor::Sprite& sprite : compositor.sprites) {
            const CAMFrame& frame = sprite.frames->front();
            builder.write(*HDArt::roomKey("ROOM", sprite.name, 0),
                          packImage(frame.width * scale, frame.height * scale, 77));
        }
        const EORTexture& texture = figures.front().mesh->textures.front();
        builder.write(HDArt::textureKey(texture.pixels), packImage(texture.width * scale, texture.height * scale, 90));
    }
    HiResPack pack(dir.path(), scale);
    const auto polygons = int64_t(figures.front().mesh->polys.size());
    for (auto _ : state) {
        const HiResFrame frame(compositor.hdCels("ROOM", camera, figures, {}, flats), pack);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * polygons);
    state.counters["polygons"] = double(state.range(0) * polygons);
}

void BM_HiResRoomEnlarged(benchmark::State& state) { hiResRoom<false>(state); }
BENCHMARK(BM_HiResRoomEnlarged)->ArgsProduct({{1, 4, 16}, {2, 4}})->Unit(benchmark::kMillisecond);

void BM_HiResRoomPack(benchmark::State& state) { hiResRoom<true>(state); }
BENCHMARK(BM_HiResRoomPack)->ArgsProduct({{1, 4, 16}, {2, 4}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
