#include "core/formats/FigureAssets.h"

#include <gtest/gtest.h>

#include "support/BodyWriter.h"
#include "support/CosTableWriter.h"
#include "support/SampleFigure.h"

namespace quorvane {
namespace {

namespace BW = test::BodyWriter;
using test::GameFolderBuilder;

std::string failureOf(const std::string& type, const GameFolder& game) {
    try {
        FigureAssets assets(type, game);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

BW::MotionPlan named(const std::string& name, int frameTime = 0) {
    BW::MotionPlan plan;
    plan.name = name;
    plan.frameTime = frameTime;
    return plan;
}

std::vector<std::string> namesOf(const FigureAssets& assets) {
    std::vector<std::string> names;
    for (const Motion& m : assets.motions) names.push_back(m.name);
    return names;
}

TEST(FigureAssets, LoadsTheSampleFigure) {
    GameFolderBuilder game;
    test::SampleFigure::addTo(game);
    const FigureAssets assets("DUMMY", game.folder());
    EXPECT_EQ(assets.type, "DUMMY");
    EXPECT_EQ(assets.mesh, EORMesh(test::SampleFigure::mesh().build()));
    EXPECT_EQ(assets.mesh.polys.size(), 3u);
    EXPECT_EQ(assets.skeleton.limbs, test::SampleFigure::limbs());
    EXPECT_EQ(assets.skin.links, test::SampleFigure::links());
    EXPECT_EQ(assets.col, test::SampleFigure::volumes());
    const auto plans = test::SampleFigure::motions();
    ASSERT_EQ(assets.motions.size(), 2u);
    EXPECT_EQ(assets.motions[0], BW::expected(plans[0]));
    EXPECT_EQ(assets.motions[1], BW::expected(plans[1]));
    EXPECT_EQ(assets.motions[1].loops, false);

    EXPECT_EQ(assets.motion("stand"), &assets.motions[0]);
    EXPECT_EQ(assets.motion("Walk"), &assets.motions[1]);
    EXPECT_EQ(assets.motion("RUN"), nullptr);
    EXPECT_EQ(assets.initialMotion(), &assets.motions[0]);

    const MotionFrame& frame = assets.motions[1].frames[2];
    EXPECT_EQ(assets.pose(frame), assets.skeleton.pose(assets.mesh.verts, assets.skin.links, frame));
    EXPECT_NE(assets.pose(frame), assets.mesh.verts);

    // The foot offset comes from the folder's executable: hips 30 units below the
    // pelvis end, legs 50 long.
    test::SampleFigure::addCosTable(game, test::gameLikeCosTable());
    EXPECT_EQ(assets.skeleton.footDepth(cosTable(game.folder().read("QUORVANE.EXE"))), 80);
}

TEST(FigureAssets, PathsMatchWithoutRegardToCaseAndTheTypeIsKeptAsPassed) {
    GameFolderBuilder game;
    game.file("body/dummy.bed", BW::bed({{"real", {"Mesh.eor"}}, {"Skel", {"BONES.SKL"}}, {"skin", {"skin.skn"}}}));
    game.file("body/MESH.EOR", test::SampleFigure::mesh().build());
    game.file("body/bones.skl", BW::skeleton(test::SampleFigure::limbs()));
    game.file("body/Skin.Skn", BW::skin(test::SampleFigure::links()));
    game.file("body/DUMMY.col", BW::collision({{1, 1, 0}}));  // only zero halves
    const FigureAssets assets("Dummy", game.folder());
    EXPECT_EQ(assets.type, "Dummy");
    EXPECT_TRUE(assets.motions.empty());
    EXPECT_EQ(assets.initialMotion(), nullptr);
    EXPECT_TRUE(assets.col.empty());
}

// A figure type "T" with the sample's mesh, skeleton and skin, the given extra BED
// lines and motion files.
GameFolderBuilder& withBody(GameFolderBuilder& game, std::vector<std::pair<std::string, std::vector<std::string>>> extra,
                            const std::vector<std::pair<std::string, std::vector<BW::MotionPlan>>>& files) {
    std::vector<std::pair<std::string, std::vector<std::string>>> lines{
        {"REAL", {"T.EOR"}}, {"SKEL", {"T.SKL"}}, {"SKIN", {"T.SKN"}}};
    lines.insert(lines.end(), extra.begin(), extra.end());
    game.file("BODY/T.BED", BW::bed(lines));
    game.file("BODY/T.EOR", test::SampleFigure::mesh().build());
    game.file("BODY/T.SKL", BW::skeleton(test::SampleFigure::limbs()));
    game.file("BODY/T.SKN", BW::skin(test::SampleFigure::links()));
    for (const auto& [name, motions] : files) game.file("BODY/" + name, BW::motionFile(motions));
    return game;
}

TEST(FigureAssets, MotionFilesComeFromListElseMotn) {
    const std::vector<std::pair<std::string, std::vector<BW::MotionPlan>>> files{
        {"A.MTN", {named("JUMP")}}, {"B.MTN", {named("DUCK")}}};
    struct Case {
        std::vector<std::pair<std::string, std::vector<std::string>>> lines;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{{"LIST", {"A.MTN"}}, {"MOTN", {"B.MTN"}}}, {"JUMP"}},
        {{{"MOTN", {"B.MTN", "A.MTN"}}}, {"DUCK", "JUMP"}},
        {{{"LIST", {"GONE.MTN", "B.MTN"}}}, {"DUCK"}},  // a missing file is skipped
        {{{"LIST", {"", ""}}, {"MOTN", {"A.MTN"}}}, {}},  // "LIST = +" is an empty LIST
        {{}, {}},
    };
    for (const Case& c : cases) {
        GameFolderBuilder game;
        const FigureAssets assets("T", withBody(game, c.lines, files).folder());
        EXPECT_EQ(namesOf(assets), c.names) << test::BodyWriter::bed(c.lines);
    }
}

TEST(FigureAssets, TheFirstMotionOfANameWins) {
    GameFolderBuilder game;
    withBody(game, {{"LIST", {"A.MTN", "B.MTN"}}},
             {{"A.MTN", {named("walk", 1), named("Run", 2), named("WALK", 3)}},
              {"B.MTN", {named("RUN", 4), named("Crawl", 5)}}});
    const FigureAssets assets("T", game.folder());
    EXPECT_EQ(namesOf(assets), (std::vector<std::string>{"WALK", "RUN", "CRAWL"}));
    EXPECT_EQ(assets.motion("walk")->frameTime, 1);
    EXPECT_EQ(assets.motion("run")->frameTime, 2);
    // Without STAND the first motion is the initial one.
    EXPECT_EQ(assets.initialMotion(), &assets.motions[0]);
    // Names are upper-cased as Python does it.
    GameFolderBuilder other;
    withBody(other, {{"LIST", {"A.MTN"}}}, {{"A.MTN", {named("stra\xdf" "e"), named("STRASSE")}}});
    EXPECT_EQ(namesOf(FigureAssets("T", other.folder())), std::vector<std::string>{"STRASSE"});
}

TEST(FigureAssets, FailuresComeInLoadingOrder) {
    const auto bodyWith = [](GameFolderBuilder& game, const std::vector<std::pair<std::string, std::vector<std::string>>>& lines) {
        game.file("BODY/T.BED", BW::bed(lines));
        return game.folder();
    };
    {
        GameFolderBuilder game;
        game.dir("BODY");
        EXPECT_EQ(failureOf("T", game.folder()), "BODY/T.BED not found in " + game.folder().displayPath());
    }
    {
        // REAL is missing: nothing else is read, not even the broken skeleton.
        GameFolderBuilder game;
        game.file("BODY/T.SKL", std::string_view("broken"));
        EXPECT_EQ(failureOf("T", bodyWith(game, {{"SKEL", {"T.SKL"}}, {"SKIN", {"T.SKN"}}})), "BODY/T.BED has no REAL");
        EXPECT_EQ(failureOf("T", bodyWith(game, {{"REAL", {"", ""}}, {"SKEL", {"T.SKL"}}})), "BODY/T.BED has no REAL");
    }
    {
        // The mesh is read and parsed before SKEL is looked at.
        GameFolderBuilder game;
        game.file("BODY/T.EOR", std::string_view("no mesh"));
        EXPECT_EQ(failureOf("T", bodyWith(game, {{"REAL", {"T.EOR"}}})), "BODY/T.EOR: EOR without VERT");
        EXPECT_EQ(failureOf("T", bodyWith(game, {{"REAL", {"GONE.EOR"}}})),
                  "BODY/GONE.EOR not found in " + game.folder().displayPath() + ", named by REAL in BODY/T.BED");
    }
    {
        // SKIN is missing: the failure comes after the mesh and skeleton were read.
        GameFolderBuilder game;
        withBody(game, {}, {});
        EXPECT_EQ(failureOf("T", bodyWith(game, {{"REAL", {"T.EOR"}}, {"SKEL", {"T.SKL"}}})), "BODY/T.BED has no SKIN");
        game.file("BODY/T.SKL", std::string_view("no limbs"));
        EXPECT_EQ(failureOf("T", bodyWith(game, {{"REAL", {"T.EOR"}}, {"SKEL", {"T.SKL"}}})),
                  "BODY/T.SKL: tag LIMB not found");
        EXPECT_EQ(failureOf("T", bodyWith(game, {{"REAL", {"T.EOR"}}, {"SKEL", {"T.SKX"}}, {"SKIN", {"T.SKN"}}})),
                  "BODY/T.SKX not found in " + game.folder().displayPath() + ", named by SKEL in BODY/T.BED");
    }
    {
        // A broken motion file ends the load.
        GameFolderBuilder game;
        withBody(game, {{"LIST", {"A.MTN"}}}, {});
        game.file("BODY/A.MTN", std::string_view(""));
        EXPECT_EQ(failureOf("T", game.folder()), "BODY/A.MTN: MTN is not an IFF FORM");
    }
}

// The collision file is optional; one that is there but would let blows miss is named
// among the problems, and the type loads with the volumes it has.
TEST(FigureAssets, DamagedCollisionFilesAreProblems) {
    const Bytes whole = BW::collision(test::SampleFigure::volumes());
    Bytes cut = whole;
    cut.resize(cut.size() - 2);
    const size_t limbs = test::SampleFigure::limbs().size();
    struct Case {
        const char* what;
        std::optional<Bytes> file;
        std::vector<std::string> problems;
        size_t volumes;
    };
    const std::vector<Case> cases = {
        {"whole", whole, {}, 2},
        {"none", std::nullopt, {"BODY/T.COL not found: blows cannot hit figures of type T"}, 0},
        {"cut", cut, {"BODY/T.COL: cut short: 10 bytes, not whole 6-byte records"}, 1},
        {"empty", Bytes{}, {"BODY/T.COL: lists no collision volumes"}, 0},
        {"zeroed", Bytes(whole.size(), 0), {"BODY/T.COL: lists no collision volumes"}, 0},
        {"limb beyond the skeleton", BW::collision({{0, 1, 20}, {uint8_t(limbs), 0, 10}, {200, 0, 5}}),
         {"BODY/T.COL: volume 1 is on limb " + std::to_string(limbs) + ", the skeleton has " + std::to_string(limbs)},
         3},
        {"negative half", BW::collision({{0, 1, -20}, {1, 0, -3}}),
         {"BODY/T.COL: volume 0 has a negative half size -20"}, 2},
    };
    for (const Case& c : cases) {
        GameFolderBuilder game;
        withBody(game, {{"LIST", {"A.MTN"}}}, {{"A.MTN", {named("STAND")}}});
        if (c.file) game.file("BODY/T.COL", *c.file);
        const FigureAssets assets("T", game.folder());
        EXPECT_EQ(assets.problems, c.problems) << c.what;
        EXPECT_EQ(assets.col.size(), c.volumes) << c.what;
        EXPECT_EQ(assets.colFound, c.file.has_value()) << c.what;
    }
}

// A body file cut short is named: as a problem when what is left still reads (the
// figure is drawn with the part it has), else as the cause of the failure. A body
// description cut inside a file name names itself beside the file it cannot find.
TEST(FigureAssets, BodyFilesCutShortAreNamed) {
    struct Case {
        std::string file;
        size_t keep;                        // bytes kept; 0: half the file
        std::string failure;                // "" when the type loads
        std::vector<std::string> problems;  // when it loads
    };
    const std::vector<Case> cases = {
        // Two of the three polygons are left.
        {"BODY/T.EOR", 176, "", {"BODY/T.EOR: cut short: 176 bytes of the 278 its FORM claims"}},
        {"BODY/T.EOR", 0, "BODY/T.EOR: cut short: 139 bytes of the 278 its FORM claims (read of 4 bytes at 136 "
                          "outside 139-byte buffer)", {}},
        {"BODY/T.SKL", 0, "BODY/T.SKL: cut short: 108 bytes of the 216 its FORM claims (read of 2 bytes at 107 outside "
                          "108-byte buffer)", {}},
        // Without the last pad byte, as the game's own writer may leave it.
        {"BODY/T.SKL", 215, "", {}},
        {"BODY/T.SKN", 0, "BODY/T.SKN: cut short: 18 bytes of the 36 its FORM claims (read of 4 bytes at 16 outside "
                          "18-byte buffer)", {}},
        // "SKIN = T.SKN" cut after "T.S".
        {"BODY/T.BED", 36, "BODY/T.S not found in <folder>, named by SKIN in BODY/T.BED", {}},
    };
    for (const Case& c : cases) {
        GameFolderBuilder game;
        withBody(game, {}, {});
        game.file("BODY/T.COL", BW::collision(test::SampleFigure::volumes()));
        Bytes bytes = game.folder().read(c.file);
        bytes.resize(c.keep != 0 ? c.keep : bytes.size() / 2);
        game.file(c.file, bytes);
        std::string failure = failureOf("T", game.folder());
        if (const size_t at = failure.find(game.folder().displayPath()); at != std::string::npos) {
            failure.replace(at, game.folder().displayPath().size(), "<folder>");
        }
        if (c.failure.empty()) {
            ASSERT_EQ(failure, "no failure") << c.file;
            const FigureAssets assets("T", game.folder());
            std::vector<std::string> problems = assets.problems;
            // The motion list is not what is tested here.
            std::erase(problems, "BODY/T.BED lists no motion files");
            EXPECT_EQ(problems, c.problems) << c.file;
        } else {
            EXPECT_EQ(failure, c.failure) << c.file;
        }
    }
}

TEST(FigureAssets, AFolderWhereAFileShouldBeIsAFileSystemError) {
    GameFolderBuilder game;
    withBody(game, {}, {});
    game.dir("BODY/T.COL");
    EXPECT_THROW(FigureAssets("T", game.folder()), std::system_error);
}

}  // namespace
}  // namespace quorvane
