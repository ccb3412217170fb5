// AudioScheduler: the per-tick hand-over from the world's logs to the renderers. Three
// counters remember how far the world's sound log and its two music logs were taken;
// each tick only the new tail is handed over. A device change rebuilds the music path
// and replays the world's whole music history into the new sequencer, so that the
// synthesizer or the chip gets the programs and controllers of the past but sounds only
// notes of the present. A loaded game is caught up so too when it starts (its music log
// holds the saved game's history), and the notes held at the load are struck again:
// on the synthesizer by sending their note-ons anew, on the chip by running the AdLib
// driver through the whole history and setting the chip to the registers it leaves. The
// sequencer's warnings join the world's. A new AdLib sequencer after a device change
// starts at the present's step, so that its writes keep their place on the chip's clock
// and the song plays on where it is.
#include "host/AudioScheduler.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "core/audio/AdLibBank.h"
#include "core/audio/MusicLibrary.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// The world's time in seconds: its script machine's tick / 30, 0 without one.
double worldTime(const World& world) { return double(world.machineTick()) / 30.0; }

bool noteOn(const MusicMIDIEvent& event) {
    return event.bytes.size() >= 3 && (event.bytes[0] & 0xF0) == 0x90 && event.bytes[2] != 0;
}
bool noteOff(const MusicMIDIEvent& event) {
    return event.bytes.size() >= 3 &&
           ((event.bytes[0] & 0xF0) == 0x80 || ((event.bytes[0] & 0xF0) == 0x90 && event.bytes[2] == 0));
}
bool sameKey(const MusicMIDIEvent& a, const MusicMIDIEvent& b) {
    return (a.bytes[0] & 0x0F) == (b.bytes[0] & 0x0F) && a.bytes[1] == b.bytes[1];
}

// A new sequencer caught up on the music's history up to `until`: the note-ons before
// it are not sounded (the settings of the past reach the device, its notes do not).
// With `resound`, the notes still held at `until` (struck before it, not yet let go)
// are struck again at `until`, so that they sound on to their note-offs as in the game
// that never stopped; otherwise a note begun before the catch-up stays silent.
std::vector<MusicMIDIEvent> caughtUp(std::vector<MusicMIDIEvent> events, double until, bool resound) {
    std::vector<MusicMIDIEvent> out;
    std::vector<MusicMIDIEvent> held;
    size_t past = 0;
    for (MusicMIDIEvent& event : events) {
        const bool before = event.time < until;
        if (before && (resound ? noteOn(event) : !event.bytes.empty() && (event.bytes[0] & 0xF0) == 0x90)) {
            std::erase_if(held, [&](const MusicMIDIEvent& h) { return sameKey(h, event); });
            held.push_back(std::move(event));
            continue;
        }
        if (resound && before && noteOff(event)) std::erase_if(held, [&](const MusicMIDIEvent& h) { return sameKey(h, event); });
        out.push_back(std::move(event));
        if (before) past = out.size();
    }
    if (resound) {
        for (MusicMIDIEvent& note : held) note.time = until;
        out.insert(out.begin() + long(past), held.begin(), held.end());
    }
    return out;
}

// The chip as the AdLib driver leaves it after the music's whole past: `adlib`, made at
// the game's step 0, runs every step up to `until` with every event and serving change
// of the past, as the game that never stopped ran them, so that its driver holds the
// same notes on the same voices, the same waiting notes, priorities and pass count. Its
// writes come down to the last value of each register, written at the last step's
// sample: every register but the nine key-on registers first, so that the notes held
// take their timbres and frequencies, then those, which strike them anew.
std::vector<AdLibSequencer::Write> chipAt(AdLibSequencer& adlib, std::vector<MusicMIDIEvent> events,
                                          std::vector<MusicSequencer::ServingChange> changes, double until) {
    std::array<int, 256> image;
    image.fill(-1);
    const auto keep = [&image](const std::vector<AdLibSequencer::Write>& writes) {
        for (const AdLibSequencer::Write& write : writes) image[write.reg] = write.value;
    };
    keep(adlib.advance(std::move(events), std::move(changes), 0.0));
    // A second of steps at a time, so that the past's writes are never all held at once.
    for (double second = 1; second < until; ++second) keep(adlib.advance({}, {}, second));
    keep(adlib.advance({}, {}, until));
    const int64_t sample = AdLibSequencer::sampleOf(std::max<int64_t>(0, adlib.nextServe - 1));
    const auto keyOn = [](int reg) { return reg >= 0xB0 && reg <= 0xB8; };
    std::vector<AdLibSequencer::Write> writes;
    for (const bool keys : {false, true}) {
        for (int reg = 0; reg < 256; ++reg) {
            if (image[size_t(reg)] >= 0 && keyOn(reg) == keys) {
                writes.push_back({sample, uint8_t(reg), uint8_t(image[size_t(reg)])});
            }
        }
    }
    return writes;
}

}  // namespace

AudioScheduler::AudioScheduler(std::shared_ptr<MIDISynth> synth, std::shared_ptr<HostLog> log)
    : synth_(std::move(synth)), log_(std::move(log)) {}

std::vector<AdLibSequencer::Write> AudioScheduler::allOff() {
    std::vector<AdLibSequencer::Write> writes;
    for (uint8_t channel = 0; channel < 9; ++channel) writes.push_back({0, uint8_t(0xB0 + channel), 0});
    return writes;
}

void AudioScheduler::silenceMusic() {
    if (!synth_) return;
    for (uint8_t channel = 0; channel < 16; ++channel) synth_->send({uint8_t(0xB0 + channel), 123, 0}, midiLead);
}

