// A game's picture and sound taken headless as the shell and its sound device take them;
// see Senses.h.
#include "support/Senses.h"

#include <cmath>

#include "core/world/World.h"
#include "host/GameHost.h"

namespace quorvane::test {

// Both times are rounded from seconds on their own, so `due` carries the delay without a second
// rounding: with `now` 0.5 and `after` 0.01, `sent` is 22050 and `due` 22491. `now` must be set
// before the scheduler runs, as start() and afterTick() do.
void RecordingSynth::send(const std::vector<uint8_t>& bytes, double after) {
    messages.push_back({std::llround((now + after) * 44100.0), bytes, std::llround(now * 44100.0)});
}

// The status byte splits into kind (high four bits) and channel (low four), and absent data bytes
// count as 0. So 0x93 0x3C 0x40 stores key 60 with velocity 64 on channel 3.
void SynthState::apply(const std::vector<uint8_t>& message) {
    if (message.empty()) return;
    Channel& channel = channels[message[0] & 0x0F];
    const int status = message[0] & 0xF0;
    const int a = message.size() > 1 ? message[1] : 0;
    const int b = message.size() > 2 ? message[2] : 0;
    switch (status) {
    case 0x80: channel.notes.erase(a); break;
    case 0x90:
        // MIDI treats a note-on with velocity 0 as a note-off; storing the 0 would leave a silent
        // key in the map and make equal states compare as different.
        if (b == 0) channel.notes.erase(a);
        else channel.notes[a] = b;
        break;
    case 0xB0:
        if (a == 120 || a == 123) channel.notes.clear();
        else if (a == 121) channel.controllers.clear();
        else channel.controllers[a] = b;
        break;
    case 0xC0: channel.program = a; break;
    // The bend has 14 bits, low seven first: bytes 0x00 0x40 give 64 << 7 = 8192, the centre and
    // the default of a fresh channel.
    case 0xE0: channel.bend = a | (b << 7); break;
    default: break;  // aftertouch and system messages: not used by the game's music
    }
}

std::string SynthState::difference(const SynthState& other) const {
    const auto pairs = [](const std::map<int, int>& values) {
        std::string out;
        for (const auto& [k, v] : values) out += (out.empty() ? "" : " ") + std::to_string(k) + ":" + std::to_string(v);
        return "{" + out + "}";
    };
    for (size_t c = 0; c < channels.size(); ++c) {
        const Channel &mine = channels[c], &theirs = other.channels[c];
        if (mine == theirs) continue;
        const std::string at = "channel " + std::to_string(c) + ": ";
        if (mine.notes != theirs.notes) return at + "keys sounding " + pairs(mine.notes) + " / " + pairs(theirs.notes);
        if (mine.program != theirs.program) {
            return at + "program " + std::to_string(mine.program) + " / " + std::to_string(theirs.program);
        }
        if (mine.bend != theirs.bend) return at + "bend " + std::to_string(mine.bend) + " / " + std::to_string(theirs.bend);
        // The channels are known to differ, and notes, program and bend have just matched, so only
        // the controllers are left.
        return at + "controllers " + pairs(mine.controllers) + " / " + pairs(theirs.controllers);
    }
    return {};
}

// Taking the difference of two running totals carries the fraction: at 1657.2 samples a tick,
// ticks 1 to 4 give 1657 each and tick 5 gives 1658, together exactly 8286. Ticks at or below 0
// give 0.
int64_t Senses::chipSamplesOfTick(int64_t tick) {
    const auto upTo = [](int64_t t) { return t <= 0 ? 0 : t * 49716 / 30; };
    return upTo(tick) - upTo(tick - 1);
}

Senses::Senses(const GameFolder& game, bool hear) : game_(game), hear_(hear) {
    // Without hearing, the synthesizer and both schedulers stay null, so midi() may be called only
    // on a Senses made with `hear` true.
    if (!hear_) return;
    synth_ = std::make_shared<RecordingSynth>();
    generalMIDI_ = std::make_unique<AudioScheduler>(synth_, nullptr);
    // The AdLib path sends nothing to a synthesizer but All Notes Off when it is built.
    chip_ = std::make_unique<AudioScheduler>(std::make_shared<RecordingSynth>(), nullptr);
}

void Senses::start(World& world, int64_t played) {
    ticks_ = played;
    if (!hear_) return;
    // The clock is set before newGame() so that messages sent while preparing the session carry
    // its time: 90 ticks played put them at 3 seconds.
    synth_->now = double(ticks_) / 30.0;
    generalMIDI_->newGame(game_, 100, MusicArrangement::generalMIDI, &world);
    chip_->newGame(game_, 100, MusicArrangement::adlib, &world);
}

namespace {

// The channels whose key is on, each with its frequency and block (A0, B0), its feedback
// and connection (C0) and its two operators' timbre registers (20, 40, 60, 80, E0).
std::string soundingChannels(const std::array<uint8_t, 256>& registers) {
    // Operator numbers run in groups of three with gaps, and a channel's second operator lies
    // three above its first: channel 4 has 9 and 12, so its 0x20 registers are 0x29 and 0x2C.
    static constexpr int firstOperator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    std::string out;
    const auto hex = [&out](int value) {
        static constexpr char digits[] = "0123456789ABCDEF";
        out += digits[(value >> 4) & 15];
        out += digits[value & 15];
    };
    for (int channel = 0; channel < 9; ++channel) {
        // Bit 5 of B0 is the key-on bit.
        if ((registers[size_t(0xB0 + channel)] & 0x20) == 0) continue;
        out += "ch" + std::to_string(channel) + ":";
        for (const int reg : {0xA0 + channel, 0xB0 + channel, 0xC0 + channel}) hex(registers[size_t(reg)]);
        for (const int op : {firstOperator[channel], firstOperator[channel] + 3}) {
            for (const int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) hex(registers[size_t(base + op)]);
        }
        out += " ";
    }
    return out;
}

}  // namespace

void Senses::afterTick(World& world) {
    // The tick count moves first, because the synthesizer's clock and the chip's sample count
    // below both belong to the tick just ended.
    ++ticks_;
    if (hear_) {
        synth_->now = double(ticks_) / 30.0;
        generalMIDI_->sync(world);
        chip_->sync(world);
    }
    if (hear_ && !GameHost::optionsPausing(world)) {
        // The buffer grows before the span is taken, since resize() may move the samples and leave
        // an earlier pointer dangling.
        const size_t pulled = effects_.size();
        effects_.resize(pulled + size_t(effectsPerTick));
        generalMIDI_->mixer().render(std::span<int16_t>(effects_.data() + pulled, size_t(effectsPerTick)));
        const int64_t count = chipSamplesOfTick(ticks_);
        const size_t chipPulled = adlib_.size();
        adlib_.resize(chipPulled + size_t(count));
        chip_->opl().render(adlib_.data() + chipPulled, count);
    }
    if (hear_) {
        // Recorded on paused ticks too, so entry i belongs to tick i + 1 after start() even when
        // no samples were pulled.
        chipNotes_.push_back(soundingChannels(chip_->opl().registers()));
    }
    world.picture.renderPresentation(frame_);
    shown_ = frame_;
    world.picture.applyPresentation(shown_);
}

}  // namespace quorvane::test
