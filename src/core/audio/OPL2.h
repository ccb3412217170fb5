// OPL2: a software Yamaha YM3812 in its melodic mode, 9 channels of two operators,
// producing 16-bit mono samples at the chip's own rate of 49,716 Hz. It works in the
// chip's units: a quarter log-sine table and an exponent table turn a 10-bit phase and
// an attenuation (0.1875 dB steps) into a level; phases are 19-bit accumulators and the
// envelope is a 9-bit attenuation stepped every second sample. Rhythm mode, timers, CSM,
// note select and the status register are not modelled.
//
// An OPL2 has no lock: the OPL2 stream owns it and calls it only under its own lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quorvane {

class OPL2 {
public:
    static constexpr int64_t rate = 49716;

    enum class State : uint8_t { attack, decay, sustain, release };

    struct Op {
        bool am = false;   // tremolo on
        bool vib = false;  // vibrato on
        bool egt = false;  // sustaining envelope: holds at the sustain level until key-off
        bool ksr = false;  // key scale rate
        int mult = 0;      // frequency multiple, 0-15
        int ksl = 0;       // key scale level, 0-3
        int tl = 0;        // total level, 0-63 in 0.75 dB steps
        int ar = 0, dr = 0, sl = 0, rr = 0;  // 0-15 each
        int ws = 0;                          // waveform, 0-3
        int phase = 0;                       // 19 bits
        int env = 511;                       // attenuation 0 (full) ... 511 (silent)
        State state = State::release;

        bool silent() const { return state == State::release && env == 511; }
        bool operator==(const Op&) const = default;
    };

    // Operator 2c is the modulator and 2c + 1 the carrier of channel c.
    std::array<Op, 18> ops{};
    std::array<int, 9> fnum{};   // 10 bits
    std::array<int, 9> block{};  // 0-7
    std::array<bool, 9> kon{};
    std::array<int, 9> fb{};   // modulator feedback, 0-7
    std::array<int, 9> con{};  // 0 FM, 1 additive
    // The modulator's last two outputs of each channel: 2c the older, 2c + 1 the newer.
    std::array<int, 18> fbuf{};
    bool wse = false;  // waveform select enable; without it every operator plays a sine
    bool amDeep = false;
    bool vibDeep = false;
    int64_t n = 0;  // samples generated so far
    int64_t egCounter = 0;

    // The shared tables, built at first use.
    static const std::array<int, 256>& logsin();
    static const std::array<int, 256>& exp();

    // Applies one register write at once. Registers the chip does not model are ignored.
    void write(uint8_t reg, uint8_t value);
    // Appends `count` samples; a count of 0 or less does nothing.
    void generate(int64_t count, std::vector<int16_t>& into);

    // The envelope's rate offset from the key (block and F-number), as the envelope
    // and the key-on use it.
    int keyScaleOffset(int channel, const Op& op) const;

private:
    void keyOn(int channel);
};

}  // namespace quorvane
