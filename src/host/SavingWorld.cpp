// WorldSaving: the SavingWorld seam over a World's fields and save writer.
#include "host/SavingWorld.h"

#include "core/world/World.h"

namespace quorvane {

WorldSaving::WorldSaving(World& world, std::function<bool(const World&)> autosaveDue,
                         std::function<void(World&)> checkpoint)
    : world_(world), autosaveDue_(std::move(autosaveDue)), checkpoint_(std::move(checkpoint)) {}

bool WorldSaving::levelAutosaveDue() const { return autosaveDue_ && autosaveDue_(world_); }
std::string WorldSaving::level() const { return world_.level; }
void WorldSaving::setAutosavedLevel(const std::string& level) { world_.autosavedLevel = level; }
std::optional<std::filesystem::path> WorldSaving::savesDir() const { return world_.savesDir; }
void WorldSaving::setSavesDir(std::optional<std::filesystem::path> folder) { world_.savesDir = std::move(folder); }
std::optional<std::string> WorldSaving::fileErrorReason() const {
    if (!world_.fileError) return std::nullopt;
    return world_.fileError->reason;
}
void WorldSaving::clearFileError() { world_.fileError.reset(); }
std::optional<std::filesystem::path> WorldSaving::saveNative(int64_t slot, const std::string& named) {
    const size_t before = world_.warnings.size();
    const std::optional<std::filesystem::path> written = world_.saveNative(slot);
    // The world names the save by the slot it writes; the warnings of this one name it
    // as the caller knows it.
    const std::string bySlot = "save: slot " + std::to_string(slot) + ": ";
    for (size_t i = before; i < world_.warnings.size(); ++i) {
        std::string& warning = world_.warnings[i];
        if (warning.starts_with(bySlot)) warning = "save: " + named + ": " + warning.substr(bySlot.size());
    }
    return written;
}
void WorldSaving::writeCheckpoint() {
    if (!world_.recorder) return;
    if (checkpoint_) {
        checkpoint_(world_);
    } else {
        world_.recorder->checkpoint(world_);
    }
}

}  // namespace quorvane
