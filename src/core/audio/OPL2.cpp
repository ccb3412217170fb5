// The OPL2 chip model: register decode, the per-sample operator pipeline (phase,
// waveform, attenuation, feedback, connection) and the envelope generator, made a run
// of samples at a time.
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

// The four waveforms over a 10-bit phase, in the form the sample loop wants: the
// log-sine attenuation of each phase in the low 13 bits (8191, past silence, where the
// waveform is zero), and the sign bit set where the output is negated (the sine's second
// half; as ~v, that is -v - 1). With them, and the level of every attenuation, an
// operator's output is two lookups, with no branch on the waveform. The level table
// runs on past 8191 (all silence) to the largest sum of the two attenuations, so the
// chip's clamp at 8191 needs no test.
constexpr int shapeMask = 0x1FFF;
constexpr int levels = 8191 + 8 * 511 + 1;

struct WaveTables {
    std::array<std::array<int16_t, 1024>, 4> shape{};
    std::array<int16_t, levels> level{};

    WaveTables() {
        const Tables& t = tables();
        for (int w = 0; w < 4; ++w) {
            for (int x = 0; x < 1024; ++x) {
                int q = x & 0xFF;
                const bool secondQuarter = (x & 0x100) != 0;
                const bool secondHalf = (x & 0x200) != 0;
                if (secondQuarter && w != 3) q = 255 - q;
                const bool zero = (w == 1 && secondHalf) || (w == 3 && secondQuarter);
                const bool negated = !zero && secondHalf && w == 0;
                shape[size_t(w)][size_t(x)] = int16_t((zero ? 8191 : t.logsin[size_t(q)]) | (negated ? -0x8000 : 0));
            }
        }
        for (int a = 0; a < 8192; ++a) level[size_t(a)] = int16_t((2 * t.exp[size_t(255 - (a & 0xFF))] + 2048) >> (a >> 8));
    }
};

const WaveTables& waveTables() {
    static const WaveTables built;
    return built;
}

// One sounding channel over a run of samples: how long each operator sounds in it, and
// the modulator's phase, its last two outputs (its feedback), and its attenuation and
// output at each sample of the run.
struct Lane {
    int channel = 0;
    int modLive = 0, carLive = 0;  // samples each operator sounds in the run
    int phase = 0, inc = 0;
    int older = 0, newer = 0;
    int shift = 9, fbMask = 0;  // the feedback is (older + newer) >> shift, masked off without it
    const int16_t* shape = nullptr;
    alignas(64) std::array<int16_t, 64> att{};
    alignas(64) std::array<int, 64> out{};
};

// One operator's output for a 10-bit phase and attenuation a.
inline int operatorOutput(const int16_t* level, const int16_t* shape, int phase, int a) {
    const int e = shape[phase];
    return level[(e & shapeMask) + 8 * a] ^ (e >> 15);
}

