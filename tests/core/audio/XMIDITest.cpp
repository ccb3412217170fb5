/*
 * Follows XMIDI data from raw bytes to playback timing: IFF forms yield streams, XMIDI::decode
 * turns a stream into Events, Sequence reduces a stream to Items and branch markers, and Player
 * works out when the next item or note-off is due. Each expected Event lists its tick, its order
 * value, its position in the output and its message bytes. Well-formed streams come mostly from
 * XMIDIWriter, while malformed ones are spelled out byte by byte.
 */
#include "core/audio/XMIDI.h"

#include <gtest/gtest.h>

#include "core/audio/Sequence.h"
#include "support/Fuzz.h"
#include "support/IFFWriter.h"
#include "support/MusicWriter.h"

namespace quorvane {
namespace {

using test::XMIDIWriter;
using Event = XMIDI::Event;
using Kind = Sequence::Kind;
using Item = Sequence::Item;

TEST(XMIDI, PutVarlenWritesSevenBitGroupsMostSignificantFirst) {
    // 300 is 2 * 128 + 44, so it becomes 0x82 (2 with the continuation bit set) and 0x2C. The
    // pairs 127/128 and 16383/16384 sit on either side of a change in length.
    const std::vector<std::pair<int64_t, Bytes>> cases{
        {0, {0x00}},          {1, {0x01}},          {127, {0x7F}},
        {128, {0x81, 0x00}},  {300, {0x82, 0x2C}},  {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},                {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& [count, bytes] : cases) EXPECT_EQ(XMIDI::putVarlen(count), bytes) << count;
}

TEST(XMIDI, DecodesDelaysNotesControllersAndProgramsInStreamOrder) {
    XMIDIWriter w;
    w.program(2, 19).delay(0x3C).delay(0x3C);  // two delay bytes add up: 120 ticks
    w.note(2, 60, 100, 300).controller(2, 7, 90).note(2, 64, 80, 0).delay(5).bend(2, 0, 64);
    w.raw(Bytes{0xA2, 60, 10, 0xD2, 33, 0x82, 60, 0});
    const std::vector<Event> events = XMIDI::decode(w.bytes());
    // The first note's note-off falls at 120 + 300 = 420 with order 0, yet stays in third place
    // because decode does not sort by tick. Note-ons have order 2; other messages have order 1,
    // including a note-off that the stream itself spells out as 0x82.
    const std::vector<Event> expected{
        {0, 1, 0, {0xC2, 19}},
        {120, 2, 1, {0x92, 60, 100}},
        {420, 0, 2, {0x82, 60, 0}},
        {120, 1, 3, {0xB2, 7, 90}},
        {120, 2, 4, {0x92, 64, 80}},
        {120, 3, 5, {0x82, 64, 0}},  // a zero-length note's note-off has order 3
        {125, 1, 6, {0xE2, 0, 64}},
        {125, 1, 7, {0xA2, 60, 10}},
        {125, 1, 8, {0xD2, 33}},
        {125, 1, 9, {0x82, 60, 0}},
    };
    EXPECT_EQ(events, expected);
}

TEST(XMIDI, SystemExclusiveAndMetaKeepTheirLengthAndEndOfTrackStops) {
    XMIDIWriter w;
    const Bytes payload(130, 0x11);  // long enough for a two-byte length
    w.sysex(payload).meta(0x51, Bytes{1, 2, 3}).endOfTrack().note(0, 1, 1, 1);
    w.raw(Bytes{0xF5});  // after the end of track: never read
    const std::vector<Event> events = XMIDI::decode(w.bytes());
    ASSERT_EQ(events.size(), 3u);
    // 130 is 1 * 128 + 2, so the length bytes 0x81 0x02 stay between the status and the payload.
    Bytes sysex{0xF0, 0x81, 0x02};
    sysex.insert(sysex.end(), payload.begin(), payload.end());
    EXPECT_EQ(events[0], (Event{0, 1, 0, sysex}));
    EXPECT_EQ(events[1], (Event{0, 1, 1, {0xFF, 0x51, 3, 1, 2, 3}}));
    EXPECT_EQ(events[2], (Event{0, 1, 2, {0xFF, 0x2F, 0}}));
    EXPECT_TRUE(XMIDI::decode({}).empty());
}

TEST(XMIDI, BrokenStreamsFailWithTheirMessage) {
    const std::vector<std::pair<Bytes, std::string>> cases{
        {{0x90, 60}, "truncated XMIDI note"},
        {{0x90, 60, 100}, "truncated XMIDI varlen"},
        {{0x90, 60, 100, 0x81}, "truncated XMIDI varlen"},
        {{0xB0, 7}, "truncated XMIDI channel event"},
        {{0xC0}, "truncated XMIDI channel event"},
        {{0xF0}, "truncated XMIDI varlen"},
        {{0xF0, 3, 1, 2}, "truncated XMIDI sysex"},
        {{0xFF}, "truncated XMIDI meta event"},
        {{0xFF, 0x2F}, "truncated XMIDI varlen"},
        {{0xFF, 0x01, 2, 65}, "truncated XMIDI meta payload"},
        {{0x10, 0xC0, 1, 0xF1}, "bad XMIDI status 241 at 3"},
        {{0xFE}, "bad XMIDI status 254 at 0"},
    };
    // In the status 241 case the offset counts from the start of the stream: a delay at 0, a
    // program change at 1 and 2, the bad byte at 3. ADD_FAILURE records without throwing, so the
    // remaining cases still run.
    for (const auto& [bytes, message] : cases) {
        try {
            XMIDI::decode(bytes);
            ADD_FAILURE() << message << ": no failure";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.description(), message);
        }
    }
}

TEST(XMIDI, EveryTruncationAndRandomStreamGivesAFormatErrorOrEvents) {
    XMIDIWriter w;
    w.program(0, 5).sysex(Bytes{1, 2}).meta(3, Bytes{'a'}).note(0, 60, 90, 200).delay(10).controller(0, 7, 100);
    // The length 0x12345 needs three varlen bytes, so some truncations end in the middle of a
    // number.
    w.bend(0, 1, 2).note(1, 62, 90, 0x12345).endOfTrack();
    test::checkTruncations(w.bytes(), [](ByteView b) { XMIDI::decode(b); });
    test::checkRandomBytes(w.bytes(), [](ByteView b) { const Sequence seq(b); });
}

TEST(XMIDI, EndlessVarlenRunsSaturateInsteadOfOverflowing) {
    Bytes stream{0x90, 60, 100};
    // With the closing 0x7F this makes 41 groups of seven bits, 287 in all, far more than an
    // int64_t holds.
    stream.insert(stream.end(), 40, 0xFF);
    stream.push_back(0x7F);
    const std::vector<Event> events = XMIDI::decode(stream);
    ASSERT_EQ(events.size(), 2u);
    // The note starts at tick 0, so its note-off tick is the saturated length itself.
    EXPECT_EQ(events[1].tick, XMIDI::varlenLimit);
}

TEST(XMIDI, SequencesTakeEveryEvntOfXmidFormsInFileOrder) {
    using namespace test::IFFWriter;
    const Bytes a{1}, b{2, 2}, c{3, 3, 3}, d{4};
    const Bytes file = concat({
        form("XDIR", {chunk("INFO", Bytes{3, 0})}),
        container("CAT ", "XMID",
                  {form("XMID", {chunk("TIMB", Bytes{}), chunk("EVNT", a), chunk("EVNT", b)}),
                   container("LIST", "XXXX", {form("XMID", {chunk("EVNT", c)})})}),
        form("XMID", {form("XMID", {chunk("EVNT", Bytes{9})}), chunk("EVNT", d)}),  // nested forms are not searched
        chunk("EVNT", Bytes{8}),  // outside any XMID form
    });
    // The payloads all differ, so a wrong order shows up, as does a stray 9 or 8 from the two
    // chunks that must be left out.
    std::vector<Bytes> found;
    XMIDI::sequences(IFF::parse(file), file, found);
    EXPECT_EQ(found, (std::vector<Bytes>{a, b, c, d}));
}

TEST(Sequence, ItemsMarkersAndTheEndAtTheLargestTick) {
    XMIDIWriter w;
    w.program(0, 1).branch(0, 3).bar(0, 1).forLoop(0, 2).note(0, 60, 100, 50).delay(10);
    w.controller(0, 112, 1).controller(0, 114, 2).controller(0, 118, 0).controller(0, 110, 0);  // dropped
    w.controller(0, 121, 0).controller(0, 123, 0).controller(0, 7, 99).next(0).branch(0, 3).branch(0, 126);
    w.note(0, 61, 90, 0).sysex(Bytes{1}).meta(1, Bytes{'x'}).endOfTrack();
    const Sequence seq(w.bytes());
    // A note becomes one item carrying its length, with no separate note-off item. The sysex, the
    // meta event and the end of track leave no item of their own.
    const std::vector<Item> expected{
        {0, Kind::message, 0, {0xC0, 1}},
        {0, Kind::branch, 3, {}},
        {0, Kind::bar, 1, {}},
        {0, Kind::forLoop, 2, {}},
        {0, Kind::note, 50, {0x90, 60, 100}},
        {10, Kind::message, 0, {0xB0, 121, 0}},
        {10, Kind::message, 0, {0xB0, 123, 0}},
        {10, Kind::message, 0, {0xB0, 7, 99}},
        {10, Kind::next, 0, {}},
        {10, Kind::branch, 3, {}},
        {10, Kind::branch, 126, {}},
        {10, Kind::note, 0, {0x90, 61, 90}},
        {50, Kind::end, 0, {}},  // the first note's note-off is the latest event
    };
    EXPECT_EQ(seq.items, expected);
    // Markers map a branch number to an index in items. Branch 3 occurs at indexes 1 and 9, and
    // the first one is kept.
    EXPECT_EQ(seq.markers, (std::map<int64_t, size_t>{{3, 1}, {126, 10}}));
    EXPECT_EQ(Sequence(Bytes{}).items, (std::vector<Item>{{0, Kind::end, 0, {}}}));
}

TEST(Player, TimingFollowsItemsAndDueNoteOffs) {
    XMIDIWriter w;
    w.delay(12).note(0, 60, 100, 6).delay(30).controller(0, 7, 1);
    auto seq = std::make_shared<const Sequence>(Sequence(w.bytes()));
    Player player(seq, 0.5, 1);  // item 1 (tick 42) plays at step 60
    // At 120 steps a second, 0.5 seconds is step 60. Tick 42 is tied to that step, so the delays
    // before item 1 cost no time.
    EXPECT_EQ(player.baseStep, 60);
    EXPECT_EQ(player.baseTick, 42);
    EXPECT_EQ(player.measure, -1);
    EXPECT_EQ(player.status, 1);
    EXPECT_DOUBLE_EQ(player.nextTime(), 0.5);
    EXPECT_FALSE(player.dueStep());
    player.queue[5] = Player::Sounding{0, 60, 55};
    player.queue[9] = Player::Sounding{0, 61, 58};
    // The earliest note-off step wins: 55 comes before both 58 and the item's own step 60, so
    // nextTime moves forward to it.
    EXPECT_EQ(player.dueStep(), 55);
    EXPECT_DOUBLE_EQ(player.nextTime(), 55.0 / 120);
    EXPECT_EQ(stepOf(0.25), 30);
    // Steps round to the nearest: 0.004 * 120 is 0.48 and gives 0, while 0.0045 * 120 is 0.54 and
    // gives 1.
    EXPECT_EQ(stepOf(0.004), 0);
    EXPECT_EQ(stepOf(0.0045), 1);
}

}  // namespace
}  // namespace quorvane
