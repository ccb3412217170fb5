// The audio part's changes to sounds that already play, and the sounds it starts by itself:
// volume and playback rate of a live sound (SETVOLUME, SETPITCH, ADDTOPITCH), ramps of
// either over ticks, the release of a loop so that it plays out, sound-name
// replacements, composed sound names, motion cues and the looping ambient sounds of the
// shown room and camera with their volume bound to script variables. The statements the
// dispatch's routing hands over whole (STOPSOUND, STOPALLSOUNDS, STOPAMBIENT, MUSIC) are
// here too.
//
// Every change reaches the mixer through the logs `soundVolumes`, `soundRates` and
// `soundReleases`; a change of rate or a release also moves the wake tick of the
// sound's TIMED process, so that the handle lives exactly as long as the sound plays.
// Once per tick, after the positional levels, `updateAmbients` chooses the ambient loops
// again when the shown camera changed and follows their bound variables.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/audio/AudioState.h"
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// The end tick of a voice whose rate is 0: it never runs out.
constexpr int64_t silentVoiceEnd = 1'000'000'000;

// Python's x % 65536: rates are 16-bit and never negative.
int64_t mod16(int64_t x) { return ((x % 65536) + 65536) % 65536; }

// The low 32 bits of a value read as signed.
int64_t signed32(int64_t x) { return int64_t(int32_t(uint32_t(uint64_t(x)))); }

// ceil(a / b) for a > 0, b > 0.
int64_t ceilDiv(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// A script value as an integer: a non-integer counts as 0.
int64_t intOr0(const ScriptValue& value) { return value.isInt() ? value.asInt() : 0; }

// The integer value of a global, else 0.
int64_t globalInt(const ScriptVM& machine, const std::string& name) {
    const auto found = machine.globals.find(name);
    return found != machine.globals.end() && found->second.isInt() ? found->second.asInt() : 0;
}

// "_" + name + suffix, the name of a room's script variable or sound. Built by appending:
// GCC 12 at -O3 takes a string literal put before a std::string for a copy of 2^63 bytes
// or more and stops the Release build with a false warning.
std::string underscored(const std::string& name, const char* suffix) {
    std::string text = "_";
    text += name;
    text += suffix;
    return text;
}

// The first `count` code points of a text.
std::string firstChars(const std::string& text, size_t count) {
    const std::u32string cps = codePoints(text);
    return fromCodePoints(std::u32string_view(cps).substr(0, std::min(count, cps.size())));
}

}  // namespace

std::optional<VoiceState> AudioPart::liveVoice(int64_t handle) const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || !machine->process(handle)) return std::nullopt;
    const auto found = voiceState.find(handle);
    if (found == voiceState.end()) return std::nullopt;
    return found->second;
}

void AudioPart::logVolume(int64_t handle, int64_t volume) {
    soundVolumes_.push_back(HandleValue{world.machineTick(), handle, volume});
}

void AudioPart::setLevel(int64_t handle, int64_t level) {
    if (!liveVoice(handle)) return;
    const int64_t capped = std::min<int64_t>(int64_t(uint16_t(uint64_t(level))), 255);
    voiceState[handle].level = capped;
    logVolume(handle, capped);
    if (const auto place = soundPos.find(handle); place != soundPos.end()) place->second.volume = capped;
}

void AudioPart::changeRate(int64_t handle, int64_t rate) {
    const int64_t now = world.machineTick();
    soundRates_.push_back(HandleValue{now, handle, rate});
    VoiceState& voice = voiceState.at(handle);
    voice.pos30 += (now - voice.t0) * voice.rate;
    voice.t0 = now;
    voice.rate = rate;
    if (!voice.length) return;
    const int64_t remaining = *voice.length * 30 - voice.pos30;
    const int64_t last = remaining <= 0 ? now + 1 : rate == 0 ? silentVoiceEnd : now + std::max<int64_t>(ceilDiv(remaining, rate), 1);
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        if (const ScriptProcessPtr process = machine->process(handle)) process->wake = last;
    }
}

