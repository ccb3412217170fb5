// The art offer, the scale choice and the background build: the alerts' texts, the
// gating of the offers, the worker's steps and the ending report.
#include "host/ArtBuilds.h"

#include <chrono>

#include "core/picture/BuildPool.h"
#include "core/picture/PixelPackBuilder.h"

namespace quorvane {

namespace {

// The result names the pack folder as well as the alert and log texts: n(2) is "2x", so
// packFolder(2) is the "2x" folder under artFolder_.
std::string n(int scale) { return std::to_string(scale) + "x"; }

}  // namespace

ArtBuilds::ArtBuilds(SettingsStore& store, std::filesystem::path artFolder, Seams seams)
    : store_(store), artFolder_(std::move(artFolder)), seams_(std::move(seams)) {
    // The order is fixed: pack() and startBuild() take index 1 for scale 4 and index 0 otherwise.
    packs_.push_back(std::make_shared<HiResPack>(packFolder(2), 2));
    packs_.push_back(std::make_shared<HiResPack>(packFolder(4), 4));
}

ArtBuilds::~ArtBuilds() {
    if (build_) {
        // The guard ends with this block, before the join below. The worker takes the same lock in
        // its stop check, so joining while holding it would deadlock.
        const std::lock_guard guard(build_->flag->lock);
        build_->flag->value = true;
    }
    *self_ = nullptr;
    // Steps still waiting in the main thread's queue find self_ emptied or gone and do nothing.
    if (worker_.joinable()) worker_.join();
}

std::filesystem::path ArtBuilds::packFolder(int scale) const { return artFolder_ / n(scale); }

int ArtBuilds::artScale() const {
    const int64_t s = store_.integer("ArtScale");
    // Any other stored number, such as 3, reads as 0.
    return s == 2 || s == 4 ? int(s) : 0;
}

void ArtBuilds::storeScale(int scale) {
    store_.set(SettingsValue(int64_t(scale)), "ArtScale");
    if (seams_.showScale) seams_.showScale(scale);
}

// The scale is kept even when the user then declines the build; scale 0 offers none.
void ArtBuilds::chooseArtScale(int scale) {
    storeScale(scale);
    if (scale != 0) offerBuild(scale);
}

void ArtBuilds::offerBuild(int scale) {
    if (build_ || !game_) return;
    if (PixelPackBuilder::isComplete(packFolder(scale))) return;
    ArtAlert alert;
    const bool model = seams_.hasModel && seams_.hasModel();
    if (!model) {
        alert = {"This copy of Quorvane can’t build " + n(scale) + " art.",
                 "The upscaling model is missing (run scripts/setup, README “High-resolution art”). Rooms you haven’t "
                 "built art for appear enlarged from the original.",
                 {"OK"}};
    } else if (std::filesystem::exists(packFolder(scale) / "complete")) {
        // Reached when isComplete() rejects a pack whose "complete" file is nevertheless there,
        // hence the wording of an update instead of a first build.
        alert = {"Update the " + n(scale) + " art?",
                 "This version of Quorvane makes smoother edges and adds monitor art. It rebuilds the " + n(scale) +
                     " art on this computer; you can keep playing while it builds.",
                 {"Build", "Not Now"}};
    } else {
        alert = {"Build " + n(scale) + " art?",
                 "The art is made on this computer from your game files. You can keep playing while it builds, and rooms "
                 "switch to the new art as they’re ready. It takes about " +
                     std::string(scale == 2 ? "115" : "300") + " MB of disk space.",
                 {"Build", "Not Now"}};
    }
    // "OK" in the missing-model alert is index 0 too, so it also leads to startBuild(), whose own
    // hasModel check turns it back.
    const std::optional<size_t> chosen = seams_.ask ? seams_.ask(alert) : std::nullopt;
    if (chosen == size_t(0)) startBuild(scale);
}

void ArtBuilds::offerArtBuild() {
    // The checks from here on return before "ArtOffered" is stored, so an offer held back by, say,
    // an attached sheet can still be made at a later call.
    if (store_.object("ArtOffered")) return;
    if (!(seams_.hasModel && seams_.hasModel())) return;
    if (build_ || !game_) return;
    if (seams_.endedUnexpectedly && seams_.endedUnexpectedly()) return;
    if (seams_.env && seams_.env("QUORVANE_NO_ART_OFFER")) return;
    if (seams_.sheetAttached && seams_.sheetAttached()) return;
    if (PixelPackBuilder::isComplete(packFolder(2)) || PixelPackBuilder::isComplete(packFolder(4))) return;
    // Recorded before asking, so that every answer, dismissal included, uses up the one offer.
    store_.set(SettingsValue(true), "ArtOffered");
    const ArtAlert alert{"Build high-resolution art?",
                         "Quorvane can repaint the rooms and characters at 2x or 4x on this computer from your game "
                         "files, keeping the original pixel-art look. It takes about 115 MB (2x) or 300 MB (4x). You can "
                         "play while it builds; rooms switch to the new art as they’re ready. You can also do this later "
                         "in View > High-Resolution Art.",
                         {"Build 2x", "Build 4x", "Not Now"}};
    const std::optional<size_t> chosen = seams_.ask ? seams_.ask(alert) : std::nullopt;
    // An empty optional differs from both indexes, so a dismissed alert returns here and the
    // dereference below is safe.
    if (chosen != size_t(0) && chosen != size_t(1)) return;
    const int scale = *chosen == 0 ? 2 : 4;
    storeScale(scale);
    startBuild(scale);
}

void ArtBuilds::startBuild(int scale) {
    if (build_ || !game_ || !(seams_.hasModel && seams_.hasModel())) return;
    // Assigning to a std::thread that is still joinable would terminate the program. The wait is
    // short, because build_ is cleared by buildFinished(), which the worker posts as its last act.
    if (worker_.joinable()) worker_.join();  // the previous build's thread has ended
    // Each build gets a new flag, so an earlier stop can't carry over. It is shared because the
    // worker's copy must stay valid whatever happens to build_.
    auto flag = std::make_shared<CancelFlag>();
    std::shared_ptr<HiResPack> pack = packs_[scale == 4 ? 1 : 0];
    // Asked here, on the main thread, and handed to the worker as a plain value.
    const std::optional<std::string> firstLevel = seams_.levelName ? seams_.levelName() : std::nullopt;
    build_ = Build{scale, flag};
    preparing_ = true;
    buildPercent_ = 0;
    if (seams_.note) seams_.note("art build " + n(scale) + " started");
    showBuildProgress(0);
    std::weak_ptr<ArtBuilds*> self = self_;
    auto post = seams_.post;
    // Wraps a step so that it runs on the main thread and only if this object still exists. The
    // destructor runs on that thread too, so the object can't go away between the test and the
    // step.
    auto onMain = [self, post](std::function<void(ArtBuilds&)> step) {
        post([self, step] {
            if (const auto alive = self.lock(); alive && *alive) step(**alive);
        });
    };
    onMain([](ArtBuilds& me) { me.showBuildSheet(); });
    // The worker captures copies and never `this`; a setGame() during the build leaves its game
    // folder unchanged.
    worker_ = std::thread([onMain, post, flag, pack, scale, firstLevel, game = *game_, root = packFolder(scale),
                           load = seams_.loadUpscaler, lowest = seams_.lowestPriority] {
        // The game keeps the processor whenever it wants it: the whole build, model
        // loading included, runs at the lowest priority (the upscaler's pool threads too).
        if (lowest) lowestPriorityForThisThread();
        const auto start = std::chrono::steady_clock::now();
        std::optional<std::string> error;
        try {
            // A throw from here is caught below and reported by buildFinished(), like a failure of
            // the build itself.
            std::unique_ptr<Upscaler> upscaler = load();
            onMain([scale, start](ArtBuilds& me) {
                me.preparing_ = false;
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
                if (me.seams_.note) me.seams_.note("art build " + n(scale) + ": model ready after " + std::to_string(seconds.count()) + " s");
                // The percentage is unchanged; the call makes the shell read the titles again, now
                // "Building" instead of "Preparing".
                me.showBuildProgress(me.buildPercent_);
            });
            PixelPackBuilder::Options options;
            options.factor = scale;
            options.firstLevel = firstLevel;
            options.memoryLimit = 3221225472u;
            options.pad = 24;
            PixelPackBuilder builder(game, root, *upscaler, options);
            int last = -1;
            builder.run(
                [flag] {
                    const std::lock_guard guard(flag->lock);
                    return flag->value;
                },
                [&](double fraction) {
                    const int p = int(fraction * 100);
                    // Posts only when the whole percentage changes: 0.401 and 0.409 both give 40
                    // and post once. Starting from -1 lets the first 0 through.
                    if (p == last) return;
                    last = p;
                    onMain([p](ArtBuilds& me) { me.showBuildProgress(p); });
                },
                [post, pack](const std::string& room) { post([pack, room] { pack->forgetRoom(room); }); },
                [post, pack](const std::string& monitor) { post([pack, monitor] { pack->forgetMonitor(monitor); }); });
        } catch (const std::exception& e) {
            // Copied to a string because the exception is gone by the time the posted step runs.
            error = e.what();
        }
        // Posted after success, stop and failure alike. Until it runs, build_ stays set and no
        // other build can start.
        onMain([scale, error](ArtBuilds& me) { me.buildFinished(scale, error); });
    });
}

void ArtBuilds::showBuildProgress(int percent) {
    if (!build_) return;
    buildPercent_ = percent;
    if (seams_.changed) seams_.changed();
}

std::string ArtBuilds::statusTitle() const {
    if (!build_) return "";
    return preparing_ ? "Preparing " + n(build_->scale) + " Art…"
                      : "Building " + n(build_->scale) + " Art… " + std::to_string(buildPercent_) + "%";
}

std::string ArtBuilds::sheetMessage() const {
    if (!build_) return "";
    return (preparing_ ? "Preparing " : "Building ") + n(build_->scale) + " Art";
}

std::string ArtBuilds::sheetLabel() const {
    if (!build_) return "";
    return preparing_ ? "Getting the upscaler ready." : std::to_string(buildPercent_) + "%";
}

void ArtBuilds::showBuildSheet() {
    // With another sheet attached the request is dropped, not queued.
    if (!build_ || sheetOpen_ || (seams_.sheetAttached && seams_.sheetAttached())) return;
    sheetOpen_ = true;
    if (seams_.changed) seams_.changed();
}

// Closes the sheet only; the build goes on.
void ArtBuilds::closeBuildSheet() {
    if (!sheetOpen_) return;
    sheetOpen_ = false;
    if (seams_.changed) seams_.changed();
}

// Only raises the flag. building() stays true until the worker notices, returns and its ending
// report runs.
void ArtBuilds::stopBuilding() {
    if (!build_) return;
    const std::lock_guard guard(build_->flag->lock);
    build_->flag->value = true;
}

void ArtBuilds::buildFinished(int scale, const std::optional<std::string>& error) {
    bool stopped = false;
    if (build_) {
        // The guard must be released before build_.reset() below, which may drop the last
        // reference to the flag and its mutex.
        const std::lock_guard guard(build_->flag->lock);
        stopped = build_->flag->value;
    }
    // Cleared before the seams are called, so that they already see building() false and empty
    // titles.
    build_.reset();
    preparing_ = false;
    closeBuildSheet();
    // closeBuildSheet() signals a change only if the sheet was open; this call updates the menu in
    // the other case as well.
    if (seams_.changed) seams_.changed();
    // An error takes precedence over a stop: a build that was stopped and also threw is reported
    // as failed.
    if (error) {
        if (seams_.note) seams_.note("art build " + n(scale) + " failed: " + *error);
        if (seams_.ask) seams_.ask({"Couldn’t build " + n(scale) + " art.", *error, {"OK"}});
    } else if (stopped) {
        // buildPercent_ outlives build_ and still holds the last progress shown.
        if (seams_.note) seams_.note("art build " + n(scale) + " stopped at " + std::to_string(buildPercent_) + "%");
    } else if (seams_.note) {
        seams_.note("art build " + n(scale) + " finished");
    }
}

}  // namespace quorvane
