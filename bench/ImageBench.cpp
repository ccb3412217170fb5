// Decoding speed of CAM frames and FLC movies, with ffmpeg's FLIC decoder timed on the
// same movie in the same run so the two can be compared. ffmpeg runs as a process and
// decodes the movie 20 times in it; its start-up time is measured on its own (a
// one-frame movie): ffmpeg's time per frame is (BM_FFmpegDecodeMovie - BM_FFmpegStartup)
// / 6000, ours is BM_FlicDecodeMovie / 300.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "core/formats/CAMImage.h"
#include "core/formats/Flic.h"
#include "support/FLCWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// A room-like 320 x 200 picture: bands of colour with noise, every pixel present.
Bytes roomPicture() {
    std::mt19937 random(1);
    Bytes pixels(320 * 200);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint8_t(16 + (i / 320) / 8 + (random() % 6 == 0 ? random() % 32 : 0));
    }
    return pixels;
}

void BM_CAMDecodeRoom(benchmark::State& state) {
    const Bytes pixels = roomPicture();
    const Bytes frame = CAMImage::encodeFrame(320, 200, pixels, 0, 0, true, std::nullopt, 4);
    for (auto _ : state) benchmark::DoNotOptimize(CAMImage::decodeFrame(frame, 0));
    state.SetItemsProcessed(state.iterations() * int64_t(pixels.size()));
}
BENCHMARK(BM_CAMDecodeRoom);

void BM_CAMDecodeMaskedSprite(benchmark::State& state) {
    Bytes pixels = roomPicture();
    Bytes mask(pixels.size());
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i % 320) / 20 % 2;  // stripes of holes
    const Bytes frame = CAMImage::encodeFrame(320, 200, pixels, 10, 20, true, ByteView(mask), 4);
    for (auto _ : state) benchmark::DoNotOptimize(CAMImage::decodeFrame(frame, 0));
    state.SetItemsProcessed(state.iterations() * int64_t(pixels.size()));
}
BENCHMARK(BM_CAMDecodeMaskedSprite);

void BM_CAMEncodeThumbnail(benchmark::State& state) {
    const Bytes pixels = roomPicture();
    for (auto _ : state) benchmark::DoNotOptimize(CAMImage::encodeFrame(320, 200, pixels, 0, 0, true, std::nullopt, 4));
}
BENCHMARK(BM_CAMEncodeThumbnail);

constexpr int movieFrames = 300;

const Bytes& movie() {
    static const Bytes data = test::FLCWriter::everyChunkMovie(320, 200, movieFrames, 7);
    return data;
}

// Every frame decoded in place, as a movie show that draws each frame as it comes
// does; the movie's bytes are shared, not copied, by each new decoder.
void BM_FlicDecodeMovie(benchmark::State& state) {
    const auto data = std::make_shared<const Bytes>(movie());
    for (auto _ : state) {
        FlicDecoder decoder(data);
        while (decoder.advance()) benchmark::DoNotOptimize(decoder.pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * movieFrames);
}
BENCHMARK(BM_FlicDecodeMovie)->Unit(benchmark::kMillisecond);

// The same with a copy of the picture and palette per frame (nextFrame()).
void BM_FlicDecodeMovieCopyingFrames(benchmark::State& state) {
    const auto data = std::make_shared<const Bytes>(movie());
    for (auto _ : state) {
        FlicDecoder decoder(data);
        while (auto frame = decoder.nextFrame()) benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations() * movieFrames);
}
BENCHMARK(BM_FlicDecodeMovieCopyingFrames)->Unit(benchmark::kMillisecond);

// ffmpeg decodes the movie `loops` times in one process (-stream_loop), so that its
// decoding outweighs its start-up.
void runFFmpeg(benchmark::State& state, const Bytes& data, int frames, int loops) {
    const test::TempDir temp;
    const auto file = temp.write("movie.flc", data);
    const std::string command = "ffmpeg -nostdin -v error -stream_loop " + std::to_string(loops - 1) + " -i '" +
                                file.string() + "' -f null - > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * frames * loops);
}

// The same movie through ffmpeg's FLIC decoder, 20 times over (start-up included).
void BM_FFmpegDecodeMovie(benchmark::State& state) { runFFmpeg(state, movie(), movieFrames, 20); }
BENCHMARK(BM_FFmpegDecodeMovie)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffmpeg's start-up and a single frame: subtract from the line above.
void BM_FFmpegStartup(benchmark::State& state) {
    runFFmpeg(state, test::FLCWriter::everyChunkMovie(320, 200, 1, 7), 1, 1);
}
BENCHMARK(BM_FFmpegStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
