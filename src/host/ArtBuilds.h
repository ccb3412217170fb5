// ArtBuilds: the shell's side of high-resolution art, free of any toolkit. It keeps the
// chosen art scale ("ArtScale"), offers to build a pack (once after the first game
// starts, recorded as "ArtOffered", and whenever the user picks a scale whose pack is
// not complete), runs one build at a time on a worker thread with progress, a stop
// flag and an ending report, and answers the builder's room and monitor reports by
// making the pack readers forget those images, so that rooms switch to their new art
// while the game goes on.
//
// Lifecycle: the shell makes one ArtBuilds beside its window, with the settings store,
// the art folder ("<n>x" sub-folders) and the seams through which it asks, posts to the
// main thread, logs and redraws; it lives for the process. Everything but the worker
// runs on the main thread; the worker shares only the stop flag (under its lock) and
// the pack readers (which guard their own caches), and reaches the rest by posting.
// The destructor stops a running build and waits for it. Copying is deleted.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/formats/GameFolder.h"
#include "core/monitor/SettingsStore.h"
#include "core/picture/HiResPack.h"
#include "core/picture/Upscaler.h"

namespace quorvane {

// An alert for the shell to show: the chosen button's index comes back.
struct ArtAlert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    bool operator==(const ArtAlert&) const = default;
};

class ArtBuilds {
public:
    struct Seams {
        // Shows an alert and answers with the chosen button's index (none: dismissed).
        std::function<std::optional<size_t>(const ArtAlert&)> ask;
        // Runs work on the main thread on a later turn (from any thread).
        std::function<void(std::function<void()>)> post;
        std::function<void(const std::string&)> note;  // the play log
        // Whether an upscaling model is there; loading it (on the worker) may throw.
        std::function<bool()> hasModel;
        std::function<std::unique_ptr<Upscaler>()> loadUpscaler;
        // The view shows the scale (0, 2 or 4) and is redrawn.
        std::function<void(int)> showScale;
        // The menu's build items or the progress sheet changed (read them from here).
        std::function<void()> changed;
        // The play log found that the previous run ended unexpectedly.
        std::function<bool()> endedUnexpectedly;
        // The window has a sheet attached.
        std::function<bool()> sheetAttached;
        // The running game's level name, none when no game runs.
        std::function<std::optional<std::string>()> levelName;
        // The environment (QUORVANE_NO_ART_OFFER).
        std::function<std::optional<std::string>(const std::string&)> env;
        // The build's own thread goes to the lowest priority, leaving the processor to the
        // game. Tests that wait for a whole build turn it off: at that priority a build on
        // a machine whose every core is busy gets next to no processor time.
        bool lowestPriority = true;
    };

    ArtBuilds(SettingsStore& store, std::filesystem::path artFolder, Seams seams);
    ~ArtBuilds();
    ArtBuilds(const ArtBuilds&) = delete;
    ArtBuilds& operator=(const ArtBuilds&) = delete;

    // The open game folder (none: no folder open).
    void setGame(std::optional<GameFolder> game) { game_ = std::move(game); }

    // The stored scale, 0, 2 or 4.
    int artScale() const;
    // The pack reader of scale 2 or 4.
    HiResPack& pack(int scale) { return *packs_[scale == 4 ? 1 : 0]; }

    void chooseArtScale(int scale);
    void offerBuild(int scale);
    void offerArtBuild();
    void startBuild(int scale);
    void stopBuilding();
    void showBuildSheet();
    // The user closed the sheet ("Play Now") or the build ended it.
    void closeBuildSheet();

    // What the menu and the sheet show.
    bool building() const { return build_.has_value(); }
    bool preparing() const { return preparing_; }
    int buildPercent() const { return buildPercent_; }
    bool sheetOpen() const { return sheetOpen_; }
    // "Preparing 2x Art…" or "Building 2x Art… 40%"; empty when no build runs. The menu
    // shows it, "Show Build Progress" and "Stop Building" while a build runs.
    std::string statusTitle() const;
    // The sheet's message and label.
    std::string sheetMessage() const;
    std::string sheetLabel() const;

private:
    struct CancelFlag {
        std::mutex lock;
        bool value = false;
    };
    struct Build {
        int scale = 0;
        std::shared_ptr<CancelFlag> flag;
    };

    void showBuildProgress(int percent);
    void buildFinished(int scale, const std::optional<std::string>& error);
    void storeScale(int scale);
    std::filesystem::path packFolder(int scale) const;

    SettingsStore& store_;
    std::filesystem::path artFolder_;
    Seams seams_;
    std::optional<GameFolder> game_;
    std::vector<std::shared_ptr<HiResPack>> packs_;
    std::optional<Build> build_;
    bool preparing_ = false;
    int buildPercent_ = 0;
    bool sheetOpen_ = false;
    std::thread worker_;
    // Work posted by the worker runs only while this object lives.
    std::shared_ptr<ArtBuilds*> self_ = std::make_shared<ArtBuilds*>(this);
};

}  // namespace quorvane