void AudioPart::releaseLoop(int64_t handle) {
    const std::optional<VoiceState> live = liveVoice(handle);
    if (!live || live->length) return;
    const SoundSample& sample =
        world.resources->soundBank(world.settings->language).samples.at(size_t(live->index));
    const int64_t now = world.machineTick();
    int64_t m = live->pos30 + (now - live->t0) * live->rate;
    const int64_t n = sample.loopStart * 30;
    const int64_t o = sample.loopEnd * 30;
    if (n < o && m >= o) m = n + (m - n) % (o - n);
    VoiceState& voice = voiceState[handle];
    voice.pos30 = m;
    voice.t0 = now;
    voice.length = sample.length;
    soundReleases_.push_back(HandleAt{now, handle});
    const int64_t remaining = sample.length * 30 - m;
    const int64_t last =
        remaining < 1 ? now + 1 : voice.rate == 0 ? silentVoiceEnd : now + std::max<int64_t>(ceilDiv(remaining, voice.rate), 1);
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        if (const ScriptProcessPtr process = machine->process(handle)) process->wake = last;
    }
}

void AudioPart::cmdAudio(const std::string& name, const std::vector<ScriptValue>& args) {
    if (name == "SETVOLUME" || name == "SETPITCH" || name == "ADDTOPITCH") {
        if (args.empty() || !args[0].isInt() || args[0].asInt() == 0 || args[0].asInt() == -1) return;
        const int64_t handle = args[0].asInt();
        const int64_t value = args.size() > 1 && args[1].isInt() ? args[1].asInt() : 0;
        if (name == "SETVOLUME") {
            setLevel(handle, value);
            const std::optional<std::string> cam = world.currentCamera();
            if (cam && (handle == roomAmbient || handle == cameraAmbient)) bindingSet(*binding(*cam), value);
        } else if (const std::optional<VoiceState> voice = liveVoice(handle)) {
            changeRate(handle, name == "SETPITCH" ? mod16(value) : mod16(mod16(value) + voice->rate));
        }
    } else if (name == "REPLACESOUND") {
        if (args.empty() || !args[0].isStr() || !baseSoundIndex(args[0].asStr())) {
            world.warn("REPLACESOUND: not a sound name (error 0x34)");
            return;
        }
        std::optional<int64_t> index;
        if (args.size() < 2) {
            index = 0;
        } else if (args[1].isInt()) {
            index = args[1].asInt();
        } else if (args[1].isStr()) {
            const auto replaced = soundOverrides.find(pyLower(args[1].asStr()));
            index = replaced != soundOverrides.end() ? std::optional<int64_t>(replaced->second)
                                                     : baseSoundIndex(args[1].asStr());
        }
        if (!index) {
            world.warn("REPLACESOUND " + args[0].asStr() + ": unknown value " + pyRepr(args[1]));
            return;
        }
        soundOverrides[pyLower(args[0].asStr())] = *index;
    } else if (name == "REVERTSOUND") {
        if (args.empty() || !args[0].isStr() || !baseSoundIndex(args[0].asStr())) {
            world.warn("REVERTSOUND: not a sound name (error 0x34)");
            return;
        }
        soundOverrides.erase(pyLower(args[0].asStr()));
    } else if (name == "SETSOUNDCACHE") {
        const bool fine = args.size() >= 3 && std::all_of(args.begin(), args.begin() + 3, [](const ScriptValue& v) {
                              return v.isInt() && v.asInt() != 0;
                          });
        if (!fine) world.warn("SETSOUNDCACHE: needs three non-zero values (error 0x17c)");
    }
    // REVERTSOUNDCACHE and BANKINSFX have no effect.
}

