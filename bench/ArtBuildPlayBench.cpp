// The high-resolution art build beside the game. BM_FirstPicture: what the upscaling
// network costs before its first picture (loading the model, then the first 320 x 200
// room picture against the second one) in time and in resident memory.
// BM_GameDuringBuild: the complete game's tick plus its 4x picture, paced at 50 frames a
// second for 250 frames, with no build (argument 0) and while the shell's build runs
// (argument 1: ArtBuilds with the network on a game of eight full-screen rooms); the
// counters are the worst, the 99th percentile and the median frame, and the processor
// time the build had meanwhile. Run it on two cores to see the
// competition: `taskset -c 6,7 bench_ArtBuildPlayBench`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"
#include "core/world/GameSession.h"
#include "host/ArtBuilds.h"
#include "host/MemoryStore.h"
#include "support/CAMWriter.h"
#include "support/CompleteGame.h"
#include "support/GameFolderBuilder.h"
#include "support/IFFWriter.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"
#include "upscale/NetworkUpscaler.h"

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The peak resident memory of the process (VmHWM), in bytes.
uint64_t peakResident() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            uint64_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

Bytes roomPicture(int seed) {
    Bytes pixels(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) pixels[size_t(y * 320 + x)] = uint8_t((x / 5 + y / 3 + seed * 13 + ((x + y) % 2) * 17) % 256);
    }
    return pixels;
}

Bytes sixBitPalette() {
    Bytes p(768);
    for (int i = 0; i < 768; ++i) p[size_t(i)] = uint8_t((i * 5 + i / 3) % 64);
    return p;
}

void BM_FirstPicture(benchmark::State& state) {
    Bytes rgb(64000 * 3);
    const Bytes pixels = roomPicture(0), palette = sixBitPalette();
    for (size_t i = 0; i < 64000; ++i) {
        for (size_t c = 0; c < 3; ++c) rgb[3 * i + c] = uint8_t(palette[3 * pixels[i] + c] * 4);
    }
    for (auto _ : state) {
        const uint64_t before = PixelPackBuilder::residentBytes(), peakBefore = peakResident();
        const auto t0 = Clock::now();
        std::unique_ptr<NetworkUpscaler> net;
        try {
            net = NetworkUpscaler::load(NetworkUpscaler::defaultFolder());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(net->upscale(rgb, 320, 200));
        const auto t2 = Clock::now();
        const uint64_t after = PixelPackBuilder::residentBytes(), peakAfter = peakResident();
        benchmark::DoNotOptimize(net->upscale(rgb, 320, 200));
        const auto t3 = Clock::now();
        state.counters["load_s"] = seconds(t1 - t0);
        state.counters["first_s"] = seconds(t2 - t1);
        state.counters["second_s"] = seconds(t3 - t2);
        // What the first picture costs beyond an ordinary one.
        state.counters["setup_s"] = seconds(t1 - t0) + seconds(t2 - t1) - seconds(t3 - t2);
        state.counters["resident_MB"] = double(after - before) / 1048576.0;
        state.counters["peak_MB"] = double(peakAfter - peakBefore) / 1048576.0;
    }
}
BENCHMARK(BM_FirstPicture)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Eight rooms of a full-screen picture and a door: more work than the measurement lasts.
void writeBuildGame(test::GameFolderBuilder& game) {
    Bytes palt{0, 0, 0, 0};
    const Bytes levels = sixBitPalette();
    palt.insert(palt.end(), levels.begin(), levels.end());
    game.file("DATA/PALETTE.IFF", test::IFFWriter::form("PALS", {test::IFFWriter::chunk("PALT", palt)}));
    for (int room = 0; room < 8; ++room) {
        test::CAMFileWriter writer;
        writer.palette = levels;
        const CAMFrame back{320, 200, 0, 0, roomPicture(room), Bytes(64000, 1)};
        const CAMFrame door{40, 60, -140, -100, Bytes(2400, uint8_t(77 + room)), Bytes(2400, 1)};
        writer.add("BACK", test::CAMWriter::image({test::CAMWriter::encoded(back)}), 100);
        writer.add("DOOR", test::CAMWriter::image({test::CAMWriter::encoded(door)}), 99);
        game.file("ROOMS/R" + std::to_string(room) + ".CAM", writer.build());
    }
}

void BM_GameDuringBuild(benchmark::State& state) {
    const bool building = state.range(0) != 0;
    test::CompleteGame complete;
    const auto session = GameSession::newGame(complete.game.resources());
    test::TempDir empty;
    HiResPack pack(empty.path(), 4);
    Framebuffer frame;
    HiResFrame picture(4);

    test::GameFolderBuilder buildGame;
    writeBuildGame(buildGame);
    MemoryStore store;
    test::MainQueue main;  // what the build posts to the shell is left unrun
    ArtBuilds::Seams seams;
    seams.post = [&main](std::function<void()> work) { main.post(std::move(work)); };
    seams.hasModel = [] { return true; };
    seams.loadUpscaler = []() -> std::unique_ptr<Upscaler> { return NetworkUpscaler::load(NetworkUpscaler::defaultFolder()); };
    ArtBuilds builds(store, buildGame.temp().path() / "HD", seams);
    builds.setGame(buildGame.folder());

    for (auto _ : state) {
        if (building) {
            builds.startBuild(2);
            // The model loads and the first picture starts.
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        std::vector<double> frames;
        const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), gameBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto period = std::chrono::milliseconds(20);
        auto next = Clock::now();
        for (int i = 0; i < 250; ++i) {
            std::this_thread::sleep_until(next);
            next += period;
            const auto start = Clock::now();
            session->tick();
            session->world->picture.renderPresentation(frame);
            benchmark::DoNotOptimize(session->world->picture.hiResFrame(frame, pack, picture));
            frames.push_back(seconds(Clock::now() - start) * 1000);
        }
        // The processor time the build had meanwhile (all but the game's thread), so that
        // a smooth game is not just a build that stood still.
        state.counters["build_cpu_s"] = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore -
                                        (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gameBefore);
        if (building) builds.stopBuilding();
        std::sort(frames.begin(), frames.end());
        state.counters["worst_ms"] = frames.back();
        state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
        state.counters["median_ms"] = frames[frames.size() / 2];
    }
}
BENCHMARK(BM_GameDuringBuild)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
