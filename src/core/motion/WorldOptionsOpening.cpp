// World: opening the game's options dialog, and whether saving is safe now. Keys,
// monitor statements, the dialog's own follow-up actions and a forced reload all open
// the dialog through `openOptions` with a flag word. A save asked for while saving would
// store an inconsistent state (a script holds the keyboard, an invulnerable figure is on
// show, a grenade exists) is refused through the game's own "CANNOT_SAVE" block; other
// openings go on with bit 2048 set so that the dialog offers no saving. The dialog is
// made once and reopened in place, and made anew only when the language changed. While
// it shows its credits the world runs on behind it (`resumeWorld`, and the audio part's
// `restartDialogSong`).
// The host asks `levelAutosaveDue` after every tick.
#include <filesystem>
#include <system_error>

#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr int64_t flagOptions = 1;
constexpr int64_t flagReopen = 2;
constexpr int64_t flagSave = 8;
constexpr int64_t flagCredits = 16;
constexpr int64_t flagCannotSave = 2048;

// A script global that holds a non-zero integer; texts and lists count as unset.
bool globalOn(const std::shared_ptr<ScriptVM>& machine, const std::string& name) {
    if (!machine) return false;
    const auto found = machine->globals.find(name);
    return found != machine->globals.end() && found->second.isInt() && found->second.asInt() != 0;
}

// A song number to remember: a non-negative integer, else -1.
int64_t songOf(const std::optional<ScriptValue>& music) {
    return music && music->isInt() && music->asInt() >= 0 ? music->asInt() : -1;
}

}  // namespace

void World::openOptions(int64_t flags) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (globalOn(machine, "_isexitmonrunning")) return;
    if (options_ && !options_->closed && !options_->resumed && (flags & flagReopen) == 0) return;
    if (!saveSafe() || forcingReloadOn()) {
        if ((flags & flagSave) != 0) {
            if (!saving.saveBusy) runAsPlayer("CANNOT_SAVE");
            return;
        }
        if ((flags & flagOptions) != 0 && !saving.saveBusy) runAsPlayer("CANNOT_SAVE");
        flags |= flagCannotSave;
    }
    if (options_ && options_->closed && options_->language != settings->language) setOptions(nullptr);
    if (!options_) {
        const std::weak_ptr<World*> world = lifeline;
        const auto applyAudioFn = [world](int64_t sfx, int64_t music) {
            if (const std::shared_ptr<World*> w = world.lock()) (*w)->monitors.applyAudio(sfx, music);
        };
        const auto applyGammaFn = [world](int64_t level) {
            const std::shared_ptr<World*> w = world.lock();
            if (!w) return;
            World& self = **w;
            self.gamma = level;
            self.picture.presentation.cp = {0, 0, 0};
            self.picture.presentation.cpTicks = 0;
            self.picture.presentation.cpAge.reset();
        };
        const auto slotUsedFn = [world](int64_t slot) {
            const std::shared_ptr<World*> w = world.lock();
            if (!w || !(*w)->saving.savesDir) return false;
            std::error_code error;
            return std::filesystem::exists(*(*w)->saving.savesDir / ("GAME" + std::to_string(slot) + ".IM1"), error);
        };
        try {
            setOptions(Options::make(resources->game(), 1, settings, applyAudioFn, applyGammaFn, slotUsedFn,
                                     GameResources::fontSource(resources)));
        } catch (const std::exception& failure) {
            warn(std::string("options dialog unavailable: ") + failure.what());
            return;
        }
        if (options_ && options_->monitor) {
            for (const std::string& problem : options_->monitor->takeProblems()) warn("options dialog: " + problem);
        }
        if (options_) {
            for (const std::string& problem : Options::labelProblems(options_->strings)) {
                warn("options dialog: " + problem);
            }
        }
    }
    motion.keysHeld.clear();
    if ((flags & flagCredits) == 0) audio.dialogSong = songOf(audio.currentMusic);
    const std::weak_ptr<World*> world = lifeline;
    options_->onCreditsPage = [world]() {
        const std::shared_ptr<World*> w = world.lock();
        if (!w) return;
        World& self = **w;
        if (self.forcingReloadOn() || !self.options()) return;
        self.options()->resumed = true;
        self.resumeWorld();
        self.audio.restartDialogSong();
    };
    // Held, so that an action that replaces the dialog cannot pull it away mid-call.
    const std::shared_ptr<Options> dialog = options_;
    monitors.recordOptionAction(dialog->open(flags));
}

bool World::saveSafe() const {
    if (keyboardCaptured_) return false;
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
        for (const std::shared_ptr<Figure>& figure : figures.values()) {
            if (!figure->invulnerable || figure->hidden) continue;
            const auto record = machine->objects.find(objectKey(figure->name));
            if (record == machine->objects.end()) continue;
            const ScriptValue& hitPoints = record->second[0];
            if (hitPoints.isInt() && hitPoints.asInt() > 0) return false;
        }
    }
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (item->type == "GRENADE") return false;
    }
    return true;
}

bool World::levelAutosaveDue() const {
    if (saving.autosavedLevel && *saving.autosavedLevel == level) return false;
    if (!playerName_) return false;
    const auto* found = figures.find(*playerName_);
    if (!found) return false;
    if (picture.show.flic) return false;
    // A save over a running monitor screen is refused: the autosave waits for it to close.
    if (monitor_) return false;
    if (options_ && !options_->closed && !options_->resumed) return false;
    if (saving.saveBusy || !saveSafe() || forcingReloadOn()) return false;
    if (globalOn(vm.lock(), "_isexitmonrunning")) return false;
    const Figure& p = **found;
    return !p.falling && p.vz == 0 && p.hold == 0;
}

void World::resumeWorld() {
    if (!picture.show.frozen) return;
    if (picture.show.frozenSince) {
        picture.show.frozenTicks += machineTick() - *picture.show.frozenSince;
        picture.show.frozenSince.reset();
    }
    picture.show.frozen = false;
}

// The audio part's, defined here beside the opening that remembers the song.
void AudioPart::restartDialogSong() {
    if (songOf(currentMusic) == dialogSong) return;
    const MusicRequest silence{world.machineTick(), ScriptValue(int64_t(-1))};
    musicLog.push_back(silence);
    currentMusic = silence.value;
    if (dialogSong >= 0) {
        const MusicRequest song{silence.tick, ScriptValue(dialogSong)};
        musicLog.push_back(song);
        currentMusic = song.value;
    }
}

}  // namespace quorvane
