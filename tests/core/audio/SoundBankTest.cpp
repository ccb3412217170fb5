/*
 * Exercises SoundBank end to end: each test writes an archive and two name lists into a game
 * folder, constructs a bank from that folder and a language letter, and compares what was parsed.
 * Archive entries become samples numbered by position, with the last entry taken as the table of
 * sample names. SOUNDS.DEF gives ids to names by counting its named lines, SOUNDS2.DEF then adds
 * or replaces ids, and ids outside the sample range are filtered out last. The later tests cover
 * input that is damaged, missing or cut, separating what is only reported in problems from what
 * makes construction throw.
 */
#include "core/audio/SoundBank.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <system_error>

#include "support/FlexWriter.h"
#include "support/Fuzz.h"
#include "support/GameFolderBuilder.h"
#include "support/SampleArchiveWriter.h"

namespace quorvane {
namespace {

using test::GameFolderBuilder;
using test::SampleArchiveWriter;

// Sorted copy of the bank's ids, for comparing whole maps.
std::map<std::string, int64_t> idsOf(const SoundBank& bank) { return {bank.ids.begin(), bank.ids.end()}; }

// A folder holding the archive and the two name lists.
struct Folder {
    GameFolderBuilder builder;
    // The language letter becomes the first letter of the archive's file name, so "G" writes
    // SOUND/GSAMPLES.FLX. The two name lists have the same path for every language.
    Folder(const Bytes& archive, std::string_view sounds, std::string_view aliases, std::string_view language = "E") {
        builder.file("SOUND/" + std::string(language) + "SAMPLES.FLX", archive);
        builder.file("SCRIPT/SOUNDS.DEF", sounds);
        builder.file("SCRIPT/SOUNDS2.DEF", aliases);
    }
    // Parses the files afresh on each call. The language default is separate from the
    // constructor's, so a Folder made for "G" needs bank("G"); plain bank() would look for
    // ESAMPLES.FLX.
    SoundBank bank(std::string_view language = "E") const { return SoundBank(builder.folder(), language); }
};

// Sample i holds i + 1 bytes of value i, so a count of 3 gives lengths 1, 2 and 3 and no sample is
// empty. The names stay unset; tests that need them fill in names or nameTable afterwards.
SampleArchiveWriter samplesOfSizes(int count) {
    SampleArchiveWriter writer;
    for (int i = 0; i < count; ++i) writer.add(Bytes(size_t(i + 1), uint8_t(i)));
    return writer;
}

TEST(SoundBank, ReadsSamplesNamesAndIds) {
    SampleArchiveWriter writer;
    // The last two arguments are loop start and loop length, while the bank stores start and end:
    // 1 and 2 here become 1 and 3 below. The third sample has a start of 100 but no length, so its
    // end is 0.
    writer.add({0x00, 0x7F, 0x80, 0xFF}, 11025, 1, 2).add({5, 6}, 22050).add({9}, 8000, 100, 0);
    writer.names = {"DOOR", "STEP", "BOOM"};
    GameFolderBuilder builder;
    // Any letter case on disk.
    builder.file("sound/esamples.flx", writer.build());
    // The ids come from line order alone and are stored in lower case. They are not matched
    // against the archive's own names, which stay in upper case.
    builder.file("Script/Sounds.def", std::string_view("_DOOR\n_Step\n_boom\n"));
    builder.file("Script/SOUNDS2.DEF", std::string_view("_OPEN = _door\n"));
    const SoundBank bank(builder.folder(), "E");

    ASSERT_EQ(bank.samples.size(), 3u);
    // Three samples plus the name table make four records of 8 bytes, so the first entry begins at
    // 128 + 32 = 160. Each entry is a 32-byte header followed by its PCM, which puts the first PCM
    // at 192.
    const int64_t first = 128 + 4 * 8;  // after the header and a table of four records
    EXPECT_EQ(bank.samples[0], (SoundSample{0, "DOOR", 11025, 1, 3, 4, first + 32}));
    // The first entry takes 32 + 4 = 36 bytes, so this header begins at first + 36. The next one
    // begins 32 + 2 = 34 bytes further on.
    EXPECT_EQ(bank.samples[1], (SoundSample{1, "STEP", 22050, 0, 0, 2, first + 36 + 32}));
    EXPECT_EQ(bank.samples[2], (SoundSample{2, "BOOM", 8000, 100, 0, 1, first + 36 + 34 + 32}));
    EXPECT_EQ(idsOf(bank), (std::map<std::string, int64_t>{{"_door", 0}, {"_step", 1}, {"_boom", 2}, {"_open", 0}}));
    // PCM bytes are signed 8-bit values: 0x80 reads as -128 and 0xFF as -1.
    EXPECT_EQ(bank.pcm(0), (std::vector<int8_t>{0, 127, -128, -1}));
    EXPECT_EQ(bank.pcm(2), (std::vector<int8_t>{9}));
    EXPECT_EQ(bank.data.size(), writer.build().size());
}

TEST(SoundBank, LanguageLetterChoosesTheArchive) {
    SampleArchiveWriter writer;
    writer.add({1, 2, 3});
    // Only the German archive exists in this folder, so asking for "F" has to fail without falling
    // back to another language.
    Folder folder(writer.build(), "_A\n", "", "G");
    EXPECT_EQ(folder.bank("G").samples.size(), 1u);
    try {
        folder.bank("F");
        ADD_FAILURE() << "no French archive";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "SOUND/FSAMPLES.FLX not found in " + folder.builder.folder().displayPath());
    }
}

TEST(SoundBank, NameTableHoldsOnlyWholeRecords) {
    // Name records are 9 bytes each, and a sample without a whole record gets an empty name.
    struct Case {
        Bytes table;
        std::vector<std::string> names;
    };
    // Two records take 18 bytes. The two bytes added next start a third record that is too short
    // to count, so the third name stays empty rather than "XY".
    Bytes twenty = test::sampleNameTable({"ONE", "TWO"});
    twenty.push_back('X');
    twenty.push_back('Y');
    // Eleven bytes with no zero: the first record uses all 9 of its bytes as the name,
    // "ABCDEFGHI", and the leftover "JK" is dropped.
    const Bytes noZero = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'};
    // The 0xE9 cases differ only in padding. Four bytes are no whole record despite the closing
    // zero; padded to nine they are one, and each 0xE9 byte is decoded to the character U+00E9.
    for (const Case& c : {Case{twenty, {"ONE", "TWO", ""}},
                          Case{test::sampleNameTable({"SHOUT"}), {"SHOUT", "", ""}},
                          Case{noZero, {"ABCDEFGHI", "", ""}},
                          Case{{0xE9, 't', 0xE9, 0}, {"", "", ""}},
                          Case{{0xE9, 't', 0xE9, 0, 0, 0, 0, 0, 0}, {"\u00e9t\u00e9", "", ""}},
                          Case{{}, {"", "", ""}}}) {
        SampleArchiveWriter writer = samplesOfSizes(3);
        writer.nameTable = c.table;
        const SoundBank bank = Folder(writer.build(), "", "").bank();
        ASSERT_EQ(bank.samples.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bank.samples[i].name, c.names[i]) << i;
    }
}

// The length is the smaller of the stored count and the entry's size less its 32-byte header. The
// loop end is start plus length, or 0 when the loop length is 0, and it is not clipped to the
// sample.
TEST(SoundBank, HeaderFieldsGiveLengthAndLoop) {
    struct Case {
        uint32_t count;
        size_t pcmSize;
        uint32_t loopStart, loopLength;
        int64_t length, loopEnd;
    };
    // The last case needs 64-bit arithmetic: 0xFFFFFFFF + 0xFFFFFFFF must give 0x1FFFFFFFE, where
    // a 32-bit sum would wrap to 0xFFFFFFFE.
    for (const Case& c : {Case{500, 400, 0, 0, 400, 0},   // the entry is shorter than the stored count
                          Case{100, 400, 0, 0, 100, 0},   // the stored count is shorter than the entry
                          Case{0, 10, 0, 0, 0, 0},
                          Case{100, 100, 77, 0, 100, 0},  // no loop whatever the start
                          Case{200, 200, 100, 50, 200, 150},
                          Case{0xFFFFFFFF, 3, 0xFFFFFFFF, 0xFFFFFFFF, 3, 0x1FFFFFFFE}}) {
        SampleArchiveWriter writer;
        // A raw entry is used because the stored count has to disagree with the number of PCM
        // bytes that follow.
        writer.addRaw(test::sampleEntry(c.count, 11025, c.loopStart, c.loopLength, Bytes(c.pcmSize, 1)));
        const SoundBank bank = Folder(writer.build(), "", "").bank();
        EXPECT_EQ(bank.samples[0].length, c.length) << c.count;
        EXPECT_EQ(bank.samples[0].loopStart, c.loopStart);
        EXPECT_EQ(bank.samples[0].loopEnd, c.loopEnd);
        EXPECT_EQ(bank.pcm(0).size(), size_t(c.length));
    }
}

TEST(SoundBank, ShortAndEmptyEntriesKeepTheirIndexes) {
    SampleArchiveWriter writer;
    // Slot 1 is empty and slot 2 holds 20 bytes, less than a header. Both must still take up an
    // index, or the ids counted from SOUNDS.DEF would point at the wrong samples.
    writer.add({1, 2}).addEmpty().addRaw(Bytes(20, 0)).add({7, 8, 9});
    const SoundBank bank = Folder(writer.build(), "_A\n_B\n_C\n_D\n", "").bank();
    ASSERT_EQ(bank.samples.size(), 4u);
    // The empty slot's header is read at offset 0 of the file.
    EXPECT_EQ(bank.samples[1].index, 1);
    // An entry of size 0 less the 32-byte header gives -32, and the 20-byte one below gives -12.
    // Lengths are signed and may be negative, so code that uses one as a size must check it first;
    // pcm() returns an empty vector for both.
    EXPECT_EQ(bank.samples[1].length, -32);
    EXPECT_EQ(bank.samples[1].pcmOffset, 32);
    EXPECT_TRUE(bank.pcm(1).empty());
    EXPECT_EQ(bank.samples[2].length, -12);
    EXPECT_TRUE(bank.pcm(2).empty());
    EXPECT_EQ(bank.samples[3].index, 3);
    EXPECT_EQ(bank.pcm(3), (std::vector<int8_t>{7, 8, 9}));
    // All four names survive, because the filter looks at whether the index exists and not at
    // whether the sample has any PCM.
    EXPECT_EQ(idsOf(bank).size(), 4u);
}

TEST(SoundBank, PcmIsClippedToTheFile) {
    SampleArchiveWriter writer;
    // The stored count of 1000 is larger than the entry, so the record's size decides the length.
    writer.addRaw(test::sampleEntry(1000, 11025, 0, 0, {1, 2, 3, 4}));
    Bytes archive = writer.build();
    // The sample's table record claims 100 more bytes than the file holds.
    test::putLE32(archive, 128 + 4, 32 + 104);
    const SoundBank bank = Folder(archive, "", "").bank();
    // The length follows the record, 136 - 32 = 104, although only 4 bytes are there. Only pcm()
    // clips to the file, so length can exceed the size of what pcm() returns.
    EXPECT_EQ(bank.samples[0].length, 104);
    EXPECT_EQ(bank.pcm(0), (std::vector<int8_t>{1, 2, 3, 4}));
}

TEST(SoundBank, ArchivesWithoutSamples) {
    // With no entries there is nothing to read, and a single entry is the name table, so both
    // leave zero samples. Every id is then out of range, even the explicit 0 given to _C.
    for (int entries : {0, 1}) {
        test::FlexWriter flex;
        if (entries == 1) flex.add(test::sampleNameTable({"A", "B"}));
        const SoundBank bank = Folder(flex.build(), "_A\n_B\n", "_C = 0\n").bank();
        EXPECT_TRUE(bank.samples.empty());
        EXPECT_TRUE(bank.ids.empty());
    }
}

TEST(SoundBank, SoundsDefNumbersTheNamedLines) {
    struct Case {
        const char* text;
        std::map<std::string, int64_t> ids;
    };
    // A repeated name takes its latest number: _A is 0, the comment line is not counted, _B is 1,
    // and _a then replaces 0 with 2. The last case shows names cut to 24 characters, the
    // underscore included.
    for (const Case& c : {
             Case{"_A\n; comment _X\n  _B\r\n_a", {{"_a", 2}, {"_b", 1}}},
             Case{"", {}},
             Case{"\n\n_first\n", {{"_first", 0}}},
             // The word ends at the first character that is not a letter, digit or "_".
             Case{"\t_one-two three\n_two=1\n_3\n", {{"_one", 0}, {"_two", 1}, {"_3", 2}}},
             // Only a word that begins with "_" counts; lines without one do not advance.
             Case{"A\n_\n x_y\n_z\n", {{"_", 0}, {"_z", 1}}},
             Case{"_ABCDEFGHIJKLMNOPQRSTUVWXYZ123\n", {{"_abcdefghijklmnopqrstuvw", 0}}},
         }) {
        const SoundBank bank = Folder(samplesOfSizes(4).build(), c.text, "").bank();
        EXPECT_EQ(idsOf(bank), c.ids) << c.text;
    }
}

TEST(SoundBank, SoundsTwoDefAddsAliases) {
    // SOUNDS.DEF names _a, _b and _c as 0, 1 and 2; the bank has eight samples.
    struct Case {
        const char* line;
        std::optional<int64_t> x;
    };
    // A value is a number or an already known name, and must be valid as a whole word: "3a", a
    // lone "-" and a number too big for 64 bits are dropped, while words after a valid value are
    // ignored.
    for (const Case& c : {
             Case{"_x = _b", 1},
             Case{"_x=_B", 1},
             Case{"_x\t=\t7", 7},
             Case{"_x=7\r", 7},
             Case{"_x = +5", 5},
             Case{"_x = 8", std::nullopt},   // not a sample of this bank
             Case{"_x = -3", std::nullopt},  // dropped by the final filter
             Case{"_x _b", std::nullopt},    // no "="
             Case{"_x", std::nullopt},
             Case{"_x =", std::nullopt},
             Case{"_x = \r", std::nullopt},
             Case{"_x = _nothing", std::nullopt},
             Case{"_x = 3a", std::nullopt},
             Case{"_x = -", std::nullopt},
             Case{"_x = 99999999999999999999", std::nullopt},
             Case{"_x = 2 _a", 2},
             Case{"x = 2", std::nullopt},
             Case{"\r _x = _c", 2},
         }) {
        const SoundBank bank = Folder(samplesOfSizes(8).build(), "_a\n_b\n_c\n", c.line).bank();
        // The lookup uses the lower-case key, since ids are folded when they are stored.
        const auto found = bank.ids.find("_x");
        EXPECT_EQ(found == bank.ids.end() ? std::nullopt : std::optional<int64_t>(found->second), c.x) << c.line;
    }
}

TEST(SoundBank, AliasesSeeOnlyEarlierLines) {
    // The list is read once from top to bottom. _late finds no _later yet and gets no id, while _w
    // comes after _a = 5 and so gets 5 rather than the 0 from SOUNDS.DEF.
    const SoundBank bank =
        Folder(samplesOfSizes(8).build(), "_a\n_b\n", "_late = _later\n_y = _b\n_z = _y\n_later = 6\n_a = 5\n_w = _a\n")
            .bank();
    EXPECT_EQ(idsOf(bank),
              (std::map<std::string, int64_t>{{"_a", 5}, {"_b", 1}, {"_y", 1}, {"_z", 1}, {"_later", 6}, {"_w", 5}}));
}

TEST(SoundBank, NamesBeyondTheSamplesAreDropped) {
    // With two samples the valid ids are 0 and 1. _c is 2 and _d copies that 2, so both go, while
    // _e = 1 stays.
    const SoundBank bank = Folder(samplesOfSizes(2).build(), "_a\n_b\n_c\n", "_d = _c\n_e = 1\n").bank();
    EXPECT_EQ(idsOf(bank), (std::map<std::string, int64_t>{{"_a", 0}, {"_b", 1}, {"_e", 1}}));
}

// A bank that still reads from damaged files says what is wrong with each, by its path.
TEST(SoundBank, DamagedFilesAreNamedAmongTheProblems) {
    SampleArchiveWriter named = samplesOfSizes(2);
    named.names = {"A", "B"};
    Bytes cut = named.build();
    // The record still claims the full size, so the reported end is 4 bytes past the shortened
    // file. Entry 2 is the name table because entries 0 and 1 are the samples.
    cut.resize(cut.size() - 4);  // the name table, the last entry, loses its end
    Bytes tableOnly = test::FlexWriter().add(test::sampleNameTable({"A"})).build();
    struct Case {
        const char* what;
        Bytes archive;
        std::string sounds, aliases;
        std::vector<std::string> problems;
    };
    // A trailing run of 0x1A bytes is accepted as an end-of-text mark, but other control bytes are
    // reported. Only the first bad byte of a list is named: "_b\x01\x7f" reports byte 1 and not
    // 127.
    const std::vector<Case> cases = {
        {"whole", samplesOfSizes(2).build(), "_a\r\n_b\r\n", "_c = _a\r\n", {}},
        {"ends as DOS ends a text", samplesOfSizes(2).build(), "_a\r\n_b\r\n\x1a", "_c = _a\r\n\x1a\x1a", {}},
        {"empty archive", test::FlexWriter().build(), "_a\n", "", {"SOUND/ESAMPLES.FLX: lists no samples"}},
        {"zeroed archive", Bytes(200, 0), "_a\n", "", {"SOUND/ESAMPLES.FLX: lists no samples"}},
        {"only a name table", tableOnly, "_a\n", "", {"SOUND/ESAMPLES.FLX: lists no samples"}},
        {"cut archive", cut, "_a\n", "",
         {"SOUND/ESAMPLES.FLX: cut short: entry 2 ends at byte " + std::to_string(cut.size() + 4) +
          ", past the end (" + std::to_string(cut.size()) + " bytes)"}},
        {"zeroed names", samplesOfSizes(2).build(), std::string(6, '\0'), "",
         {"SCRIPT/SOUNDS.DEF: line 1 is not text (byte 0)"}},
        {"noise in names", samplesOfSizes(2).build(), "_a\n_b\x01\x7f\n", "_c = \x1b\n",
         {"SCRIPT/SOUNDS.DEF: line 2 is not text (byte 1)", "SCRIPT/SOUNDS2.DEF: line 1 is not text (byte 27)"}},
    };
    for (const Case& c : cases) {
        // The whole list is compared, so the order counts too: SOUNDS.DEF is reported before
        // SOUNDS2.DEF.
        EXPECT_EQ(Folder(c.archive, c.sounds, c.aliases).bank().problems, c.problems) << c.what;
    }
}

// A name without a sample is told apart from a name no list has.
TEST(SoundBank, WhyANameHasNoSample) {
    // The filter removes _c = 2 and _d = 5 from ids, yet the bank must remember their numbers for
    // whyMissing to quote them. Lookups ignore case, as "_C" shows.
    const SoundBank bank = Folder(samplesOfSizes(2).build(), "_a\n_b\n_c\n", "_d = 5\n").bank();
    EXPECT_EQ(bank.whyMissing("_C"), "its sample 2 is not in SOUND/ESAMPLES.FLX");
    EXPECT_EQ(bank.whyMissing("_d"), "its sample 5 is not in SOUND/ESAMPLES.FLX");
    EXPECT_EQ(bank.whyMissing("_e"), "not in SCRIPT/SOUNDS.DEF or SCRIPT/SOUNDS2.DEF");
    EXPECT_EQ(Folder(samplesOfSizes(2).build(), "", "", "G").bank("G").whyMissing("_c"),
              "not in SCRIPT/SOUNDS.DEF or SCRIPT/SOUNDS2.DEF");
    // The message names the archive of the bank's own language, so it has to be built from the
    // letter and not from a fixed path.
    const SoundBank german = Folder(samplesOfSizes(1).build(), "_a\n_b\n", "", "G").bank("G");
    EXPECT_EQ(german.whyMissing("_b"), "its sample 1 is not in SOUND/GSAMPLES.FLX");
}

// Duration is the length divided by the rate less the pitch, with that divisor held to at least 1.
// At pitch 0 this is 22050 / 11025 = 2 seconds.
TEST(SoundBank, Duration) {
    SampleArchiveWriter writer;
    writer.add(Bytes(22050, 0), 11025).add(Bytes(100, 0), 0);
    const SoundBank bank = Folder(writer.build(), "", "").bank();
    EXPECT_EQ(bank.duration(0, 0), 2.0);
    EXPECT_EQ(bank.duration(0, 11025 - 22050), 22050.0 / 22050.0);
    // A pitch equal to the rate would divide by zero, and a higher one would give a negative time.
    // Both use a divisor of 1, giving 22050 seconds; the second sample's rate of 0 does the same.
    EXPECT_EQ(bank.duration(0, 11025), 22050.0);
    EXPECT_EQ(bank.duration(0, 20000), 22050.0);
    EXPECT_EQ(bank.duration(1, 0), 100.0);
    // Subtracting the smallest 64-bit value from a positive rate overflows a signed integer, so
    // the extreme pitches check that the divisor is still worked out to something positive.
    EXPECT_GT(bank.duration(0, std::numeric_limits<int64_t>::min()), 0.0);
    EXPECT_EQ(bank.duration(0, std::numeric_limits<int64_t>::max()), 22050.0);
    EXPECT_THROW(bank.duration(2, 0), std::out_of_range);
    EXPECT_THROW(bank.pcm(-1), std::out_of_range);
}

TEST(SoundBank, MissingFilesNameThePath) {
    const Bytes archive = samplesOfSizes(1).build();
    struct Case {
        bool archive, sounds, aliases;
        const char* path;
    };
    // Each case leaves out just one file, so the path in the message can only come from that file.
    // An empty SOUNDS2.DEF counts as present.
    for (const Case& c : {Case{false, true, true, "SOUND/ESAMPLES.FLX"}, Case{true, false, true, "SCRIPT/SOUNDS.DEF"},
                          Case{true, true, false, "SCRIPT/SOUNDS2.DEF"}}) {
        GameFolderBuilder builder;
        if (c.archive) builder.file("SOUND/ESAMPLES.FLX", archive);
        if (c.sounds) builder.file("SCRIPT/SOUNDS.DEF", std::string_view("_a\n"));
        if (c.aliases) builder.file("SCRIPT/SOUNDS2.DEF", std::string_view(""));
        try {
            SoundBank(builder.folder(), "E");
            ADD_FAILURE() << c.path << " is missing";
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.path) + " not found in " + builder.folder().displayPath());
        }
    }
    // A name list that cannot be read passes the file system's error on.
    GameFolderBuilder builder;
    // A directory takes the list's name, so the path exists but cannot be read as a file. That
    // must surface as std::system_error and not as the "not found" FormatError.
    builder.file("SOUND/ESAMPLES.FLX", archive).file("SCRIPT/SOUNDS2.DEF", std::string_view("")).dir("SCRIPT/SOUNDS.DEF");
    EXPECT_THROW(SoundBank(builder.folder(), "E"), std::system_error);
}

