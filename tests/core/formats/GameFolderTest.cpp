/*
 * Checks how GameFolder finds files below a game folder when the case of names on disk differs
 * from the case asked for. Each test builds a temporary folder and compares resolved paths,
 * contents, listings or error texts with what was written there. resolve() answers a failed lookup
 * with no value and list() with an empty list, while read() throws. Further tests cover the
 * neighbouring GAMEDAT folder, the reasons a folder is not valid, and the environment variable
 * that names one.
 */
#include "core/formats/GameFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

#include "support/GameFolderBuilder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::GameFolderBuilder;

TEST(GameFolder, ResolveMatchesEachComponentWithoutCase) {
    GameFolderBuilder game;
    game.file("Rooms/abc.cam", "x").file("body/Figure.BED", "y").file(".hidden", "z");
    const GameFolder folder = game.folder();
    EXPECT_EQ(folder.resolve(""), folder.url);
    EXPECT_EQ(folder.resolve("///"), folder.url);
    // The result carries the spelling found on disk, not the one asked for, so it also opens on
    // volumes that tell case apart.
    EXPECT_EQ(folder.resolve("ROOMS/ABC.CAM"), folder.url / "Rooms" / "abc.cam");
    EXPECT_EQ(folder.resolve("/ROOMS/"), folder.resolve("ROOMS"));
    EXPECT_EQ(folder.resolve("BODY//FIGURE.bed"), folder.url / "body" / "Figure.BED");
    EXPECT_EQ(folder.resolve(".HIDDEN"), folder.url / ".hidden");
    EXPECT_TRUE(folder.isValid());
}

TEST(GameFolder, ResolveGivesNoneForMissingDotsAndPathsBelowFiles) {
    GameFolderBuilder game;
    game.file("ROOMS/A.CAM", "x");
    const GameFolder folder = game.folder();
    // Ordinary path rules would lead ROOMS/../ROOMS/A.CAM to an existing file, but here "." and
    // ".." match no entry, so a path cannot climb out of the folder. A path below a file gives
    // none as well.
    for (const char* path : {"ROOMS/B.CAM", "QUORVANE.EXE/ANY", ".", "..", "ROOMS/./A.CAM", "ROOMS/../ROOMS/A.CAM",
                             "NOWHERE/A.CAM"}) {
        EXPECT_EQ(folder.resolve(path), std::nullopt) << path;
    }
}

TEST(GameFolder, FirstListedMatchWinsOnCaseSensitiveVolumes) {
    GameFolderBuilder game;
    game.file("ROOMS/a.cam", "upper").file("rooms/a.cam", "lower");
    const GameFolder folder = game.folder();
    // Listing order differs between file systems, so the expected folder is taken from the listing
    // itself instead of being fixed.
    const auto listing = listDirectory(folder.url);
    ASSERT_TRUE(listing);
    std::string first;
    for (const std::string& name : *listing) {
        if (name == "ROOMS" || name == "rooms") {
            first = name;
            break;
        }
    }
    EXPECT_EQ(folder.resolve("Rooms"), folder.url / first);
}

TEST(GameFolder, ReadReturnsBytesOrNamesThePathAndFolder) {
    GameFolderBuilder game;
    game.file("DATA/1.FNT", "font");
    const GameFolder folder = game.folder();
    EXPECT_EQ(folder.read("data/1.fnt"), (Bytes{'f', 'o', 'n', 't'}));
    try {
        folder.read("data//Missing.FNT");
        FAIL() << "no error";
    } catch (const FormatError& e) {
        // The message repeats the path as it was asked for, with its double slash and case.
        EXPECT_EQ(std::string(e.what()), "data//Missing.FNT not found in " + game.root().string());
    }
    // A folder found under the name is a file-system failure, not a format error.
    EXPECT_THROW(folder.read("DATA"), std::system_error);
}

TEST(GameFolder, ReadNamesTheFolderWithoutTrailingSlash) {
    GameFolderBuilder game;
    const GameFolder folder(game.root().string() + "/");
    try {
        folder.read("X");
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "X not found in " + game.root().string());
    }
}