int64_t AudioPart::cmdOvertime(const std::string& name, const std::vector<ScriptValue>& args) {
    std::array<int64_t, 4> v{};
    for (size_t i = 0; i < v.size() && i < args.size(); ++i) v[i] = intOr0(args[i]);
    const auto [h, a, b, c] = v;
    const bool fourArguments = c != 0;
    const int64_t change = signed32(fourArguments ? b - a : a);
    const int64_t ticks = signed32(fourArguments ? c : b);
    if (change == 0 || ticks <= 0) {
        world.warn(name + ": nothing to ramp (error 0x3a)");
        return 0;
    }
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return 0;

    const bool volume = name == "MODIFYVOLUMEOVERTIME";
    std::shared_ptr<AmbientBinding> bound;
    if (volume) {
        const std::optional<std::string> cam = world.currentCamera();
        if (cam && h != -1 && h != 0 && (h == roomAmbient || h == cameraAmbient)) bound = binding(*cam);
        if (fourArguments) {
            setLevel(h, a);
            if (bound) bindingSet(*bound, a);
        }
    } else if (fourArguments && liveVoice(h)) {
        changeRate(h, mod16(a));
    }

    const int64_t size = std::abs(change);
    const int64_t unit = size < ticks ? (change > 0 ? 1 : -1) : change / ticks;
    const int64_t period = size < ticks ? ticks / size : 1;
    const int64_t remainder = size < ticks ? 0 : change - ticks * unit;

    const std::weak_ptr<World*> lifeline = world.lifeline;
    auto k = std::make_shared<int64_t>(0);
    auto countdown = std::make_shared<int64_t>(period);
    const auto apply = [lifeline, h = h, bound, volume](int64_t x) {
        const std::shared_ptr<World*> alive = lifeline.lock();
        if (!alive) return;
        AudioPart& self = (*alive)->audio;
        if (volume) {
            if (const std::optional<VoiceState> voice = self.liveVoice(h)) self.setLevel(h, voice->level + x);
            if (bound) self.bindingSet(*bound, self.bindingGet(*bound) + x);
        } else if (const std::optional<VoiceState> voice = self.liveVoice(h)) {
            self.changeRate(h, mod16(voice->rate + x));
        }
    };
    return machine->nativeGenerator(name, "level", [=]() -> std::optional<int64_t> {
        if (*k > 0) {
            *countdown -= 1;
            if (*countdown <= 0) {
                *countdown = period;
                apply(unit);
            }
            if (*k == ticks) {
                apply(remainder);
                return std::nullopt;
            }
        }
        *k += 1;
        return 1;
    });
}

std::shared_ptr<AmbientBinding> AudioPart::binding(const std::string& camera) {
    if (const auto found = ambientBindings.find(camera); found != ambientBindings.end()) return found->second;
    auto made = std::make_shared<AmbientBinding>();
    made->cache = 255;
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        const std::string own = underscored(pyLower(camera), "_volume");
        const std::string room = underscored(pyLower(firstChars(camera, 3)), "_volume");
        if (machine->globals.count(own) != 0) {
            made->variable = own;
        } else if (machine->globals.count(room) != 0) {
            made->variable = room;
        }
        if (made->variable) made->cache = globalInt(*machine, *made->variable);
    }
    ambientBindings[camera] = made;
    return made;
}

void AudioPart::bindingSet(AmbientBinding& bound, int64_t value) {
    if (value != bound.cache) bound.dirty = true;
    bound.cache = value;
    if (!bound.variable) return;
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        machine->setGlobal(*bound.variable, ScriptValue(value));
    }
}

int64_t AudioPart::bindingGet(AmbientBinding& bound) {
    if (bound.variable) {
        if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
            bound.cache = globalInt(*machine, *bound.variable);
        }
    }
    bound.dirty = false;
    return bound.cache;
}

bool AudioPart::bindingChanged(const AmbientBinding& bound) const {
    if (!bound.variable) return bound.dirty;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    return machine && globalInt(*machine, *bound.variable) != bound.cache;
}

std::optional<int64_t> AudioPart::ambientId(const std::string& key) const {
    std::string name = codePointLength(key) > 25 ? firstChars(key, 24) : key;
    while (!name.empty()) {
        if (const std::optional<int64_t> index = soundIndex(ScriptValue(name))) return index;
        const size_t cut = name.rfind('_');
        // Without a "_", or with only the leading one, there is no shorter form.
        if (cut == std::string::npos || cut == 0) break;
        name.resize(cut);
    }
    return std::nullopt;
}

