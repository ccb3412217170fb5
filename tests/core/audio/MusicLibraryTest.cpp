/*
 * Builds small music archives in memory, loads them through MusicLibrary and checks the song
 * table, the transition table, the raw data and the decoded sequences, for the General MIDI and
 * the AdLib arrangement. Loading parses the tables and checks that songs hold a sequence, but the
 * notes of a song are decoded when song() asks for them, so the two kinds of damage show up at
 * different calls. Failures are compared by their full FormatError text, which makes the wording
 * part of what is tested.
 */
#include "core/audio/MusicLibrary.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/formats/Flex.h"
#include "core/text/Text.h"
#include "support/IFFWriter.h"
#include "support/Fuzz.h"
#include "support/GameFolderBuilder.h"
#include "support/MusicWriter.h"

namespace quorvane {
namespace {

using test::MusicFlexWriter;
using test::XMIDIWriter;
using Kind = Sequence::Kind;

Bytes stream(int key, int64_t duration = 10) { return XMIDIWriter().note(0, key, 100, duration).endOfTrack().bytes(); }

// A writer whose songs and pieces are told apart by their single note's key.
MusicFlexWriter sampleWriter() {
    // Fields may be split by blanks or tabs and numbers may carry a sign: the second row reads as
    // 20 measures and a loop value of -3.
    MusicFlexWriter w;
    w.rows[0] = "intro.xmi GM 12 0";
    w.rows[1] = "battle.xmi\tGM\t+20\t-3";
    w.rows[2] = "calm.xmi GM 8 4";
    w.song(0, stream(10)).song(1, stream(11)).song(2, stream(12));
    w.adlibSong(1, stream(91));  // song 0 and 2 have no AdLib version
    w.transitions = {stream(100), stream(101)};
    w.adlibTransitions = {stream(110)};
    w.timbres = Bytes{1, 2, 3};
    // Songs are numbered by their row, so the first line is the pair 0 to 1 with the values 2 and
    // 7. A leading ! negates: !3 gives -3 and !-2 gives 2. Six of the ten rows are taken in, and
    // as two of them name the same pair, the table ends with five entries.
    w.transitionRows = {
        "intro.xmi battle.xmi 2 7",
        "battle.xmi calm.xmi !3",
        "calm.xmi intro.xmi !-2",
        "calm.xmi battle.xmi 0",
        "battle.xmi intro.xmi 1",
        "battle.xmi intro.xmi -1",       // a later row for the same pair replaces it
        "intro.xmi calm.xmi",            // too few fields
        "intro.XMI calm.xmi 5",          // ".xmi" is case-sensitive
        "intro.xmi unknown.xmi 5",       // names no song
        "",
    };
    return w;
}

int firstKey(MusicLibrary& library, int64_t song) { return library.song(song)->items.front().bytes.at(1); }

TEST(MusicLibrary, ReadsSongsTableAndDataOfEachArrangement) {
    const MusicFlexWriter writer = sampleWriter();
    MusicLibrary gm(writer.build(), MusicArrangement::generalMIDI);
    ASSERT_EQ(gm.songs.size(), 49u);
    EXPECT_EQ(gm.songs[0], (Song{"intro.xmi", 12, 0}));
    EXPECT_EQ(gm.songs[1], (Song{"battle.xmi", 20, -3}));
    EXPECT_EQ(gm.songs[2], (Song{"calm.xmi", 8, 4}));
    EXPECT_EQ(gm.songs[48], (Song{"SONG48.xmi", 8, 0}));
    const std::map<TransitionKey, std::vector<int64_t>> table{
        {{0, 1}, {2, 7}}, {{1, 2}, {-3}}, {{2, 0}, {2}}, {{2, 1}, {0}}, {{1, 0}, {-1}},
    };
    EXPECT_EQ(gm.table, table);
    ASSERT_EQ(gm.songData.size(), 49u);
    EXPECT_EQ(gm.songData[1], stream(11));
    EXPECT_EQ(gm.transitions, (std::vector<Bytes>{stream(100), stream(101)}));
    EXPECT_EQ(firstKey(gm, 1), 11);
    // Pieces are asked for by numbers from 1 while the vector counts from 0: transition(2) is
    // transitions[1], the stream with key 101.
    EXPECT_EQ(gm.transition(2)->items.front().bytes.at(1), 101);

    MusicLibrary adlib(writer.build(), MusicArrangement::adlib);
    EXPECT_EQ(adlib.table, table);
    EXPECT_EQ(firstKey(adlib, 1), 91);
    EXPECT_EQ(firstKey(adlib, 0), 10);  // empty AdLib entry: the General MIDI song
    // Songs fall back to General MIDI one by one, but the pieces do not: the second General MIDI
    // piece is not added to the single AdLib one.
    EXPECT_EQ(adlib.transitions, (std::vector<Bytes>{stream(110)}));
    // The timbre library is left where the AdLib bank reads it.
    const Flex archive(writer.build());
    EXPECT_EQ(archive.bytes(archive.entries.at(259)), (Bytes{1, 2, 3}));
}

TEST(MusicLibrary, ReadsTheArchiveFromTheGameFolderWithAnyCase) {
    test::GameFolderBuilder builder;
    builder.file("music/Music.flx", sampleWriter().build());
    MusicLibrary library(builder.folder(), MusicArrangement::generalMIDI);
    EXPECT_EQ(library.songs[2].file, "calm.xmi");

    test::GameFolderBuilder empty;
    try {
        MusicLibrary missing(empty.folder(), MusicArrangement::generalMIDI);
        ADD_FAILURE() << "no failure";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.description(), "MUSIC/MUSIC.FLX not found in " + empty.folder().displayPath());
    }
}

// Just the constructor runs here, so a song with damaged notes still gives "no failure". An
// exception other than FormatError is not caught and fails the calling test.
std::string failureOf(const MusicFlexWriter& writer, MusicArrangement arrangement = MusicArrangement::generalMIDI) {
    try {
        MusicLibrary library(writer.build(), arrangement);
    } catch (const FormatError& e) {
        return e.description();
    }
    return "no failure";
}

TEST(MusicLibrary, TableRowsThatBreakTheRulesFailTheLibrary) {
    struct Case {
        const char* what;
        std::function<void(MusicFlexWriter&)> change;
        std::string message;
    };
    // A song row is quoted with its \r where the writer lays out the table; the tables given as
    // plain text have none to show. Twenty line ends make 21 rows, too few for 49 songs. The most
    // negative 64-bit value is refused although it fits the type; its negation would not.
    const std::vector<Case> cases{
        {"five fields", [](auto& w) { w.rows[3] = "a.xmi GM 1 0 9"; }, "bad MUSIC.FLX song row: a.xmi GM 1 0 9\r"},
        {"three fields", [](auto& w) { w.rows[3] = "a.xmi 1 0"; }, "bad MUSIC.FLX song row: a.xmi 1 0\r"},
        {"empty song row", [](auto& w) { w.tableText = std::string(20, '\n'); }, "MUSIC.FLX song table has 21 rows"},
        {"empty line among songs",
         [](auto& w) {
             std::string text;
             for (int i = 0; i < 49; ++i) text += (i == 7 ? std::string() : w.rows[size_t(i)]) + "\n";
             w.tableText = text;
         },
         "bad MUSIC.FLX song row: "},
        {"measures not decimal", [](auto& w) { w.rows[0] = "a.xmi GM 1.5 0"; }, "bad MUSIC.FLX song row: a.xmi GM 1.5 0\r"},
        {"loop not decimal", [](auto& w) { w.rows[0] = "a.xmi GM 1 x"; }, "bad MUSIC.FLX song row: a.xmi GM 1 x\r"},
        {"lone !", [](auto& w) { w.transitionRows = {"SONG00.xmi SONG01.xmi 1 !"}; }, "bad MUSIC transition value: !"},
        {"!!1", [](auto& w) { w.transitionRows = {"SONG00.xmi SONG01.xmi !!1"}; }, "bad MUSIC transition value: !!1"},
        {"word", [](auto& w) { w.transitionRows = {"SONG00.xmi SONG01.xmi up"}; }, "bad MUSIC transition value: up"},
        {"most negative",
         [](auto& w) { w.transitionRows = {"SONG00.xmi SONG01.xmi -9223372036854775808"}; },
         "bad MUSIC transition value: -9223372036854775808"},
        {"song without XMIDI", [](auto& w) { w.songs[5] = test::IFFWriter::chunk("EVNT", Bytes{1}); },
         "MUSIC.FLX song 5 has no XMIDI sequence"},
        {"no table", [](auto& w) { w.entryCount = 261; }, "MUSIC.FLX is missing its music table"},
    };
    for (const auto& c : cases) {
        MusicFlexWriter w;
        c.change(w);
        EXPECT_EQ(failureOf(w), c.message) << c.what;
    }
    // One archive is loaded both ways: the broken AdLib entry matters when that arrangement is
    // chosen, and the General MIDI load passes it by.
    MusicFlexWriter adlib;
    adlib.adlibSongs[4] = test::IFFWriter::chunk("TEXT", Bytes{1});
    EXPECT_EQ(failureOf(adlib, MusicArrangement::adlib), "MUSIC.FLX song 4 has no XMIDI sequence");
    EXPECT_EQ(failureOf(adlib), "no failure");
}

TEST(MusicLibrary, TransitionValuesAcceptSignsAndTheBangForNegation) {
    MusicFlexWriter w;
    w.transitionRows = {"SONG00.xmi SONG01.xmi !0 !-2 +4 -5 !+6", "SONG01.xmi SONG01.xmi 3 # comment-like"};
    // The second row fails: every field from the third on is a value.
    EXPECT_EQ(failureOf(w), "bad MUSIC transition value: #");
    w.transitionRows.pop_back();
    MusicLibrary library(w.build(), MusicArrangement::generalMIDI);
    EXPECT_EQ(library.table.at(TransitionKey{0, 1}), (std::vector<int64_t>{0, 2, 4, -5, -6}));
}

TEST(MusicLibrary, TheTableSplitsAtLatin1WhiteSpace) {
    MusicFlexWriter w;
    std::string text;
    // The literals are broken up because a hex escape swallows the hex digits that follow it:
    // \x0B1 would be one number, not a vertical tab and a 1. Row 3 reads as S3.xmi, GM, 1 and 0,
    // split by 0xA0, 0x0B and 0x85.
    for (int i = 0; i < 49; ++i) text += "S" + std::to_string(i) + ".xmi\xA0GM\x0B" "1\x85" "0\n";
    text += "S1.xmi\x0CS2.xmi\t 7";  // no final newline
    w.tableText = text;
    MusicLibrary library(w.build(), MusicArrangement::generalMIDI);
    EXPECT_EQ(library.songs[3], (Song{"S3.xmi", 1, 0}));
    EXPECT_EQ(library.table.at(TransitionKey{1, 2}), (std::vector<int64_t>{7}));
    // 0x1C-0x1F separate words in some languages' rules, but not here.
    w.tableText = "a\x1C" "b GM 1 0\n" + text;
    // The row put in front pushes the old row 48 past the 49 songs, where it is read as a
    // transition and passed over, as GM names no song. Were 0x1C a separator, the new first row
    // would have five fields and fail.
    EXPECT_EQ(failureOf(w), "no failure");
    MusicLibrary withSeparator(w.build(), MusicArrangement::generalMIDI);
    EXPECT_EQ(withSeparator.songs[0].file, "a\x1C" "b");
}

TEST(MusicLibrary, SongsAndTransitionsAreDecodedOnceAndCheckedByNumber) {
    MusicFlexWriter w = sampleWriter();
    w.song(7, Bytes{0x90, 60});  // a truncated note: fails only when asked for
    MusicLibrary library(w.build(), MusicArrangement::generalMIDI);
    const auto first = library.song(2);
    EXPECT_EQ(library.song(2), first);  // the cached sequence
    EXPECT_EQ(library.transition(1), library.transition(1));
    // The sample has two pieces, so 1 and 2 are the numbers that work, and 0 and 3 lie just
    // outside.
    const std::vector<std::pair<std::function<void()>, std::string>> failures{
        {[&] { library.song(-1); }, "MUSIC song id -1 is outside 0...48"},
        {[&] { library.song(49); }, "MUSIC song id 49 is outside 0...48"},
        {[&] { library.transition(0); }, "MUSIC transition 0 is missing"},
        {[&] { library.transition(3); }, "MUSIC transition 3 is missing"},
        {[&] { library.song(7); }, "truncated XMIDI note"},
        {[&] { library.song(7); }, "truncated XMIDI note"},  // not cached: tried again
    };
    for (const auto& [call, message] : failures) {
        try {
            call();
            ADD_FAILURE() << message << ": no failure";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.description(), message);
        }
    }
    const auto items = library.song(0)->items;
    EXPECT_EQ(items.back().kind, Kind::end);
}

TEST(MusicLibrary, BrokenArchivesGiveOnlyFormatErrors) {
    MusicFlexWriter w = sampleWriter();
    // Small songs keep the archive short enough to try every truncation.
    const Bytes archive = w.build();
    // Loading alone would miss damage inside a song's notes, so all 49 are asked for. Under the
    // AdLib arrangement, songs without an entry of their own take the General MIDI data, so both
    // sets get read.
    auto read = [](ByteView b) {
        MusicLibrary library(Bytes(b.begin(), b.end()), MusicArrangement::adlib);
        for (int s = 0; s < 49; ++s) library.song(s);
    };
    test::checkTruncations(archive, read);
    test::checkRandomBytes(archive, read, 100, 256);
}

}  // namespace
}  // namespace quorvane
