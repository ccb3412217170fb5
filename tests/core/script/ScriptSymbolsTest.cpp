/*
 * Checks how symbol lists become numbered names. The static names function is tested on text in
 * memory first, since a name's place in its result is the number scripts refer to it by; the later
 * tests build a game folder and read all four lists through the constructor. There the second
 * sound list continues the numbering of the first, and each list has to exist even if it is empty.
 */
#include "core/script/ScriptSymbols.h"

#include <gtest/gtest.h>

#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"
#include "support/Fuzz.h"
#include "support/GameFolderBuilder.h"
#include "support/ScriptWriter.h"

namespace quorvane {
namespace {

std::vector<std::string> texts(const std::vector<Bytes>& names) {
    std::vector<std::string> out;
    for (const Bytes& name : names) out.push_back(latin1String(name));
    return out;
}

std::vector<std::string> namesOf(std::string_view list) { return texts(ScriptSymbols::names(latin1Bytes(list))); }

TEST(ScriptSymbols, OnlyLinesThatYieldANameTakeANumber) {
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    // Numbers start at 0 and skip lines without a name: in the second case _b stands on the sixth
    // line but is number 1. A name ends at the first byte that is no identifier byte, so "_b = 3"
    // gives _b. CR LF counts as one break, and several control bytes end a line as well.
    const std::vector<Case> cases = {
        {"", {}},
        {"_a\n// comment\n\n9lives\n-dash\n_b = 3\n", {"_a", "_b"}},
        {"\t  _indented 5\n", {"_indented"}},
        {"\x1f_unit\n", {"_unit"}},  // 31 is whitespace, not a line break
        {"\u00c9clair\n_caf\u00e9\u00b2x+1\n", {"_caf\u00e9\u00b2x"}},  // a name may not start with a Latin-1 letter
        {"Door\ndoor\nDoor\n", {"Door", "door", "Door"}},  // case kept, a repeat takes its own number
        {"_a\r\n_b\r\n", {"_a", "_b"}},
        {"_a\r_b\r\r_c", {"_a", "_b", "_c"}},
        {"_a\x0b_b\x0c_c\x1c_d\x1d_e\x1e_f\u0085_g", {"_a", "_b", "_c", "_d", "_e", "_f", "_g"}},
        {"\u00a0_nbsp \u00d7x", {"_nbsp"}},
        {"_x\u00d7y", {"_x"}},  // × is no identifier byte
    };
    for (const Case& c : cases) EXPECT_EQ(namesOf(c.list), c.names) << c.list;
}

TEST(ScriptSymbols, DamagedListsGiveNamesOnly) {
    const Bytes valid = latin1Bytes("_a = 1\r\n// x\r\n\t_b\u00e9 5\n\u0085_c\x0b");
    const auto reader = [](ByteView bytes) {
        for (const Bytes& name : ScriptSymbols::names(bytes)) {
            // An ASSERT, because name[0] below must not be read from an empty name.
            ASSERT_FALSE(name.empty());
            EXPECT_TRUE(ScriptTokens::isAsciiLetter(name[0]) || name[0] == '_');
            for (uint8_t b : name) EXPECT_TRUE(ScriptTokens::isIdentifier(b));
        }
    };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader);
}

TEST(ScriptSymbols, ReadsTheFourListsFromTheGameFolder) {
    test::ScriptWriter writer;
    writer.variable("_lives", "3").variable("_score").define("_MAX", 9).sound("STEP").sound("DOOR").sound2("RAIN").sound2("STEP");
    test::GameFolderBuilder game;
    writer.writeLists(game);
    const ScriptSymbols symbols(game.folder());
    EXPECT_EQ(symbols, writer.symbols());
    EXPECT_EQ(texts(symbols.variables), (std::vector<std::string>{"_lives", "_score"}));
    EXPECT_EQ(texts(symbols.defines), (std::vector<std::string>{"_MAX"}));
    // SOUNDS2.DEF numbers on from SOUNDS.DEF: RAIN is sound 2.
    EXPECT_EQ(texts(symbols.sounds), (std::vector<std::string>{"STEP", "DOOR", "RAIN", "STEP"}));
    // Statements and functions come from the built-in tables, not from the lists, and are looked
    // up by their number.
    EXPECT_EQ(symbols.statements.size(), ScriptTokens::statements.size());
    EXPECT_EQ(latin1String(symbols.statements.at(87)), "WAIT");
    EXPECT_EQ(latin1String(symbols.functions.at(59)), "2DDISTFROMWAYPOINT");
}

TEST(ScriptSymbols, CrLfListsGiveTheSameNames) {
    test::GameFolderBuilder lf, crlf;
    const std::string lines[] = {"_a = 1", "// note", "_b = 2", "", "SOUND_X"};
    std::string unix, dos;
    for (const std::string& line : lines) unix += line + "\n", dos += line + "\r\n";
    // The same text goes into all four files, which is why the sounds below hold the three names
    // twice. The comment and the empty line take no number with either line ending.
    for (auto* game : {&lf, &crlf}) {
        const std::string& text = game == &lf ? unix : dos;
        for (const char* file : {"SCRIPT/VARS.DEF", "SCRIPT/DEFINES.DEF", "SCRIPT/SOUNDS.DEF", "SCRIPT/SOUNDS2.DEF"}) {
            game->file(file, text);
        }
    }
    const ScriptSymbols a(lf.folder()), b(crlf.folder());
    EXPECT_EQ(a, b);
    EXPECT_EQ(texts(a.sounds), (std::vector<std::string>{"_a", "_b", "SOUND_X", "_a", "_b", "SOUND_X"}));
}

TEST(ScriptSymbols, EmptySecondSoundListAddsNothing) {
    test::ScriptWriter writer;
    writer.sound("ONE");
    test::GameFolderBuilder game;
    writer.writeLists(game);
    // The writer was given no second sound, yet the constructor succeeds, so the list is there and
    // empty; a missing one would throw, as the next test shows.
    EXPECT_EQ(texts(ScriptSymbols(game.folder()).sounds), (std::vector<std::string>{"ONE"}));
}

TEST(ScriptSymbols, AMissingListFailsNamingIt) {
    for (const char* missing : {"VARS.DEF", "DEFINES.DEF", "SOUNDS.DEF", "SOUNDS2.DEF"}) {
        test::GameFolderBuilder game;
        // The files are written under a lower-case folder name while the message spells it in
        // capitals. The three lists that are present must be found all the same, or the error
        // would name one of them instead of the missing one.
        for (const char* file : {"VARS.DEF", "DEFINES.DEF", "SOUNDS.DEF", "SOUNDS2.DEF"}) {
            if (std::string_view(file) != missing) game.file(std::string("script/") + file, "_x\n");
        }
        try {
            const ScriptSymbols symbols(game.folder());
            ADD_FAILURE() << missing << " missing gave no failure";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.description(),
                      std::string("SCRIPT/") + missing + " not found in " + game.folder().displayPath());
        }
    }
}

}  // namespace
}  // namespace quorvane