void AudioScheduler::buildMusic(double now) {
    silenceMusic();
    music_.reset();
    adlib_.reset();
    musicLogged_ = 0;
    musicVolLogged_ = 0;
    musicWarned_ = 0;
    if (!game_ || !device_) return;
    try {
        auto library = std::make_shared<MusicLibrary>(*game_, *device_);
        music_ = std::make_unique<MusicSequencer>(std::move(library), musicInitial_);
        if (*device_ == MusicArrangement::adlib) {
            adlib_ = std::make_unique<AdLibSequencer>(AdLibBank(*game_), AdLibSequencer::stepAt(now));
        }
    } catch (const std::exception& failure) {
        // The game goes on without music until the next rebuild; effects are unaffected.
        music_.reset();
        adlib_.reset();
        if (log_) log_->error("audio", std::string("music load failed: ") + failure.what());
    }
}

void AudioScheduler::newGame(const GameFolder& game, int64_t musicLevel, std::optional<MusicArrangement> device,
                             World* world) {
    game_ = game;
    musicInitial_ = musicLevel;
    device_ = device;
    // A loaded game starts at the saved game's tick: the chip's clock and the mixer's
    // place that tick's time one lead ahead, as a new game's time 0. On the chip that is
    // the sample the game that never stopped had played by then (the step the tick's time
    // begins, which the next tick's hand-over runs first), so that every write lands as
    // far after the load as it did after the save. The load's own hand-over runs the step
    // before it, a little less than a lead ahead, as that game's last hand-over did.
    const int64_t first = world ? world->machineTick() : 0;
    const double now = double(first) / 30.0;
    opl_.reset(oplPad, first * 49716 / 30);
    // The AdLib sequencer of a loaded game starts at the game's step 0: the catch-up
    // below runs it through the past.
    buildMusic(0.0);
    mixer_.reset(pad, first);
    logged_ = 0;
    replayUntil_.reset();
    resoundHeld_ = false;
    if (!world || first == 0) return;
    replayUntil_ = now;
    resoundHeld_ = true;
    sync(*world);
}

void AudioScheduler::setMusicDevice(std::optional<MusicArrangement> device, World* world) {
    if (device == device_) return;
    device_ = device;
    if (!game_) return;
    if (adlib_) opl_.push(allOff());
    buildMusic(world ? worldTime(*world) : 0.0);
    if (!world) return;
    replayUntil_ = worldTime(*world);
    resoundHeld_ = false;
    sync(*world);
}

void AudioScheduler::sync(World& world) {
    const AudioPart& audio = world.audio;
    // Sound effects: keep the mixer ahead of playback for the oldest new record.
    const size_t n = audio.soundLog.size();
    const size_t s = std::min(logged_, n);
    const int64_t reference = s < n ? audio.soundLog[s].tick : world.machineTick();
    mixer_.keepUp(reference, pad);
    mixer_.sync(world);
    if (log_) {
        for (size_t i = s; i < n; ++i) {
            const SoundEvent& e = audio.soundLog[i];
            log_->debug("audio", "voice tick " + std::to_string(e.tick) + " #" + std::to_string(e.index) + " " +
                                    e.name + " vol " + std::to_string(e.volume) + " pitch " +
                                    std::to_string(e.pitch) + " handle " + std::to_string(e.handle));
        }
    }
    logged_ = n;

    if (music_) {
        // Requests and volume changes merged by tick; on a tie the request goes first.
        size_t r = std::min(musicLogged_, audio.musicLog.size());
        const auto requestUpTo = [&](std::optional<int64_t> tick) {
            for (; r < audio.musicLog.size() && (!tick || audio.musicLog[r].tick <= *tick); ++r) {
                const World::MusicRequest& request = audio.musicLog[r];
                if (request.value.isInt()) music_->request(request.value.asInt(), double(request.tick) / 30.0);
            }
        };
        for (size_t v = std::min(musicVolLogged_, audio.musicVolLog.size()); v < audio.musicVolLog.size(); ++v) {
            const World::VolumeAt& change = audio.musicVolLog[v];
            requestUpTo(change.tick);
            music_->setVolume(change.volume, double(change.tick) / 30.0);
        }
        requestUpTo(std::nullopt);

        const double t = worldTime(world);
        std::vector<MusicMIDIEvent> events = music_->advance(t);
        // A loaded game's chip takes the whole past through its driver; the synthesizer,
        // and the chip after a device change, the past without its notes.
        const bool wholePast = adlib_ && resoundHeld_;
        if (replayUntil_ && !wholePast) events = caughtUp(std::move(events), *replayUntil_, resoundHeld_);
        if (adlib_) {
            std::vector<AdLibSequencer::Write> writes =
                wholePast ? chipAt(*adlib_, std::move(events), music_->takeServingChanges(), t)
                          : adlib_->advance(std::move(events), music_->takeServingChanges(), t);
            if (!writes.empty()) {
                opl_.keepUp(writes.front().sample);
                opl_.push(writes);
            }
        } else if (synth_) {
            music_->takeServingChanges();  // only the AdLib driver's service needs them
            for (const MusicMIDIEvent& event : events) {
                if (event.bytes.size() < 2) continue;
                synth_->send(event.bytes, std::max(0.0, event.time + midiLead - t));
            }
        }
        replayUntil_.reset();
        resoundHeld_ = false;
        // A song that failed while playing is reported as any damaged file is: in the
        // session's warnings, which the host logs and the play log notes.
        for (; musicWarned_ < music_->warnings.size(); ++musicWarned_) world.warn(music_->warnings[musicWarned_]);
    }
    musicLogged_ = audio.musicLog.size();
    musicVolLogged_ = audio.musicVolLog.size();
}

void AudioScheduler::stop() {
    silenceMusic();
    music_.reset();
    adlib_.reset();
    opl_.reset(0);
}

}  // namespace quorvane
