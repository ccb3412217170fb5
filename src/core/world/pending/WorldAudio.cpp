// Waiting for the world's sound code: the sound statements and services the script
// dispatch reaches, each in its least form.
//
// Subtitles without their speech: a subtitle is shown and logged with its colour, text
// and duration, and lives as a timed process of the script machine; the speech sample a
// subtitle may name is not played, so its length adds nothing to the duration.
//
// Built as the sound code will have them: a sound's bank index from its number or name
// (with the REPLACESOUND overrides), REPLACESOUND and REVERTSOUND, SETSOUNDCACHE's check.
//
// In their least form:
//   - a started sound is logged with its handle: a timed process of the machine that
//     lasts the sample's play time (a looping sound lasts until it is stopped); there
//     are no voices, so no sound is ever dropped, and its level never changes;
//   - stopping a sound ends its process and logs the stop; releasing a loop logs the
//     release and lets the process go on;
//   - SETVOLUME logs the new volume; the other audio statements do nothing;
//   - a volume or pitch ramp over time lasts its ticks without changing the sound.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// The part of a subtitle text in the language: after "/<letter>", else after "/E",
// else the whole text (less a leading "/" and the character after it); up to the next
// "/".
std::string inLanguage(const std::string& text, const std::string& language) {
    std::string chosen;
    if (const size_t at = text.find("/" + language); !language.empty() && at != std::string::npos) {
        chosen = text.substr(at + 1 + language.size());
    } else if (const size_t english = text.find("/E"); english != std::string::npos) {
        chosen = text.substr(english + 2);
    } else if (!text.empty() && text.front() == '/') {
        const std::u32string cps = codePoints(text);
        chosen = fromCodePoints(std::u32string_view(cps).substr(std::min<size_t>(2, cps.size())));
    } else {
        chosen = text;
    }
    return chosen.substr(0, chosen.find('/'));
}

}  // namespace

int64_t World::subtitle(const std::vector<ScriptValue>& args, bool minor, std::optional<int64_t> ticks) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return 0;
    const bool previousLive = curSubtitle && machine->process(curSubtitle->handle) != nullptr;
    if (previousLive && minor) return 0;

    // The longest text among the arguments after the sound; the first of equal length.
    std::string text;
    std::optional<size_t> longest;
    for (const ScriptValue& arg : args) {
        if (!arg.isStr() || arg == args.front()) continue;
        const size_t length = codePointLength(arg.asStr());
        if (!longest || length > *longest) {
            text = arg.asStr();
            longest = length;
        }
    }
    text = inLanguage(text, settings->language);
    const int64_t colour = args.size() > 1 && args[1].isInt() && args[1].asInt() != 0 ? args[1].asInt() : 117;

    const int64_t now = machine->tick;
    if (previousLive) {
        if (const ScriptProcessPtr previous = machine->process(curSubtitle->handle)) machine->finish(*previous);
        if (curSubtitle->index >= 0 && curSubtitle->index < int64_t(subtitleLog.size())) {
            subtitleLog[size_t(curSubtitle->index)].end = now;
        }
    }
    subtitleVoice.reset();
    const int64_t duration = ticks ? *ticks : int64_t(codePointLength(text));
    const int64_t handle = machine->timedHandle(duration, "level");
    curSubtitle = SoundHandle{handle, int64_t(subtitleLog.size())};
    const int64_t shown = std::max<int64_t>(duration, 1);
    const int64_t end = shown > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max() : now + shown;
    subtitleLog.push_back(SubtitleEvent{now, handle, colour, text, end});
    return handle;
}

std::optional<int64_t> World::soundIndex(const ScriptValue& value) const {
    const SoundBank& bank = resources->soundBank(settings->language);
    const auto inBank = [&bank](int64_t index) -> std::optional<int64_t> {
        if (index < 0 || index >= int64_t(bank.samples.size())) return std::nullopt;
        return index;
    };
    if (value.isInt()) return inBank(value.asInt());
    if (!value.isStr()) return std::nullopt;
    const std::string key = SoundBank::key(value.asStr());
    if (const auto replaced = soundOverrides.find(key); replaced != soundOverrides.end())
        return inBank(replaced->second);
    if (const auto named = bank.ids.find(key); named != bank.ids.end()) return inBank(named->second);
    return std::nullopt;
}

