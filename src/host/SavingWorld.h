// SavingWorld: what the autosave and the bug report need of a running world, as one
// seam, so that both work through the world's own save writer and can be driven by a
// fake in tests. WorldSaving adapts a World; the decision whether a level autosave is
// due is passed in, since it belongs to the world's save-safety rules. The recording
// checkpoint is the session recorder's own unless another is passed in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

class World;

class SavingWorld {
public:
    virtual ~SavingWorld() = default;

    // True when the host should write a level autosave now.
    virtual bool levelAutosaveDue() const = 0;
    // The current level's name, as the world holds it.
    virtual std::string level() const = 0;
    // Marks a level as autosaved, done or failed.
    virtual void setAutosavedLevel(const std::string& level) = 0;
    virtual std::optional<std::filesystem::path> savesDir() const = 0;
    virtual void setSavesDir(std::optional<std::filesystem::path> folder) = 0;
    // The reason of the last save or load failure, or none.
    virtual std::optional<std::string> fileErrorReason() const = 0;
    virtual void clearFileError() = 0;
    // Writes the running game as GAME<slot>.IM1 in savesDir and returns it; on failure
    // none, with the reason in the file error. `named` names the save in the world's
    // warnings ("autosave <file>", "bug report"), where the slot would mislead.
    virtual std::optional<std::filesystem::path> saveNative(int64_t slot, const std::string& named) = 0;
    // Writes the frame count and state digest into the session recording, when the
    // world has one.
    virtual void writeCheckpoint() = 0;
};

class WorldSaving final : public SavingWorld {
public:
    WorldSaving(World& world, std::function<bool(const World&)> autosaveDue,
                std::function<void(World&)> checkpoint = {});

    bool levelAutosaveDue() const override;
    std::string level() const override;
    void setAutosavedLevel(const std::string& level) override;
    std::optional<std::filesystem::path> savesDir() const override;
    void setSavesDir(std::optional<std::filesystem::path> folder) override;
    std::optional<std::string> fileErrorReason() const override;
    void clearFileError() override;
    std::optional<std::filesystem::path> saveNative(int64_t slot, const std::string& named) override;
    void writeCheckpoint() override;

private:
    World& world_;
    std::function<bool(const World&)> autosaveDue_;
    std::function<void(World&)> checkpoint_;
};

}  // namespace quorvane
