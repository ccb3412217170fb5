// A private temporary directory, removed at exit: a game folder in it ("GAME"), rewritten
// for every input of the targets whose readers take a folder rather than bytes, and room
// beside it for what other targets write (saves, recordings, unpacked archives).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "core/formats/GameFolder.h"

namespace quorvane::fuzz {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) finding("cannot make a temporary folder", pattern.c_str());
        root_ = std::filesystem::path(pattern);
        std::filesystem::create_directories(game());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path game() const { return root_ / "GAME"; }
    GameFolder folder() const { return GameFolder(game()); }

    // Empties the game folder and writes QUORVANE.EXE and ROOMS, as a valid copy has.
    void reset() {
        std::filesystem::remove_all(game());
        std::filesystem::create_directories(game() / "ROOMS");
        write("QUORVANE.EXE", {});
    }

    void write(std::string_view relative, ByteView bytes) const {
        const std::filesystem::path path = game() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) finding("cannot write", path.c_str());
    }

private:
    std::filesystem::path root_;
};

}  // namespace quorvane::fuzz
