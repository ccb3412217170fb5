// The AdLib driver: MIDI messages in, OPL2 register writes out. A note-on takes a free
// slot, the slot takes a voice (or waits), and `update` writes whatever registers its
// flags name; note-offs release voices and hand them to a waiting note; a periodic
// priority pass lets waiting notes of lightly used or protected channels take voices
// from the least important sounding ones.
#include "core/audio/AdLibDriver.h"

#include <algorithm>

namespace quorvane {

namespace {

// Channels count from 0 here, so this is the channel of status byte 0x99. Its notes choose a
// timbre by key instead of using the channel's program.
constexpr int percussionChannel = 9;
constexpr int percussionBank = 127;
constexpr int basePriority = 0x7FFF;
// Far enough above `basePriority` that a protected channel outranks the unprotected ones even
// after `priority` subtracts its voice count, which is at most 9.
constexpr int protectedPriority = 0xFFFF;
constexpr int priorityPeriod = 24;

// Pairs of controller number and value. Numbers that `controller` has no case for, such as 110 and
// 111, have no effect.
constexpr std::array<std::pair<int, int>, 9> initControllers{
    {{7, 127}, {1, 0}, {10, 64}, {11, 127}, {64, 0}, {114, 0}, {110, 0}, {111, 0}, {112, 0}}};
// Starting program by channel 0-9; -1 for none.
constexpr std::array<int, 10> initPrograms{-1, 68, 48, 95, 78, 41, 3, 110, 122, -1};
// Operator level by velocity >> 3.
constexpr std::array<int, 16> velocity{82, 85, 88, 91, 94, 97, 100, 103, 106, 109, 112, 115, 118, 121, 124, 127};
// These tables lead from a voice to its operators, and `opReg` from an operator to its register
// offset. Voice 3 has operators 6 and 9, so offsets 8 and 11, and its level registers are 0x48 and
// 0x4B.
constexpr std::array<int, 9> modOp{0, 1, 2, 6, 7, 8, 12, 13, 14};
constexpr std::array<int, 9> carOp{3, 4, 5, 9, 10, 11, 15, 16, 17};
constexpr std::array<int, 18> opReg{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};

// One octave of F-numbers in 1/16 semitones from C. Values of 1024 and more are stored
// as (value / 2) - 1024: negative, and played one block higher.
constexpr std::array<int, 192> freq{
    690,  692,  695,  697,  700,  702,  705,  707,  710,  713,  715,  718,  720,  723,  726,  728,
    731,  733,  736,  739,  741,  744,  747,  749,  752,  755,  758,  760,  763,  766,  769,  771,
    774,  777,  780,  783,  785,  788,  791,  794,  797,  800,  803,  806,  809,  811,  814,  817,
    820,  823,  826,  829,  832,  835,  838,  841,  844,  847,  850,  854,  857,  860,  863,  866,
    869,  872,  875,  879,  882,  885,  888,  891,  895,  898,  901,  904,  908,  911,  914,  917,
    921,  924,  927,  931,  934,  937,  941,  944,  948,  951,  955,  958,  961,  965,  968,  972,
    975,  979,  983,  986,  990,  993,  997,  1000, 1004, 1008, 1011, 1015, 1019, 1022, -511, -509,
    -507, -505, -504, -502, -500, -498, -496, -494, -492, -490, -488, -486, -484, -482, -480, -479,
    -477, -475, -473, -471, -469, -467, -465, -463, -460, -458, -456, -454, -452, -450, -448, -446,
    -444, -442, -440, -438, -436, -433, -431, -429, -427, -425, -423, -420, -418, -416, -414, -412,
    -409, -407, -405, -403, -401, -398, -396, -394, -391, -389, -387, -385, -382, -380, -378, -375,
    -373, -371, -368, -366, -363, -361, -359, -356, -354, -351, -349, -347, -344, -342, -339, -337};

// The start value of each chip register in the start-up image.
int startValue(int reg) {
    if (reg == 0x01) return 0x20;  // waveform select on
    if (reg == 0x04) return 0x60;
    if (reg >= 0x20 && reg <= 0x35) return 0x01;
    if (reg >= 0x40 && reg <= 0x55) return 0x3F;  // silent
    // Fastest attack and decay; the 0x0F below gives the loudest sustain level and the fastest
    // release.
    if (reg >= 0x60 && reg <= 0x75) return 0xFF;
    if (reg >= 0x80 && reg <= 0x95) return 0x0F;
    if (reg == 0xBD) return 0xC0;  // deep tremolo and vibrato
    return 0;
}

// The level scale of the driver: x / 128, rounded so that 127 x 127 stays 127.
int scaleDown(int x) { return x < 128 ? 0 : (x >> 7) + 1; }

}  // namespace

// Writes the whole register image first, then sets up channels 1-9 through `send`, the same path
// that music takes. The controllers go before the programs because controller 114 sets the timbre
// bank that a program change looks in. The bend bytes 0x00 0x40 make 64 x 128 = 8192, the centre.
AdLibDriver::AdLibDriver(AdLibBank timbres) : bank(std::move(timbres)) {
    owner.fill(freeVoice);
    for (int reg = 0x01; reg <= 0xF5; ++reg) emit(reg, startValue(reg));
    for (int c = 1; c <= 9; ++c) {
        for (const auto& [number, value] : initControllers) {
            const uint8_t message[] = {uint8_t(0xB0 + c), uint8_t(number), uint8_t(value)};
            send(message);
        }
    }
    for (int c = 1; c <= 9; ++c) {
        const uint8_t bend[] = {uint8_t(0xE0 + c), 0x00, 0x40};
        send(bend);
        if (initPrograms[size_t(c)] >= 0) {
            const uint8_t program[] = {uint8_t(0xC0 + c), uint8_t(initPrograms[size_t(c)])};
            send(program);
        }
    }
}

// Takes one complete message with its status byte. Empty input, a leading data byte and system
// messages are ignored, and a missing data byte counts as 0.
void AdLibDriver::send(ByteView message) {
    if (message.empty()) return;
    const int status = message[0];
    if (status < 0x80 || status > 0xEF) return;
    const int c = status & 0x0F;
    // Data bytes are 7 bits; a stray high bit would index past the driver's tables.
    const int d1 = message.size() > 1 ? message[1] & 0x7F : 0;
    const int d2 = message.size() > 2 ? message[2] & 0x7F : 0;
    switch (status & 0xF0) {
    case 0x90:
        if (c < 1 || c > 9) return;
        // A note-on with velocity 0 is a note-off, as usual in MIDI.
        if (d2 > 0) noteOn(c, d1, d2);
        else noteOff(c, d1);
        return;
    case 0x80: noteOff(c, d1); return;
    case 0xB0: controller(c, d1, d2); return;
    case 0xC0: {
        // The bank number is read at the program change, so a later controller 114 has no effect
        // until the next one. An unknown timbre leaves the channel without one, and `noteOn` then
        // drops its notes. Notes already playing keep the settings copied into their slots.
        const Bytes* found = bank.timbre(tbank[size_t(c)] * 256 + d1);
        timbre[size_t(c)] = found ? std::optional<Bytes>(*found) : std::nullopt;
        return;
    }
    case 0xE0:
        bendLSB[size_t(c)] = d1;
        bendMSB[size_t(c)] = d2;
        flagChannel(c, flagFrequency);
        return;
    default: return;
    }
}

void AdLibDriver::controller(int c, int number, int value) {
    const size_t ci = size_t(c);
    switch (number) {
    case 1:
        mod[ci] = value;
        flagChannel(c, flagOperatorMode);
        return;
    case 7:
        vol[ci] = value;
        flagChannel(c, flagLevels);
        return;
    case 10:
        pan[ci] = value;
        flagChannel(c, flagLevels);
        return;
    case 11:
        expr[ci] = value;
        flagChannel(c, flagLevels);
        return;
    case 64:
        // The pedal value must be stored before `releaseSustain` runs, because `noteOff` reads it
        // again and would otherwise only mark the notes as sustained once more.
        sus[ci] = value;
        if (value < 64) releaseSustain(c);
        return;
    case 112: vprot[ci] = value; return;
    case 114: tbank[ci] = value; return;
    case 121:
        sus[ci] = 0;
        releaseSustain(c);
        mod[ci] = 0;
        expr[ci] = 127;
        bendLSB[ci] = 0;
        bendMSB[ci] = 64;
        flagChannel(c, flagOperatorMode | flagLevels | flagFrequency);
        return;
    case 123:
        // The notes end through `noteOff`, so while the pedal is down they become sustained
        // instead of falling silent.
        for (Slot& slot : slots) {
            if (slot.status == 1 && slot.chan == c) noteOff(c, slot.key);
        }
        return;
    default: return;
    }
}

// Sounding notes are rewritten at once. For a waiting note `update` returns early and the flags
// just stay set until it gets a voice.
void AdLibDriver::flagChannel(int c, int flags) {
    for (Slot& slot : slots) {
        if (slot.status == 0 || slot.chan != c) continue;
        slot.flags |= flags;
        update(slot);
    }
}

void AdLibDriver::noteOn(int c, int k, int v) {
    // Percussion key 36 looks up 127 x 256 + 36 = 32548. A note without a timbre, or one that
    // finds no free slot, is dropped.
    const Bytes* t = c == percussionChannel ? bank.timbre(percussionBank * 256 + k)
                                            : (timbre[size_t(c)] ? &*timbre[size_t(c)] : nullptr);
    if (!t) return;
    const auto free = std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return s.status == 0; });
    if (free == slots.end()) return;
    const Bytes& b = *t;
    Slot& slot = *free;
    slot.status = 1;
    slot.chan = c;
    slot.key = k;
    // The same timbre byte is the fixed pitch of a percussion note but a signed transposition for
    // a melodic one: 0xF4 lowers the note by 12 semitones.
    slot.note = c == percussionChannel ? b[2] : k;
    slot.transpose = c == percussionChannel ? 0 : int(int8_t(b[2]));
    // Velocity 100 gives index 12 and so level 118.
    slot.vel = velocity[size_t(v >> 3)];
    slot.sustained = false;
    slot.voice = noVoice;
    slot.kon = 0x20;
    slot.conn = b[8] & 1;
    // Bit 0 stands for the modulator and bit 1 for the carrier. With connection 0 only the carrier
    // is heard and the mask is 2; with connection 1 both are heard and it is 3. `update` scales
    // the volume of the masked operators.
    slot.mask = slot.conn + 2;
    slot.fb = b[8] & 0x0F;
    slot.prio = basePriority;
    slot.eff = 0;
    // The modulator's bytes start at 3 and the carrier's at 9, so byte 13 is the last one read.
    // The bank's archive reader refuses timbres shorter than 14 bytes.
    for (size_t i = 0; i < 2; ++i) {
        const size_t at = i == 0 ? 3 : 9;
        slot.avekm[i] = b[at] & 0xF0;
        slot.mult[i] = b[at] & 0x0F;
        slot.ksl[i] = b[at + 1] & 0xC0;
        // The chip counts attenuation, with 63 the quietest. The slot stores the reverse, so that
        // `update` can scale it like a volume.
        slot.tl[i] = 63 - (b[at + 1] & 0x3F);
        slot.ad[i] = b[at + 2];
        slot.sr[i] = b[at + 3];
        slot.ws[i] = b[at + 4];
    }
    slot.flags = flagsAll;
    assign(slot);
}

