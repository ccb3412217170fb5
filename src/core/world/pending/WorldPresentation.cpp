// Waiting for the picture code: the presentation and show statements the script
// dispatch reaches, each in its least form.
//
// Built as the code will have them: CHANGEPALETTE, RUMBLE, FADE, the pointer settings of
// the running monitor.
//
// In their least form:
//   - CAPTION shows its first text as it stands (no format of numbers, no caption
//     layout) through the subtitle, and PAUSE waits for it;
//   - STARTFLIC only loads a show when SHOW/<NAME>.SHO exists, STOPFLIC drops it; no
//     movie is decoded or played, and RUNFLIC, PLAYFLIC, WASALTPRESSED and GETOPTDATA
//     answer 0; FREEZE and THAW count the frozen ticks; ADDKEY queues its key
//     (WorldKeyboard); the other show statements do nothing;
//   - a monitor viewport has no picture.
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

// The strings (upper-cased when asked) and integers of the arguments, a list argument
// read as its elements.
struct WordsAndNumbers {
    std::vector<std::string> words;
    std::vector<int64_t> nums;

    int64_t num(size_t i) const { return i < nums.size() ? nums[i] : 0; }
};

WordsAndNumbers wordsAndNumbers(const Args& args) {
    WordsAndNumbers out;
    const auto take = [&out](const ScriptValue& v) {
        if (v.isStr()) out.words.push_back(v.asStr());
        if (v.isInt()) out.nums.push_back(v.asInt());
    };
    for (const ScriptValue& arg : args) {
        if (arg.isList()) {
            for (const ScriptValue& item : arg.asList()) take(item);
        } else {
            take(arg);
        }
    }
    return out;
}

int64_t signed16(int64_t v) { return int64_t(int16_t(uint16_t(uint64_t(v)))); }
int64_t unsigned16(int64_t v) { return int64_t(uint16_t(uint64_t(v))); }
int64_t signed8(int64_t v) { return int64_t(int8_t(uint8_t(uint64_t(v)))); }

}  // namespace

void World::cmdPresentation(const std::string& name, const Args& args, ScriptProcess& process) {
    const WordsAndNumbers w = wordsAndNumbers(args);
    if (name == "CHANGEPALETTE") {
        presentation.cp = {signed16(w.num(0)), signed16(w.num(1)), signed16(w.num(2))};
        presentation.cpTicks = signed16(w.num(3));
        presentation.cpAge.reset();
    } else if (name == "RUMBLE") {
        if (!w.words.empty() && pyUpper(w.words[0]) == "MOVE") {
            const int64_t x = signed8(w.num(0)), y = signed8(w.num(1)), xp = signed8(w.num(2)), yp = signed8(w.num(3));
            if (x == 0 && y == 0 && xp == 0 && yp == 0) {
                presentation.rumbleAmp = 0;
                return;
            }
            presentation.rumbleAmp = -1;
            presentation.rumbleX = x;
            presentation.rumbleY = y;
            presentation.rumbleXP = xp;
            presentation.rumbleYP = yp;
        } else if (!w.nums.empty() && uint32_t(uint64_t(w.nums[0])) != 0) {
            presentation.rumbleAmp = signed8(w.nums[0]);
        } else {
            presentation.rumbleAmp = 0;
            presentation.rumbleX = 0;
            presentation.rumbleY = 0;
            presentation.rumbleVX = 0;
            presentation.rumbleVY = 0;
        }
    } else if (name == "CAPTION") {
        if (w.words.empty() || w.words[0].empty()) {
            warn("CAPTION: needs a string (error 0x2e)");
            return;
        }
        const std::shared_ptr<ScriptVM> machine = vm.lock();
        int64_t handle = 0;
        if (machine && codePointLength(w.words[0]) <= 350) {
            const auto ticks = int64_t((7 * codePointLength(w.words[0]) + 1) / 2);
            handle = subtitle({ScriptValue(int64_t(-1)), ScriptValue(int64_t(117)), ScriptValue(int64_t(255)),
                               ScriptValue(w.words[0])},
                              false, ticks);
            if (handle != 0) captionHandles.insert(handle);
        }
        if (w.words.size() >= 2 && !w.words[1].empty()) {
            if (pyUpper(w.words[1]) != "PAUSE") {
                warn("CAPTION: unexpected word " + w.words[1] + " (error 0x127)");
            } else if (handle != 0) {
                const std::weak_ptr<ScriptVM> weakMachine = machine;
                process.waitPred = [weakMachine, handle]() {
                    const std::shared_ptr<ScriptVM> m = weakMachine.lock();
                    return !m || !m->process(handle);
                };
            }
        }
    } else if (name == "SET_PTR_MOVEMENT") {
        if (monitor_) monitor_->pointerMovement = {unsigned16(w.num(0)), unsigned16(w.num(1))};
    } else if (name == "SET_PTR_PRESS_TIME") {
        if (monitor_) monitor_->pointerPressTime = {unsigned16(w.num(0)), unsigned16(w.num(1)), unsigned16(w.num(2))};
    }
}

