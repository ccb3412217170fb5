// The audio part's sounds and subtitles: the world never makes audio itself. A started sound is
// a "TIMED" pseudo-process of the script machine that lives for the sound's play time;
// starting, changing and ending sounds only append to the world's logs, which the mixer,
// the host's audio scheduler and the subtitle display read afterwards.
//
// In a tick: statements start sounds through `playSound` (which may take a voice slot
// from a sound of lower priority, or drop the new one) and end them with `stopSound`;
// subtitles may start speech; after the camera update `refreshSoundVolumes` follows the
// positional sounds' objects relative to the shown camera.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/audio/AudioState.h"
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr int64_t loopTicks = 1'000'000'000;

// The level of a sound at distance d from the listener: full within 17 x 128 units,
// then falling with the square of the distance.
int64_t distanceLevel(const Vec3& a, const Vec3& b) {
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    const double d = std::sqrt(dz * dz + (dx * dx + dy * dy));
    // Far beyond any level; keeps the square below overflow.
    const int64_t whole = d >= 1e12 ? int64_t(1e12) : int64_t(d);
    const int64_t e = whole < 128 ? 1 : whole / 128;
    return e > 256 ? 0 : std::min<int64_t>(65536 / (e * e), 255);
}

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

const Camera* AudioPart::soundCamera() const {
    const std::optional<std::string> name = world.currentCamera();
    if (!name) return nullptr;
    auto found = world.data.cameras.find(*name);
    if (found == world.data.cameras.end()) found = world.data.cameras.find(pyUpper(*name));
    return found == world.data.cameras.end() ? nullptr : &found->second;
}

std::optional<Vec3> AudioPart::listenerPos() const {
    if (const Camera* cam = soundCamera()) return Vec3{cam->pos[0], cam->pos[1], cam->pos[2]};
    return std::nullopt;
}

int64_t AudioPart::positionalVolume(const std::optional<Vec3>& at, int64_t scriptVolume) const {
    const std::optional<Vec3> listener = listenerPos();
    if (!listener || !at) return scriptVolume >> 1;
    return distanceLevel(*at, *listener);
}

std::optional<int64_t> AudioPart::baseSoundIndex(const std::string& name) const {
    const SoundBank& bank = world.resources->soundBank(world.settings->language);
    const auto found = bank.ids.find(pyLower(name));
    if (found == bank.ids.end()) return std::nullopt;
    return found->second;
}

std::optional<int64_t> AudioPart::soundIndex(const ScriptValue& value) const {
    const SoundBank& bank = world.resources->soundBank(world.settings->language);
    const auto inBank = [&bank](int64_t index) -> std::optional<int64_t> {
        if (index < 0 || index >= int64_t(bank.samples.size())) return std::nullopt;
        return index;
    };
    if (value.isInt()) return inBank(value.asInt());
    if (!value.isStr()) return std::nullopt;
    if (const auto replaced = soundOverrides.find(pyLower(value.asStr())); replaced != soundOverrides.end())
        return inBank(replaced->second);
    return baseSoundIndex(value.asStr());
}

int64_t AudioPart::playSound(int64_t index, int64_t volume, int64_t pitch, bool loop, int64_t priority,
                         const std::shared_ptr<Figure>& fig, const std::shared_ptr<Item>& item) {
    const SoundBank& bank = world.resources->soundBank(world.settings->language);
    const SoundSample& sample = bank.samples.at(size_t(index));
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    const int64_t now = world.machineTick();
    volume = std::min<int64_t>(volume, 255);

    std::optional<std::string> key;
    if (fig || item) {
        key = fig ? fig->name : item->name;
        std::optional<Vec3> position = fig ? fig->pos : std::nullopt;
        if (!position && item) position = item->pos;
        volume = positionalVolume(position, volume);
    }

    const int64_t rate = playRate(sample.rate, pitch);
    const bool loops = loop && sample.loopEnd > 0;
    const int64_t playTime =
        loops ? loopTicks : int64_t(std::ceil(double(sample.length) / double(rate) * 30.0));

    std::optional<size_t> slot;
    if (machine) {
        const auto free = std::find_if(voices.begin(), voices.end(), [&](const std::optional<Voice>& v) {
            return !v || machine->process(v->handle) == nullptr;
        });
        if (free != voices.end()) {
            slot = size_t(free - voices.begin());
        } else {
            size_t lowest = 0;
            for (size_t i = 1; i < voices.size(); ++i) {
                if (voices[i]->priority < voices[lowest]->priority) lowest = i;
            }
            if (priority < voices[lowest]->priority) {
                soundDrops_.push_back(SoundDrop{now, index, sample.name});
                return 0;
            }
            stopSound(voices[lowest]->handle);
            slot = lowest;
        }
    }

    const int64_t handle = machine ? machine->timedHandle(playTime, "level") : 0;
    if (handle != 0 && playTime == loopTicks) soundLoops.insert(handle);
    if (slot) voices[*slot] = Voice{handle, priority};
    soundLog.push_back(SoundEvent{now, index, sample.name, volume, pitch, handle});
    if (handle == 0) return 0;

    soundHandles.push_back(SoundHandle{handle, index});
    voiceState[handle] =
        VoiceState{index, volume, rate, loops ? std::nullopt : std::optional<int64_t>(sample.length), now, 0};
    if (key) {
        soundPos[handle] = SoundPlace{*key, volume};
        soundVolumes_.push_back(HandleValue{now, handle, volume});
    }
    return handle;
}

