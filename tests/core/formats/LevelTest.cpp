/*
 * Checks how a single level is turned into cameras and figures, and how a game folder is turned
 * into an index of levels. Level reads the file's bytes and keys cameras by upper-cased name,
 * where a later record wins, but keeps the first figure for each instance name. LevelIndex builds
 * a Level for each matching file in INITGAME and records which level first owns each camera name.
 * A failure in one level is passed on rather than skipped, and the index adds the file's path to a
 * format error.
 */
#include "core/formats/Level.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "support/LevelWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::GameFolderBuilder;
using test::InitgameBuilder;
using test::LevelWriter;
namespace Records = test::LevelRecords;

// The x coordinate doubles as a marker: when several records share a name, it shows which one was
// kept.
Records::Camera cameraRecord(std::string name, int32_t x) {
    Records::Camera camera;
    camera.name = std::move(name);
    camera.pos = {x, 0, 0};
    return camera;
}

// The type is stored in the record's name field and the instance in a field of its own. Level
// swaps the order, so an expected LevelFigure lists the instance first.
Records::Figure figureRecord(std::string type, std::string instance, test::LevelPoint pos) {
    Records::Figure figure;
    figure.type = std::move(type);
    figure.instance = std::move(instance);
    figure.pos = pos;
    return figure;
}

TEST(Level, CamerasByUpperCasedNameTheLaterWinning) {
    const Bytes data = LevelWriter()
                           .camera(cameraRecord("hall", 1))
                           .camera(cameraRecord("Door", 2))
                           .camera(cameraRecord("HALL", 3))
                           .camera(cameraRecord("", 4))
                           .add("WAYP", Records::wayp("notacam", {0, 0, 0}))
                           .build();
    const Level level("MyLevel", data);
    EXPECT_EQ(level.name, "MyLevel");
    // Four camera records leave three entries, since "hall" and "HALL" share a key. An empty name
    // is a key like the others, and the WAYP record adds nothing.
    ASSERT_EQ(level.cameras.size(), 3u);
    EXPECT_EQ(level.cameras.at("HALL").pos[0], 3);
    EXPECT_EQ(level.cameras.at("HALL").name, "HALL");
    // Only the key is upper-cased; the camera's own name keeps the spelling of the file.
    EXPECT_EQ(level.cameras.at("DOOR").name, "Door");
    EXPECT_EQ(level.cameras.at("").pos[0], 4);
}

TEST(Level, FiguresOncePerInstanceInFileOrder) {
    const Bytes data = LevelWriter()
                           .figure(figureRecord("guard", "Guard1", {1, 2, -3}))
                           .add("ITEM", Records::base("gun", {0, 0, 0}, 60))
                           .figure(figureRecord("vod", "player", {4, 5, 6}))
                           .figure(figureRecord("other", "GUARD1", {7, 8, 9}))
                           .figure(figureRecord("\u00e9l\u00e8ve", "\u00fc", {0, 0, 0}))
                           .build();
    const Level level("L", data);
    // "GUARD1" at {7, 8, 9} folds to the same instance as "Guard1" and is dropped, so the first
    // position and type stay, the opposite of the camera rule. Here the stored names themselves
    // are upper-cased, accented letters included, and the ITEM record makes no figure.
    const std::vector<LevelFigure> expected{
        {"GUARD1", "GUARD", {1, 2, -3}},
        {"PLAYER", "VOD", {4, 5, 6}},
        {"\u00dc", "\u00c9L\u00c8VE", {0, 0, 0}},
    };
    EXPECT_EQ(level.figures, expected);
}

TEST(Level, LoaderFailuresPassThrough) {
    try {
        Level("L", Bytes(4, 0));
        FAIL() << "no failure";
    } catch (const FormatError& e) {
        // Level adds no file name to the message, although it was given a level name; that prefix
        // comes from LevelIndex.
        EXPECT_STREQ(e.what(), "not an IFF FORM");
    }
}

TEST(LevelIndex, LevelsByUpperCasedFileNameAndTheFirstOwnerOfEachCamera) {
    GameFolderBuilder folder;
    InitgameBuilder(folder)
        .level("A.IFF", LevelWriter().camera(cameraRecord("shared", 1)).camera(cameraRecord("onlyA", 1)))
        .level("b.iff", LevelWriter().camera(cameraRecord("onlyB", 2)))
        .level("C.Iff", LevelWriter().camera(cameraRecord("SHARED", 3)).camera(cameraRecord("onlyB", 3)))
        .file("README.TXT", test::toBytes("not a level"))
        .file("D.IFF.BAK", test::toBytes("not a level either"));
    const LevelIndex index(folder.folder());
    // The extension is matched in any case, so "b.iff" and "C.Iff" count, but it must end the
    // name, which leaves out "D.IFF.BAK".
    ASSERT_EQ(index.levels.size(), 3u);
    EXPECT_EQ(index.levels.at("B").name, "B");
    EXPECT_EQ(index.levels.at("C").cameras.at("SHARED").pos[0], 3);
    // The listing is in code-point order, so "b.iff" comes after "C.Iff".
    const std::map<std::string, std::string> expected{{"SHARED", "A"}, {"ONLYA", "A"}, {"ONLYB", "C"}};
    // Each camera goes to the first level listed that has it. 'C' is 0x43 and 'b' is 0x62, so C is
    // visited before b and takes ONLYB, while SHARED stays with A even though C holds a camera of
    // that name too.
    EXPECT_EQ(index.cameraLevel, expected);
}

TEST(LevelIndex, EmptyOrMissingInitgame) {
    GameFolderBuilder noInitgame;
    EXPECT_TRUE(LevelIndex(noInitgame.folder()).levels.empty());
    GameFolderBuilder noLevels;
    InitgameBuilder(noLevels).file("NOTES.TXT", test::toBytes("x"));
    const LevelIndex index(noLevels.folder());
    EXPECT_TRUE(index.levels.empty());
    EXPECT_TRUE(index.cameraLevel.empty());
}

TEST(LevelIndex, OneBrokenLevelFailsTheIndex) {
    GameFolderBuilder folder;
    InitgameBuilder(folder)
        .level("A.IFF", LevelWriter().camera(cameraRecord("c", 1)))
        .file("B.IFF", LevelWriter().add("WAYP", Bytes(20, 0)).build());
    try {
        // A.IFF is valid, yet no partial index results: the constructor throws as soon as B.IFF
        // fails to load.
        LevelIndex index(folder.folder());
        FAIL() << "no failure";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "INITGAME/B.IFF: read of 4 bytes at 17 outside 20-byte buffer");
    }
    // A listed file that the system cannot read passes its own error through.
    GameFolderBuilder dangling;
    InitgameBuilder(dangling).level("A.IFF", LevelWriter());
    // The link's target does not exist, so the name appears in the directory listing but opening
    // it fails.
    std::filesystem::create_symlink(dangling.root() / "nowhere", dangling.root() / "INITGAME" / "B.IFF");
    EXPECT_THROW(LevelIndex(dangling.folder()), std::system_error);
}

}  // namespace
}  // namespace quorvane