void AudioPart::motionCue(Figure& figure, int64_t cue) {
    if (motionCueProbe) motionCueProbe(figure, cue);
    const std::string cam = world.switchingTo ? *world.switchingTo
                            : world.camera    ? *world.camera : world.defaultCamera.value_or("");
    const std::string room = firstChars(cam, 3);
    const std::string motion = figure.motion.value_or("");
    const std::string head = "_" + motion + "_" + std::to_string(cue) + "_";
    std::optional<int64_t> sound;
    for (const std::string& candidate : {head + figure.type + "_" + cam, head + figure.type + "_" + room,
                                         head + cam, head + room}) {
        if ((sound = soundIndex(ScriptValue(candidate)))) break;
    }
    if (!sound) sound = ambientId(head + figure.type);
    if (!sound) return;
    const auto* self = world.figures.find(figure.name);
    const std::shared_ptr<Figure> fig = self && self->get() == &figure && figure.pos ? *self : nullptr;
    playSound(*sound, 255, 0, false, 0, fig, nullptr);
}

int64_t AudioPart::startOrKeep(int64_t current, const std::string& name, int64_t level) {
    const std::optional<int64_t> chosen = ambientId(name);
    const std::optional<VoiceState> voice = liveVoice(current);
    const bool fresh = voice ? (!chosen || voice->index != *chosen) : chosen.has_value();
    if (!fresh) {
        if (current == 0) return 0;
        setLevel(current, level);
        return current;
    }
    if (current != 0) {
        stopSound(current);
        const bool sound = std::any_of(soundHandles.begin(), soundHandles.end(),
                                       [current](const SoundHandle& s) { return s.handle == current; });
        const bool stopped = std::any_of(soundStops.begin(), soundStops.end(),
                                         [current](const HandleAt& s) { return s.handle == current; });
        // The mixer must stop it even when its process had already ended.
        if (sound && !stopped) soundStops.push_back(HandleAt{world.machineTick(), current});
    }
    if (!chosen) return 0;
    return playSound(*chosen, mod16(level) % 256, 0, true, 1, nullptr, nullptr);
}

void AudioPart::enterLevel() { ambientBindings.clear(); }

void AudioPart::updateAmbients() {
    const std::optional<std::string> cam = world.currentCamera();
    if (!cam || !world.vm.lock()) return;
    const std::shared_ptr<AmbientBinding> bound = binding(*cam);
    if (ambientPending) {
        const int64_t level = bindingGet(*bound);
        cameraAmbient = startOrKeep(cameraAmbient, underscored(*cam, "_AMBIENT"), level);
        roomAmbient = startOrKeep(roomAmbient, underscored(firstChars(*cam, 3), "_AMBIENT"), level);
        ambientPending = false;
    }
    if (bindingChanged(*bound)) {
        const int64_t level = bindingGet(*bound);
        if (roomAmbient != 0) setLevel(roomAmbient, level);
        if (cameraAmbient != 0) setLevel(cameraAmbient, level);
    }
}

void AudioPart::scriptStopSound(const ScriptValue& handle) {
    if (soundProcess(handle)) stopSound(handle.asInt());
}

void AudioPart::scriptStopAllSounds() {
    // Stopping a sound may change the list; the handles are those listed now.
    std::vector<int64_t> handles;
    for (const SoundHandle& sound : soundHandles) handles.push_back(sound.handle);
    for (const int64_t handle : handles) stopSound(handle);
}

void AudioPart::scriptStopAmbient(const ScriptValue& handle) {
    if (soundProcess(handle) && soundLoops.count(handle.asInt()) != 0) releaseLoop(handle.asInt());
}

void AudioPart::scriptMusic(const ScriptValue& song) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    currentMusic = song;
    musicLog.push_back(MusicRequest{machine ? machine->tick : 0, song});
}

std::shared_ptr<ScriptProcess> AudioPart::soundProcess(const ScriptValue& handle) const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || !handle.isInt()) return nullptr;
    std::shared_ptr<ScriptProcess> process = machine->process(handle.asInt());
    if (!process || !process->block || process->block->name != "TIMED") return nullptr;
    return process;
}

}  // namespace quorvane
