// World: the in-game load of a numbered save. The options dialog's "load" asks for a
// slot; the save "GAME<n>.IM1" in the saves folder is unpacked into its folder
// "GAME<n>.d" and a whole new session is built from it, which the host swaps in after
// the tick. The running game is never changed, and a failed load only reports.
//
// The folder is filled fresh for every load: the folder of an earlier load of the same
// slot is moved aside first and removed only once the new session stands, so that the
// level files of an older save can never leak into the loaded game (or into every save
// made from it), and a load that fails leaves the earlier folder as it was.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/formats/GameFolder.h"
#include "core/save/Im1.h"
#include "core/save/SaveExtras.h"
#include "core/world/GameSession.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

namespace fs = std::filesystem;

// Removes a folder, ignoring failures (a left-over folder is removed by the next load).
void removeQuietly(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// "GAME<n>.d.old" for digits n, as loadNative names the folder it moves aside.
bool isAsideFolderName(const std::string& name) {
    constexpr std::string_view head = "GAME", tail = ".d.old";
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) return false;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void SavePart::removeAbandonedLoads(const fs::path& savesDir) {
    std::error_code status;
    for (fs::directory_iterator entry(savesDir, status), end; !status && entry != end; entry.increment(status)) {
        if (isAsideFolderName(entry->path().filename().string()) && entry->is_directory(status)) {
            removeQuietly(entry->path());
        }
    }
}

std::shared_ptr<GameSession> SavePart::loadNative(int64_t slot) {
    const std::string n = std::to_string(slot);
    const auto noSave = [&] {
        world.warn("load: no save in slot " + n);
        fileError = FileError{true, slot, "There is no saved game in this slot."};
        return nullptr;
    };
    if (!savesDir) return noSave();
    const fs::path file = *savesDir / ("GAME" + n + ".IM1");
    std::error_code status;
    if (!fs::is_regular_file(file, status)) return noSave();

    const fs::path folder = *savesDir / ("GAME" + n + ".d");
    const fs::path aside = *savesDir / ("GAME" + n + ".d.old");
    bool moved = false;
    bool unpacked = false;
    try {
        const Bytes bytes = readWholeFile(file);
        // Checks the whole archive, and that it is a save of this game, before any folder
        // is touched.
        const Im1::Unpacked checked = Im1::unpack(bytes);
        if (world.resources) refuseOtherGame(SaveExtras::gameOf(checked.files), world.resources->identity(), "this save");
        removeQuietly(aside);
        if (fs::exists(folder)) {
            fs::rename(folder, aside);
            moved = true;
        }
        unpacked = true;
        Im1::unpack(bytes, folder);
        std::shared_ptr<GameSession> session = GameSession::fromNativeState(world.resources, folder);
        session->world->saving.savesDir = savesDir;
        session->world->monitors.configureSettings(world.settings);
        if (moved) removeQuietly(aside);
        world.pendingLoad = session;
        return session;
    } catch (const std::exception& error) {
        if (unpacked) removeQuietly(folder);
        if (moved) {
            std::error_code ignored;
            fs::rename(aside, folder, ignored);
        }
        world.warn("load: slot " + n + ": " + error.what());
        fileError = FileError{true, slot, error.what()};
        return nullptr;
    }
}

}  // namespace quorvane
