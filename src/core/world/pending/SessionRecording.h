// Waiting for session recording: the recorder of one session with its fields. Opening,
// writing and closing a recording come with the recording code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quorvane {

// The recording of one session.
class SessionRecorder final {
public:
    static constexpr int64_t version = 1;

    explicit SessionRecorder(std::filesystem::path directory) : directory(std::move(directory)) {}

    const std::filesystem::path directory;
    std::unique_ptr<std::ofstream> handle;  // "session.jsonl" once its header is written
    int64_t depth = 0;                      // nesting of recorded input calls
};

}  // namespace quorvane
