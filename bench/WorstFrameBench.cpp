// The worst frame the game is built to meet: one game tick of a room with 16
// figures of 280 polygons walking (the compositor benchmark's balls, posed from their
// figure type's files), the room's 320 x 200 picture of that tick, and 1/30 s of sound:
// the OPL2 chip with all nine voices busy (the OPL2 benchmark's voices, through the
// stream the audio device reads) and the sample mixer with 16 voices playing (the mixer
// benchmark's). The counters split the frame's time into its parts (wall time, means
// per frame); `frame ms` is their sum. The parts run one after the other on one thread,
// but for the picture's bands, which take as many cores as the program may run on (at
// most eight): run it under `taskset -c 1` for one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/audio/OPL2Stream.h"
#include "core/audio/SoundMixer.h"
#include "core/world/GameSession.h"
#include "support/LevelWriter.h"
#include "support/OPLVoice.h"
#include "support/RoomScene.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

// All nine voices sounding, each write at the start of the song.
std::vector<AdLibSequencer::Write> busySong() {
    const test::RegisterWrites writes = test::busyChip();
    std::vector<AdLibSequencer::Write> stamped;
    for (const auto& [reg, value] : writes) stamped.push_back({0, reg, value});
    return stamped;
}

// 16 looping voices (none ends during the run), half at a changed rate with a volume
// envelope.
void sixteenVoices(SoundMixer& mixer, std::vector<int8_t>& pcm) {
    SoundSample sample;
    sample.rate = 11025;
    sample.loopStart = 1000;
    sample.loopEnd = 60000;
    sample.length = 65536;
    pcm.resize(size_t(sample.length));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int8_t((i * 37) % 255 - 127);
    for (int64_t v = 0; v < 16; ++v) {
        mixer.play(sample, pcm, 0, 200, v * 300, v + 1, true);
        if (v % 2 == 1) {
            mixer.setRate(v + 1, 5, 16000);
            mixer.setVolume(v + 1, 10, 90);
        }
    }
}

void BM_WorstFrame(benchmark::State& state) {
    constexpr int64_t figures = 16;
    test::SyntheticGame game;
    test::RoomScene::addBallFigure(game.builder, "BALL");
    game.builder.file("ROOMS/ROOM.CAM", test::RoomScene::roomFile());
    game.builder.file("SCRIPT/VIEW.LVL", test::levelList({"START.scr"}));
    game.level("VIEW", test::RoomScene::ballLevel(figures));
    GameSession session(game.resources(), "VIEW", std::nullopt, std::nullopt);
    World& world = *session.world;
    if (world.figures.size() != size_t(figures)) state.SkipWithError("the balls did not load");
    for (const std::shared_ptr<Figure>& figure : world.allFigures()) figure->setMotion("WALK", true, false, false, false);

    OPL2Stream chip;
    chip.reset(0);
    chip.push(busySong());
    SoundMixer mixer(0);
    std::vector<int8_t> pcm;
    sixteenVoices(mixer, pcm);

    Framebuffer frame;
    std::vector<float> music(size_t(OPL2::rate / 30 + 1));
    std::vector<int16_t> effects(size_t(SoundMixer::rate / 30 + 1));
    using Clock = std::chrono::steady_clock;
    Clock::duration tick{}, picture{}, opl{}, mix{};
    int64_t frames = 0;
    for (auto _ : state) {
        // The samples of 1/30 s, whole numbers that add up to the rates over 30 frames.
        const int64_t chipSamples = (frames + 1) * OPL2::rate / 30 - frames * OPL2::rate / 30;
        const int64_t mixerSamples = (frames + 1) * SoundMixer::rate / 30 - frames * SoundMixer::rate / 30;
        const Clock::time_point start = Clock::now();
        session.tick();
        const Clock::time_point ticked = Clock::now();
        world.picture.renderPresentation(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
        const Clock::time_point drawn = Clock::now();
        chip.render(music.data(), chipSamples);
        benchmark::DoNotOptimize(music.data());
        const Clock::time_point played = Clock::now();
        mixer.render(std::span<int16_t>(effects.data(), size_t(mixerSamples)));
        benchmark::DoNotOptimize(effects.data());
        const Clock::time_point mixed = Clock::now();
        tick += ticked - start;
        picture += drawn - ticked;
        opl += played - drawn;
        mix += mixed - played;
        ++frames;
    }
    if (mixer.voiceCount() < 16) state.SkipWithError("a voice ended during the run");
    if (const auto input = world.picture.drawInput("ROOM"); !input || input->figures.size() != size_t(figures)) {
        state.SkipWithError("not every figure was drawn");
    }
    const auto perFrame = [&](Clock::duration part) {
        return std::chrono::duration<double, std::milli>(part).count() / double(std::max<int64_t>(frames, 1));
    };
    state.counters["tick ms"] = perFrame(tick);
    state.counters["picture ms"] = perFrame(picture);
    state.counters["OPL2 ms"] = perFrame(opl);
    state.counters["mixer ms"] = perFrame(mix);
    state.counters["frame ms"] = perFrame(tick + picture + opl + mix);
}
BENCHMARK(BM_WorstFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