// N modulators side by side over samples [from, to), their state held in registers. Each
// sample's phase waits on the modulator's two outputs before it, two table lookups in a
// row; side by side, their waits overlap.
template <int N>
void modulate(Lane* lanes, const int16_t* level, int from, int to) {
    if (from >= to) return;
    std::array<int, N> phase{}, older{}, newer{};
    for (int l = 0; l < N; ++l) {
        phase[size_t(l)] = lanes[l].phase;
        older[size_t(l)] = lanes[l].older;
        newer[size_t(l)] = lanes[l].newer;
    }
    for (int k = from; k < to; ++k) {
#pragma GCC unroll 5
        for (int l = 0; l < N; ++l) {
            Lane& lane = lanes[l];
            const int feedback = ((older[size_t(l)] + newer[size_t(l)]) >> lane.shift) & lane.fbMask;
            const int v = operatorOutput(level, lane.shape, (feedback + (phase[size_t(l)] >> 9)) & 0x3FF, lane.att[size_t(k)]);
            lane.out[size_t(k)] = v;
            older[size_t(l)] = newer[size_t(l)];
            newer[size_t(l)] = v;
            phase[size_t(l)] = (phase[size_t(l)] + lane.inc) & 0x7FFFF;
        }
    }
    for (int l = 0; l < N; ++l) {
        lanes[l].phase = phase[size_t(l)];
        lanes[l].older = older[size_t(l)];
        lanes[l].newer = newer[size_t(l)];
    }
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

// Registers do not change inside one call, so everything they decide is worked out
// once per call: each operator's fixed attenuation, its waveform's table, its envelope
// rate in each state, its phase increment (again each time the vibrato moves, every
// 1,024 samples). The samples are then made in runs of up to 64, over which the
// tremolo level holds. Every step's arithmetic is the chip's, as it was when
// each sample worked it all out again.
void OPL2::generate(int64_t count, std::vector<int16_t>& into) {
    if (count <= 0) return;
    const WaveTables& w = waveTables();
    const size_t start = into.size();
    into.resize(start + size_t(count));
    int16_t* out = into.data() + start;

    struct Fixed {
        int att = 0;                     // 4 TL plus key-scale attenuation
        int amMask = 0;                  // -1 where tremolo applies, else 0
        const int16_t* shape = nullptr;  // the operator's waveform table
        int rate[4]{};                   // envelope rate per state, -1 where the envelope holds
        int inc = 0;                     // phase increment
    };
    std::array<Fixed, 18> fixed{};
    for (int c = 0; c < 9; ++c) {
        const int f = fnum[size_t(c)];
        const int b = block[size_t(c)];
        const int kslAtt = std::max(0, 4 * kslROM[size_t(f >> 6)] + 32 * b - 256);
        for (int i = 0; i < 2; ++i) {
            const Op& op = ops[size_t(2 * c + i)];
            Fixed& x = fixed[size_t(2 * c + i)];
            x.att = 4 * op.tl + (op.ksl != 0 ? kslAtt >> kslShift[size_t(op.ksl)] : 0);
            x.amMask = op.am ? -1 : 0;
            const int ws = wse ? op.ws : 0;
            x.shape = w.shape[size_t(ws)].data();
            const int kso = keyScaleOffset(c, op);
            const auto rate = [kso](int reg) { return reg == 0 ? -1 : std::min(63, 4 * reg + kso); };
            x.rate[size_t(State::attack)] = rate(op.ar);
            x.rate[size_t(State::decay)] = rate(op.dr);
            x.rate[size_t(State::sustain)] = op.egt ? -1 : rate(op.rr);
            x.rate[size_t(State::release)] = rate(op.rr);
        }
    }
    const auto setIncrements = [&] {
        const int vibBit10 = int(n >> 10) & 1;
        const int vibBit11 = int(n >> 11) & 1;
        const bool vibDown = ((n >> 12) & 1) != 0;
        for (int o = 0; o < 18; ++o) {
            const int c = o >> 1;
            const int f = fnum[size_t(c)];
            int freq = f;
            if (ops[size_t(o)].vib) {
                int d = (f >> 7) & 7;
                if (vibBit10) d >>= 1;
                else if (!vibBit11) d = 0;
                if (!vibDeep) d >>= 1;
                freq = vibDown ? freq - d : freq + d;
            }
            fixed[size_t(o)].inc = (((freq << block[size_t(c)]) >> 1) * mt2[size_t(ops[size_t(o)].mult)]) >> 1;
        }
    };
    setIncrements();

    // The envelope's step for one operator on an odd sample, as the chip makes it.
    const auto stepEnv = [](Op& op, const Fixed& x, int64_t egCounter) {
        if (op.state == State::release && op.env == 511) return;
        const int g = x.rate[size_t(op.state)];
        if (g < 0) return;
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
    };
    const int16_t* level = w.level.data();
    // One operator's output for a 10-bit phase and attenuation a.
    const auto output = [level](const int16_t* shape, int phase, int a) { return operatorOutput(level, shape, phase, a); };

    // Each run is made in three passes. The envelopes come first, operator by operator:
    // an envelope does not hang on the sound, so each operator's attenuation at every
    // sample of the run, and how many samples it sounds before it falls silent, are known
    // before any sample is made. (Silence lasts until a key-on, a register write, so an
    // operator that falls silent stays so for the rest of the call.) The modulators
    // follow, several channels' side by side, sample by sample: each modulator's phase
    // waits on its own two outputs before it (the feedback), so one channel alone would
    // wait on two table lookups in a row at every sample, where several side by side
    // overlap. The carriers last, channel by channel into a sum per sample: they wait on
    // nothing of their own.
    std::array<Lane, 9> lanes{};
    alignas(64) std::array<std::array<int16_t, 64>, 9> carAtt{};
    std::array<int, 64> sum{};

    // One operator's envelope over the run: its attenuation at each sample it sounds, and
    // the number of those samples. The envelope can move only on an odd sample whose
    // counter its rate answers to (for the slow rates, one in 2 to 2,048 of them), so the
    // attenuation is written a stretch at a time, from one such sample to the next.
    const auto envelope = [&stepEnv](Op& op, const Fixed& x, int tremolo, int64_t n, int64_t eg, int run, std::array<int16_t, 64>& att) {
        const int base = x.att + (tremolo & x.amMask);
        // From sample k on: `odd` is the first odd sample at or after it, `eg` the envelope
        // counter there.
        int k = 0;
        int odd = int((n + 1) & 1);
        while (k < run) {
            if (op.silent()) return k;
            const int16_t value = int16_t(std::min(511, op.env + base));
            const int g = x.rate[size_t(op.state)];
            int moves = run;  // the sample of the next step, if within the run
            if (g >= 0) {
                int64_t at = eg;
                if (g <= 47) {
                    const int64_t mask = (int64_t(1) << (11 - (g >> 2))) - 1;
                    at = (eg + mask) & ~mask;
                }
                if (at - eg < run) moves = int(std::min<int64_t>(run, odd + 2 * (at - eg)));
                if (moves < run) eg = at;
            }
            // From k to the end of the array, which later stretches write over in turn; from
            // 0, mostly, a whole array of fixed length, which is written a vector at a time.
            if (k == 0) {
                att.fill(value);
            } else {
                std::fill(att.begin() + k, att.end(), value);
            }
            if (moves >= run) return run;
            stepEnv(op, x, eg);
            ++eg;
            k = moves + 1;
            odd = moves + 2;
        }
        return run;
    };

    int64_t i = 0;
    while (i < count) {
        if ((n & 1023) == 0) setIncrements();
        const int run = int(std::min(count - i, 64 - (n & 63)));
        const int p = int((n >> 6) % 210);
        const int tremolo = amDeep ? (p < 105 ? p : 210 - p) >> 2 : (p < 105 ? p : 210 - p) >> 4;
        int active = 0;
        for (int c = 0; c < 9; ++c) {
            Op& mod = ops[size_t(2 * c)];
            Op& car = ops[size_t(2 * c + 1)];
            if (mod.silent() && car.silent()) continue;
            Lane& lane = lanes[size_t(active)];
            lane.channel = c;
            lane.modLive = envelope(mod, fixed[size_t(2 * c)], tremolo, n, egCounter, run, lane.att);
            lane.carLive = envelope(car, fixed[size_t(2 * c + 1)], tremolo, n, egCounter, run, carAtt[size_t(active)]);
            lane.phase = mod.phase;
            lane.inc = fixed[size_t(2 * c)].inc;
            lane.older = fbuf[size_t(2 * c)];
            lane.newer = fbuf[size_t(2 * c + 1)];
            const int fbc = fb[size_t(c)];
            lane.shift = 9 - fbc;
            lane.fbMask = fbc == 0 ? 0 : -1;
            lane.shape = fixed[size_t(2 * c)].shape;
            std::fill_n(lane.out.begin(), run, 0);
            ++active;
        }

        // Up to five modulators at a time (more spill from the registers), over the samples
        // all of them sound; then each on its own over the samples it sounds past the
        // others. The groups are as even as they can be: six lanes are three and three, not
        // five and a lone one that waits on itself.
        const int groups = (active + 4) / 5;
        for (int g = 0, j = 0; g < groups; ++g) {
            const int group = (active - j) / (groups - g) + ((active - j) % (groups - g) != 0 ? 1 : 0);
            int together = run;
            for (int l = 0; l < group; ++l) together = std::min(together, lanes[size_t(j + l)].modLive);
            Lane* first = &lanes[size_t(j)];
            switch (group) {
            case 5: modulate<5>(first, level, 0, together); break;
            case 4: modulate<4>(first, level, 0, together); break;
            case 3: modulate<3>(first, level, 0, together); break;
            case 2: modulate<2>(first, level, 0, together); break;
            default: modulate<1>(first, level, 0, together); break;
            }
            for (int l = 0; l < group; ++l) modulate<1>(first + l, level, together, first[l].modLive);
            j += group;
        }

        std::fill_n(sum.begin(), run, 0);
        for (int j = 0; j < active; ++j) {
            const Lane& lane = lanes[size_t(j)];
            const int c = lane.channel;
            ops[size_t(2 * c)].phase = lane.phase;
            fbuf[size_t(2 * c)] = lane.older;
            fbuf[size_t(2 * c + 1)] = lane.newer;
            const int* m = lane.out.data();
            const int16_t* att = carAtt[size_t(j)].data();
            Op& car = ops[size_t(2 * c + 1)];
            const Fixed& cx = fixed[size_t(2 * c + 1)];
            const int16_t* carShape = cx.shape;
            int phase = car.phase;
            if (con[size_t(c)] == 1) {
                for (int k = 0; k < run; ++k) sum[size_t(k)] += m[k];
                for (int k = 0; k < lane.carLive; ++k) {
                    sum[size_t(k)] += output(carShape, (phase >> 9) & 0x3FF, att[k]);
                    phase = (phase + cx.inc) & 0x7FFFF;
                }
            } else {
                for (int k = 0; k < lane.carLive; ++k) {
                    sum[size_t(k)] += output(carShape, ((phase >> 9) + m[k]) & 0x3FF, att[k]);
                    phase = (phase + cx.inc) & 0x7FFFF;
                }
            }
            car.phase = phase;
        }
        for (int k = 0; k < run; ++k) out[i + k] = int16_t(std::clamp(sum[size_t(k)], -32768, 32767));
        // The envelope counter moves on after every odd sample.
        egCounter += ((n + run) >> 1) - (n >> 1);
        n += run;
        i += run;
    }
}

}  // namespace quorvane
