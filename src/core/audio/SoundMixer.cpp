// SoundMixer: placing the world's sound log entries on the output clock and mixing the
// voices. A started sound becomes a voice with its start frame, its level after the
// effects-volume table and its step in source samples per frame; volume changes become
// points of a linear envelope (each change ramps over the tick before it), rate changes
// become segments of a piecewise linear position, stops and releases become frames.
// `render` walks every voice over the window with linear interpolation of the 8-bit
// PCM and removes the voices that ended.
#include "core/audio/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/audio/AudioState.h"
#include "core/monitor/MasterVolume.h"
#include "core/world/GameResources.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr int64_t never = std::numeric_limits<int64_t>::max();

// The PCM value at a source position: the last sample at or past it, the first before
// it (a rate change logged before the voice began can put its first frames there), else
// linear between the two samples around it.
double sampleAt(const int8_t* pcm, size_t size, double p) {
    const double last = double(size - 1);
    if (p >= last) return pcm[size - 1];
    if (p < 0) return pcm[0];
    // As a signed number (the same from 0 up), which the processor converts in one step.
    const auto k = int64_t(p);
    const double a = pcm[size_t(k)];
    return a + (p - double(k)) * (double(pcm[size_t(k) + 1]) - a);
}

// A position past the loop end wrapped back into the loop: loopStart plus the remainder
// of raw - loopStart over the loop's length. `turns` is a guess at the whole loops in
// it (the last ones found, kept by the caller), which saves the library's remainder
// while it holds.
double wrapped(double raw, double loopStart, double loopEnd, double& turns) {
    if (raw < loopEnd) return raw;
    const double length = loopEnd - loopStart;
    const double past = raw - loopStart;
    // The remainder is exact: past - n * length for the whole n that leaves 0 to just
    // under a length. With whole numbers below 2^52, n * length is exact; n is at least
    // 1 (past is at least a length), so past lies within twice n * length and their
    // difference is exact too. A wrong n leaves a difference out of that range however
    // it rounds, so the test below takes only the right one.
    // (Each test is made and the results taken together, one branch where five were.)
    constexpr double whole = 0x1p52;
    if ((past < whole) & (length >= 1) & (length < whole) & (turns >= 1) & (turns * length < whole)) {
        const double rest = past - turns * length;
        if ((rest >= 0) & (rest < length)) return loopStart + rest;
    }
    const double rest = std::fmod(past, length);
    turns = std::round((past - rest) / length);
    return loopStart + rest;
}

}  // namespace

SoundMixer::SoundMixer(int64_t origin) : origin_(origin) {}

int64_t SoundMixer::ticksToFrames(int64_t tick) {
    // Divide first, then scale, rounded to nearest with ties to even.
    return int64_t(std::nearbyint(double(tick) / 30.0 * double(rate)));
}

int64_t SoundMixer::frameLocked(int64_t tick) const { return origin_ + ticksToFrames(tick); }

int64_t SoundMixer::frame(int64_t tick) const {
    const std::lock_guard guard(lock);
    return frameLocked(tick);
}

int64_t SoundMixer::origin() const {
    const std::lock_guard guard(lock);
    return origin_;
}

SoundMixer::Fed SoundMixer::fed() const {
    const std::lock_guard guard(lock);
    return fed_;
}

size_t SoundMixer::voiceCount() const {
    const std::lock_guard guard(lock);
    return voices.size();
}

void SoundMixer::reset(int64_t pad, int64_t tick) {
    const std::lock_guard guard(lock);
    voices.clear();
    fed_ = Fed{};
    levels = {{0, 100}};
    origin_ = playhead() + pad - ticksToFrames(tick);
}

void SoundMixer::keepUp(int64_t tick, int64_t pad) {
    const std::lock_guard guard(lock);
    const int64_t head = playhead();
    if (frameLocked(tick) < head) origin_ = head + pad - ticksToFrames(tick);
}

void SoundMixer::setLevel(int64_t tick, int64_t sfx) {
    const std::lock_guard guard(lock);
    if (tick == 0 && levels.size() == 1 && levels.front().first == 0) {
        levels.front() = {0, sfx};
    } else {
        levels.emplace_back(tick, sfx);
    }
}

int64_t SoundMixer::master(int64_t tick, int64_t volume) {
    int64_t sfx = levels.front().second;
    for (const auto& [at, level] : levels) {
        if (at <= tick) sfx = level;
    }
    auto table = tables.find(sfx);
    if (table == tables.end()) {
        const std::array<int32_t, 256> made = MasterVolume::table(sfx);
        table = tables.emplace(sfx, std::vector<int32_t>(made.begin(), made.end())).first;
    }
    return table->second[size_t(std::clamp<int64_t>(volume, 0, 255))];
}

