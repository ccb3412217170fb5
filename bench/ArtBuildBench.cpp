// The high-resolution art build's costs: the upscaling network on one 320 x 200 room
// picture (all cores, as the build runs it), and one whole room frame at 4x (network,
// palette filter, smoothing, compression and the file write).
#include <benchmark/benchmark.h>

#include <memory>

#include "core/picture/PixelPackBuilder.h"
#include "support/TempDir.h"
#include "upscale/NetworkUpscaler.h"

namespace quorvane {
namespace {

// A room-like picture: gradients with dithered bands, palette index per pixel.
Bytes roomPicture() {
    Bytes pixels(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) pixels[size_t(y * 320 + x)] = uint8_t((x / 5 + y / 3 + ((x + y) % 2) * 17) % 256);
    }
    return pixels;
}

Bytes roomPalette() {
    Bytes p(768);
    for (int i = 0; i < 256; ++i) p[size_t(3 * i)] = uint8_t(i), p[size_t(3 * i + 1)] = uint8_t(i * 3), p[size_t(3 * i + 2)] = uint8_t(255 - i);
    return p;
}

std::unique_ptr<NetworkUpscaler> network(benchmark::State& state) {
    try {
        return NetworkUpscaler::load(NetworkUpscaler::defaultFolder());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

void BM_NetworkRoomPicture(benchmark::State& state) {
    auto net = network(state);
    if (!net) return;
    const Bytes pixels = roomPicture(), palette = roomPalette();
    Bytes rgb(64000 * 3);
    for (size_t i = 0; i < 64000; ++i) std::copy_n(palette.begin() + 3 * pixels[i], 3, rgb.begin() + std::ptrdiff_t(3 * i));
    net->upscale(rgb, 320, 200);  // the build reuses its buffers from the second picture on
    for (auto _ : state) benchmark::DoNotOptimize(net->upscale(rgb, 320, 200));
}
BENCHMARK(BM_NetworkRoomPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_RoomFrameAt4x(benchmark::State& state) {
    auto net = network(state);
    if (!net) return;
    test::TempDir dir;
    PixelPackBuilder::Options options;
    options.factor = 4;
    const PixelPackBuilder builder(GameFolder(dir.path()), dir.path() / "pack", *net, options);
    const PixelPackBuilder::Entries entries{{"BACK", {CAMFrame{320, 200, 0, 0, roomPicture(), Bytes(64000, 1)}}}};
    const Bytes screen = roomPicture();
    builder.buildRoomFrame("rooms/BENCH", roomPalette(), entries, screen, 0, 0);
    for (auto _ : state) builder.buildRoomFrame("rooms/BENCH", roomPalette(), entries, screen, 0, 0);
}
BENCHMARK(BM_RoomFrameAt4x)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace quorvane
