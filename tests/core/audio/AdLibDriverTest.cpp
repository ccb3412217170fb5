/*
 * Checks how the driver turns raw MIDI messages into OPL2 register writes, mostly by comparing the
 * exact list of writes, order included. A small bank of hand-made timbres feeds a driver subclass
 * whose helpers send one message and hand back just the writes it caused. Notes live in slots and
 * sound on nine voices, so the tests also read the slots, owners and voice counts that persist
 * between messages. The later tests build on that state: releases under the pedal, voice stealing,
 * and notes that wait for a voice.
 */
#include "core/audio/AdLibDriver.h"

#include <gtest/gtest.h>

#include "support/MusicWriter.h"

namespace quorvane {
namespace {

using W = AdLibDriver::RegisterWrite;
using Writes = std::vector<W>;

// A timbre with a distinct value in every field: additive, so both operators follow the
// channel level.
test::AdLibTimbreWriter additive() {
    test::AdLibTimbreWriter t;
    t.modulator = {0xA3, 0x4A, 0xF2, 0x35, 0x01};
    // The low bit of the feedback byte picks the OPL2 connection: 1 mixes both operators into the
    // output, 0 makes the first modulate the second. Hence 0x0B here and 0x0A for the FM variant
    // in testBank.
    t.feedback = 0x0B;
    t.carrier = {0x21, 0x85, 0xE4, 0x26, 0x02};
    return t;
}

// Channel 1 starts on program 68 and channel 2 on 48; the percussion bank holds key 36.
AdLibBank testBank() {
    AdLibBank b;
    b.timbres[68] = additive().bytes();
    test::AdLibTimbreWriter fm = additive();
    fm.feedback = 0x0A;
    fm.transpose = -12;
    b.timbres[48] = fm.bytes();
    test::AdLibTimbreWriter drum = additive();
    drum.transpose = 50;
    // Percussion timbres are keyed by bank 127 and the struck key: 127 * 256 + 36. Channel 9 looks
    // its notes up there.
    b.timbres[127 * 256 + 36] = drum.bytes();
    return b;
}

// A driver past its start-up, with no writes left.
struct Driver : AdLibDriver {
    // The base constructor fills writes with the start-up image, which would otherwise appear in
    // the result of the first message.
    Driver() : AdLibDriver(testBank()) { writes.clear(); }
    Writes send(const Bytes& message) {
        AdLibDriver::send(message);
        // Exchanging the list for an empty one keeps calls independent: each result holds one
        // message's writes. Code that calls serve() directly must empty writes itself.
        return std::exchange(writes, {});
    }
    Writes on(int chan, int key, int velocity = 127) { return send({uint8_t(0x90 + chan), uint8_t(key), uint8_t(velocity)}); }
    Writes off(int chan, int key) { return send({uint8_t(0x80 + chan), uint8_t(key), 0}); }
    Writes control(int chan, int number, int value) { return send({uint8_t(0xB0 + chan), uint8_t(number), uint8_t(value)}); }
};

// The whole update of a new voice for the additive timbre: voice v's modulator and
// carrier register offsets m and c, then the frequency.
Writes voiceWrites(int v, int m, int c, int a0, int b0) {
    // The order is part of the expectation: the carrier's 0xE0 write precedes the modulator's, and
    // 0xB0 comes last because it holds the key-on bit, so the voice is fully set up before it
    // sounds.
    return {{0x20 + m, 0xA3}, {0x20 + c, 0x21}, {0x40 + m, 0x4A}, {0x40 + c, 0x85}, {0x60 + m, 0xF2},
            {0x60 + c, 0xE4}, {0x80 + m, 0x35}, {0x80 + c, 0x26}, {0xE0 + c, 0x02}, {0xE0 + m, 0x01},
            {0xC0 + v, 0x0B}, {0xA0 + v, a0},   {0xB0 + v, b0}};
}

TEST(AdLibDriver, StartUpWritesAWholeRegisterImageAndSetsUpChannels) {
    AdLibDriver driver(testBank());
    ASSERT_EQ(driver.writes.size(), 0xF5u);
    for (size_t i = 0; i < driver.writes.size(); ++i) EXPECT_EQ(driver.writes[i].reg, int(i) + 1);
    const std::pair<int, int> values[] = {{0x01, 0x20}, {0x02, 0}, {0x04, 0x60}, {0x20, 0x01}, {0x35, 0x01}, {0x36, 0},
                                          {0x40, 0x3F}, {0x55, 0x3F}, {0x60, 0xFF}, {0x75, 0xFF}, {0x80, 0x0F},
                                          {0x95, 0x0F}, {0xA0, 0},    {0xBD, 0xC0}, {0xC8, 0},    {0xF5, 0}};
    // The image starts at register 1, so register reg sits at index reg - 1.
    for (const auto& [reg, value] : values) EXPECT_EQ(driver.writes[size_t(reg - 1)].value, value) << std::hex << reg;
    for (int c = 1; c <= 9; ++c) {
        EXPECT_EQ(driver.vol[size_t(c)], 127);
        EXPECT_EQ(driver.expr[size_t(c)], 127);
        EXPECT_EQ(driver.pan[size_t(c)], 64);
        EXPECT_EQ(driver.bendMSB[size_t(c)], 64);
    }
    EXPECT_EQ(driver.vol[0], 0);
    // The presence of a timbre shows which start programs the bank could supply: 68 and 48 exist
    // in testBank, so channels 1 and 2 can play at once.
    EXPECT_TRUE(driver.timbre[1].has_value());
    EXPECT_TRUE(driver.timbre[2].has_value());
    EXPECT_FALSE(driver.timbre[3].has_value()) << "program 95 is not in the bank";
}

// 690 is 0x2B2, so 0xA0 gets the low byte 0xB2, and 0xB0 gets key-on 0x20, block 3 shifted left by
// two (0x0C) and the top bits 2: 0x2E. A note-off writes the same byte without 0x20, giving 0x0E,
// which keeps the pitch while the note fades.
TEST(AdLibDriver, NotesTakeVoicesInTurnAndKeyOff) {
    Driver d;
    // Key 60: 1/16-semitone index 768, octave 4: F-number 690 in block 3.
    EXPECT_EQ(d.on(1, 60), voiceWrites(0, 0x00, 0x03, 0xB2, 0x2E));
    EXPECT_EQ(d.on(1, 62), voiceWrites(1, 0x01, 0x04, 0x06, 0x2F));  // 774 in block 3
    EXPECT_EQ(d.on(1, 48), voiceWrites(2, 0x02, 0x05, 0xB2, 0x2A));
    EXPECT_EQ(d.owner[0], 1);
    EXPECT_EQ(d.voices[1], 3);
    EXPECT_EQ(d.off(1, 60), (Writes{{0xB0, 0x0E}}));
    EXPECT_EQ(d.on(1, 62, 0), (Writes{{0xB1, 0x0F}})) << "velocity 0 is a note-off";
    // An owner of 255 marks a free voice.
    EXPECT_EQ(d.owner[0], 255);
    EXPECT_EQ(d.voices[1], 1);
    // The round robin goes on from voice 2, not back to the freed voice 0.
    EXPECT_EQ(d.on(1, 60)[0], (W{0x20 + 0x08, 0xA3}));
    EXPECT_EQ(d.off(1, 61), Writes{}) << "no such note";
    EXPECT_EQ(d.off(2, 60), Writes{}) << "another channel's note";
}

TEST(AdLibDriver, NotesOutsideTheMelodicAndPercussionChannelsAreIgnored) {
    Driver d;
    // Channels 0 and 10 are given a valid timbre so that their silence can come only from the
    // channel number.
    d.timbre[0] = d.timbre[1];
    d.timbre[10] = d.timbre[1];
    EXPECT_EQ(d.on(0, 60), Writes{});
    EXPECT_EQ(d.on(10, 60), Writes{});
    EXPECT_EQ(d.on(3, 60), Writes{}) << "a channel without a timbre";
    EXPECT_EQ(d.send({0xC1, 99}), Writes{});
    EXPECT_EQ(d.on(1, 60), Writes{}) << "a program the bank lacks leaves the channel without a timbre";
    // In turn: an empty message, data bytes without a status, key pressure, channel pressure,
    // system exclusive and a meta event.
    for (const Bytes& message : std::vector<Bytes>{{}, {0x3C, 0x40}, {0xA1, 60, 10}, {0xD1, 10}, {0xF0, 1, 2}, {0xFF, 0x2F}}) {
        EXPECT_EQ(d.send(message), Writes{});
    }
    EXPECT_TRUE(std::all_of(d.slots.begin(), d.slots.end(), [](const AdLibDriver::Slot& s) { return s.status == 0; }));
}

// The channel level s(s(volume x expression) x velocity) scales the operators that
// follow it; the modulator of an FM timbre keeps its own level.
TEST(AdLibDriver, LevelsFollowVolumeExpressionAndVelocity) {
    // The low six bits of a 0x40 register are attenuation, 63 being silent, and the top two bits
    // must survive scaling. For 0x4A the attenuation is 10, a loudness of 53; at volume 64 it
    // becomes 0x65, attenuation 37 and loudness 26, about half.
    struct Case {
        int chan, vol, expr, velocity;
        Writes levels;
    };
    const Case cases[] = {
        {1, 127, 127, 127, {{0x40, 0x4A}, {0x43, 0x85}}},
        {1, 0, 127, 127, {{0x40, 0x7F}, {0x43, 0xBF}}},
        {1, 64, 127, 127, {{0x40, 0x65}, {0x43, 0xA2}}},
        {1, 127, 127, 1, {{0x40, 0x5D}, {0x43, 0x9A}}},
        {1, 127, 127, 0xFF, {{0x40, 0x4A}, {0x43, 0x85}}},  // a data byte is 7 bits
        {1, 127, 127, 0x81, {{0x40, 0x5D}, {0x43, 0x9A}}},
        {2, 0, 127, 127, {{0x40, 0x4A}, {0x43, 0xBF}}},
    };
    for (const Case& c : cases) {
        Driver d;
        ASSERT_FALSE(d.on(c.chan, 60, c.velocity).empty());
        d.control(c.chan, 11, c.expr);
        EXPECT_EQ(d.control(c.chan, 7, c.vol), c.levels) << c.vol << " " << c.expr << " " << c.velocity;
        // A pan change still rewrites the levels, with unchanged values.
        EXPECT_EQ(d.control(c.chan, 10, 0), c.levels) << "pan takes no part";
    }
}

TEST(AdLibDriver, StatusAndDataBytesAreMaskedAndPaddedAsMIDI) {
    Driver a;
    Driver b;
    // Masking to seven bits turns key 0xBC into 0x3C and velocity 0xFF into 0x7F, so both drivers
    // must produce equal writes.
    EXPECT_EQ(a.on(1, 0xBC, 0xFF), b.on(1, 0x3C, 0x7F));
    EXPECT_EQ(a.send({0x91}), Writes{}) << "missing data bytes: a note-on of velocity 0";
    EXPECT_EQ(a.send({0x81, 0x3C}), (Writes{{0xB0, 0x0E}}));
}

// Full bend spans an octave each way: MSB 0x50 is 16 of 64 steps up, or 3 semitones, taking note
// 60 from 690 to 820 in block 3. Note 12 would need a block below 0, so its F-number is halved to
// 345 instead. At the top, 40 + 100 = 140 still yields a result within block 7.
TEST(AdLibDriver, FrequencyWithTransposeAndBend) {
    struct Case {
        int note, transpose, lsb, msb, fnum, block;
    };
    const Case cases[] = {
        {12, 0, 0, 64, 345, 0},    {0, 0, 0, 64, 345, 0},      {24, 0, 0, 64, 690, 0},   {36, 0, 0, 64, 690, 1},
        {19, 0, 0, 64, 517, 0},    {48, -12, 0, 64, 690, 1},   {36, 0, 127, 127, 687, 2}, {36, 0, 0, 0, 690, 0},
        {127, 0, 0, 64, 517, 7},   {60, 0, 0, 0x50, 820, 3},  {40, 100, 0, 64, 547, 7},
    };
    for (const Case& c : cases) {
        Driver d;
        // The bend belongs to the channel, so the hand-made slot must name channel 1 to pick it
        // up.
        d.send({0xE1, uint8_t(c.lsb), uint8_t(c.msb)});
        AdLibDriver::Slot slot;
        slot.chan = 1;
        slot.note = c.note;
        slot.transpose = c.transpose;
        EXPECT_EQ(d.frequency(slot), std::pair(c.fnum, c.block)) << c.note << " " << c.transpose << " " << c.msb;
    }
}

// Only channel 1's voice may be rewritten, although channel 2 sounds too. Modulation of 64 or more
// sets bit 0x40, the vibrato bit, in both operators' 0x20 registers: 0xA3 becomes 0xE3. A value of
// 63 clears it again.
TEST(AdLibDriver, PitchBendAndModulationRewriteSoundingNotes) {
    Driver d;
    d.on(1, 36);
    d.on(2, 60);
    EXPECT_EQ(d.send({0xE1, 0x7F, 0x7F}), (Writes{{0xA0, 0xAF}, {0xB0, 0x2A}}));
    EXPECT_EQ(d.control(1, 1, 64), (Writes{{0x20, 0xE3}, {0x23, 0x61}}));
    EXPECT_EQ(d.control(1, 1, 63), (Writes{{0x20, 0xA3}, {0x23, 0x21}}));
    EXPECT_EQ(d.control(1, 121, 0), (Writes{{0x20, 0xA3}, {0x23, 0x21}, {0x40, 0x4A}, {0x43, 0x85}, {0xA0, 0xB2}, {0xB0, 0x26}}))
        << "reset controllers: wheel, levels and the centred bend";
    EXPECT_EQ(d.control(3, 7, 100), Writes{}) << "no notes on the channel";
}

TEST(AdLibDriver, PercussionPlaysTheKeysTimbreAtItsFixedNote) {
    Driver d;
    // Note 50: index 608, octave 3: 774 in block 2; the timbre's transpose is the note.
    EXPECT_EQ(d.on(9, 36), voiceWrites(0, 0x00, 0x03, 0x06, 0x2B));
    EXPECT_EQ(d.slots[0].note, 50);
    // The slot's transpose is zero because the timbre's 50 has already become the note; adding it
    // again would shift the pitch. The note-off below still matches on the struck key 36, not on
    // 50.
    EXPECT_EQ(d.slots[0].transpose, 0);
    EXPECT_EQ(d.on(9, 37), Writes{});
    EXPECT_EQ(d.off(9, 36), (Writes{{0xB0, 0x0B}}));
}

TEST(AdLibDriver, SustainPedalHoldsNotesUntilReleased) {
    Driver d;
    d.on(1, 60);
    d.on(1, 64);
    d.control(1, 64, 64);
    EXPECT_EQ(d.off(1, 60), Writes{});
    EXPECT_TRUE(d.slots[0].sustained);
    // Another pedal value of 64 or more is still "down" and must not release the held note.
    EXPECT_EQ(d.control(1, 64, 100), Writes{});
    EXPECT_EQ(d.control(1, 64, 63), (Writes{{0xB0, 0x0E}}));
    EXPECT_EQ(d.slots[0].status, 0);
    EXPECT_EQ(d.slots[1].status, 1) << "a held key stays";

    d.control(1, 64, 127);
    d.off(1, 64);
    EXPECT_EQ(d.control(1, 121, 0).front(), (W{0xB1, 0x0F})) << "reset controllers lifts the pedal";
    d.on(1, 60);
    d.on(1, 62);
    // The new notes took voices 2 and 3, since the round robin moved on past the two freed voices.
    EXPECT_EQ(d.control(1, 123, 0), (Writes{{0xB2, 0x0E}, {0xB3, 0x0F}})) << "all notes off";
}

TEST(AdLibDriver, SixteenNotesAtMostAndTheNewestStealsAmongEquals) {
    Driver d;
    for (int k = 0; k < 9; ++k) d.on(1, 40 + k);
    // All nine voices are busy and every note of the channel has the same priority: the
    // tenth note takes the voice of the newest sounding note.
    const Writes tenth = d.on(1, 49);
    ASSERT_FALSE(tenth.empty());
    // Masking with 0xDF clears the key-on bit: the old note is silenced on voice 8 before the new
    // one is written there.
    EXPECT_EQ(tenth.front(), (W{0xB8, d.slots[8].b0 & 0xDF}));
    EXPECT_EQ(d.slots[8].status, 0);
    EXPECT_EQ(d.slots[9].voice, 8);

    // Nine notes of a protected channel keep their voices; seven more notes wait.
    Driver full;
    // Controller 112 at 127 protects the channel, so channel 1's notes cannot take its voices.
    // They still occupy slots with status 1, and 9 + 7 fills all sixteen.
    full.control(2, 112, 127);
    for (int k = 0; k < 9; ++k) full.on(2, 50 + k);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(full.on(1, 60 + k), Writes{});
    EXPECT_TRUE(std::all_of(full.slots.begin(), full.slots.end(), [](const AdLibDriver::Slot& s) { return s.status == 1; }));
    const auto before = full.slots;
    // Even a note of the protected channel is refused: slots have run out, and no waiting note is
    // evicted for it.
    EXPECT_EQ(full.on(2, 80), Writes{});
    EXPECT_EQ(full.slots, before) << "the seventeenth note is dropped";
}

// A waiting note of an unprotected channel gets the voice a protected note frees, at
// once, or a voice the periodic priority pass takes once protection ends.
TEST(AdLibDriver, WaitingNotesGetFreedVoicesAtOnceAndStealAtThePriorityPass) {
    for (const bool byNoteOff : {true, false}) {
        Driver d;
        d.control(2, 112, 127);
        for (int k = 0; k < 9; ++k) d.on(2, 50 + k);
        EXPECT_EQ(d.on(1, 60), Writes{}) << "a protected channel's notes outrank it";
        // Voice 255 means the note holds a slot but no voice yet.
        ASSERT_EQ(d.slots[9].voice, 255);
        if (byNoteOff) {
            Writes writes = d.off(2, 53);
            // One key-off for the old note plus the thirteen writes of a full voice update.
            ASSERT_EQ(writes.size(), 14u);
            EXPECT_EQ(writes[0], (W{0xB3, d.slots[3].b0 & 0xDF}));
            writes.erase(writes.begin());
            EXPECT_EQ(writes, voiceWrites(3, 0x08, 0x0B, 0xB2, 0x2E));
        } else {
            d.control(2, 112, 0);
            // The priority pass runs on every 24th serve, so 23 serves must leave the waiting note
            // silent.
            for (int s = 0; s < 23; ++s) {
                d.serve();
                EXPECT_TRUE(d.writes.empty());
            }
            d.serve();
            Writes writes = std::exchange(d.writes, {});
            ASSERT_EQ(writes.size(), 14u);
            EXPECT_EQ(writes[0].reg, 0xB8);
            writes.erase(writes.begin());
            EXPECT_EQ(writes, voiceWrites(8, 0x12, 0x15, 0xB2, 0x2E));
        }
        EXPECT_EQ(d.voices[1], 1);
        EXPECT_EQ(d.voices[2], 8);
    }
}

}  // namespace
}  // namespace quorvane
