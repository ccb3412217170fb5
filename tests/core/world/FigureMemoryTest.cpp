// What the figure types, their figures and the posed frames hold, over the crafted body
// files that make a few KB of motions stand for many MB of frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/formats/FigureAssets.h"
#include "core/formats/FormatError.h"
#include "core/world/GameResources.h"
#include "core/world/World.h"
#include "support/CraftedMotions.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using test::SyntheticGame;
namespace Crafted = test::CraftedMotions;

std::shared_ptr<Figure> figureOf(const std::string& name, const std::shared_ptr<WorldAssets>& assets) {
    return std::make_shared<Figure>(name, assets->assets.type, assets, Vec3{0, 0, 0}, 0.0, 512, 200, std::nullopt,
                                    std::nullopt, std::map<std::string, TextureAnim>{});
}

TEST(FigureMemory, ACraftedMotionDecodesToNearlyTheLimitOfItsFile) {
    const Bytes file = Crafted::overlappingMotion("STAND");
    EXPECT_LT(file.size(), 400u);
    const int64_t claimed = Motion::claimedBytes(file);
    const std::vector<Motion> motions = Motion::load(file);
    ASSERT_EQ(motions.size(), 1u);
    EXPECT_EQ(motions[0].frames.size(), size_t(Crafted::maxFrames));
    EXPECT_EQ(claimed, int64_t(Crafted::maxFrames) * Motion::frameBytes(Crafted::heavyLimbs));
    EXPECT_GT(claimed, Motion::maxFrameBytes * 9 / 10);
    EXPECT_LE(claimed, Motion::maxFrameBytes);
    EXPECT_GE(motions[0].heldBytes(), claimed);
}

// What a type's motion files claim, read before the type is loaded so that the cache
// can make room for it: every listed file that is there, LIST before MOTN.
TEST(FigureMemory, ATypesMotionFilesClaimTheirFramesBeforeTheyAreLoaded) {
    SyntheticGame game;
    const int64_t heavy = Motion::claimedBytes(Crafted::overlappingMotion("STAND"));
    const int64_t small = Motion::claimedBytes(Crafted::overlappingMotion("WALK", 100));
    game.builder.file("BODY/HEAVY.MTN", Crafted::overlappingMotion("STAND"));
    game.builder.file("BODY/SMALL.MTN", Crafted::overlappingMotion("WALK", 100));
    struct Case {
        const char* bed;
        int64_t claimed;
    };
    for (const Case& c : {Case{"LIST = HEAVY.MTN+SMALL.MTN", heavy + small},
                          Case{"LIST = SMALL.MTN+GONE.MTN\nMOTN = HEAVY.MTN", small},
                          Case{"MOTN = HEAVY.MTN+HEAVY.MTN", 2 * heavy},
                          Case{"REAL = DUMMY.EOR", 0}}) {
        game.builder.file("BODY/CLAIM.BED", std::string(c.bed));
        EXPECT_EQ(FigureAssets::claimedMotionBytes("CLAIM", game.folder()), c.claimed) << c.bed;
    }
    EXPECT_EQ(FigureAssets::claimedMotionBytes("NOBODY", game.folder()), 0);
}