void SoundMixer::play(const SoundSample& sample, std::vector<int8_t> pcm, int64_t tick, int64_t volume, int64_t pitch,
                      int64_t handle, bool looped, int64_t age) {
    if (pcm.size() < 2) return;
    Voice voice;
    voice.handle = handle;
    voice.pcm = std::move(pcm);
    voice.loopStart = sample.loopStart;
    voice.loopEnd = sample.loopEnd;
    voice.loops = looped;
    voice.tick0 = tick - age;
    voice.step = double(playRate(sample.rate, pitch)) / double(rate);
    voice.end = never;
    voice.release = never;
    const std::lock_guard guard(lock);
    voice.start = frameLocked(tick - age);
    voice.begin = frameLocked(tick);
    voice.volume = master(tick, volume);
    voices.push_back(std::move(voice));
}

SoundMixer::Voice* SoundMixer::newest(int64_t handle) {
    for (auto it = voices.rbegin(); it != voices.rend(); ++it) {
        if (it->handle == handle) return &*it;
    }
    return nullptr;
}

void SoundMixer::setVolume(int64_t handle, int64_t tick, int64_t volume) {
    const std::lock_guard guard(lock);
    Voice* voice = newest(handle);
    if (!voice) return;
    const double level = double(master(tick, volume));
    if (tick == voice->lastTick && !voice->ys.empty()) {
        voice->ys.back() = level;
        return;
    }
    voice->lastTick = tick;
    if (voice->ys.empty() && voice->tick0 < tick) {
        voice->xs.push_back(double(voice->tick0) / 30.0);
        voice->ys.push_back(double(voice->volume));
    }
    if (!voice->ys.empty()) {
        // The old level holds until one tick before the change.
        const double held = voice->ys.back();
        voice->xs.push_back(double(std::max<int64_t>(tick - 1, 0)) / 30.0);
        voice->ys.push_back(held);
    }
    voice->xs.push_back(double(tick) / 30.0);
    voice->ys.push_back(level);
}

void SoundMixer::setRate(int64_t handle, int64_t tick, int64_t newRate) {
    const std::lock_guard guard(lock);
    Voice* voice = newest(handle);
    if (!voice) return;
    const int64_t d = frameLocked(tick) - voice->start;
    const Segment last = voice->segs.empty() ? Segment{0, 0, voice->step} : voice->segs.back();
    voice->segs.push_back(Segment{d, last.base + last.step * double(d - last.frame), double(newRate) / double(rate)});
}

void SoundMixer::stop(int64_t handle, int64_t tick) {
    const std::lock_guard guard(lock);
    if (Voice* voice = newest(handle)) voice->end = frameLocked(tick);
}

void SoundMixer::release(int64_t handle, int64_t tick) {
    const std::lock_guard guard(lock);
    if (Voice* voice = newest(handle)) voice->release = frameLocked(tick);
}

void SoundMixer::sync(const World& world) {
    const AudioPart& audio = world.audio;
    const SoundBank& bank = world.resources->soundBank(world.settings->language);
    // Each log from where the last pass stopped; each entry takes the lock for itself.
    const Fed from = fed();
    for (size_t i = from.sfx; i < audio.sfxLog.size(); ++i) setLevel(audio.sfxLog[i].tick, audio.sfxLog[i].volume);
    for (size_t i = from.log; i < audio.soundLog.size(); ++i) {
        const SoundEvent& event = audio.soundLog[i];
        // An index outside the bank can only come from a change of language.
        if (event.index < 0 || event.index >= int64_t(bank.samples.size())) continue;
        play(bank.samples[size_t(event.index)], bank.pcm(event.index), event.tick, event.volume, event.pitch,
             event.handle, audio.soundLoops.count(event.handle) != 0, event.age);
    }
    for (size_t i = from.volumes; i < audio.soundVolumes().size(); ++i) {
        const auto& entry = audio.soundVolumes()[i];
        setVolume(entry.handle, entry.tick, entry.value);
    }
    for (size_t i = from.rates; i < audio.soundRates().size(); ++i) {
        const auto& entry = audio.soundRates()[i];
        setRate(entry.handle, entry.tick, entry.value);
    }
    for (size_t i = from.releases; i < audio.soundReleases().size(); ++i) {
        release(audio.soundReleases()[i].handle, audio.soundReleases()[i].tick);
    }
    for (size_t i = from.stops; i < audio.soundStops.size(); ++i) stop(audio.soundStops[i].handle, audio.soundStops[i].tick);
    const std::lock_guard guard(lock);
    fed_ = Fed{audio.soundLog.size(),   audio.soundVolumes().size(), audio.soundRates().size(),
               audio.soundStops.size(), audio.sfxLog.size(),         audio.soundReleases().size()};
}

double SoundMixer::rawFresh(const Voice& voice, int64_t d) {
    int64_t seg = -1;
    while (seg + 1 < int64_t(voice.segs.size()) && voice.segs[size_t(seg + 1)].frame <= d) ++seg;
    if (seg < 0) return double(d) * voice.step;
    const Segment& s = voice.segs[size_t(seg)];
    return s.base + double(d - s.frame) * s.step;
}