void AdLibDriver::noteOff(int c, int k) {
    for (Slot& slot : slots) {
        if (slot.status != 1 || slot.key != k || slot.chan != c) continue;
        // With the pedal down the note keeps its voice and is only marked; `releaseSustain` ends
        // it later.
        if (sus[size_t(c)] > 63) {
            slot.sustained = true;
            continue;
        }
        release(slot);
        // Needed for a note that was still waiting, since `release` returns before clearing the
        // status when there is no voice.
        slot.status = 0;
        // Hand the freed voice to the first waiting note, at once, so that it sounds now
        // rather than at its channel's next controller.
        const auto waiting = std::find_if(slots.begin(), slots.end(),
                                          [](const Slot& s) { return s.status != 0 && s.voice == noVoice; });
        if (waiting == slots.end()) continue;
        const auto v = std::find(owner.begin(), owner.end(), freeVoice);
        if (v == owner.end()) continue;
        take(*waiting, int(v - owner.begin()));
        update(*waiting);
        priority();
    }
}

void AdLibDriver::releaseSustain(int c) {
    for (Slot& slot : slots) {
        if (slot.status != 0 && slot.chan == c && slot.sustained) noteOff(c, slot.key);
    }
}

// Writes only the register groups named by the slot's flags, then clears them. A slot without a
// voice keeps its flags.
void AdLibDriver::update(Slot& slot) {
    if (slot.voice == noVoice) return;
    const int v = slot.voice;
    const int m = opReg[size_t(modOp[size_t(v)])];
    const int k = opReg[size_t(carOp[size_t(v)])];
    const size_t ch = size_t(slot.chan);
    if (slot.flags & flagOperatorMode) {
        const int w = mod[ch] >= 64 ? 0x40 : 0;
        emit(0x20 + m, slot.avekm[0] | slot.mult[0] | w);
        emit(0x20 + k, slot.avekm[1] | slot.mult[1] | w);
    }
    if (slot.flags & flagLevels) {
        // Volume 64 and expression 127 scale to 64, and with note level 109 to 55. An operator
        // level of 63 then becomes 63 x 55 / 127 = 27, written as attenuation 36.
        const int level = scaleDown(scaleDown(vol[ch] * expr[ch]) * slot.vel);
        for (size_t i = 0; i < 2; ++i) {
            int t = slot.tl[i];
            // An operator outside the mask keeps the timbre's own level, because a modulator's
            // level shapes the tone and not the loudness.
            if (slot.mask & (1 << i)) t = slot.tl[i] * level / 127;
            emit(0x40 + (i == 0 ? m : k), slot.ksl[i] | (63 - t));
        }
    }
    if (slot.flags & flagEnvelope) {
        emit(0x60 + m, slot.ad[0]);
        emit(0x60 + k, slot.ad[1]);
        emit(0x80 + m, slot.sr[0]);
        emit(0x80 + k, slot.sr[1]);
    }
    if (slot.flags & flagWaveforms) {
        emit(0xE0 + k, slot.ws[1]);
        emit(0xE0 + m, slot.ws[0]);
    }
    if (slot.flags & flagFeedback) emit(0xC0 + v, slot.fb);
    if (slot.flags & flagFrequency) {
        if (slot.kon == 0x20) {
            const auto [f, b] = frequency(slot);
            emit(0xA0 + v, f & 0xFF);
            // Key-on bit, block and the top two bits of the F-number share this register. F-number
            // 690 in block 3 writes 0xB2 to the low register and 0x2E here. The value is kept for
            // the key-off.
            slot.b0 = 0x20 | (b << 2) | (f >> 8);
            emit(0xB0 + v, slot.b0);
        } else {
            // Key-off repeats the last value with only the key-on bit cleared, so the pitch holds
            // while the note fades.
            emit(0xB0 + v, slot.b0 & 0xDF);
        }
    }
    slot.flags = 0;
}

