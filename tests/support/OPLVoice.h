// Register writes that set up one OPL2 channel, for tests and benchmarks that drive our
// chip and other emulators with the same writes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace quorvane::test {

using RegisterWrites = std::vector<std::pair<uint8_t, uint8_t>>;

struct OPLOperator {
    bool am = false, vib = false, egt = true, ksr = false;
    int mult = 1;
    int ksl = 0;
    int tl = 0;
    int ar = 15, dr = 0, sl = 0, rr = 15;
    int ws = 0;
};

// A modulator that never sounds (attack rate 0, level 63): its channel plays the
// carrier alone.
inline OPLOperator quietOperator() {
    OPLOperator op;
    op.tl = 63;
    op.ar = 0;
    return op;
}

// The operator register offsets of channel c's modulator; its carrier's is 3 more.
inline int modulatorOffset(int c) { return (c / 3) * 8 + c % 3; }

inline void appendOperator(RegisterWrites& out, int offset, const OPLOperator& op) {
    out.push_back({uint8_t(0x20 + offset), uint8_t((op.am << 7) | (op.vib << 6) | (op.egt << 5) | (op.ksr << 4) | op.mult)});
    out.push_back({uint8_t(0x40 + offset), uint8_t((op.ksl << 6) | op.tl)});
    out.push_back({uint8_t(0x60 + offset), uint8_t((op.ar << 4) | op.dr)});
    out.push_back({uint8_t(0x80 + offset), uint8_t((op.sl << 4) | op.rr)});
    out.push_back({uint8_t(0xE0 + offset), uint8_t(op.ws)});
}

// Both operators, feedback and connection, the F-number and the block with the key.
inline RegisterWrites channelWrites(int c, const OPLOperator& mod, const OPLOperator& car, int feedbackConnection,
                                    int fnum, int block, bool key = true) {
    RegisterWrites out;
    appendOperator(out, modulatorOffset(c), mod);
    appendOperator(out, modulatorOffset(c) + 3, car);
    out.push_back({uint8_t(0xC0 + c), uint8_t(feedbackConnection)});
    out.push_back({uint8_t(0xA0 + c), uint8_t(fnum & 0xFF)});
    out.push_back({uint8_t(0xB0 + c), uint8_t((key ? 0x20 : 0) | (block << 2) | (fnum >> 8))});
    return out;
}

// All nine voices sounding, for benchmarks of a busy chip: FM with feedback, tremolo and
// vibrato, held notes.
inline RegisterWrites busyChip() {
    RegisterWrites writes{{0x01, 0x20}, {0xBD, 0xC0}};
    for (int c = 0; c < 9; ++c) {
        OPLOperator mod;
        mod.tl = 18 + c;
        mod.vib = true;
        mod.mult = 1 + c % 3;
        mod.ws = c % 4;
        OPLOperator car;
        car.am = c % 2 == 0;
        car.vib = true;
        car.ar = 12;
        car.dr = 4;
        car.sl = 3;
        const auto channel = channelWrites(c, mod, car, 0x0A | (c % 2), 400 + 60 * c, 3 + c % 3);
        writes.insert(writes.end(), channel.begin(), channel.end());
    }
    return writes;
}

inline std::pair<uint8_t, uint8_t> keyOff(int c, int fnum, int block) {
    return {uint8_t(0xB0 + c), uint8_t((block << 2) | (fnum >> 8))};
}

// The pitch the chip's formula gives: F-number x 49716 x 2^(block - 20) x multiple.
inline double oplFrequency(int fnum, int block, int mult) {
    const double multiple = mult == 0 ? 0.5 : (mult == 11 ? 10 : (mult == 13 ? 12 : (mult == 14 ? 15 : mult)));
    return fnum * 49716.0 * double(1 << block) / double(1 << 20) * multiple;
}

}  // namespace quorvane::test
