// The sample mixer's render cost: output samples per second with 16 voices sounding,
// all looping (so that none ends during the run), half at a changed rate with a volume
// envelope.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/audio/SoundMixer.h"

namespace quorvane {
namespace {

void BM_MixSixteenVoices(benchmark::State& state) {
    SoundSample sample;
    sample.rate = 11025;
    sample.loopStart = 1000;
    sample.loopEnd = 60000;
    sample.length = 65536;
    std::vector<int8_t> pcm(size_t(sample.length));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int8_t((i * 37) % 255 - 127);

    SoundMixer mixer(0);
    for (int64_t v = 0; v < 16; ++v) {
        mixer.play(sample, pcm, 0, 200, v * 300, v + 1, true);
        if (v % 2 == 1) {
            mixer.setRate(v + 1, 5, 16000);
            mixer.setVolume(v + 1, 10, 90);
        }
    }
    const auto frames = size_t(state.range(0));
    std::vector<int16_t> out(frames);
    int64_t rendered = 0;
    for (auto _ : state) {
        mixer.render(out);
        benchmark::DoNotOptimize(out.data());
        rendered += int64_t(frames);
        if (mixer.voiceCount() < 16) state.SkipWithError("a voice ended during the run");
    }
    state.counters["samples/s"] = benchmark::Counter(double(rendered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixSixteenVoices)->Arg(512)->Arg(2048);

}  // namespace
}  // namespace quorvane