// The search starts after the voice given out last, so the voices are used in turn. When all nine
// are taken the note stays waiting, and the priority pass decides whether it may displace another.
void AdLibDriver::assign(Slot& slot) {
    for (int i = 0; i < 9; ++i) {
        rr = (rr + 1) % 9;
        if (owner[size_t(rr)] == freeVoice) {
            take(slot, rr);
            update(slot);
            return;
        }
    }
    priority();
}

// The voice must be free. All flags are set because its registers still hold the previous note's
// timbre; the caller has to run `update` afterwards to write them.
void AdLibDriver::take(Slot& slot, int v) {
    slot.voice = v;
    voices[size_t(slot.chan)] += 1;
    owner[size_t(v)] = slot.chan;
    slot.flags = flagsAll;
}

void AdLibDriver::release(Slot& slot) {
    if (slot.voice == noVoice) return;
    // The key-off must be written while the slot still has its voice, as `update` does nothing
    // without one. The slot is freed as well, so a note that loses its voice is gone and does not
    // wait again.
    slot.kon = 0;
    slot.flags |= flagFrequency;
    update(slot);
    voices[size_t(slot.chan)] -= 1;
    owner[size_t(slot.voice)] = freeVoice;
    slot.voice = noVoice;
    slot.status = 0;
}

