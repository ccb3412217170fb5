/*
 * Exercises two readers of variable lists that share the DefItem type. DefFile::parse accepts only
 * the exact form of a saved block and splits it into leading bytes, kind and items, from which
 * encode rebuilds the same bytes. defaultVars reads the game's own script file with a far looser
 * grammar and has no way back to text. The strict reader is also run on truncated and random
 * input.
 */
#include "core/save/DefFile.h"

#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "support/Failure.h"
#include "support/Fuzz.h"
#include "support/SaveWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::toBytes;

TEST(DefFileTest, ReadsItemsAndWritesTheSameBytes) {
    const Bytes bytes = test::defFile("VARS", {{"_GOLD", 12}, {"_KEY", -1}, {"_GOLD", 9223372036854775807}},
                                      "saved by\r\n\x01\xff");
    const DefFile def = DefFile::parse(bytes);
    EXPECT_EQ(def.head, toBytes("saved by\r\n\x01\xff"));
    EXPECT_EQ(def.kind, "VARS");
    EXPECT_EQ(def.items, (std::vector<DefItem>{{"_GOLD", 12}, {"_KEY", -1}, {"_GOLD", 9223372036854775807}}));
    // The item list keeps both _GOLD entries for writing back, while the map holds one value per
    // name and the later entry wins: the largest 64-bit number, not 12.
    EXPECT_EQ(def.values(), (std::map<std::string, int64_t>{{"_GOLD", 9223372036854775807}, {"_KEY", -1}}));
    EXPECT_EQ(def.encode(), bytes);
}

TEST(DefFileTest, EmptyBlockAndLatin1NamesRoundTrip) {
    for (const auto& bytes : {toBytes("{ SOUNDS\r\n}\r\n"), toBytes("{ A_1\r\n\tN\xe9=x = 5\r\n}\r\n")}) {
        EXPECT_EQ(DefFile::parse(bytes).encode(), bytes);
    }
    // A name ends at " = " with its spaces, so the bare "=" stays part of it. The Latin-1 byte
    // 0xE9 is held as UTF-8 in memory and must turn back into one byte in encode.
    EXPECT_EQ(DefFile::parse(toBytes("{ A_1\r\n\tN\xe9=x = 5\r\n}\r\n")).items[0].name, "Né=x");
}

// Parsing from the first brace fails at "not this", so that line becomes part of the head and the
// second brace opens the block.
TEST(DefFileTest, TheFirstBraceAfterWhichTheRestParsesWins) {
    const Bytes bytes = toBytes("{ not this\r\n{ VARS\r\n\t_A = 1\r\n}\r\n");
    const DefFile def = DefFile::parse(bytes);
    EXPECT_EQ(def.head, toBytes("{ not this\r\n"));
    EXPECT_EQ(def.kind, "VARS");
    EXPECT_EQ(def.encode(), bytes);
}

// Each text breaks one detail of the form, such as bare line feeds, a plus sign, missing spaces
// around "=", bytes after the closing line, or a number above 9223372036854775807.
TEST(DefFileTest, TextsOutsideTheFormAreRefused) {
    for (const char* text : {
             "", "{ VARS\r\n}\r\nx", "{ VARS\n}\n", "{ VARS\r\n\t_A = +1\r\n}\r\n", "{ VARS\r\n\t_A = 1\r\n",
             "{ VARS\r\n\t = 1\r\n}\r\n", "{ VARS\r\n\t_A=1\r\n}\r\n", "{ \r\n}\r\n", "{ VARS\r\n\t_A = -\r\n}\r\n",
             "{ VARS\r\n\t_A = 99999999999999999999\r\n}\r\n", "{VARS\r\n}\r\n", "{ VA RS\r\n}\r\n"}) {
        EXPECT_EQ(test::formatFailureOf([&] { DefFile::parse(toBytes(text)); }), "not a saved .DEF file") << text;
    }
}

TEST(DefFileTest, TruncationsOnlyGiveFormatErrors) {
    const Bytes good = test::defFile("VARS", {{"_A", 1}, {"_B", -22}});
    auto reader = [](ByteView bytes) { DefFile::parse(bytes); };
    test::checkTruncations(good, reader);
    test::checkRandomBytes(good, reader);
}

TEST(DefFileTest, GameDefaultsUseTheLooseGrammar) {
    test::TempDir dir;
    // The path is in lower case while the reader asks for SCRIPT/VARS.DEF, so the lookup must
    // ignore case. Each piece ends its line with a different character.
    dir.write("script/vars.def",
              std::string("   _myVar = -12\r\n"
                          "_FLAG\n"
                          "NOTVAR = 3\r"
                          "\t_spaced   =   7 trailing\x0b"
                          "_noValue =\x1c"
                          "_huge = 99999999999999999999\x85"
                          "_FLAG = 2\f"
                          "_last=5"));
    // Names come back in upper case, and NOTVAR is dropped for want of an underscore. A missing
    // value and one too large for 64 bits both give 0, and text after the 7 is ignored. _FLAG
    // stays in the list twice.
    const auto items = defaultVars(GameFolder(dir.path()));
    EXPECT_EQ(items, (std::vector<DefItem>{{"_MYVAR", -12}, {"_FLAG", 0}, {"_SPACED", 7}, {"_NOVALUE", 0},
                                           {"_HUGE", 0}, {"_FLAG", 2}, {"_LAST", 5}}));
}

TEST(DefFileTest, GameDefaultsNeedTheFile) {
    test::TempDir dir;
    const GameFolder game(dir.path());
    EXPECT_EQ(test::formatFailureOf([&] { defaultVars(game); }),
              "SCRIPT/VARS.DEF not found in " + game.displayPath());
}

}  // namespace
}  // namespace quorvane
