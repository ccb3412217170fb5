/*
 * Tests loading a whole script folder and reading its level lists. The library reads the symbol
 * lists first, since decoding depends on them, then decodes each .SCP file under its name with the
 * ending .scr. Lookups by name ignore case. Level lists are read when asked for, and can report
 * signs of damage next to the scripts they name. A missing list or an unreadable script is an
 * error, not a gap in the result.
 */
#include "core/script/ScriptLibrary.h"

#include <gtest/gtest.h>

#include "core/text/Text.h"
#include "support/GameFolderBuilder.h"
#include "support/ScriptWriter.h"

namespace quorvane {
namespace {

// Writes the lists and encodes the scripts with the same symbols, so the tokens in the files match
// what the library reads from the folder.
test::ScriptWriter writer() {
    test::ScriptWriter w;
    w.variable("_door").sound("CREAK");
    return w;
}

// A SCRIPT folder with the lists, two scripts and a level list.
void fillScriptFolder(test::GameFolderBuilder& game) {
    const test::ScriptWriter w = writer();
    w.writeLists(game);
    w.writeScript(game, "START.SCP", "{ START\n  WAIT 1\n  _door = 1\n}");
    w.writeScript(game, "Figures.scp", "<SPEED = 1 2>");
    game.file("SCRIPT/NOTES.TXT", "not a script");
    // The entries try the edges of the format: blanks and a carriage return are trimmed, a comment
    // may follow without a blank, and ".scr" alone passes while "scr" does not. No script exists
    // for Door.Scr or x.scr.
    game.file("SCRIPT/HALL.LVL", test::levelList({"// hall scripts", "  start.scr  ", "", "FIGURES.SCR // figures",
                                                  "readme.txt", "Door.Scr\r", "\tx.scr//y.scr", ".scr", "scr"}));
}

std::vector<std::string> namesOf(const ScriptLibrary& library) {
    std::vector<std::string> names;
    for (const auto& script : library.scripts()) names.push_back(script->name);
    return names;
}

TEST(ScriptLibrary, DecodesEveryScriptOfTheFolder) {
    test::GameFolderBuilder game;
    fillScriptFolder(game);
    const ScriptLibrary library(game.folder());
    EXPECT_EQ(namesOf(library), (std::vector<std::string>{"Figures.scr", "START.scr"}));
    const auto start = library.script("start.SCR");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->name, "START.scr");
    EXPECT_EQ(latin1String(start->text), "{ START\n  WAIT 1\n  _door = 1\n}");
    EXPECT_EQ(*start, writer().decoded("{ START\n  WAIT 1\n  _door = 1\n}", "START.scr"));
    // The lookup returns the same object that the list holds, not a second decoding.
    EXPECT_EQ(library.script("FIGURES.scr"), library.scripts()[0]);
    EXPECT_EQ(library.script("NOTES.scr"), nullptr);
    // The ending is part of the name, so "START" alone finds nothing.
    EXPECT_EQ(library.script("START"), nullptr);
    EXPECT_EQ(library.byName().size(), 2u);
    EXPECT_TRUE(library.byName().contains("figures.scr"));
    EXPECT_EQ(library.game().url, game.folder().url);
}

TEST(ScriptLibrary, NamesEqualInLowerCaseKeepTheLaterScript) {
    test::GameFolderBuilder game;
    const test::ScriptWriter w = writer();
    w.writeLists(game);
    w.writeScript(game, "ABC.SCP", "WAIT 1");
    w.writeScript(game, "abc.scp", "WAIT 2");
    const ScriptLibrary library(game.folder());
    // Both scripts stay in the list, but the lookup table has one entry for the shared lower-case
    // name, and the later script takes it.
    EXPECT_EQ(namesOf(library), (std::vector<std::string>{"ABC.scr", "abc.scr"}));
    ASSERT_EQ(library.byName().size(), 1u);
    EXPECT_EQ(latin1String(library.script("Abc.scr")->text), "WAIT 2");
}

TEST(ScriptLibrary, LevelScriptsListsTheEntriesEndingInScr) {
    test::GameFolderBuilder game;
    fillScriptFolder(game);
    const ScriptLibrary library(game.folder());
    // Entries keep the spelling of the list and are not checked against the folder, so names
    // without a script are returned too.
    EXPECT_EQ(library.levelScripts("hall"),
              (std::vector<std::string>{"start.scr", "FIGURES.SCR", "Door.Scr", "x.scr", ".scr"}));
}

TEST(ScriptLibrary, LevelScriptsTellWhatLooksDamaged) {
    struct Case {
        std::string what;
        std::string list;
        std::vector<std::string> scripts;
        std::vector<std::string> problems;
    };
    // A missing final line feed is a problem just when the last line is not a script name: "x.scr"
    // passes, "figu" is reported as cut off. Reporting does not drop an entry, so the name with
    // the control byte is still returned. That literal is split after \x01 because the c behind it
    // would be read as another hex digit.
    const std::vector<Case> cases = {
        {"whole, with comments and other lines", "// hall\nstart.scr\nreadme.txt\n\nx.scr", {"start.scr", "x.scr"}, {}},
        {"empty", "", {}, {"SCRIPT/HALL.LVL: lists no scripts"}},
        {"only comments", "// nothing yet\n", {}, {"SCRIPT/HALL.LVL: lists no scripts"}},
        {"cut within its last name", "start.scr\nfigu", {"start.scr"}, {"SCRIPT/HALL.LVL: the last line is cut off: figu"}},
        {"zeroed", std::string(12, '\0'), {},
         {"SCRIPT/HALL.LVL: line 1 is not text (byte 0)", "SCRIPT/HALL.LVL: lists no scripts"}},
        {"a control byte in a line", "start.scr\nab\x01" "c.scr\n", {"start.scr", "ab\x01" "c.scr"},
         {"SCRIPT/HALL.LVL: line 2 is not text (byte 1)"}},
    };
    for (const Case& c : cases) {
        test::GameFolderBuilder game;
        writer().writeLists(game);
        game.file("SCRIPT/HALL.LVL", c.list);
        const ScriptLibrary library(game.folder());
        std::vector<std::string> problems;
        // The problem list is an optional argument; the other tests leave it out and get the
        // scripts alone.
        EXPECT_EQ(library.levelScripts("hall", &problems), c.scripts) << c.what;
        EXPECT_EQ(problems, c.problems) << c.what;
    }
}

TEST(ScriptLibrary, Failures) {
    test::GameFolderBuilder game;
    fillScriptFolder(game);
    // The missing level list does not disturb construction and fails when it is asked for.
    const ScriptLibrary library(game.folder());
    try {
        library.levelScripts("cellar");
        ADD_FAILURE() << "a missing level list gave no failure";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.description(), "SCRIPT/CELLAR.LVL not found in " + game.folder().displayPath());
    }
    // Without the symbol lists nothing can be decoded.
    test::GameFolderBuilder bare;
    bare.file("SCRIPT/START.SCP", "x");
    EXPECT_THROW(ScriptLibrary{bare.folder()}, FormatError);
    // With the lists and no scripts the library is empty.
    test::GameFolderBuilder empty;
    writer().writeLists(empty);
    // An empty folder is no error as long as both symbol lists are there.
    EXPECT_TRUE(ScriptLibrary(empty.folder()).scripts().empty());
}

TEST(ScriptLibrary, AnUnreadableScriptFailsTheWholeLibrary) {
    test::GameFolderBuilder game;
    fillScriptFolder(game);
    // A folder named like a script cannot be read as one.
    game.dir("SCRIPT/BROKEN.SCP");
    // The failure comes from the file system and not from the format, so the type differs from
    // that of a missing list. The good scripts beside it are not returned either, since the
    // constructor throws.
    EXPECT_THROW(ScriptLibrary{game.folder()}, std::system_error);
}

}  // namespace
}  // namespace quorvane
