// WorldSaving: the SavingWorld seam over a World's fields and save writer.
#include "host/SavingWorld.h"

#include "core/world/World.h"

namespace quorvane {

// Forwards the seam's calls to the World it refers to and keeps no save state of its own, so that
// World must outlive it. Of the two functions passed in, one decides whether an autosave is due
// and the other can replace the recorder's checkpoint; either may be empty.
WorldSaving::WorldSaving(World& world, std::function<bool(const World&)> autosaveDue,
                         std::function<void(World&)> checkpoint)
    : world_(world), autosaveDue_(std::move(autosaveDue)), checkpoint_(std::move(checkpoint)) {}

// With no function passed in, an autosave is never due.
bool WorldSaving::levelAutosaveDue() const { return autosaveDue_ && autosaveDue_(world_); }
std::string WorldSaving::level() const { return world_.level; }
void WorldSaving::setAutosavedLevel(const std::string& level) { world_.saving.autosavedLevel = level; }
std::optional<std::filesystem::path> WorldSaving::savesDir() const { return world_.saving.savesDir; }
void WorldSaving::setSavesDir(std::optional<std::filesystem::path> folder) {
    world_.saving.savesDir = std::move(folder);
}
std::optional<std::string> WorldSaving::fileErrorReason() const {
    if (!world_.saving.fileError) return std::nullopt;
    return world_.saving.fileError->reason;
}
void WorldSaving::clearFileError() { world_.saving.fileError.reset(); }
std::optional<std::filesystem::path> WorldSaving::saveNative(int64_t slot, const std::string& named) {
    return world_.saving.saveNative(slot, named);
}
void WorldSaving::writeCheckpoint() {
    // Without a recorder nothing is written, and a checkpoint function that was passed in is not
    // called either.
    if (!world_.recorder) return;
    if (checkpoint_) {
        checkpoint_(world_);
    } else {
        world_.recorder->checkpoint(world_);
    }
}

}  // namespace quorvane