void AdLibDriver::priority() {
    int inUse = 0;
    for (Slot& slot : slots) {
        if (slot.status == 0) continue;
        const int base = vprot[size_t(slot.chan)] > 63 ? protectedPriority : slot.prio;
        // Each voice a channel holds lowers the rank of its notes. A channel with three voices has
        // 32767 - 3 = 32764 and loses to a waiting note of a channel with none.
        slot.eff = std::max(0, base - voices[size_t(slot.chan)]);
        ++inUse;
    }
    // Each pass moves one voice from the lowest sounding note to the highest waiting one. A tie
    // also moves it, so a new note can replace one of its own channel. The ranks are not
    // recomputed between passes.
    for (int step = 0; step < inUse; ++step) {
        Slot* waiting = nullptr;
        Slot* voiced = nullptr;
        for (Slot& slot : slots) {
            if (slot.status == 0) continue;
            if (slot.voice == noVoice) {
                if (!waiting || slot.eff >= waiting->eff) waiting = &slot;
            } else if (!voiced || slot.eff <= voiced->eff) {
                voiced = &slot;
            }
        }
        if (!waiting || !voiced || waiting->eff == 0 || waiting->eff < voiced->eff) return;
        // The voice number is read first because `release` clears it.
        const int v = voiced->voice;
        release(*voiced);
        take(*waiting, v);
        update(*waiting);
    }
}

