/*
 * Checks how a game folder is compared with a table of known files and how the result is worded.
 * KnownFolder writes four files of repeatable pseudo-random bytes and builds the matching table
 * rows from the same bytes, so a fresh one is always recognised. Tests then change the folder on
 * disk, or leave out the table, and look at which paths GameData::check reports as missing or
 * unknown. The wording tests fill in reports directly and need no folder.
 */
#include "core/formats/GameData.h"

#include <gtest/gtest.h>

#include <random>

#include "core/formats/MD5.h"
#include "support/GameFolderBuilder.h"

namespace quorvane {
namespace {

using test::GameFolderBuilder;

Bytes pattern(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (auto& b : data) b = uint8_t(random());
    return data;
}

KnownFile rowFor(std::string path, const Bytes& data) {
    // Only the head is hashed, while the row keeps the full size. The minimum keeps the view
    // within files shorter than the head, such as the 40-byte HERO.BED.
    const size_t head = std::min<size_t>(data.size(), GameData::prefixLength);
    return {std::move(path), int64_t(data.size()), MD5::hex(ByteView(data).first(head))};
}

// A small table of four files with the game folder that matches it.
struct KnownFolder {
    GameFolderBuilder game;
    std::vector<KnownFile> table;
    std::vector<Bytes> contents;

    explicit KnownFolder(bool lowerCase = false) {
        const std::vector<std::pair<std::string, size_t>> files = {
            {"QUORVANE.EXE", 7000}, {"BODY/HERO.BED", 40}, {"BODY/HERO.EOR", 5000}, {"ROOMS/HALL.CAM", 12000}};
        for (size_t i = 0; i < files.size(); ++i) {
            contents.push_back(pattern(files[i].second, uint32_t(i + 1)));
            std::string onDisk = files[i].first;
            // Only the names on disk change; the table keeps its upper-case paths, so the check
            // has to match them without regard to case.
            if (lowerCase) {
                for (char& c : onDisk) c = char(std::tolower(uint8_t(c)));
            }
            game.file(onDisk, contents.back());
            table.push_back(rowFor(files[i].first, contents.back()));
        }
    }
};

TEST(GameData, MatchingFolderIsRecognised) {
    for (bool lowerCase : {false, true}) {
        KnownFolder known(lowerCase);
        const GameDataReport report = GameData::check(known.game.folder(), known.table);
        // A full match leaves nothing to report, so it equals a default report, and lines() holds
        // the summary alone.
        EXPECT_EQ(report, GameDataReport{});
        EXPECT_TRUE(report.isKnownRelease());
        EXPECT_EQ(report.summary(), "game data: recognised as Zemrin 2.1.0.14 (English)");
        EXPECT_EQ(report.lines().size(), 1u);
    }
}

TEST(GameData, OnlyTheHeadAndTheSizeAreCompared) {
    KnownFolder known;
    Bytes tail = known.contents[3];
    tail[6000] ^= 1;  // after the head: not seen
    known.game.file("ROOMS/HALL.CAM", tail);
    Bytes head = known.contents[0];
    head[4999] ^= 1;  // last byte of the head
    known.game.file("QUORVANE.EXE", head);
    Bytes longer = known.contents[2];
    longer.push_back(0);  // same head, other size
    known.game.file("BODY/HERO.EOR", longer);
    const GameDataReport report = GameData::check(known.game.folder(), known.table);
    EXPECT_TRUE(report.missing.empty());
    // Paths come in table order, not in the order of the changes above. HERO.EOR keeps its
    // 5000-byte head and is caught by its size, 5001, alone.
    EXPECT_EQ(report.unknown, (std::vector<std::string>{"QUORVANE.EXE", "BODY/HERO.EOR"}));
    EXPECT_FALSE(report.isKnownRelease());
}

TEST(GameData, MissingFolderMakesEveryRowBelowItMissing) {
    KnownFolder known;
    std::filesystem::remove_all(known.game.root() / "BODY");
    const GameDataReport report = GameData::check(known.game.folder(), known.table);
    EXPECT_EQ(report.missing, (std::vector<std::string>{"BODY/HERO.BED", "BODY/HERO.EOR"}));
    EXPECT_TRUE(report.unknown.empty());
}

TEST(GameData, AFolderWhereAFileIsExpectedIsUnknown) {
    KnownFolder known;
    // The file has to go first, since a folder cannot be created under a name already taken.
    std::filesystem::remove(known.game.root() / "BODY" / "HERO.BED");
    known.game.dir("BODY/HERO.BED");
    EXPECT_EQ(GameData::check(known.game.folder(), known.table).unknown, (std::vector<std::string>{"BODY/HERO.BED"}));
}

TEST(GameData, TwoNamesDifferingInCaseTakeTheFirstListed) {
    KnownFolder known;
    known.game.file("rooms/hall.cam", std::string_view("other"));
    // The order of a directory listing is up to the file system, so the expected result is derived
    // from it: with ROOMS first the original file is found and matches, with rooms first the
    // 5-byte "other" is found and is unknown.
    const auto listing = listDirectory(known.game.root());
    std::string first;
    for (const auto& name : *listing) {
        if (name == "ROOMS" || name == "rooms") {
            first = name;
            break;
        }
    }
    const GameDataReport report = GameData::check(known.game.folder(), known.table);
    EXPECT_EQ(report.unknown.empty(), first == "ROOMS");
}

TEST(GameData, VerdictsAndLines) {
    GameDataReport seven;
    for (int i = 1; i <= 7; ++i) seven.missing.push_back("ROOMS/R" + std::to_string(i) + ".CAM");
    // A summary names at most five paths per group. Seven end in "...", while exactly five, as in
    // the last report below, are listed in full; a group without paths is left out.
    EXPECT_EQ(seven.summary(),
              "game data: not Zemrin 2.1.0.14 (English): 7 missing (ROOMS/R1.CAM, ROOMS/R2.CAM, ROOMS/R3.CAM, "
              "ROOMS/R4.CAM, ROOMS/R5.CAM, ...)");
    const GameDataReport mixed{{"A", "B"}, {"C"}, true};
    EXPECT_EQ(mixed.lines(), (std::vector<std::string>{"game data: not Zemrin 2.1.0.14 (English): 2 missing (A, B), 1 "
                                                       "unknown (C)",
                                                       "  missing: A", "  missing: B", "  unknown: C"}));
    const GameDataReport five{{}, {"1", "2", "3", "4", "5"}, true};
    EXPECT_EQ(five.summary(), "game data: not Zemrin 2.1.0.14 (English): 5 unknown (1, 2, 3, 4, 5)");
}

TEST(GameData, WithoutATableNothingIsCalledRecognised) {
    KnownFolder known;
    // No row can fail to match in an empty table, yet that must not count as a match.
    const GameDataReport report = GameData::check(known.game.folder(), {});
    EXPECT_FALSE(report.isKnownRelease());
    EXPECT_EQ(report.lines(), (std::vector<std::string>{
                                  "game data: could not be checked against a known release (no table of Zemrin "
                                  "2.1.0.14 (English) files)"}));
    EXPECT_EQ(GameData::check(known.game.folder()), report);  // the built-in table is empty
}

}  // namespace
}  // namespace quorvane
