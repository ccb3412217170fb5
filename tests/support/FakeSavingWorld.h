// A running world as the autosave and the bug report see it, without a game: its
// autosave is due whenever its level differs from the one last autosaved, and its save
// writer writes GAME<slot>.IM1 (holding the level's name) into its saves folder, or
// fails with a chosen reason.
#pragma once

#include <fstream>

#include "host/SavingWorld.h"

namespace quorvane::test {

struct FakeSavingWorld final : SavingWorld {
    std::string levelName = "LEVEL1";
    std::optional<std::string> autosaved;
    std::optional<std::filesystem::path> dir = std::filesystem::path("/where/saves/go");
    std::optional<std::string> error;
    std::optional<std::string> failWith;
    int checkpoints = 0;

    bool levelAutosaveDue() const override { return autosaved != levelName; }
    std::string level() const override { return levelName; }
    void setAutosavedLevel(const std::string& l) override { autosaved = l; }
    std::optional<std::filesystem::path> savesDir() const override { return dir; }
    void setSavesDir(std::optional<std::filesystem::path> folder) override { dir = std::move(folder); }
    std::optional<std::string> fileErrorReason() const override { return error; }
    void clearFileError() override { error.reset(); }
    std::optional<std::string> lastNamed;  // the name the last save was given
    std::optional<std::filesystem::path> saveNative(int64_t slot, const std::string& named) override {
        lastNamed = named;
        if (failWith) {
            error = *failWith;
            return std::nullopt;
        }
        const std::filesystem::path file = *dir / ("GAME" + std::to_string(slot) + ".IM1");
        std::ofstream(file) << levelName;
        return file;
    }
    void writeCheckpoint() override { ++checkpoints; }
};

}  // namespace quorvane::test
