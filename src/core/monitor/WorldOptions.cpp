// The options dialog's glue with the world. The dialog hands back action texts, which
// are logged with their tick and carried out here (a difficulty, save and load, exit, a
// new game); the credits page is drawn over the picture the world would show without the
// dialog, and the dialog's screen stays hidden on that page. The player's settings reach
// the world here too: language, the sound and music volumes (turning effects off ends
// the sounds playing), gamma (which clears the palette offsets) and the version line.
#include <memory>
#include <string_view>

#include "core/monitor/MonitorPart.h"
#include "core/monitor/Options.h"
#include "core/text/Decimal.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void MonitorPart::drawCredits(Options& dialog, Framebuffer& into) { dialog.drawCredits(into); }

void MonitorPart::configureSettings(std::shared_ptr<Settings> value) {
    world.settings = std::move(value);
    world.gamma = world.settings->gamma;
    world.audio.sfxLog = {VolumeAt{0, world.settings->sound}};
    world.audio.musicInitial = world.settings->music;
    world.audio.musicVolLog.clear();
}

int64_t MonitorPart::creditsState() const {
    const std::shared_ptr<Options>& options = world.options();
    if (options && !options->closed && options->screen == "credits") return options->creditsState;
    return 0;
}

void MonitorPart::chooseDefaultDifficulty() {
    const std::shared_ptr<Options>& options = world.options();
    if (!options || options->closed || options->screen != "difficulty") return;
    recordOptionAction(options->activate("MEDX"));
}

std::optional<std::string> MonitorPart::recordOptionAction(const std::optional<std::string>& action) {
    if (!action) return std::nullopt;
    const std::string& text = *action;
    optionActions_.push_back(OptionAction{world.machineTick(), text});
    const std::shared_ptr<Options>& options = world.options();
    if (options && options->closed && options->creditsMode) {
        options->creditsMode = false;
        if (!world.forcingReloadOn()) world.runAsPlayer("CREDITSROLLING");
    }
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (startsWith(text, "difficulty:") && machine) {
        if (const std::optional<int64_t> level = parseDecimal(std::string_view(text).substr(11))) {
            machine->setGlobal("_difficulty_level", ScriptValue(*level));
        }
    } else if (text == "exit") {
        world.exitRequested = true;
    } else if (startsWith(text, "save:") || startsWith(text, "load:")) {
        const int64_t slot = parseDecimal(std::string_view(text).substr(5)).value_or(0);
        if (startsWith(text, "save:")) {
            world.saving.saveNative(slot);
        } else if (!world.saving.loadNative(slot) && world.forcingReloadOn()) {
            world.openOptions(2);
        }
    } else if (text == "unsupported:new") {
        world.newGameRequested = true;
    } else if (startsWith(text, "unsupported:")) {
        // The options dialog asks only for a new game this way; any other action that a
        // caller hands over is one this program cannot carry out, and says so once.
        std::string named = text;
        named[named.find(':')] = ' ';
        world.warn("options " + named + ": not implemented in preview");
    }
    return action;
}

void MonitorPart::setLanguage(const std::string& letter) {
    if (letter != "E" && letter != "G" && letter != "F") return;
    if (letter == world.settings->language) return;
    world.settings->language = letter;
    if (world.monitor()) world.monitor()->setLanguage(letter);
    if (world.settings->onChange) world.settings->onChange();
}

void MonitorPart::applyAudio(int64_t sfx, int64_t music) {
    AudioPart& audio = world.audio;
    const int64_t tick = world.machineTick();
    if (sfx != audio.sfxLog.back().volume) {
        const std::shared_ptr<ScriptVM> machine = world.vm.lock();
        if (sfx <= 0 && machine) {
            for (const SoundHandle& sound : std::vector<SoundHandle>(audio.soundHandles)) {
                const ScriptProcessPtr process = machine->process(sound.handle);
                if (!process || process->done) continue;
                machine->finish(*process);
                audio.soundStops.push_back(HandleAt{tick, sound.handle});
            }
        }
        audio.sfxLog.push_back(VolumeAt{tick + 1, sfx});
    }
    const int64_t lastMusic = audio.musicVolLog.empty() ? audio.musicInitial : audio.musicVolLog.back().volume;
    if (music != lastMusic) audio.musicVolLog.push_back(VolumeAt{tick, music});
}

void MonitorPart::adjustGamma(int64_t step) {
    if ((step > 0 && world.settings->gamma > 99) || (step < 0 && world.settings->gamma < 1)) return;
    world.settings->gamma += step;
    if (world.settings->onChange) world.settings->onChange();
    world.gamma = world.settings->gamma;
    PresentationState& presentation = world.picture.presentation;
    presentation.cp = {0, 0, 0};
    presentation.cpTicks = 0;
    presentation.cpAge.reset();
}

const std::string& MonitorPart::versionLine() {
    static const std::string line = "Quorvane 2.1.0.14 (English) - played on Quorvane.";
    return line;
}

void MonitorPart::showVersion() {
    world.audio.subtitle(
        {ScriptValue(int64_t(-1)), ScriptValue(int64_t(117)), ScriptValue(int64_t(255)), ScriptValue(versionLine())},
        true, std::nullopt);
}

}  // namespace quorvane
