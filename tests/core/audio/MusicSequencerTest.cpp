/*
 * Plays small synthetic songs through MusicSequencer and compares the MIDI events it returns, with
 * their times. Commands such as request and setVolume go in with a time in seconds, advance hands
 * over the events collected up to a later time, and times must not run backwards. Two clocks
 * explain the expected numbers: notes move in steps of 1/120 s, while a change that waits for a
 * bar or for the end of a piece is made at a poll, every 1/30 s.
 */
#include "core/audio/MusicSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "support/Fuzz.h"
#include "support/MusicWriter.h"
#include "support/Python.h"
#include "support/StandardMIDIFile.h"

namespace quorvane {

// Readable events in failure messages: the step (or the exact time) and the bytes.
void PrintTo(const MusicMIDIEvent& event, std::ostream* os) {
    *os << "{" << event.time * 120 << "/120:";
    // A uint8_t goes to a stream as a character, so it is widened to int first; std::dec keeps hex
    // from leaking into later numbers.
    for (uint8_t b : event.bytes) *os << " " << std::hex << std::setw(2) << std::setfill('0') << int(b) << std::dec;
    *os << "}";
}

namespace {

using test::MusicFlexWriter;
using test::XMIDIWriter;
using Change = MusicSequencer::ServingChange;

// An event at a player step (1/120 s) or at a poll (1/30 s).
MusicMIDIEvent atStep(int64_t step, Bytes bytes) { return {double(step) / 120, std::move(bytes)}; }
// Poll n falls on step 4n: poll 61 is step 244, a little over 2.03 s. The expected lists mix both
// helpers, so a note-off at step 254 comes ten steps after poll 61.
MusicMIDIEvent atPoll(int64_t poll, Bytes bytes) { return {double(poll) / 30, std::move(bytes)}; }
Bytes on(int key, int velocity = 100, int channel = 0) { return {uint8_t(0x90 + channel), uint8_t(key), uint8_t(velocity)}; }
Bytes off(int key, int channel = 0) { return {uint8_t(0x80 + channel), uint8_t(key), 0}; }

// A music archive built song by song, and a sequencer over it.
struct Rig {
    // Songs a test does not set keep the writer's own content, and some tests lean on it: song 4
    // then gives a note with key 44 and song 7 one with key 47.
    MusicFlexWriter writer;
    std::unique_ptr<MusicSequencer> sequencer;