TEST(GameFolder, ListFiltersByExtensionInAnyCaseAndSortsByCodePoint) {
    GameFolderBuilder game;
    game.file("ROOMS/b.cam", "").file("ROOMS/A.CAM", "").file("ROOMS/a.Cam", "").file("ROOMS/NOTE", "");
    game.file("ROOMS/x.cams", "").dir("ROOMS/SUB.CAM");
    const GameFolder folder = game.folder();
    // Upper-case letters come before lower-case ones in code point order, so SUB.CAM precedes
    // a.Cam. Folders are listed too, and x.cams is not, because the whole extension has to match.
    // An empty extension selects names without one; leaving it out lists all six entries.
    EXPECT_EQ(folder.list("rooms", "cam"), (std::vector<std::string>{"A.CAM", "SUB.CAM", "a.Cam", "b.cam"}));
    EXPECT_EQ(folder.list("ROOMS", ""), (std::vector<std::string>{"NOTE"}));
    EXPECT_EQ(folder.list("ROOMS").size(), 6u);
    EXPECT_TRUE(folder.list("MISSING").empty());
    EXPECT_TRUE(folder.list("QUORVANE.EXE").empty());
}

TEST(GameFolder, InitgameInsideAndGamedatBeside) {
    GameFolderBuilder game;
    game.dir("InitGame").gamedatFile("MISC.DAT", "m");
    EXPECT_EQ(game.folder().initgame(), game.root() / "InitGame");
    const auto expected = game.temp().path() / "GAMEDAT";
    EXPECT_EQ(game.folder().gamedat(), expected);
    // A trailing "." names the game folder itself, so GAMEDAT is looked for beside it.
    EXPECT_EQ(GameFolder(game.root() / ".").gamedat(), expected);
    EXPECT_EQ(GameFolder(game.root() / "ROOMS" / "..").gamedat(), expected);
    // A trailing slash makes the last path component empty, so a plain parent_path() would give
    // the game folder itself instead of the folder around it.
    EXPECT_EQ(GameFolder(game.root().string() + "/").gamedat(), expected);
    GameFolderBuilder bare;
    EXPECT_EQ(bare.folder().gamedat(), std::nullopt);
    EXPECT_EQ(bare.folder().initgame(), std::nullopt);
}

TEST(GameFolder, GamedatMatchesWithoutCase) {
    GameFolderBuilder game;
    game.temp().mkdir("gameDat");
    EXPECT_EQ(game.folder().gamedat(), game.temp().path() / "gameDat");
}

TEST(GameFolder, ValidityNeedsExecutableAndRooms) {
    GameFolderBuilder empty(false);
    EXPECT_FALSE(empty.folder().isValid());
    // The lower-case name is enough for the executable, so from here on problem() speaks of ROOMS
    // alone.
    empty.file("quorvane.exe", "MZ");
    EXPECT_FALSE(empty.folder().isValid());
    EXPECT_EQ(empty.folder().problem(), "ROOMS not found in it");
    empty.file("rooms", "a file where a folder is expected");
    // A plain file named ROOMS holds no rooms.
    EXPECT_FALSE(empty.folder().isValid());
    EXPECT_EQ(empty.folder().problem(), "ROOMS is a file, not a folder");
    EXPECT_EQ(GameFolderBuilder(false).folder().problem(), "QUORVANE.EXE and ROOMS not found in it");
    GameFolderBuilder game;
    EXPECT_TRUE(game.folder().isValid());
    EXPECT_EQ(game.folder().problem(), "");
}

TEST(GameFolder, FromEnvironmentTreatsEmptyAsAbsent) {
    const char* saved = std::getenv("QUORVANE_DATA");
    // Copied at once, because setenv may invalidate the text getenv points to. The null check on
    // saved stays separate, so that a variable that was unset is not restored as an empty one.
    const std::string keep = saved ? saved : "";
    ::setenv("QUORVANE_DATA", "", 1);
    EXPECT_EQ(GameFolder::fromEnvironment(), std::nullopt);
    ::unsetenv("QUORVANE_DATA");
    EXPECT_EQ(GameFolder::fromEnvironment(), std::nullopt);
    ::setenv("QUORVANE_DATA", "/no/such/folder", 1);
    ASSERT_TRUE(GameFolder::fromEnvironment());
    // The folder need not exist: its path is taken over without a check.
    EXPECT_EQ(GameFolder::fromEnvironment()->url, fs::path("/no/such/folder"));
    if (saved) {
        ::setenv("QUORVANE_DATA", keep.c_str(), 1);
    } else {
        ::unsetenv("QUORVANE_DATA");
    }
}

}  // namespace
}  // namespace quorvane