// Fifty figures standing in one STAND of 65,535 frames hold the motion's frames once:
// each figure, and the pose each holds while an idle motion takes over, refers to the
// motion in the type's assets.
TEST(FigureMemory, FiguresOfATypeShareTheFramesOfTheirMotion) {
    SyntheticGame game;
    Crafted::heavyStand(game.builder, "DUMMY");
    const auto resources = game.resources();
    const std::shared_ptr<WorldAssets> assets = resources->asset("DUMMY");
    ASSERT_TRUE(assets) << resources->assetFailure("DUMMY").value_or("");
    const Motion& stand = *assets->assets.motion("STAND");
    ASSERT_EQ(stand.frames.size(), size_t(Crafted::maxFrames));

    std::vector<std::shared_ptr<Figure>> crowd;
    std::set<const std::vector<MotionFrame>*> lists;
    for (int i = 0; i < 50; ++i) {
        crowd.push_back(figureOf("F" + std::to_string(i), resources->asset("DUMMY")));
        Figure& f = *crowd.back();
        ASSERT_TRUE(f.setMotion("STAND", true, false, false, false));
        f.idx = i;
        f.heldPose = World::poseState(f);
        ASSERT_TRUE(f.heldPose);
        lists.insert(&f.frames->list());
        lists.insert(&f.heldPose->frames.list());
        // A copy of the figure's state refers to the same frames too.
        const std::optional<FrameList> copied = f.frames;
        lists.insert(&copied->list());
    }
    EXPECT_EQ(lists, (std::set<const std::vector<MotionFrame>*>{&stand.frames}));
    EXPECT_LE(resources->figureBytes(), GameResources::figureBudget);

    // Stopping keeps one frame of its own, the frame it stopped on.
    Figure& stopped = *crowd[7];
    stopped.stopMotion();
    ASSERT_EQ(stopped.frames->size(), 1u);
    EXPECT_FALSE(stopped.frames->refersTo(stand.frames));
    EXPECT_EQ(stopped.frames->front(), stand.frames[7]);
    EXPECT_TRUE(stopped.heldPose->frames.refersTo(stand.frames));
}

// The cases each crafted to hold far more than a figure type should: refused by the
// type's body description, while the type whose one motion file is near its own limit
// loads.
TEST(FigureMemory, AFigureTypeThatAloneExceedsTheBudgetIsRefusedByItsBodyDescription) {
    struct Case {
        const char* what;
        void (*craft)(test::GameFolderBuilder&, const std::string&);
        bool loads;
    };
    for (const Case& c : {Case{"ten motion files", Crafted::manyMotionFiles, false},
                          Case{"one heavy STAND", Crafted::heavyStand, true},
                          Case{"the type as it is", [](test::GameFolderBuilder&, const std::string&) {}, true}}) {
        SCOPED_TRACE(c.what);
        SyntheticGame game;
        c.craft(game.builder, "DUMMY");
        const auto resources = game.resources();
        const std::shared_ptr<WorldAssets> assets = resources->asset("DUMMY");
        EXPECT_EQ(bool(assets), c.loads);
        if (assets) {
            EXPECT_LE(assets->assets.heldBytes(), GameResources::figureBudget);
            EXPECT_EQ(resources->figureBytes(), assets->assets.heldBytes());
        } else {
            EXPECT_EQ(resources->figureBytes(), 0);
            // Asked for again, it is not decoded again: it can never fit.
            const int64_t loads = resources->figureLoads();
            for (int again = 0; again < 3; ++again) EXPECT_FALSE(resources->asset("DUMMY"));
            EXPECT_EQ(resources->figureLoads(), loads);
            const std::string failure = resources->assetFailure("DUMMY").value_or("");
            EXPECT_EQ(failure.rfind("BODY/DUMMY.BED: the figure type's files decode to more than", 0), 0u) << failure;
            try {
                FigureAssets("DUMMY", game.folder(), GameResources::figureBudget);
                ADD_FAILURE() << "loaded";
            } catch (const FormatError& error) {
                EXPECT_EQ(error.what(), failure);
            }
        }
    }
}

