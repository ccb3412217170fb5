// The move of an older high-resolution pack layout into "2x".
#include "host/HiResMigration.h"

#include <system_error>

namespace quorvane {

// Folders are moved by renaming, so their contents are not copied, and an existing "2x" marks the
// work as done.
void migrateHiResPack(const std::filesystem::path& hiResBase) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = hiResBase / "2x";
    // The entry itself is tested, so a dangling link named "2x" also stops the move.
    if (fs::exists(fs::symlink_status(target, error))) return;
    for (const char* name : {"rooms", "tex"}) {
        const fs::path from = hiResBase / name;
        std::error_code e;
        if (!fs::exists(fs::symlink_status(from, e))) continue;
        fs::create_directories(target, e);
        fs::rename(from, target / name, e);
    }
}

}  // namespace quorvane
