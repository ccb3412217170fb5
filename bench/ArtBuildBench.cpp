// The high-resolution art build's costs: the upscaling network on one 320 x 200 room
// picture (all cores, as the build runs it), one whole room frame at 4x (network,
// palette filter, smoothing, compression and the file write), and the whole build of a
// small synthetic game (two rooms of a full-screen background and a door, a full-screen
// monitor, two 32 x 32 textures) at 2x and 4x.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/picture/PixelPackBuilder.h"
#include "support/CAMWriter.h"
#include "support/EORWriter.h"
#include "support/GameFolderBuilder.h"
#include "support/IFFWriter.h"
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

void BM_SyntheticGameBuild(benchmark::State& state) {
    auto net = network(state);
    if (!net) return;
    test::GameFolderBuilder game;
    Bytes palt{0, 0, 0, 0};
    for (int i = 0; i < 768; ++i) palt.push_back(uint8_t((i * 5 + i / 3) % 64));
    game.file("DATA/PALETTE.IFF", test::IFFWriter::form("PALS", {test::IFFWriter::chunk("PALT", palt)}));
    const Bytes picture = roomPicture();
    auto camFile = [&](const std::vector<std::pair<std::string, CAMFrame>>& entries) {
        test::CAMFileWriter writer;
        writer.palette = Bytes(palt.begin() + 4, palt.end());
        int32_t depth = 100;
        for (const auto& [name, frame] : entries) writer.add(name, test::CAMWriter::image({test::CAMWriter::encoded(frame)}), depth--);
        return writer.build();
    };
    const CAMFrame back{320, 200, 0, 0, picture, Bytes(64000, 1)};
    const CAMFrame door{40, 60, -140, -100, Bytes(2400, 77), Bytes(2400, 1)};
    game.file("ROOMS/HALL.CAM", camFile({{"BACK", back}, {"DOOR", door}}));
    game.file("ROOMS/YARD.CAM", camFile({{"BACK", back}, {"DOOR", door}}));
    game.file("MONITORS/MAP.CAM", camFile({{"MAP", back}}));
    test::EORBuilder mesh;
    mesh.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.quadFaces = test::EORRecords::face(5, 60, {0, 1, 2, 0});
    for (const int seed : {1, 2}) {
        Bytes texels(32 * 32);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t((i * 7 * size_t(seed) + i / 32) % 255);
        mesh.txmp.push_back(test::EORRecords::txmp("T" + std::to_string(seed), 32, 32, texels));
    }
    game.file("BODY/THING.EOR", mesh.build());
    int run = 0;
    for (auto _ : state) {
        PixelPackBuilder::Options options;
        options.factor = int(state.range(0));
        PixelPackBuilder builder(game.folder(), game.temp().path() / ("pack" + std::to_string(run++)), *net, options);
        builder.run(nullptr, nullptr, nullptr, nullptr);
    }
}
BENCHMARK(BM_SyntheticGameBuild)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quorvane