int64_t World::playSound(int64_t index, int64_t volume, int64_t pitch, bool loop, int64_t priority,
                         const std::shared_ptr<Figure>& fig, const std::shared_ptr<Item>& item) {
    (void)priority;
    (void)item;
    const SoundBank& bank = resources->soundBank(settings->language);
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    int64_t handle = 0;
    if (machine) {
        if (loop) {
            handle = machine->nativeGenerator("TIMED", "level", []() -> std::optional<int64_t> { return 1; });
        } else {
            const double seconds = bank.duration(index, pitch);
            handle = machine->timedHandle(std::max<int64_t>(1, int64_t(std::ceil(seconds * 30.0))), "level");
        }
    }
    const std::string name = index < int64_t(bank.samples.size()) ? bank.samples[size_t(index)].name : std::string();
    soundLog.push_back(SoundEvent{machineTick(), index, name, std::clamp<int64_t>(volume, 0, 255), pitch, handle});
    soundHandles.push_back(SoundHandle{handle, index});
    if (loop) soundLoops.insert(handle);
    if (fig) soundPos[handle] = SoundPlace{fig->name, volume};
    return handle;
}

void World::stopSound(int64_t handle) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (machine) {
        if (const std::shared_ptr<ScriptProcess> p = machine->process(handle)) machine->finish(*p);
    }
    soundStops.push_back(HandleAt{machineTick(), handle});
    soundLoops.erase(handle);
}

void World::releaseLoop(int64_t handle) {
    if (soundLoops.erase(handle) == 0) return;
    soundReleases.push_back(HandleAt{machineTick(), handle});
}

void World::cmdAudio(const std::string& name, const std::vector<ScriptValue>& args) {
    const auto isSoundName = [this](const ScriptValue& v) { return v.isStr() && soundIndex(v).has_value(); };
    if (name == "REPLACESOUND") {
        if (args.size() < 2 || !isSoundName(args[0]) || !isSoundName(args[1])) {
            warn("REPLACESOUND: not a sound name (error 0x34)");
            return;
        }
        soundOverrides[SoundBank::key(args[0].asStr())] = *soundIndex(args[1]);
    } else if (name == "REVERTSOUND") {
        if (args.empty() || !args[0].isStr() ||
            !(isSoundName(args[0]) || soundOverrides.count(SoundBank::key(args[0].asStr())))) {
            warn("REVERTSOUND: not a sound name (error 0x34)");
            return;
        }
        soundOverrides.erase(SoundBank::key(args[0].asStr()));
    } else if (name == "SETSOUNDCACHE") {
        if (args.size() < 3 || !std::all_of(args.begin(), args.begin() + 3,
                                            [](const ScriptValue& v) { return v.isInt() && v.asInt() != 0; })) {
            warn("SETSOUNDCACHE: needs three non-zero values (error 0x17c)");
        }
    } else if (name == "SETVOLUME") {
        if (args.size() >= 2 && args[0].isInt() && args[1].isInt()) {
            soundVolumes.push_back(
                HandleValue{machineTick(), args[0].asInt(), std::clamp<int64_t>(args[1].asInt(), 0, 255)});
        }
    }
}

int64_t World::cmdOvertime(const std::string& name, const std::vector<ScriptValue>& args) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    const bool live = machine && !args.empty() && args[0].isInt() && soundProcess(args[0]) != nullptr;
    if (!live) {
        warn(name + ": nothing to ramp (error 0x3a)");
        return 0;
    }
    const int64_t ticks = args.size() >= 3 && args[2].isInt() ? std::max<int64_t>(1, args[2].asInt()) : 1;
    return machine->timedHandle(ticks, "level");
}

}  // namespace quorvane