void World::cmdShow(const std::string& name, const Args& args, ScriptProcess& process) {
    (void)process;
    const WordsAndNumbers w = wordsAndNumbers(args);
    const int64_t now = machineTick();
    if (name == "STARTFLIC") {
        if (w.words.empty()) return;
        const std::string file = "SHOW/" + pyUpper(w.words[0]) + ".SHO";
        if (!resources->game().resolve(file)) {
            warn("STARTFLIC " + w.words[0] + ": cannot open " + file);
            return;
        }
        show.flic = std::make_shared<FlicPlayer>();
    } else if (name == "STOPFLIC") {
        show.flic.reset();
    } else if (name == "FREEZE") {
        if (show.frozen) return;
        show.frozen = true;
        show.freezeTick = now;
        show.frozenSince = now;
    } else if (name == "THAW") {
        if (!show.frozen) return;
        show.frozen = false;
        show.frozenTicks += now - show.frozenSince.value_or(now);
        show.frozenSince.reset();
    } else if (name == "ADDKEY") {
        queueScriptKey(w.nums);
    }
}

int64_t World::cmdFade(ScriptProcess& process, const Args& args) {
    (void)process;
    const WordsAndNumbers w = wordsAndNumbers(args);
    const std::string fadeWord = w.words.empty() ? std::string() : pyUpper(w.words[0]);
    if (fadeWord == "HIDE") {
        presentation.fade = PaletteFade::black();
        presentation.palState = 2;
        return 0;
    }
    if (fadeWord == "SHOW") {
        presentation.fade.reset();
        presentation.palState = 0;
        return 0;
    }
    if (fadeWord != "UP" && fadeWord != "DOWN") {
        warn("FADE " + (w.words.empty() ? std::string("(no word)") : fadeWord) +
             ": needs HIDE, SHOW, UP or DOWN (error 0x69)");
        return 0;
    }
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return 0;
    const bool down = fadeWord == "DOWN";
    const int64_t state = presentation.palState;
    if (down ? (state == 1 || state == 2) : (state == 0 || state == 3)) return 0;
    const int64_t steps = unsigned16(w.num(0)) == 0 ? 20 : unsigned16(w.num(0));
    presentation.palState = down ? 1 : 3;
    const std::weak_ptr<World*> world = lifeline;
    // The machine runs a new pseudo-process at once; the fade's first step is due on
    // the next tick, so that first run only sleeps.
    const int64_t handle = machine->nextHandle;
    presentation.fadeHandle = handle;
    auto k = std::make_shared<int64_t>(-1);
    machine->nativeGenerator("Fade", "level", [world, handle, k, steps, down]() -> std::optional<int64_t> {
        const std::shared_ptr<World*> alive = world.lock();
        if (!alive) return std::nullopt;
        *k += 1;
        if (*k == 0) return 1;
        PresentationState& p = (*alive)->presentation;
        const int64_t level = down ? (steps - *k) * 256 / steps : *k * 256 / steps;
        if (p.fadeHandle == handle && !(!down && p.palState == 2)) p.fade = PaletteFade::scale(level);
        if (*k < steps) return 1;
        if (down) {
            p.palState = 2;
        } else {
            p.fade.reset();
            p.palState = 0;
        }
        return std::nullopt;
    });
    return handle;
}

int64_t World::cmdShowFunc(const std::string& name, const Args& args, ScriptProcess& process) {
    (void)args;
    (void)process;
    if (name == "CREDITSSTATE") return creditsState();
    return 0;
}

std::shared_ptr<Framebuffer> World::viewportFrame(const std::string& camera) {
    (void)camera;
    return nullptr;
}

}  // namespace quorvane