double SoundMixer::levelAt(Voice& voice, int64_t frame, bool& held) const {
    held = voice.xs.empty();
    if (held) return double(voice.volume);
    const double t = double(frame - origin_) / double(rate);
    while (voice.cursor + 1 < voice.xs.size() && t >= voice.xs[voice.cursor + 1]) ++voice.cursor;
    if (t < voice.xs.front()) return voice.ys.front();
    held = voice.cursor + 1 == voice.xs.size();
    if (!held) {
        const double x0 = voice.xs[voice.cursor];
        const double x1 = voice.xs[voice.cursor + 1];
        const double y0 = voice.ys[voice.cursor];
        if (x1 <= x0) return y0;
        return y0 + (t - x0) / (x1 - x0) * (voice.ys[voice.cursor + 1] - y0);
    }
    return voice.ys[voice.cursor];
}

// Every call it makes is made inline (its helpers are per sample): 20% less time. The
// window is walked a rate segment at a time, and what holds over a segment (its numbers,
// the PCM, the loop count, the level once the envelope has no point ahead) is kept in
// locals, not read again through the voice at every sample.
[[gnu::flatten]] bool SoundMixer::mixVoice(Voice& voice, int64_t from, int64_t count) {
    const bool looping = voice.loops && voice.loopStart < voice.loopEnd;
    const int64_t windowEnd = from + count;
    const int64_t lo = std::max(voice.begin, from);
    const int64_t hi = std::min(voice.end, windowEnd);
    const int8_t* pcm = voice.pcm.data();
    const size_t size = voice.pcm.size();
    const double last = double(size - 1);
    const auto loopStart = double(voice.loopStart);
    const auto loopEnd = double(voice.loopEnd);
    const int64_t start = voice.start;
    const int64_t release = voice.release;
    const auto segments = int64_t(voice.segs.size());
    double* mixed = scratch.data();
    double turns = voice.turns;
    // The level over 255; once the envelope has no point ahead (or none at all), it holds
    // for the rest of the window and is not worked out again.
    bool held = false;
    double gain = 0;
    bool ended = false;
    for (int64_t i = lo; i < hi && !ended;) {
        const int64_t d0 = i - start;
        while (voice.seg + 1 < segments && voice.segs[size_t(voice.seg + 1)].frame <= d0) ++voice.seg;
        const int64_t stretchEnd =
            voice.seg + 1 < segments ? std::min(hi, start + voice.segs[size_t(voice.seg + 1)].frame) : hi;
        // The source position d frames after the start: before the first rate change, at
        // the voice's own step; after one, on from where the change found it.
        const bool first = voice.seg < 0;
        const Segment segment = first ? Segment{0, 0, voice.step} : voice.segs[size_t(voice.seg)];
        // The stretch's frames, with a loop for each way the position is found, so that
        // no frame asks again what holds for all of them.
        const auto stretch = [&]<bool First, bool Looping>() {
            for (; i < stretchEnd; ++i) {
                const int64_t d = i - start;
                const double raw = First ? double(d) * segment.step : segment.base + double(d - segment.frame) * segment.step;
                double position = raw;
                if constexpr (Looping) {
                    if (i >= release) [[unlikely]] {
                        // Let go: on from the wrapped position at the release, past the loop end.
                        if (!voice.released) {
                            const double atRelease = rawFresh(voice, release - start);
                            voice.released = {wrapped(atRelease, loopStart, loopEnd, turns), atRelease};
                        }
                        position = raw - voice.released->second + voice.released->first;
                        if (position > last) {
                            ended = true;
                            return;
                        }
                    } else {
                        position = wrapped(raw, loopStart, loopEnd, turns);
                    }
                } else if (position > last) {
                    ended = true;
                    return;
                }
                if (!held) [[unlikely]] gain = levelAt(voice, i, held) / 255.0;
                mixed[i - from] += (sampleAt(pcm, size, position) * 256.0) * gain;
            }
        };
        if (first) {
            looping ? stretch.template operator()<true, true>() : stretch.template operator()<true, false>();
        } else {
            looping ? stretch.template operator()<false, true>() : stretch.template operator()<false, false>();
        }
    }
    voice.turns = turns;
    return ended || windowEnd >= voice.end;
}

void SoundMixer::render(std::span<int16_t> into) {
    const std::lock_guard guard(lock);
    const int64_t from = playhead();
    const auto count = int64_t(into.size());
    if (scratch.size() < into.size()) scratch.assign(into.size(), 0.0);
    std::fill_n(scratch.begin(), into.size(), 0.0);
    bool anyFinished = false;
    for (Voice& voice : voices) {
        voice.finished = mixVoice(voice, from, count);
        anyFinished = anyFinished || voice.finished;
    }
    if (anyFinished) std::erase_if(voices, [](const Voice& voice) { return voice.finished; });
    for (size_t i = 0; i < into.size(); ++i) {
        const double value = std::nearbyint(scratch[i]);
        into[i] = int16_t(std::clamp(value, -32768.0, 32767.0));
    }
    playhead_.store(from + count, std::memory_order_release);
}

std::vector<int16_t> SoundMixer::mix(const World& world, int64_t endTick) {
    SoundMixer mixer(0);
    mixer.sync(world);
    const auto frames = int64_t(std::ceil(double(endTick) / 30.0 * double(rate)));
    std::vector<int16_t> out(size_t(std::max<int64_t>(frames, 0)), 0);
    mixer.render(out);
    return out;
}

}  // namespace quorvane
