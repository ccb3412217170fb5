/*
 * Tests reading the two definition lists of a script folder: constants, with a name and a number
 * on a line, and variables, with a name, an equals sign and a value. Names come out in lower case,
 * and a variable's value may name a constant, so the constants have to be read before the
 * variables. The first tests feed text straight to the two readers; the last three build a game
 * folder and go through the constructor.
 */
#include "core/script/ScriptDefs.h"

#include <gtest/gtest.h>

#include "core/text/Text.h"
#include "support/Fuzz.h"
#include "support/GameFolderBuilder.h"
#include "support/ScriptWriter.h"

namespace quorvane {
namespace {

using Map = std::map<std::string, int64_t>;

// The constants go first because readVars looks names up in what readConsts stored. In the other
// order "_mode = _MAX_HP" would give 0 instead of 100.
ScriptDefs defsFrom(std::string_view defines, std::string_view vars) {
    ScriptDefs defs;
    defs.readConsts(latin1Bytes(defines));
    defs.readVars(latin1Bytes(vars));
    return defs;
}

TEST(ScriptDefs, ConstantLines) {
    struct Case {
        const char* line;
        Map consts;
    };
    // The number ends at the first character that cannot belong to it, so "12abc" gives 12. A line
    // without a number, or without a blank after the name, defines nothing. The largest 64-bit
    // value is kept, while one more than it is dropped and not clamped.
    const std::vector<Case> cases = {
        {"_Max_Hp 100", {{"_max_hp", 100}}},
        {"_neg -3", {{"_neg", -3}}},
        {"_x 12abc", {{"_x", 12}}},
        {"  \t_x\t\t007 // seven", {{"_x", 7}}},
        {"_x abc", {}},
        {"_x", {}},
        {"_x ", {}},
        {"_x=5", {}},
        {"_x -", {}},
        {"_x - 5", {}},
        {"MAX 5", {}},  // a name must begin with the underscore here
        {"_ 5", {}},
        {"_\u00c9t\u00e9 4", {{"_\u00e9t\u00e9", 4}}},
        {"_big 9223372036854775807", {{"_big", INT64_MAX}}},
        {"_big 9223372036854775808", {}},
        {"_x 5\r", {{"_x", 5}}},
    };
    for (const Case& c : cases) EXPECT_EQ(defsFrom(c.line, "").consts, c.consts) << c.line;
}

TEST(ScriptDefs, LaterConstantLinesReplaceOrRemove) {
    EXPECT_EQ(defsFrom("_a 1\n_A 2\n", "").consts, (Map{{"_a", 2}}));
    // The second number does not fit 64 bits, and its line then removes the 1 that _a already had,
    // leaving _b alone.
    EXPECT_EQ(defsFrom("_a 1\n_a 99999999999999999999\n_b 3", "").consts, (Map{{"_b", 3}}));
}

TEST(ScriptDefs, VariableLines) {
    struct Case {
        const char* line;
        Map vars;
    };
    // Unlike a constant, a value has to be a number as a whole: "12abc" gives 0 here, as do "+3"
    // and an unknown name. A missing value is different, since "_mode =" leaves no entry at all.
    const std::vector<Case> cases = {
        {"_lives = 3", {{"_lives", 3}}},
        {"_lives=3", {{"_lives", 3}}},
        {"_lives =3 // note", {{"_lives", 3}}},
        {"\t_Lives\t=\t-4\t", {{"_lives", -4}}},
        {"_mode = _MAX_HP", {{"_mode", 100}}},
        {"_mode = SOMETHING", {{"_mode", 0}}},
        {"_mode = 12abc", {{"_mode", 0}}},
        {"_mode = +3", {{"_mode", 0}}},
        {"_mode =", {}},
        {"_mode = \r", {}},
        {"_mode 3", {}},
        {"mode = 3", {}},
        {"_mode = 5\r", {{"_mode", 5}}},
    };
    for (const Case& c : cases) EXPECT_EQ(defsFrom("_max_hp 100", c.line).vars, c.vars) << c.line;
}

TEST(ScriptDefs, DamagedFilesGiveWhatTheirWholeLinesSay) {
    const Bytes defines = latin1Bytes("_A 1\r\n_B -22 x\n_C 3");
    const Bytes vars = latin1Bytes("_v = _a\r\n_w=-4\n_x = 7 // n");
    // Each list goes through both readers, so each reader also meets lines of the other form.
    // Whatever is cut or changed, a stored name must still start with the underscore.
    const auto reader = [&](ByteView bytes) {
        ScriptDefs defs;
        defs.readConsts(bytes);
        defs.readVars(bytes);
        for (const auto& [name, value] : defs.consts) EXPECT_EQ(name.substr(0, 1), "_");
        for (const auto& [name, value] : defs.vars) EXPECT_EQ(name.substr(0, 1), "_");
    };
    for (const Bytes& valid : {defines, vars}) {
        test::checkTruncations(valid, reader);
        test::checkRandomBytes(valid, reader);
    }
}

TEST(ScriptDefs, ReadsDefinesFirstFromTheGameFolder) {
    test::GameFolderBuilder game;
    // A variable may name a constant defined further down DEFINES.DEF.
    game.file("SCRIPT/VARS.DEF", "_door = _OPEN\r\n_count = 2\r\n_count = 5\r\n");
    // The file is found in spite of its lower-case name.
    game.file("SCRIPT/defines.def", "_CLOSED 0\r\n_OPEN 1\r\n");
    const ScriptDefs defs(game.folder());
    EXPECT_EQ(defs.consts, (Map{{"_closed", 0}, {"_open", 1}}));
    EXPECT_EQ(defs.vars, (Map{{"_count", 5}, {"_door", 1}}));
    EXPECT_EQ(defs.nextCallID, 0);
    EXPECT_TRUE(ScriptDefs().consts.empty());
}

TEST(ScriptDefs, ReadsTheListsTheScriptWriterWrites) {
    test::ScriptWriter writer;
    writer.define("_MAX_HP", 100).define("_Low", -1).variable("_hp", "_MAX_HP").variable("_tries", "3").variable("_none");
    test::GameFolderBuilder game;
    writer.writeLists(game);
    const ScriptDefs defs(game.folder());
    EXPECT_EQ(defs.consts, (Map{{"_low", -1}, {"_max_hp", 100}}));
    // _none was declared without a value and reads back as 0.
    EXPECT_EQ(defs.vars, (Map{{"_hp", 100}, {"_none", 0}, {"_tries", 3}}));
    EXPECT_EQ(writer.defs().consts, defs.consts);
    EXPECT_EQ(writer.defs().vars, defs.vars);
}

TEST(ScriptDefs, AMissingFileFailsDefinesFirst) {
    struct Case {
        bool defines, vars;
        const char* missing;
    };
    // With both files missing the error names DEFINES.DEF, which shows that it is looked for
    // first.
    for (const Case& c : {Case{false, false, "DEFINES.DEF"}, Case{false, true, "DEFINES.DEF"}, Case{true, false, "VARS.DEF"}}) {
        test::GameFolderBuilder game;
        if (c.defines) game.file("SCRIPT/DEFINES.DEF", "_A 1\n");
        if (c.vars) game.file("SCRIPT/VARS.DEF", "_b = 1\n");
        try {
            const ScriptDefs defs(game.folder());
            ADD_FAILURE() << "no failure";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.description(), std::string("SCRIPT/") + c.missing + " not found in " + game.folder().displayPath());
        }
    }
}

}  // namespace
}  // namespace quorvane
