#include "core/audio/AdLibBank.h"

#include <gtest/gtest.h>

#include "core/formats/Flex.h"
#include "support/ByteWriter.h"
#include "support/Failure.h"
#include "support/FlexWriter.h"
#include "support/GameFolderBuilder.h"
#include "support/IFFWriter.h"
#include "support/MusicWriter.h"

namespace quorvane {
namespace {

using test::TimbreRecord;
using test::xmidiFileUsing;

Bytes timbre(int transpose, Bytes extra = {}) {
    test::AdLibTimbreWriter t;
    t.transpose = transpose;
    t.extra = std::move(extra);
    return t.bytes();
}

const Bytes song = test::XMIDIWriter().note(1, 60, 100, 10).endOfTrack().bytes();

// A MUSIC.FLX with these timbres and AdLib songs; entry 260 as given.
Bytes archive(const Bytes& library, std::map<int, Bytes> songs, std::optional<Bytes> transitions = std::nullopt) {
    test::MusicFlexWriter flex;
    flex.timbres = library;
    for (auto& [s, file] : songs) flex.adlibSongs[size_t(s)] = file;
    flex.adlibTransitionFile = std::move(transitions);
    return flex.build();
}

TEST(AdLibBank, KeepsOnlyTheTimbresTheAdLibMusicNames) {
    const Bytes library = test::timbreLibrary({{68, 0, timbre(1)},
                                               {48, 0, timbre(2, {9, 9, 9})},
                                               {36, 127, timbre(3)},
                                               {95, 0, timbre(4)},
                                               {68, 0, timbre(5)},  // a second record of one key: the first counts
                                               {10, 1, timbre(6)}});
    const AdLibBank bank(archive(library,
                                 {{0, xmidiFileUsing({{68, 0}, {36, 127}}, song)},
                                  {48, xmidiFileUsing({{48, 0}, {200, 3}}, song)}},
                                 xmidiFileUsing({{10, 1}}, song)));
    std::map<int, Bytes> expected{{68, timbre(1)}, {48, timbre(2, {9, 9, 9})}, {127 * 256 + 36, timbre(3)}, {256 + 10, timbre(6)}};
    EXPECT_EQ(bank.timbres, expected);
    EXPECT_EQ(bank.count(), 4);
    ASSERT_NE(bank.timbre(68), nullptr);
    EXPECT_EQ(bank.timbre(95), nullptr) << "named by no song";
}

// General MIDI songs (entries 0-48) name nothing for the AdLib bank; TIMB chunks count
// wherever they sit in a song's tree.
TEST(AdLibBank, ReadsTimbChunksOfAdLibEntriesAtAnyDepth) {
    using namespace test::IFFWriter;
    const Bytes library = test::timbreLibrary({{1, 0, timbre(0)}, {2, 0, timbre(0)}, {3, 0, timbre(0)}});
    test::MusicFlexWriter flex;
    flex.timbres = library;
    flex.songs[0] = xmidiFileUsing({{1, 0}}, song);
    flex.adlibSongs[5] = container("LIST", "XYZW", {form("ABCD", {form("XMID", {chunk("TIMB", Bytes{1, 0, 2, 0})})})});
    const AdLibBank bank(flex.build());
    EXPECT_EQ(bank.count(), 1);
    EXPECT_NE(bank.timbre(2), nullptr);
}

// A TIMB chunk whose count runs past the chunk: only the pairs inside it count, never
// the bytes of the next chunk or past the file.
TEST(AdLibBank, TimbChunkIsBoundedByItsChunkAndFile) {
    using namespace test::IFFWriter;
    const Bytes library = test::timbreLibrary({{1, 0, timbre(0)}, {2, 0, timbre(0)}, {3, 0, timbre(0)}});
    // Count 3, one pair; the next chunk's bytes would read as pairs (2, 0) and (3, 0).
    const Bytes inChunk = concat({chunk("TIMB", Bytes{3, 0, 1, 0}), chunk("XXXX", Bytes{2, 0, 3, 0})});
    // Count 200 in the file's last bytes, one pair present.
    Bytes atEnd = chunk("TIMB", Bytes{200, 0, 2, 0});
    const AdLibBank bank(archive(library, {{0, form("XMID", {inChunk})}, {1, atEnd}}));
    std::map<int, Bytes> expected{{1, timbre(0)}, {2, timbre(0)}};
    EXPECT_EQ(bank.timbres, expected);

    // A chunk header that declares more bytes than the file holds.
    Bytes cut = chunk("TIMB", Bytes{3, 0, 3, 0});
    test::putLE32(cut, 4, 0);
    cut[4] = 0;
    cut[7] = 40;
    EXPECT_EQ(AdLibBank(archive(library, {{0, cut}})).count(), 1);
    EXPECT_EQ(AdLibBank(archive(library, {{0, chunk("TIMB", Bytes{1})}})).count(), 0) << "no room for a count";
}

TEST(AdLibBank, RecordListEnds) {
    const Bytes t = timbre(0);
    const std::map<int, Bytes> used{{0, xmidiFileUsing({{1, 0}, {14, 0}}, song)}};
    // The end record first: an empty bank, even with records after it.
    Bytes first{0xFF, 0xFF, 1, 0, 8, 0, 0, 0};
    first.insert(first.end(), t.begin(), t.end());
    EXPECT_EQ(AdLibBank(archive(first, used)).count(), 0);
    EXPECT_EQ(AdLibBank(archive(Bytes{1, 0, 0}, used)).count(), 0);
    EXPECT_EQ(AdLibBank(archive(Bytes{}, used)).count(), 0);
    // Two records of key 14 whose offset 0 makes the records themselves the timbre
    // (length 14); two bytes are left after them, too few for a record.
    const Bytes overlapping{14, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0x55, 0x66};
    const AdLibBank bank(archive(overlapping, used));
    EXPECT_EQ(bank.timbres, (std::map<int, Bytes>{{14, overlapping}}));
}

TEST(AdLibBank, BrokenLibrariesFailNamingTheBadNumber) {
    const std::map<int, Bytes> used{{0, xmidiFileUsing({{1, 0}}, song)}};
    Bytes shortTimbre = timbre(0);
    test::putLE16(shortTimbre, 0, 13);
    Bytes longTimbre = timbre(0);
    test::putLE16(longTimbre, 0, 15);
    struct Case {
        Bytes archive;
        std::string message;
    };
    const Case cases[] = {
        {archive(Bytes{1, 0, 100, 0, 0, 0, 0xFF, 0xFF}, used), "bad AdLib timbre offset 100"},
        {archive(Bytes{1, 0, 7, 0, 0, 0, 0xFF, 0xFF}, used), "bad AdLib timbre offset 7"},
        {archive(Bytes{1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, used), "bad AdLib timbre offset 4294967295"},
        {archive(test::timbreLibrary({{1, 0, shortTimbre}}), used), "bad AdLib timbre length 13"},
        {archive(test::timbreLibrary({{1, 0, longTimbre}}), used), "bad AdLib timbre length 15"},
        {[] {
             test::MusicFlexWriter flex;
             flex.entryCount = 261;
             return flex.build();
         }(),
         "MUSIC.FLX is missing its AdLib timbres"},
        {Bytes{1, 2, 3}, test::formatFailureOf([] { Flex(Bytes{1, 2, 3}); })},
    };
    for (const Case& c : cases) EXPECT_EQ(test::formatFailureOf([&] { AdLibBank{c.archive}; }), c.message);
}

TEST(AdLibBank, ReadsTheGameFolder) {
    test::GameFolderBuilder builder;
    EXPECT_EQ(test::formatFailureOf([&] { AdLibBank{builder.folder()}; }),
              "MUSIC/MUSIC.FLX not found in " + builder.folder().displayPath());
    builder.file("music/Music.flx", archive(test::timbreLibrary({{68, 0, timbre(1)}}), {{0, xmidiFileUsing({{68, 0}}, song)}}));
    EXPECT_EQ(AdLibBank(builder.folder()).count(), 1);
}

}  // namespace
}  // namespace quorvane