    Rig& song(int s, const XMIDIWriter& w) {
        writer.song(s, w.bytes());
        return *this;
    }
    // Builds the archive from the writer as it stands, so songs and rows must be set before the
    // call. A second call destroys the earlier sequencer, and the reference returned for it
    // dangles. An empty volume means that channel volumes are sent unscaled.
    MusicSequencer& make(std::optional<int64_t> volume = 100) {
        auto library = std::make_shared<MusicLibrary>(writer.build(), MusicArrangement::generalMIDI);
        sequencer = std::make_unique<MusicSequencer>(std::move(library), volume);
        return *sequencer;
    }
};

// The note-on keys among the events, in order.
std::vector<int> noteOnKeys(const std::vector<MusicMIDIEvent>& events, int key = -1) {
    std::vector<int> keys;
    for (const auto& e : events) {
        if ((e.bytes[0] & 0xF0) == 0x90 && (key < 0 || e.bytes[1] == key)) keys.push_back(e.bytes[1]);
    }
    return keys;
}

std::vector<int64_t> noteOnSteps(const std::vector<MusicMIDIEvent>& events, int key) {
    std::vector<int64_t> steps;
    for (const auto& e : events) {
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[1] == key) steps.push_back(stepOf(e.time));
    }
    return steps;
}

// Two notes, then silence until tick 120.
XMIDIWriter twoNotes() {
    XMIDIWriter w;
    w.program(0, 5).controller(0, 7, 100).note(0, 60, 100, 60).delay(60).note(0, 62, 90, 30).delay(60).endOfTrack();
    return w;
}

TEST(MusicSequencer, PlaysASongsItemsAtTheirSteps) {
    Rig rig;
    rig.song(0, twoNotes());
    MusicSequencer& seq = rig.make(50);
    seq.request(0, 0);
    const std::vector<MusicMIDIEvent> expected{
        atStep(0, {0xC0, 5}), atStep(0, {0xB0, 7, 50}), atStep(0, on(60)),
        atStep(60, off(60)),  atStep(60, on(62, 90)),   atStep(90, off(62)),
    };
    // 0.4 s is step 48, before the second note, so this call gives the three events of step 0 and
    // the next call the rest. Volume 50 turns the song's channel volume of 100 into 50.
    EXPECT_EQ(seq.advance(0.4), (std::vector<MusicMIDIEvent>(expected.begin(), expected.begin() + 3)));
    EXPECT_EQ(seq.advance(5), (std::vector<MusicMIDIEvent>(expected.begin() + 3, expected.end())));
    EXPECT_EQ(seq.main->status, 2);
    EXPECT_EQ(seq.songID, 0);
    EXPECT_EQ(seq.takeServingChanges(), (std::vector<Change>{{0, true}}));
    EXPECT_TRUE(seq.takeServingChanges().empty());
    // Earlier than the last call, or no time the clocks can reach: nothing.
    for (double time : {4.9, std::nan(""), HUGE_VAL}) {
        // The clock has to stay at 5 through all three calls: an infinite lastTime would leave no
        // later time to accept.
        seq.request(1, time);
        seq.setVolume(10, time);
        EXPECT_TRUE(seq.advance(time).empty());
    }
    EXPECT_EQ(seq.lastTime, 5);
    EXPECT_EQ(seq.songID, 0);

    // The same request again does nothing; without a volume channel volumes pass as they are.
    Rig plain;
    plain.song(0, twoNotes());
    MusicSequencer& unscaled = plain.make(std::nullopt);
    unscaled.request(0, 0);
    unscaled.request(0, 0.1);
    const auto events = unscaled.advance(5);
    EXPECT_EQ(events[1], atStep(0, {0xB0, 7, 100}));
    EXPECT_EQ(noteOnKeys(events), (std::vector<int>{60, 62}));
}

TEST(MusicSequencer, ChannelVolumeIsScaledByTheMusicVolume) {
    const std::vector<std::tuple<std::optional<int64_t>, int, int>> cases{
        {100, 100, 100}, {50, 100, 50}, {127, 100, 127}, {300, 100, 127}, {-5, 100, 0},
        {std::nullopt, 100, 100}, {33, 127, 41}, {100, 200, 127},
    };
    Rig rig;
    // The value sent is value * volume / 100, cut to a whole number and held within 0 to 127: 127
    // at volume 33 is 41.91 and goes out as 41, while 100 at volume 300 goes out as 127.
    for (const auto& [volume, value, sent] : cases) {
        MusicSequencer& seq = rig.make(volume);
        seq.put({0xB3, 7, uint8_t(value)}, nullptr, 1.5);
        seq.put({0xB3, 10, uint8_t(value)}, nullptr, 1.5);  // other controllers pass unchanged
        EXPECT_EQ(seq.advance(0), (std::vector<MusicMIDIEvent>{{1.5, {0xB3, 7, uint8_t(sent)}}, {1.5, {0xB3, 10, uint8_t(value)}}}));
        // cc7 keeps the value as it was put, by channel, not the scaled one, so that a later
        // volume change can start from it.
        EXPECT_EQ(seq.cc7, (std::map<int, int>{{3, value}}));
    }
}

TEST(MusicSequencer, CountedLoopsRepeatTheirBodyAndEndlessOnesForEver) {
    auto song = [](int count) {
        XMIDIWriter w;
        w.program(0, 1).forLoop(0, count).note(0, 60, 100, 10).delay(20).next(0).note(0, 70, 100, 10).delay(10).endOfTrack();
        return w;
    };
    Rig rig;
    rig.song(1, song(3)).song(2, song(0));
    MusicSequencer& seq = rig.make();
    seq.request(1, 0);
    // A count of 3 means three passes in all, not three repeats after the first: key 60 comes at
    // 0, 20 and 40, and key 70 follows at 60.
    EXPECT_EQ(seq.advance(2), (std::vector<MusicMIDIEvent>{
                                  atStep(0, {0xC0, 1}), atStep(0, on(60)), atStep(10, off(60)),
                                  atStep(20, on(60)), atStep(30, off(60)), atStep(40, on(60)), atStep(50, off(60)),
                                  atStep(60, on(70)), atStep(70, off(70)),
                              }));

    seq.request(2, 2);
    const auto events = seq.advance(12);
    std::vector<int64_t> expected;
    // The song begins at 2 s, step 240, and comes round every 20 steps up to and including step
    // 1440, which is 12 s: 61 passes.
    for (int64_t step = 240; step <= 1440; step += 20) expected.push_back(step);
    EXPECT_EQ(noteOnSteps(events, 60), expected);
    EXPECT_TRUE(noteOnSteps(events, 70).empty());
    EXPECT_TRUE(seq.warnings.empty());
}

TEST(MusicSequencer, ALoopThatTakesNoTimeEndsWithAWarning) {
    Rig rig;
    XMIDIWriter empty;  // FOR directly followed by NEXT, for ever
    // Followed to the letter, this song would hold the player on one tick for ever. The loop is
    // given up and what follows keeps its time: the delay of 30 puts key 61 at step 30.
    empty.note(0, 60, 100, 10).forLoop(0, 0).next(0).delay(30).note(0, 61, 100, 10).delay(10).endOfTrack();
    XMIDIWriter oneTick;  // a body all on one tick, nested in a counted loop on the same tick
    oneTick.delay(5).forLoop(0, 200).forLoop(0, 0).note(0, 62, 100, 5).next(0).next(0).delay(40).endOfTrack();
    rig.song(3, empty).song(4, oneTick);
    MusicSequencer& seq = rig.make();
    seq.request(3, 0);
    EXPECT_EQ(seq.advance(1), (std::vector<MusicMIDIEvent>{atStep(0, on(60)), atStep(10, off(60)),
                                                            atStep(30, on(61)), atStep(40, off(61))}));
    EXPECT_EQ(seq.warnings, (std::vector<std::string>{"music loop that takes no time ended"}));
    seq.request(4, 1);
    const auto events = seq.advance(2);
    // The counted loop plays its 200 passes at once, the endless one in it once each.
    EXPECT_EQ(noteOnSteps(events, 62), std::vector<int64_t>(200, 120));
    EXPECT_EQ(seq.warnings.size(), 1u);
}

TEST(MusicSequencer, ACountedLoopThatTakesNoTimePlaysItsCountAtOnce) {
    // A body of one note on one tick, in loops of these counts nested outermost first.
    const auto song = [](const std::vector<int>& counts) {
        XMIDIWriter w;
        for (const int count : counts) w.forLoop(0, count);
        w.note(0, 60, 100, 10);
        for (size_t i = 0; i < counts.size(); ++i) w.next(0);
        return w.delay(30).note(0, 61, 100, 10).delay(10).endOfTrack();
    };
    const struct {
        std::vector<int> counts;
        size_t passes;
    } cases[] = {
        {{1}, 1},
        {{3}, 3},
        {{3, 2}, 6},
        {{127, 127}, 127 * 127},  // two of the largest count play whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.counts));
        Rig rig;
        rig.song(0, song(c.counts));
        MusicSequencer& seq = rig.make();
        seq.request(0, 0);
        const auto events = seq.advance(1);
        EXPECT_EQ(noteOnSteps(events, 60), std::vector<int64_t>(c.passes, 0));
        EXPECT_EQ(noteOnSteps(events, 61), (std::vector<int64_t>{30}));
        EXPECT_TRUE(seq.warnings.empty());
    }

    // Three nested would repeat two million times at one instant: the repeats stop
    // with a warning and the song goes on.
    Rig rig;
    rig.song(0, song({127, 127, 127}));
    MusicSequencer& seq = rig.make();
    seq.request(0, 0);
    const auto events = seq.advance(1);
    // The full count would be 2048383. The test asks for fewer and fixes no exact limit, but a
    // limit must still let the 16129 passes of the two-loop case above play whole.
    EXPECT_LT(noteOnSteps(events, 60).size(), size_t(127 * 127 * 127));
    EXPECT_EQ(noteOnSteps(events, 61), (std::vector<int64_t>{30}));
    EXPECT_EQ(seq.warnings, (std::vector<std::string>{"music loop that takes no time ended"}));
}

TEST(MusicSequencer, AZeroLengthNoteOnTheLastTickIsTurnedOffAtTheEnd) {
    Rig rig;
    // Key 61 begins on the tick that ends the song, so no later tick is left to turn it off.
    // Unless the end does it, the note hangs.
    rig.song(0, XMIDIWriter().note(0, 60, 100, 30).delay(30).note(0, 61, 100, 0).endOfTrack());
    MusicSequencer& seq = rig.make();
    seq.request(0, 0);
    EXPECT_EQ(seq.advance(1), (std::vector<MusicMIDIEvent>{atStep(0, on(60)), atStep(30, off(60)),
                                                            atStep(30, on(61)), atStep(30, off(61))}));
}

// Song 4 holds a long note over bar 1 (from 0 s) and bar 2 (from 2 s); song 5 is short.
Rig barRig(const std::string& transition) {
    Rig rig;
    rig.song(4, XMIDIWriter().bar(0, 1).note(0, 50, 100, 480).delay(240).bar(0, 2).delay(240).endOfTrack());
    rig.song(5, XMIDIWriter().note(0, 51, 100, 10).delay(10).endOfTrack());
    rig.writer.transitionRows = {"SONG04.xmi SONG05.xmi " + transition};
    // Piece 1 lasts 60 steps and has no bar marker. Piece 2 has bars at 0 and 120 under a note of
    // 240 steps, so a cut at its second bar shows as an early note-off.
    rig.writer.transitions = {XMIDIWriter().note(0, 70, 100, 60).delay(60).endOfTrack().bytes(),
                              XMIDIWriter().bar(0, 1).note(0, 71, 100, 240).delay(120).bar(0, 2).delay(120).endOfTrack().bytes()};
    return rig;
}

TEST(MusicSequencer, ASongWithoutATransitionRowChangesAtOnce) {
    Rig rig;
    rig.song(2, XMIDIWriter().controller(0, 64, 127).note(0, 50, 100, 600).delay(600).endOfTrack());
    rig.song(3, XMIDIWriter().note(0, 51, 100, 10).delay(10).endOfTrack());
    MusicSequencer& seq = rig.make();
    seq.request(2, 0);
    EXPECT_EQ(seq.advance(0.5), (std::vector<MusicMIDIEvent>{atStep(0, {0xB0, 64, 127}), atStep(0, on(50))}));
    // The old song is silenced before the new one speaks: its note goes off, then the pedal,
    // controller 64, is released. A pedal left down would keep the old sound under the new song.
    seq.request(3, 1);
    EXPECT_EQ(seq.advance(1.5), (std::vector<MusicMIDIEvent>{atStep(120, off(50)), atStep(120, {0xB0, 64, 0}),
                                                              atStep(120, on(51)), atStep(130, off(51))}));
    EXPECT_EQ(seq.takeServingChanges(), (std::vector<Change>{{0, true}, {1, true}}));
}

TEST(MusicSequencer, ATransitionValueOfZeroChangesAtTheNextBar) {
    Rig rig = barRig("0");
    MusicSequencer& seq = rig.make();
    seq.request(4, 0);
    seq.request(5, 0.5);
    EXPECT_EQ(seq.wait, (MusicSequencer::Wait{5, 0}));
    EXPECT_EQ(seq.ref, 1);
    EXPECT_EQ(seq.advance(2), (std::vector<MusicMIDIEvent>{atStep(0, on(50))}));
    // Bar 2 begins at 2 s, after that instant's poll; the next poll makes the change.
    EXPECT_EQ(seq.advance(3), (std::vector<MusicMIDIEvent>{atPoll(61, off(50)), atPoll(61, on(51)), atStep(254, off(51))}));
    EXPECT_EQ(seq.songID, 5);
}

TEST(MusicSequencer, ATransitionPiecePlaysOutBeforeTheNextSongBegins) {
    // Piece 1 has no bar: it plays to its end; the song begins at the poll after it.
    Rig whole = barRig("1");
    MusicSequencer& seq = whole.make();
    seq.request(4, 0);
    seq.request(5, 0.5);
    // The piece starts at step 244 and runs 60 steps to 304, which is poll 76. The song begins one
    // poll later, at 77 or step 308, and its note of ten steps ends at 318.
    EXPECT_EQ(seq.advance(3), (std::vector<MusicMIDIEvent>{
                                  atStep(0, on(50)), atPoll(61, off(50)), atPoll(61, on(70)), atStep(304, off(70)),
                                  atPoll(77, on(51)), atStep(318, off(51)),
                              }));
    EXPECT_FALSE(seq.transition);
    EXPECT_FALSE(seq.after);

    // Piece 2 plays through its first bar; the song begins at the poll after bar 2 starts.
    Rig bars = barRig("2");
    MusicSequencer& barred = bars.make();
    barred.request(4, 0);
    barred.request(5, 0.5);
    // Bar 2 of the piece falls at 244 + 120 = 364, which is poll 91, so the song begins at poll
    // 92, step 368. The piece's own note would have lasted until 484 and is cut there.
    EXPECT_EQ(barred.advance(4), (std::vector<MusicMIDIEvent>{
                                     atStep(0, on(50)), atPoll(61, off(50)), atPoll(61, on(71)),
                                     atPoll(92, off(71)), atPoll(92, on(51)), atStep(378, off(51)),
                                 }));

    // A negative value plays the piece over the old song, which goes on until the piece is over.
    Rig over = barRig("!1");
    MusicSequencer& layered = over.make();
    layered.request(4, 0);
    layered.request(5, 0.5);
    // The value !1 is read as -1. Unlike in the first case, key 50 gets no note-off at poll 61: it
    // sounds under the piece until poll 77, where song 5 begins.
    EXPECT_EQ(layered.advance(3), (std::vector<MusicMIDIEvent>{
                                      atStep(0, on(50)), atPoll(61, on(70)), atStep(304, off(70)),
                                      atPoll(77, off(50)), atPoll(77, on(51)), atStep(318, off(51)),
                                  }));
}

TEST(MusicSequencer, RequestsDuringATransitionWaitAndTheLastOneWins) {
    Rig rig = barRig("1");
    MusicSequencer& seq = rig.make();
    seq.request(4, 0);
    seq.request(5, 0.5);
    // The piece begins at poll 61, about 2.03 s, so this request comes while the change still
    // waits for its bar, and the next one while the piece sounds. A single place holds the waiting
    // request, so song 7 drives out song 6.
    seq.request(6, 0.6);
    seq.request(7, 2.1);  // during the transition piece
    EXPECT_EQ(seq.pending, 7);
    const auto events = seq.advance(4);
    // Song 5 begins after the piece and gives way at once, before its first note, to song 7.
    EXPECT_EQ(noteOnKeys(events), (std::vector<int>{50, 70, 47}));
    EXPECT_EQ(seq.songID, 7);
    // Step 308 is poll 77, the same instant at which song 5 takes over: no row joins songs 5 and
    // 7, so that second change waits for no bar.
    EXPECT_EQ(noteOnSteps(events, 47), (std::vector<int64_t>{308}));
}

TEST(MusicSequencer, VolumeChangesRescaleChannelsAndZeroStopsTheMusic) {
    Rig rig;
    rig.song(6, XMIDIWriter().controller(0, 7, 100).controller(1, 7, 80).note(0, 60, 100, 1200).delay(1200).endOfTrack());
    MusicSequencer& seq = rig.make();
    seq.request(6, 0);
    EXPECT_EQ(seq.advance(0.1), (std::vector<MusicMIDIEvent>{atStep(0, {0xB0, 7, 100}), atStep(0, {0xB1, 7, 80}), atStep(0, on(60))}));
    seq.setVolume(50, 0.5);
    // Scaling starts from the song's own values, not from those last sent: 80 becomes 40 at volume
    // 50 and then 20 at volume 25. Working from the 40 would give 10.
    seq.setVolume(25, 0.75);
    EXPECT_EQ(seq.advance(0.8), (std::vector<MusicMIDIEvent>{
                                    atStep(60, {0xB0, 7, 50}), atStep(60, {0xB1, 7, 40}),
                                    atStep(90, {0xB0, 7, 25}), atStep(90, {0xB1, 7, 20}),
                                }));
    // Volume 0 ends the song instead of sending zero channel volumes, so the note-off is the sole
    // event. Its number stays in lastSong, which the ignored request for song 3 must leave at 6.
    seq.setVolume(0, 1);
    seq.request(3, 1.5);  // ignored while the volume is off
    EXPECT_EQ(seq.advance(1.9), (std::vector<MusicMIDIEvent>{atStep(120, off(60))}));
    EXPECT_EQ(seq.lastSong, 6);
    EXPECT_FALSE(seq.songID);
    seq.setVolume(100, 2);  // the last song starts again
    // The channel volumes come twice: first because the new volume rescales the remembered ones,
    // then from the song itself as it starts from the top.
    EXPECT_EQ(seq.advance(2), (std::vector<MusicMIDIEvent>{
                                  atStep(240, {0xB0, 7, 100}), atStep(240, {0xB1, 7, 80}),
                                  atStep(240, {0xB0, 7, 100}), atStep(240, {0xB1, 7, 80}), atStep(240, on(60)),
                              }));
    EXPECT_EQ(seq.takeServingChanges(), (std::vector<Change>{{0, true}, {1, false}, {2, true}}));

    // Raising the volume with no song ever requested starts song 4.
    Rig fresh;
    MusicSequencer& quiet = fresh.make(0);
    quiet.setVolume(80, 1);
    EXPECT_EQ(quiet.songID, 4);
    EXPECT_EQ(noteOnKeys(quiet.advance(1)), (std::vector<int>{44}));
}

TEST(MusicSequencer, PauseSilencesAndResumeSendsTheStateAgainShifted) {
    Rig rig;
    rig.song(8, XMIDIWriter().program(0, 7).bend(0, 0, 70).controller(0, 10, 30).controller(0, 7, 90).controller(0, 64, 100)
                    .note(0, 60, 100, 240).delay(120).note(0, 62, 100, 10).delay(10).endOfTrack());
    rig.song(9, XMIDIWriter().note(0, 63, 100, 10).delay(10).endOfTrack());
    MusicSequencer& seq = rig.make(50);
    seq.request(8, 0);
    EXPECT_EQ(seq.advance(0.5).size(), 6u);
    seq.request(MusicSequencer::pauseRequest, 0.5);
    EXPECT_EQ(seq.advance(1), (std::vector<MusicMIDIEvent>{atStep(60, off(60)), atStep(60, {0xB0, 64, 0})}));
    // The pause came 60 steps into the song and the next note stands at tick 120, so 60 steps are
    // left: resumed at step 120, key 62 sounds at 180. The settings go out first, the volume
    // scaled from 90 to 45. Key 60 is not struck again, though its length had not run out.
    seq.request(MusicSequencer::resumeRequest, 1);
    EXPECT_EQ(seq.advance(1.6), (std::vector<MusicMIDIEvent>{
                                    atStep(120, {0xB0, 7, 45}), atStep(120, {0xB0, 10, 30}), atStep(120, {0xB0, 64, 100}),
                                    atStep(120, {0xE0, 0, 70}), atStep(120, {0xC0, 7}),
                                    atStep(180, on(62)), atStep(190, off(62)),
                                }));
    // A request made while paused plays on resume.
    seq.request(MusicSequencer::pauseRequest, 1.6);
    seq.request(9, 1.7);
    EXPECT_EQ(seq.held, 9);
    EXPECT_TRUE(noteOnKeys(seq.advance(1.9)).empty());
    seq.request(MusicSequencer::resumeRequest, 2);
    EXPECT_EQ(noteOnKeys(seq.advance(2.5)), (std::vector<int>{63}));
    // Time 2 appears twice, once for the resume and once for the held song 9 that starts with it.
    EXPECT_EQ(seq.takeServingChanges(),
              (std::vector<Change>{{0, true}, {0.5, false}, {1, true}, {1.6, false}, {2, true}, {2, true}}));
}

TEST(MusicSequencer, LoopingSongsRestartFromTheirLoopMarkerAndEntriesCycle) {
    Rig rig;
    // The last field, 1, makes the song loop. Marker 126 is where the repeats begin, so key 60,
    // which stands before it, sounds once.
    rig.writer.rows[9] = "SONG09.xmi GM 8 1";
    rig.song(9, XMIDIWriter().note(0, 60, 100, 10).branch(0, 126).note(0, 62, 100, 10).delay(20).endOfTrack());
    rig.song(10, XMIDIWriter().note(0, 20, 100, 1).branch(0, 0).note(0, 21, 100, 1).branch(0, 1).note(0, 22, 100, 1).delay(5).endOfTrack());
    MusicSequencer& seq = rig.make();
    seq.request(9, 0);
    const auto looped = seq.advance(0.5);
    EXPECT_EQ(noteOnSteps(looped, 60), (std::vector<int64_t>{0}));
    // A pass lasts 20 steps, but the restart waits for the poll after its end: 20 is poll 5, so
    // the next pass starts at poll 6, step 24, and the one after at 48.
    EXPECT_EQ(noteOnSteps(looped, 62), (std::vector<int64_t>{0, 24, 48}));

    // Each start of a song goes on from its next branch marker: top, 0, 1, then 0 again.
    std::vector<int> firstKeys;
    for (int i = 0; i < 4; ++i) {
        seq.request(10, 1 + i);
        // The notes of song 10 share one tick, so a start from the top gives 20, 21 and 22
        // together, and the first of them shows where it began. The range check passes over notes
        // of song 11, which can come out of the same call.
        for (int key : noteOnKeys(seq.advance(1.2 + i))) {
            if (key >= 20 && key <= 22) {
                firstKeys.push_back(key);
                break;
            }
        }
        // Another song must come between, as asking again for the song being played does nothing.
        seq.request(11, 1.5 + i);
    }
    EXPECT_EQ(firstKeys, (std::vector<int>{20, 21, 22, 21}));
}

TEST(MusicSequencer, AFailingSongStopsTheMusicAndTheGameGoesOn) {
    Rig rig;
    rig.writer.song(7, Bytes{0x90, 60});
    rig.song(2, twoNotes());
    MusicSequencer& seq = rig.make();
    seq.request(2, 0);
    // Takes key 60 out of the queue, so that the check after the failure finds key 62 alone.
    seq.advance(0.2);
    seq.request(7, 1);
    EXPECT_FALSE(seq.main);
    EXPECT_FALSE(seq.songID);
    seq.request(60, 2);
    EXPECT_EQ(seq.warnings, (std::vector<std::string>{"music stopped: truncated XMIDI note",
                                                      "music stopped: MUSIC song id 60 is outside 0...48"}));
    // Song 60 fails when the music is already off, so it adds a warning but no second stop.
    EXPECT_EQ(seq.takeServingChanges(), (std::vector<Change>{{0, true}, {1, false}}));
    EXPECT_EQ(noteOnKeys(seq.advance(2.5)), (std::vector<int>{62}));  // played before the failure
    seq.request(2, 3);
    EXPECT_EQ(noteOnKeys(seq.advance(5)), (std::vector<int>{60, 62}));
    // A missing transition piece fails the change when it comes due.
    Rig missing = barRig("5");
    MusicSequencer& broken = missing.make();
    broken.request(4, 0);
    broken.request(5, 0.5);
    broken.advance(3);
    EXPECT_FALSE(broken.main);
    EXPECT_EQ(broken.warnings, (std::vector<std::string>{"music stopped: MUSIC transition 5 is missing"}));
    EXPECT_EQ(broken.takeServingChanges(), (std::vector<Change>{{0, true}, {0.5, false}}));
}

TEST(MusicSequencer, TheThirtyThirdSoundingNoteTakesTheFirstSlot) {
    XMIDIWriter w;
    // Keys 30 to 62 start on one tick: 33 notes for 32 slots. The last one takes the first slot
    // from key 30, which is why key 62 leads the note-offs below.
    for (int k = 0; k < 33; ++k) w.note(0, 30 + k, 100, 100);
    w.delay(100).endOfTrack();
    Rig rig;
    rig.song(0, w);
    MusicSequencer& seq = rig.make();
    seq.request(0, 0);
    const auto events = seq.advance(2);
    std::vector<int> offs;
    for (const auto& e : events) {
        if ((e.bytes[0] & 0xF0) == 0x80) offs.push_back(e.bytes[1]);
    }
    ASSERT_EQ(offs.size(), 32u);
    EXPECT_EQ(offs.front(), 62);  // key 30 lost its note-off to key 62
    EXPECT_EQ(std::count(offs.begin(), offs.end(), 30), 0);
}

// Broken songs and pieces (random bytes, a valid song with bytes changed) stop the music
// or play; they never hang, crash or reach the caller.
TEST(MusicSequencer, RandomSongsPlayOrStopWithoutHanging) {
    XMIDIWriter w;
    w.program(0, 3).bar(0, 1).forLoop(0, 0).note(0, 60, 100, 20).controller(0, 64, 127).delay(10).bar(0, 2);
    w.forLoop(1, 2).note(1, 61, 100, 0).next(1).delay(10).next(0).branch(0, 126).note(0, 62, 90, 5).endOfTrack();
    test::checkRandomBytes(w.bytes(), [](ByteView bytes) {
        Rig rig;
        rig.writer.song(0, Bytes(bytes.begin(), bytes.end()));
        rig.writer.rows[0] = "SONG00.xmi GM 8 1";
        rig.writer.transitionRows = {"SONG00.xmi SONG01.xmi 1"};
        // The same bytes serve as song 0 and as the piece leading to song 1, so damage can be met
        // in both places. Nothing is compared; what counts is that the calls return.
        rig.writer.transitions = {Bytes(bytes.begin(), bytes.end())};
        MusicSequencer& seq = rig.make();
        seq.request(0, 0);
        seq.advance(2);
        seq.request(1, 2);
        seq.request(MusicSequencer::pauseRequest, 3);
        seq.request(MusicSequencer::resumeRequest, 4);
        seq.advance(20);
    }, 100, 96);
}

// A busy song rendered to a Standard MIDI File and read back by python3's struct gives
// the notes the sequencer played.
TEST(MusicSequencer, RenderedStandardMIDIFileReadsBackWithTheSameNotes) {
    XMIDIWriter w;
    w.program(0, 12).program(9, 0).controller(0, 7, 110);
    w.forLoop(0, 2);
    // Notes last 20 to 55 steps but start 15 apart, so they overlap, with a drum on channel 9
    // between them. The file has to keep several open notes on two channels apart.
    for (int k = 0; k < 6; ++k) w.note(0, 60 + k, 70 + k, 20 + 7 * k).note(9, 36, 120, 5).delay(15);
    w.next(0).note(1, 40, 64, 200).delay(300).endOfTrack();
    Rig rig;
    rig.song(0, w);
    MusicSequencer& seq = rig.make();
    seq.request(0, 0);
    const auto events = seq.advance(10);

    std::ostringstream ours;
    for (const auto& e : events) {
        const int kind = e.bytes[0] & 0xF0;
        if (kind != 0x80 && kind != 0x90) continue;
        // In MIDI a note-on with velocity 0 is a note-off. Both sides apply that rule, so the
        // comparison does not depend on which form is sent.
        const bool noteOn = kind == 0x90 && e.bytes[2] > 0;
        ours << stepOf(e.time) << (noteOn ? " on " : " off ") << (e.bytes[0] & 0x0F) << " " << int(e.bytes[1]) << "\n";
    }
    // With a division of 120 the ticks of the file count the same as steps, so they can be matched
    // with stepOf. The script reads a status byte before each event and could not follow a file
    // that leaves out repeated ones.
    const std::string script = R"(
import struct, sys
data = sys.stdin.buffer.read()
kind, length, fmt, ntracks, division = struct.unpack('>4sIHHH', data[:14])
assert kind == b'MThd' and length == 6 and fmt == 0 and ntracks == 1 and division == 120
kind, size = struct.unpack('>4sI', data[14:22])
assert kind == b'MTrk'
track, pos, tick = data[22:22 + size], 0, 0
def varlen():
    global pos
    value = 0
    while True:
        (b,) = struct.unpack_from('B', track, pos); pos += 1
        value = (value << 7) | (b & 0x7F)
        if b < 0x80: return value
lengths = {0x80: 2, 0x90: 2, 0xA0: 2, 0xB0: 2, 0xC0: 1, 0xD0: 1, 0xE0: 2}
while pos < len(track):
    tick += varlen()
    (status,) = struct.unpack_from('B', track, pos); pos += 1
    if status == 0xFF:
        pos += 1
        skip = varlen()
        pos += skip
        continue
    n = lengths[status & 0xF0]
    args = struct.unpack_from('%dB' % n, track, pos); pos += n
    if status & 0xF0 in (0x80, 0x90):
        on = status & 0xF0 == 0x90 and args[1] > 0
        print(tick, 'on' if on else 'off', status & 0x0F, args[0])
)";
    const std::string theirs = test::runPython(script, test::standardMIDIFile(events));
    // The whole text is compared, so the order of events within one step has to survive too.
    EXPECT_EQ(theirs, ours.str());
    // 2 x 6 melody notes, 12 drum hits and the closing note, each on and off.
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), '\n'), 2 * 25);
}

}  // namespace
}  // namespace quorvane