TEST(SoundBank, HeadersOutsideTheFileFailWithTheByteReadersMessageAfterThePath) {
    const Bytes archive = samplesOfSizes(2).build();
    struct Case {
        int64_t offset;  // where the second sample's table record points
        std::string message;
    };
    const int64_t size = int64_t(archive.size());
    // Builds the expected text from the size and position of the first read that fails, which
    // shows which header field crossed the end.
    const auto outside = [&](int count, int64_t at) {
        return "SOUND/ESAMPLES.FLX: read of " + std::to_string(count) + " bytes at " + std::to_string(at) +
               " outside " + std::to_string(size) + "-byte buffer";
    };
    // The header is read as 4 bytes at 0, 2 at 4, 4 at 8 and 4 at 12. Starting at size - 5, the
    // first field fits and the 2-byte read at size - 1 fails. The last offset must not wrap in 32
    // bits.
    for (const Case& c : {Case{size - 3, outside(4, size - 3)}, Case{size - 5, outside(2, size - 1)},
                          Case{size - 9, outside(4, size - 1)}, Case{size - 13, outside(4, size - 1)},
                          Case{0xFFFFFFFF, outside(4, 0xFFFFFFFF)}}) {
        Bytes broken = archive;
        test::putLE32(broken, 128 + 8, uint32_t(c.offset));
        try {
            Folder(broken, "", "").bank();
            ADD_FAILURE() << c.message;
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A header that ends exactly at the end of the file is read.
    Bytes atEnd = archive;
    // The fields read end at byte 16 of the header, so 16 remaining bytes are enough even though
    // PCM starts at 32. The sample then has no PCM inside the file.
    test::putLE32(atEnd, 128 + 8, uint32_t(size - 16));
    EXPECT_EQ(Folder(atEnd, "", "").bank().samples.size(), 2u);
}

TEST(SoundBank, TruncationsAndNoiseNeverCrash) {
    SampleArchiveWriter writer;
    writer.add({1, 2, 3}, 11025, 1, 1).addEmpty().add({4, 5}, 8000);
    writer.names = {"A", "B", "C"};
    const Bytes valid = writer.build();
    GameFolderBuilder builder;
    builder.file("SCRIPT/SOUNDS.DEF", std::string_view("_a\n_b\n_c\n"));
    builder.file("SCRIPT/SOUNDS2.DEF", std::string_view("_d = _a\n"));
    // Each call puts the altered bytes at the same path and parses them with a new bank, while
    // both name lists stay valid. Any trouble therefore comes from the archive alone.
    const auto reader = [&](ByteView bytes) {
        builder.file("SOUND/ESAMPLES.FLX", bytes);
        const SoundBank bank(builder.folder(), "E");
        // Passing s.index back in also checks that a sample's index is a valid position in the
        // bank, since pcm() and duration() throw std::out_of_range otherwise.
        for (const SoundSample& s : bank.samples) {
            (void)bank.pcm(s.index);
            (void)bank.duration(s.index, 0);
        }
        // The cast turns a negative index into a huge one, so this single comparison checks both
        // ends of the range.
        for (const auto& [name, index] : bank.ids) EXPECT_LT(size_t(index), bank.samples.size());
    };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader, 100);
}

}  // namespace
}  // namespace quorvane
