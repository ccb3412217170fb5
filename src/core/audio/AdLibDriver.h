// AdLibDriver: turns MIDI channel messages into OPL2 register writes. It keeps each
// channel's controllers, loads a timbre on program change, places up to 16 sounding
// notes (slots) on the chip's 9 voices with a priority scheme, and computes F-numbers
// and blocks with pitch bend. Channels 1-8 are melodic and channel 9 plays the
// percussion bank (bank 127, one timbre per key); notes on other channels are not
// played. The driver never fails: unknown messages are ignored, a note without a
// timbre or a free slot is dropped, and a note that finds no voice waits for one.
//
// Made by the AdLib sequencer, which sends it the music's messages, calls `serve` once
// per service step and takes `writes` after each step. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/audio/AdLibBank.h"
#include "core/formats/Bytes.h"

namespace quorvane {

class AdLibDriver {
public:
    // One register write of the chip.
    struct RegisterWrite {
        int reg = 0;
        int value = 0;

        bool operator==(const RegisterWrite&) const = default;
    };

    // One note, sounding on a voice or waiting for one. The arrays hold
    // [modulator, carrier].
    struct Slot {
        int status = 0;  // 1 in use, 0 free
        int chan = 0;
        int key = 0;        // the key of the note-on
        int note = 0;       // the note played: the key, or the percussion timbre's fixed note
        int transpose = 0;  // the timbre's transpose (0 on the percussion channel)
        int vel = 0;        // after the velocity table
        bool sustained = false;
        int voice = 255;  // 0-8, or 255 while waiting
        int flags = 0;    // registers to write at the next update
        int b0 = 0;       // last value written to the voice's 0xB0 register
        int kon = 0;      // 0x20 while keyed on
        int conn = 0;
        int mask = 0;  // operators that follow the channel level: bit 0 modulator, bit 1 carrier
        int fb = 0;
        int prio = 0;
        int eff = 0;
        std::array<int, 2> ksl{}, avekm{}, ad{}, sr{}, tl{}, mult{}, ws{};

        bool operator==(const Slot&) const = default;
    };

    // Update flags: which registers the next update writes.
    static constexpr int flagOperatorMode = 0x80;  // 0x20, with vibrato from the modulation wheel
    static constexpr int flagLevels = 0x40;        // 0x40
    static constexpr int flagEnvelope = 0x20;      // 0x60 and 0x80
    static constexpr int flagWaveforms = 0x10;     // 0xE0
    static constexpr int flagFeedback = 0x08;      // 0xC0
    static constexpr int flagFrequency = 0x01;     // 0xA0 and 0xB0
    static constexpr int flagsAll = 0xF9;

    static constexpr int noVoice = 255;
    static constexpr int freeVoice = 255;

    AdLibBank bank;
    std::vector<RegisterWrite> writes;  // not yet taken by the sequencer
    std::array<Slot, 16> slots{};
    std::array<int, 9> owner{};   // per voice, the channel using it; 255 = free
    std::array<int, 16> voices{};  // per channel, the voices it uses
    int rr = -1;                   // the voice `assign` probed last
    int serves = 0;                // service steps since the last periodic priority pass
    std::array<int, 16> vol{}, expr{}, pan{}, mod{}, sus{}, bendLSB{}, bendMSB{}, vprot{}, tbank{};
    std::array<std::optional<Bytes>, 16> timbre{};

    // Sets up the chip (a whole register image) and channels 1-9 (controllers, centred
    // pitch bend, the starting programs); the writes wait in `writes`.
    explicit AdLibDriver(AdLibBank bank);

    AdLibDriver(const AdLibDriver&) = delete;
    AdLibDriver& operator=(const AdLibDriver&) = delete;

    // Applies one MIDI message (status byte and data bytes; missing data bytes count as
    // 0, data bytes are taken to 7 bits).
    void send(ByteView message);
    // One service step: every 24th step runs a priority pass.
    void serve();

    // The F-number (10 bits) and block (0-7) of a slot's note with its channel's bend.
    std::pair<int, int> frequency(const Slot& slot) const;

private:
    void noteOn(int chan, int key, int velocity);
    void noteOff(int chan, int key);
    void releaseSustain(int chan);
    void update(Slot& slot);
    void assign(Slot& slot);
    void take(Slot& slot, int voice);
    void release(Slot& slot);
    void priority();
    void controller(int chan, int number, int value);
    void flagChannel(int chan, int flags);
    void emit(int reg, int value) { writes.push_back({reg, value}); }
};

}  // namespace quorvane
