// Which game a folder holds: the id follows the scripts and starting levels and nothing
// else, survives moving and renaming the folder, and names a folder a person can read;
// a save or recording of another game is refused naming both.
#include "core/replay/GameIdentity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/formats/FormatError.h"
#include "core/text/Text.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(GameIdentity, FollowsTheScriptsAndStartingLevelsWhereverTheFolderLies) {
    const test::SyntheticGame game;
    const GameIdentity original = GameIdentity::of(game.folder());
    EXPECT_TRUE(GameIdentity::isId(original.id)) << original.id;
    EXPECT_EQ(original.name, game.builder.root().filename().string());

    // A copy elsewhere under another name, and the same folder named with a trailing
    // separator, are the same game; the name follows the folder.
    const test::TempDir elsewhere;
    const fs::path copy = elsewhere.path() / "Quorvane Copy";
    fs::copy(game.builder.root(), copy, fs::copy_options::recursive);
    const GameIdentity copied = GameIdentity::of(GameFolder(copy));
    EXPECT_EQ(copied.id, original.id);
    EXPECT_EQ(copied.name, "Quorvane Copy");
    EXPECT_EQ(GameIdentity::of(GameFolder(copy.string() + "/")).name, "Quorvane Copy");

    // Each change to what a save depends on makes another game; the rest does not.
    struct Case {
        const char* what;
        const char* file;
        bool another;
    };
    const Case cases[] = {
        {"a script changed", "SCRIPT/FIGURES.SCP", true},
        {"a script added", "SCRIPT/EXTRA.DEF", true},
        {"a starting level changed", "INITGAME/TITLE.IFF", true},
        {"the settings file", "INSTALL.OPT", false},
        {"a room picture", "ROOMS/NEW.CAM", false},
        {"a file beside the game", "README.TXT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir changed;
        const fs::path folder = changed.path() / "Game";
        fs::copy(game.builder.root(), folder, fs::copy_options::recursive);
        const bool existed = fs::exists(folder / c.file);
        EXPECT_EQ(existed, std::string(c.what).find("changed") != std::string::npos);
        std::ofstream(folder / c.file, std::ios::app) << "changed";
        EXPECT_EQ(GameIdentity::of(GameFolder(folder)).id != original.id, c.another);
    }
    // The letter case of the names on disk is not part of the game.
    const test::TempDir cased;
    fs::copy(game.builder.root(), cased.path() / "Game", fs::copy_options::recursive);
    const fs::path scripts = *GameFolder(cased.path() / "Game").resolve("SCRIPT");
    const std::string title = GameFolder(cased.path() / "Game").list("SCRIPT", "SCP").front();
    fs::rename(scripts / title, scripts / pyLower(title));
    EXPECT_EQ(GameIdentity::of(GameFolder(cased.path() / "Game")).id, original.id);
}

TEST(GameIdentity, NamesAFolderAPersonCanTellAndFindsItAgainAfterARename) {
    const std::string id = "0123456789abcdef";
    struct Case {
        std::string name;
        std::string folder;
    };
    const Case cases[] = {
        {"Quorvane", "Quorvane " + id},
        {"Quorvane Demo (1995)", "Quorvane Demo (1995) " + id},
        {"a/b\\c:d", "a_b_c_d " + id},
        {".hidden", "_hidden " + id},
        {"", id},
        {"tab\there\n", "tab_here_ " + id},
        {"Jeu français", "Jeu français " + id},
        {std::string(60, 'x'), std::string(48, 'x') + " " + id},
        {std::string(47, 'x') + "é", std::string(47, 'x') + " " + id},  // never half a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((GameIdentity{id, c.name}.folderName()), c.folder);
    }

    const test::TempDir root;
    const GameIdentity game{id, "Quorvane"};
    EXPECT_EQ(game.folderIn(root.path()), root.path() / ("Quorvane " + id));
    EXPECT_FALSE(fs::exists(root.path() / ("Quorvane " + id)));  // nothing is made
    // The game's folder was renamed since its saves folder was made: the saves stay
    // found by the id; a file or another game's folder never is.
    root.mkdir("Old Name " + id);
    root.write("Newer " + id, "a file");
    root.mkdir("Quorvane fedcba9876543210");
    root.mkdir("X" + id);
    EXPECT_EQ(game.folderIn(root.path()), root.path() / ("Old Name " + id));
    EXPECT_EQ(game.folderIn(root.path() / "missing"), root.path() / "missing" / ("Quorvane " + id));

    for (const char* notAnId : {"", "0123456789ABCDEF", "0123456789abcde", "0123456789abcdefa", "0123456789abcdeg"}) {
        EXPECT_FALSE(GameIdentity::isId(notAnId)) << notAnId;
    }
}

TEST(GameIdentity, ASaveOfAnotherGameIsRefusedNamingBoth) {
    const GameIdentity open{"0123456789abcdef", "Quorvane"};
    const GameIdentity demo{"fedcba9876543210", "Demo"};
    EXPECT_NO_THROW(refuseOtherGame(std::nullopt, open, "this save"));  // a DOS game's save
    EXPECT_NO_THROW(refuseOtherGame(GameIdentity{open.id, "renamed"}, open, "this save"));
    try {
        refuseOtherGame(demo, open, "this save");
        FAIL() << "a save of another game loaded";
    } catch (const FormatError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "this save was made in the game \u201cDemo\u201d (fedcba9876543210), not in the open game "
                  "\u201cQuorvane\u201d (0123456789abcdef)");
    }
}

}  // namespace
}  // namespace quorvane
