// Waiting for session recording: the recorder of one session with its fields. Opening
// and closing a recording come with the recording code; until then a written line is
// kept in memory, in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The recording of one session.
class SessionRecorder final {
public:
    static constexpr int64_t version = 1;

    // One line of a recording: the world's frame count, the entry's name, its integer
    // and text arguments.
    struct Line {
        int64_t t = 0;
        std::string e;
        std::optional<std::vector<int64_t>> a;
        std::optional<std::string> s;

        bool operator==(const Line&) const = default;
    };

    explicit SessionRecorder(std::filesystem::path directory) : directory(std::move(directory)) {}

    const std::filesystem::path directory;
    std::unique_ptr<std::ofstream> handle;  // "session.jsonl" once its header is written
    int64_t depth = 0;                      // nesting of recorded input calls
    std::vector<Line> lines;                // written so far

    // Appends a line to the recording.
    void write(Line line, bool create = false) {
        (void)create;
        lines.push_back(std::move(line));
    }
};

}  // namespace quorvane