void AudioPart::stopSound(int64_t handle) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return;
    const ScriptProcessPtr process = machine->process(handle);
    if (!process || process->done) return;
    machine->finish(*process);
    const bool sound = std::any_of(soundHandles.begin(), soundHandles.end(),
                                   [handle](const SoundHandle& s) { return s.handle == handle; });
    if (sound) soundStops.push_back(HandleAt{machine->tick, handle});
}

void AudioPart::refreshSoundVolumes() {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    // Ascending handle order: the map's own.
    for (auto it = soundPos.begin(); it != soundPos.end();) {
        const int64_t handle = it->first;
        std::optional<Vec3> position;
        if (const auto* figure = world.figures.find(it->second.key)) {
            position = (*figure)->pos;
        } else if (const auto* item = world.items.find(it->second.key)) {
            position = (*item)->pos;
        }
        if (!machine || !machine->process(handle) || !position) {
            it = soundPos.erase(it);
            continue;
        }
        const Camera* cam = soundCamera();
        const int64_t level = cam ? distanceLevel(*position, Vec3{cam->pos[0], cam->pos[1], cam->pos[2]}) : 127;
        if (level != it->second.volume) {
            it->second.volume = level;
            soundVolumes_.push_back(HandleValue{machine->tick, handle, level});
        }
        ++it;
    }
}

int64_t AudioPart::subtitle(const std::vector<ScriptValue>& args, bool minor, std::optional<int64_t> ticks) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return 0;
    const bool previousLive = curSubtitle_ && machine->process(curSubtitle_->handle) != nullptr;
    if (previousLive && minor) return 0;

    // The longest text among the arguments other than the sound; the first of equal length.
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
    text = inLanguage(text, world.settings->language);
    const int64_t colour = args.size() > 1 && args[1].isInt() && args[1].asInt() != 0 ? args[1].asInt() : 117;
    const int64_t volume = args.size() >= 4 && args[2].isInt() && args[2].asInt() != 0 ? args[2].asInt() : 255;
    const std::optional<int64_t> speech = args.empty() ? std::nullopt : soundIndex(args[0]);
    const int64_t speechLength =
        speech ? std::max<int64_t>(
                     world.resources->soundBank(world.settings->language).samples[size_t(*speech)].length, 0)
               : 0;

    const int64_t now = machine->tick;
    if (previousLive && subtitleVoice_) stopSound(*subtitleVoice_);
    subtitleVoice_.reset();
    if (speech) subtitleVoice_ = playSound(*speech, volume, 0, false, 2, nullptr, nullptr);
    if (previousLive) {
        if (const ScriptProcessPtr previous = machine->process(curSubtitle_->handle)) machine->finish(*previous);
        if (curSubtitle_->index >= 0 && curSubtitle_->index < int64_t(subtitleLog.size())) {
            subtitleLog[size_t(curSubtitle_->index)].end = now;
        }
    }
    // The speech's length in ticks at 11,025 samples per second.
    const int64_t duration = ticks ? *ticks : int64_t(codePointLength(text)) + speechLength * 30 / 11025;
    const int64_t handle = machine->timedHandle(duration, "level");
    curSubtitle_ = SoundHandle{handle, int64_t(subtitleLog.size())};
    const int64_t shown = std::max<int64_t>(duration, 1);
    const int64_t end = shown > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max() : now + shown;
    subtitleLog.push_back(SubtitleEvent{now, handle, colour, text, end});
    return handle;
}

bool AudioPart::soundPlaying(std::optional<int64_t> index) const {
    if (!index) return false;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return false;
    return std::any_of(soundHandles.begin(), soundHandles.end(), [&](const SoundHandle& sound) {
        return sound.index == *index && machine->process(sound.handle) != nullptr;
    });
}

}  // namespace quorvane
