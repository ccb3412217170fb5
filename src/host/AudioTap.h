// AudioTap: a diagnostic recording of what the sound output plays, written as a WAV
// file of 32-bit float samples. It records whole blocks until its frame budget is used
// up (so the file ends at the first block boundary at or after the budget), then
// closes; a budget of 0 still records the first block. The file is written beside its
// final path and renamed over it when it closes, so a reader never sees half a file.
//
// Lifecycle: the sound output opens one per tap variable at start-up; its device's
// render thread is the only caller of `write`. Copying is deleted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvane {

class AudioTap {
public:
    // The recording's length: QUORVANE_AUDIO_TAP_SECONDS as a decimal number, else 45;
    // negative values are 0.
    static double seconds(const std::optional<std::string>& value);
    // The frame budget of a length at a rate: truncated, and at most what one WAV file
    // can hold for the channel count.
    static int64_t budget(double seconds, double rate, int channels);

    // Opens the file; none when it cannot be created (a tap that cannot be made is
    // no tap, and nothing is reported).
    static std::unique_ptr<AudioTap> open(const std::filesystem::path& path, int rate, int channels, int64_t budget);
    ~AudioTap();
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    // Appends one block of interleaved frames while the file is open.
    void write(const float* interleaved, int64_t frames);
    // Finishes the file (its header) and moves it into place.
    void close();

    bool isOpen() const { return file_ != nullptr; }
    int64_t left() const { return left_; }

private:
    AudioTap(std::FILE* file, std::filesystem::path path, std::filesystem::path temp, int rate, int channels,
             int64_t budget);

    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    std::filesystem::path temp_;
    int rate_ = 0;
    int channels_ = 0;
    int64_t left_ = 0;
    uint64_t dataBytes_ = 0;
};

}  // namespace quorvane