void AdLibDriver::serve() {
    if (++serves == priorityPeriod) {
        serves = 0;
        priority();
    }
}

// Returns the F-number and the block for the slot's note with its channel's bend.
std::pair<int, int> AdLibDriver::frequency(const Slot& slot) const {
    const int bend = (bendMSB[size_t(slot.chan)] * 128 + bendLSB[size_t(slot.chan)]) - 8192;
    int n = slot.note + slot.transpose;
    while (n < 12) n += 12;
    int h = n - 12;
    while (h >= 96) h -= 12;
    // The sum is in 1/256 semitones. A full downward bend gives -256 x 12 = -3072, one octave. The
    // 8 rounds to the nearest 1/16 semitone, the step of the table.
    const int a = h * 256 + (bend >> 5) * 12 + 8;
    int x = a >> 4;
    while (x < 0) x += 192;
    while (x >= 1536) x -= 192;
    const int octave = x / 192;
    const int e = freq[size_t(x % 192)];
    // Note 60 gives x = 768, octave 4 and 690, so block 3. Octave 0 would need block -1, so its
    // value is halved in block 0 instead: 690 becomes 345.
    if (e >= 0) return octave == 0 ? std::pair{e >> 1, 0} : std::pair{e, octave - 1};
    // A negative entry gets its halved value back from the low ten bits: -511 gives 513, half of
    // 1026, played one block higher.
    return {e & 0x3FF, octave};
}

}  // namespace quorvane
