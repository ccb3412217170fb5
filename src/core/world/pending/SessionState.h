// Waiting for session recording and saved games: the recorder of a session
// (SessionRecorder) with its fields, the session type a load in play hands to the host
// (GameSession, declared only), and the typed view of a level's object records
// (ObjRec), which keeps only its tag and bytes until the saved-game code gives it its
// layout checks and accessors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "core/formats/Bytes.h"

namespace quorvane {

class GameSession;  // a world with its script machine

// The recording of one session.
class SessionRecorder final {
public:
    static constexpr int64_t version = 1;

    explicit SessionRecorder(std::filesystem::path directory) : directory(std::move(directory)) {}

    const std::filesystem::path directory;
    std::unique_ptr<std::ofstream> handle;  // "session.jsonl" once its header is written
    int64_t depth = 0;                      // nesting of recorded input calls
};

// One FIGR, ITEM or PLAY record of a level file.
struct ObjRec {
    std::string tag;
    Bytes buf;

    // The record tags it understands.
    static const std::set<std::string>& tags() {
        static const std::set<std::string> all{"FIGR", "ITEM", "PLAY"};
        return all;
    }

    bool operator==(const ObjRec&) const = default;
};

}  // namespace quorvane