// Ten types of one heavy STAND each, 80 MB decoded: the cache keeps the most recently
// used within the budget and loads a dropped one again, the same; a type figures still
// hold comes back as that same object; and types held by figures beyond the budget
// make a further one be refused, naming its body description.
TEST(FigureMemory, FigureTypesAreKeptWithinTheirBudget) {
    SyntheticGame game;
    Crafted::manyFigureTypes(game.builder, "DUMMY", 10);
    const auto resources = game.resources();

    std::vector<Motion> firstMotions;
    int64_t firstFoot = 0;
    int64_t most = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string type = "DUMMY" + std::to_string(i);
        const std::shared_ptr<WorldAssets> assets = resources->asset(type);
        ASSERT_TRUE(assets) << type << ": " << resources->assetFailure(type).value_or("");
        EXPECT_EQ(assets->cache.get(), &resources->poses());
        if (i == 0) {
            firstMotions = assets->assets.motions;
            firstFoot = assets->footOffset;
        }
        most = std::max(most, resources->figureBytes());
    }
    EXPECT_LE(most, GameResources::figureBudget);

    // DUMMY0 was dropped long ago: loaded again, it is what it was.
    const std::shared_ptr<WorldAssets> again = resources->asset("DUMMY0");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->assets.motions, firstMotions);
    EXPECT_EQ(again->footOffset, firstFoot);
    EXPECT_EQ(again->assets.mesh, resources->asset("DUMMY1")->assets.mesh);

    // Figures hold every type they were made of: a type asked for again is the one they
    // hold, and types beyond the budget are refused while the rest are held.
    std::vector<std::shared_ptr<Figure>> figures;
    std::vector<std::string> refused;
    for (int i = 0; i < 10; ++i) {
        const std::string type = "DUMMY" + std::to_string(i);
        if (const std::shared_ptr<WorldAssets> assets = resources->asset(type)) {
            figures.push_back(figureOf("F" + std::to_string(i), assets));
            EXPECT_EQ(resources->asset(type), assets);
        } else {
            refused.push_back(type);
            const std::string failure = resources->assetFailure(type).value_or("");
            EXPECT_EQ(failure.rfind("BODY/" + type + ".BED: ", 0), 0u) << failure;
        }
        EXPECT_LE(resources->figureBytes(), GameResources::figureBudget);
    }
    EXPECT_FALSE(figures.empty());
    EXPECT_FALSE(refused.empty());
    for (const std::shared_ptr<Figure>& f : figures) EXPECT_EQ(resources->asset(f->type), f->assets);
    // While the figures hold as much as they did, a refused type is not decoded again.
    const int64_t loads = resources->figureLoads();
    for (const std::string& type : refused) EXPECT_FALSE(resources->asset(type));
    EXPECT_EQ(resources->figureLoads(), loads);

    // Once the figures are gone, every type loads again.
    figures.clear();
    for (const std::string& type : refused) EXPECT_TRUE(resources->asset(type)) << type;
    EXPECT_LE(resources->figureBytes(), GameResources::figureBudget);
}

// A STAND of 65,535 frames of frame time 0 steps a frame every tick, and every frame is
// a pose not made before: the cache keeps the most recent within its budget, and a
// pose dropped is made again the same.
TEST(FigureMemory, ThePoseCacheStaysWithinItsBudgetOverAnEndlessMotion) {
    SyntheticGame game;
    Crafted::endlessStand(game.builder, "DUMMY");
    const auto resources = game.resources();
    const std::shared_ptr<WorldAssets> assets = resources->asset("DUMMY");
    ASSERT_TRUE(assets);
    const Motion& stand = *assets->assets.motion("STAND");
    ASSERT_EQ(stand.frameTime, 0);
    const std::vector<Vec3> first = assets->pose(stand, 0);
    int64_t most = 0;
    for (int64_t frame = 1; frame < int64_t(stand.frames.size()); ++frame) {
        assets->pose(stand, frame);
        if (frame % 1024 == 0) most = std::max(most, resources->poses().heldBytes());
    }
    most = std::max(most, resources->poses().heldBytes());
    EXPECT_LE(most, PoseCache::defaultBudget);
    EXPECT_GT(most, PoseCache::defaultBudget / 2);  // it did fill
    EXPECT_TRUE(assets->cachedPose("STAND#" + std::to_string(stand.frames.size() - 1)));
    EXPECT_FALSE(assets->cachedPose("STAND#0"));
    EXPECT_EQ(assets->pose(stand, 0), first);
}

}  // namespace
}  // namespace quorvane
