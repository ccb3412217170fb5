// Autosave: save through the world into the autosave folder, rename to the dated
// name, prune to the greatest names. Every step that can fail ends the run with one
// log line; the world's saves folder is restored on every path out.
#include "host/Autosave.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <system_error>
#include <vector>

#include "core/formats/AtomicFile.h"

namespace quorvane::Autosave {

namespace fs = std::filesystem;

std::string fileName(std::chrono::system_clock::time_point now, const std::string& level) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    std::string name = level;
    std::replace(name.begin(), name.end(), '/', '_');
    return std::string(stamp) + " " + name + ".IM1";
}

namespace {

// The failure that ends an autosave, with its description for the log.
struct Failure {
    std::string description;
};

void check(const std::error_code& error) {
    if (error) throw Failure{error.message()};
}

// Deletes every autosave file beyond the `kept` greatest names; only files whose
// extension is exactly "IM1" count, whoever made them.
void prune(const fs::path& directory) {
    std::vector<std::string> saves;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const fs::path name = it->path().filename();
        if (name.extension() == ".IM1") saves.push_back(name.string());
    }
    check(error);
    std::stable_sort(saves.begin(), saves.end(), std::greater<>());
    for (size_t i = kept; i < saves.size(); ++i) {
        fs::remove(directory / saves[i], error);  // a file that will not go stays; the rest still do
    }
}

}  // namespace

void saveIfDue(SavingWorld& world, const fs::path& directory, const std::function<void(const std::string&)>& log,
               std::chrono::system_clock::time_point now) {
    if (!world.levelAutosaveDue()) return;
    const std::string level = world.level();
    world.setAutosavedLevel(level);  // done for this level, whatever happens below
    const fs::path target = directory / fileName(now, level);
    const std::optional<fs::path> savesDir = world.savesDir();
    try {
        std::error_code error;
        fs::create_directories(directory, error);
        check(error);
        // The folder is the program's own: whatever temporary file a killed write left
        // in it goes. Autosaves run on the main thread, like every save.
        removeAbandonedTemporaries(directory);
        world.setSavesDir(directory);
        const std::optional<fs::path> written = world.saveNative(1, "autosave " + target.filename().string());
        if (!written) {
            const std::string reason = world.fileErrorReason().value_or("unknown");
            world.clearFileError();
            throw Failure{reason};
        }
        fs::remove(target, error);  // a failure to remove shows in the rename
        fs::rename(directory / "GAME1.IM1", target, error);
        check(error);
        log("autosave " + target.filename().string());
        prune(directory);
    } catch (const Failure& failure) {
        world.clearFileError();
        log("autosave failed: " + failure.description);
    }
    world.setSavesDir(savesDir);
}

}  // namespace quorvane::Autosave
