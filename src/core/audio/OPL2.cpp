// The OPL2 chip model: register decode, the per-sample operator pipeline (phase,
// waveform, attenuation, feedback, connection) and the envelope generator.
#include "core/audio/OPL2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvane {

namespace {

// Rounded to the nearest integer, halves away from zero.
int nearest(double x) { return int(std::lround(x)); }

struct Tables {
    std::array<int, 256> logsin{};
    std::array<int, 256> exp{};

    Tables() {
        for (int i = 0; i < 256; ++i) {
            logsin[size_t(i)] = nearest(-std::log2(std::sin((i + 0.5) * std::numbers::pi / 512)) * 256);
            exp[size_t(i)] = nearest((std::exp2(i / 256.0) - 1) * 1024);
        }
    }
};

const Tables& tables() {
    static const Tables built;
    return built;
}

// Key-scale attenuation by the top four bits of the F-number.
constexpr std::array<int, 16> kslROM{0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Right shift of the key-scale attenuation by key scale level; level 0 adds nothing.
constexpr std::array<int, 4> kslShift{0, 1, 2, 0};
// Twice the frequency multiple.
constexpr std::array<int, 16> mt2{1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Envelope increments by the rate's low two bits and the counter, for rates up to 47 ...
constexpr int egStep[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
// ... and for rates 48-59, shifted left by how far the rate lies above 48.
constexpr int egFast[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};

// The operator index of an operator register offset, or -1 for the offsets no operator
// answers to (6, 7, 14, 15 and 22 up).
int operatorOf(int offset) {
    if (offset > 21 || (offset & 7) > 5) return -1;
    const int row = 6 * (offset >> 3);
    return (offset & 7) < 3 ? row + 2 * (offset & 7) : row + 2 * (offset & 7) - 5;
}

// One operator's output for phase x (bits 0-9), waveform w and attenuation a.
inline int wave(const int* logsin, const int* exp, int x, int w, int a) {
    int q = x & 0xFF;
    const bool secondQuarter = (x & 0x100) != 0;
    const bool secondHalf = (x & 0x200) != 0;
    if (secondQuarter && w != 3) q = 255 - q;
    if ((w == 1 && secondHalf) || (w == 3 && secondQuarter)) return 0;
    const int t = std::min(logsin[q] + 8 * a, 8191);
    const int value = (2 * exp[255 - (t & 0xFF)] + 2048) >> (t >> 8);
    return secondHalf && w == 0 ? -value - 1 : value;
}

}  // namespace

const std::array<int, 256>& OPL2::logsin() { return tables().logsin; }
const std::array<int, 256>& OPL2::exp() { return tables().exp; }

int OPL2::keyScaleOffset(int channel, const Op& op) const {
    const int b = block[size_t(channel)];
    return op.ksr ? 2 * b + ((fnum[size_t(channel)] >> 9) & 1) : b >> 1;
}

void OPL2::keyOn(int channel) {
    for (int i = 0; i < 2; ++i) {
        Op& op = ops[size_t(2 * channel + i)];
        op.phase = 0;
        op.state = State::attack;
        // The fastest attacks reach full level at the key-on itself.
        if (op.ar != 0 && 4 * op.ar + keyScaleOffset(channel, op) >= 60) {
            op.env = 0;
            op.state = State::decay;
        }
    }
}

void OPL2::write(uint8_t reg, uint8_t value) {
    const int r = reg;
    const int v = value;
    if (r == 0xBD) {
        amDeep = (v & 0x80) != 0;
        vibDeep = (v & 0x40) != 0;
        return;
    }
    if (r == 0x01) {
        wse = (v & 0x20) != 0;
        return;
    }
    const int group = r & 0xE0;
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        const int o = operatorOf(r & 0x1F);
        if (o < 0) return;
        Op& op = ops[size_t(o)];
        switch (group) {
        case 0x20:
            op.am = (v & 0x80) != 0;
            op.vib = (v & 0x40) != 0;
            op.egt = (v & 0x20) != 0;
            op.ksr = (v & 0x10) != 0;
            op.mult = v & 0x0F;
            break;
        case 0x40:
            op.ksl = v >> 6;
            op.tl = v & 0x3F;
            break;
        case 0x60:
            op.ar = v >> 4;
            op.dr = v & 0x0F;
            break;
        case 0x80:
            op.sl = v >> 4;
            op.rr = v & 0x0F;
            break;
        default:
            op.ws = v & 0x03;
            break;
        }
        return;
    }
    if (r >= 0xA0 && r <= 0xA8) {
        const size_t c = size_t(r - 0xA0);
        fnum[c] = (fnum[c] & 0x300) | v;
        return;
    }
    if (r >= 0xB0 && r <= 0xB8) {
        const int c = r - 0xB0;
        const size_t ci = size_t(c);
        fnum[ci] = (fnum[ci] & 0xFF) | ((v & 0x03) << 8);
        block[ci] = (v >> 2) & 7;
        const bool key = (v & 0x20) != 0;
        if (key && !kon[ci]) keyOn(c);
        if (!key && kon[ci]) {
            ops[2 * ci].state = State::release;
            ops[2 * ci + 1].state = State::release;
        }
        kon[ci] = key;
        return;
    }
    if (r >= 0xC0 && r <= 0xC8) {
        const size_t c = size_t(r - 0xC0);
        fb[c] = (v >> 1) & 7;
        con[c] = v & 1;
    }
}

void OPL2::stepEnvelope(int channel, Op& op) const {
    int reg = 0;
    switch (op.state) {
    case State::attack: reg = op.ar; break;
    case State::decay: reg = op.dr; break;
    case State::sustain:
        if (op.egt) return;
        reg = op.rr;
        break;
    case State::release:
        if (op.env == 511) return;
        reg = op.rr;
        break;
    }
    if (reg == 0) return;
    const int g = std::min(63, 4 * reg + keyScaleOffset(channel, op));
    int increment = 0;
    if (g <= 47) {
        const int s = 11 - (g >> 2);
        if ((egCounter & ((int64_t(1) << s) - 1)) != 0) return;
        increment = egStep[g & 3][(egCounter >> s) & 7];
    } else if (g <= 59) {
        increment = egFast[g & 3][egCounter & 7] << ((g >> 2) - 12);
    } else {
        if (op.state == State::attack) {
            op.env = 0;
            op.state = State::decay;
            return;
        }
        increment = 8;
    }
    if (increment == 0) return;
    if (op.state == State::attack) {
        // Arithmetic shift: the step rounds toward minus infinity, so the attack always
        // moves and ends exactly at 0.
        op.env += (-(op.env + 1) * increment) >> 3;
        if (op.env <= 0) {
            op.env = 0;
            op.state = State::decay;
        }
        return;
    }
    op.env = std::min(511, op.env + increment);
    if (op.state == State::decay && op.env >= op.sl * 16) op.state = State::sustain;
}

void OPL2::generate(int64_t count, std::vector<int16_t>& into) {
    if (count <= 0) return;
    const int* logsinT = tables().logsin.data();
    const int* expT = tables().exp.data();
    const size_t start = into.size();
    into.resize(start + size_t(count));
    int16_t* out = into.data() + start;

    for (int64_t i = 0; i < count; ++i) {
        const int p = int((n >> 6) % 210);
        const int level = p < 105 ? p : 210 - p;
        const int tremolo = amDeep ? level >> 2 : level >> 4;
        const bool odd = (n & 1) != 0;
        const int vibBit10 = int(n >> 10) & 1;
        const int vibBit11 = int(n >> 11) & 1;
        const bool vibDown = ((n >> 12) & 1) != 0;
        int sum = 0;

        for (int c = 0; c < 9; ++c) {
            Op& mod = ops[size_t(2 * c)];
            Op& car = ops[size_t(2 * c + 1)];
            const bool modSilent = mod.silent();
            const bool carSilent = car.silent();
            if (modSilent && carSilent) continue;
            const int f = fnum[size_t(c)];
            const int b = block[size_t(c)];
            const int kslAtt = std::max(0, 4 * kslROM[size_t(f >> 6)] + 32 * b - 256);
            const auto attenuation = [&](const Op& op) {
                int a = op.env + 4 * op.tl;
                if (op.am) a += tremolo;
                if (op.ksl != 0) a += kslAtt >> kslShift[size_t(op.ksl)];
                return std::min(511, a);
            };
            const int modWs = wse ? mod.ws : 0;
            const int carWs = wse ? car.ws : 0;

            int modOut = 0;
            if (!modSilent) {
                const int feedback = fb[size_t(c)] == 0 ? 0 : (fbuf[size_t(2 * c)] + fbuf[size_t(2 * c + 1)]) >> (9 - fb[size_t(c)]);
                modOut = wave(logsinT, expT, feedback + (mod.phase >> 9), modWs, attenuation(mod));
                fbuf[size_t(2 * c)] = fbuf[size_t(2 * c + 1)];
                fbuf[size_t(2 * c + 1)] = modOut;
            }
            int carOut = 0;
            if (!carSilent) {
                const int input = (car.phase >> 9) + (con[size_t(c)] == 0 ? modOut : 0);
                carOut = wave(logsinT, expT, input, carWs, attenuation(car));
            }
            sum += carOut + (con[size_t(c)] == 1 ? modOut : 0);

            for (Op* op : {&mod, &car}) {
                if (op == &mod ? modSilent : carSilent) continue;
                int freq = f;
                if (op->vib) {
                    int d = (f >> 7) & 7;
                    if (vibBit10) d >>= 1;
                    else if (!vibBit11) d = 0;
                    if (!vibDeep) d >>= 1;
                    freq = vibDown ? freq - d : freq + d;
                }
                const int increment = (((freq << b) >> 1) * mt2[size_t(op->mult)]) >> 1;
                op->phase = (op->phase + increment) & 0x7FFFF;
                if (odd) stepEnvelope(c, *op);
            }
        }
        if (odd) ++egCounter;
        out[i] = int16_t(std::clamp(sum, -32768, 32767));
        ++n;
    }
}

}  // namespace quorvane
