// Close combat through real ticks: two fighters of a synthetic figure type (a body with
// a collision volume, an arm that strikes) on the synthetic game, the real script
// machine behind them. Blows are judged by the strike window, the two test points, the
// height band, the side and the target's guard flags; the player turns toward its
// enemy by itself in an attack stance.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/world/World.h"
#include "support/Fighters.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
namespace Fighters = test::Fighters;

std::string fighterProps() {
    // No personal space: the fighters stand within an arm's length of each other.
    return "{ FIGHTER\n<EXTENT = 20 20 180>\n<MATERIAL = flesh>\n<PERSONAL_RADIUS = 0>\n}\n";
}

// A player (FIGHTER) and a figure BRUTE of the same type, both floating (no gravity),
// the brute facing -y at the origin so that its arm reaches toward -y.
// Without `collisionFile` the type has no BODY/FIGHTER.COL.
struct Arena {
    ScriptedWorld s;
    std::shared_ptr<Figure> hero;
    std::shared_ptr<Figure> brute;

    explicit Arena(bool collisionFile = true)
        : s([collisionFile](test::SyntheticGame& game) {
              Fighters::addTo(game.builder);
              game.script("FIGURES.SCP", test::SyntheticGame::figuresScript() + fighterProps());
              if (!collisionFile) std::filesystem::remove(game.builder.root() / "BODY/FIGHTER.COL");
          }) {
        s.run("CREATEFIGURE \"player\" \"FIGHTER\"\nCREATEFIGURE \"FIGHTER\" \"BRUTE\"\n");
        hero = s.world->player();
        brute = s.world->figure(std::optional<std::string>("BRUTE"));
        for (const std::shared_ptr<Figure>& f : {hero, brute}) {
            f->gravity = false;
            f->viewCams.reset();
        }
        s.world->motion.setPos(*brute, Vec3{0, 0, 1000}, true);
        brute->heading = 0;
        brute->enemy = hero->name;
        hero->enemy = brute->name;
    }

    // Puts the target so that the end of its body lies `offset` away from the end of
    // the striker's arm (the striker at the origin facing -y), facing the striker
    // (heading 180) or turning its back (heading 0).
    void place(Figure& striker, Figure& target, double heading, Vec3 offset = {0, 0, 0}) {
        striker.heading = 0;
        s.world->motion.setPos(striker, Vec3{0, 0, 1000}, true);
        target.heading = heading;
        s.world->motion.setPos(target, Vec3{0, 0, 0}, true);
        const Vec3 middle = s.world->combat.limbGeometry(target).ends[Fighters::bodyLimb];
        const Vec3 fist = s.world->combat.limbGeometry(striker).ends[Fighters::armLimb];
        s.world->motion.setPos(target, Vec3{fist[0] - middle[0] + offset[0], fist[1] - middle[1] + offset[1],
                                            fist[2] - middle[2] + offset[2]}, true);
        // A wide band margin: the fist lands in the middle band.
        target.footOverride = 1000;
    }
    void placeHero(double heading, Vec3 offset = {0, 0, 0}) { place(*brute, *hero, heading, offset); }

    void stance(Figure& f, const std::string& motion) { ASSERT_TRUE(f.setMotion(motion, true, false, false, false)); }

    int64_t hp(const Figure& f) const { return s.world->combat.local(f, 0); }

    // Ticks until the brute's strike has played out; `struck` keeps the hero's motion
    // right after the tick of the blow (the recoil it started).
    std::optional<std::string> struck;
    void fight(const std::string& strike = "PUNCH") {
        ASSERT_TRUE(brute->setMotion(strike, false, false, false, false));
        for (int i = 0; i < 200 && brute->motion == strike && !brute->finished; ++i) {
            const size_t before = s.world->combat.hits().size();
            s.world->step();
            if (s.world->combat.hits().size() > before) struck = hero->motion;
        }
    }
};

TEST(WorldHits, LimbGeometryTurnsWithTheHeading) {
    Arena a;
    const World::LimbGeometry g = a.s.world->combat.limbGeometry(*a.brute);
    ASSERT_EQ(g.ends.size(), 2u);
    // The body stands up from the root (frame height 50), the arm reaches forward.
    EXPECT_NEAR(g.ends[0][0], 0, 1e-9);
    EXPECT_NEAR(g.ends[0][1], 0, 1e-9);
    EXPECT_NEAR(std::abs(g.ends[0][2] - 1050), Fighters::bodyLength, 1e-9);
    EXPECT_NEAR(g.ends[1][1], -Fighters::armLength, 1e-9);
    EXPECT_NEAR(g.dirs[1][1], -1, 1e-9);
    a.brute->heading = 90;
    const World::LimbGeometry turned = a.s.world->combat.limbGeometry(*a.brute);
    EXPECT_NEAR(std::hypot(turned.ends[1][0], turned.ends[1][1]), Fighters::armLength, 1e-9);
    EXPECT_NEAR(turned.ends[1][1], 0, 1e-9);
    // Facing and reach agree: the fist lies dead ahead.
    EXPECT_NEAR(World::relAngle(*a.brute, turned.ends[1]), 0, 1e-6);
}

TEST(WorldHits, CollisionVolumesAreStrict) {
    Arena a;
    a.placeHero(180);
    const World::LimbGeometry g = a.s.world->combat.limbGeometry(*a.hero);
    const double h = Fighters::volumeHalf;
    struct Case {
        Vec3 offset;
        bool hit;
    };
    const Case cases[] = {
        {{0, 0, 0}, true},   {{h - 0.5, 0, 0}, true},  {{h, 0, 0}, false},           {{0, -h, 0}, false},
        {{0, 0, h}, false},  {{0, 0, -h + 0.5}, true}, {{h - 1, h - 1, h - 1}, true}, {{h + 1, 0, 0}, false},
    };
    // Mode 0 centres the volume on the limb's end; any other mode on the limb's middle.
    const Vec3 end = g.ends[Fighters::bodyLimb];
    const Vec3& dir = g.dirs[Fighters::bodyLimb];
    const Vec3 middle{end[0] - dir[0] * 50, end[1] - dir[1] * 50, end[2] - dir[2] * 50};
    FigureAssets middled = a.hero->assets->assets;
    middled.col = {{Fighters::bodyLimb, 1, Fighters::volumeHalf}};
    Figure& hero = *a.hero;
    const std::shared_ptr<WorldAssets> original = hero.assets;
    for (const bool byMiddle : {false, true}) {
        if (byMiddle) hero.assets = std::make_shared<WorldAssets>(middled, original->footOffset);
        const Vec3& c = byMiddle ? middle : end;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << byMiddle << ": " << k.offset[0] << " " << k.offset[1] << " "
                                            << k.offset[2]);
            EXPECT_EQ(CombatPart::colHit(hero, {c[0] + k.offset[0], c[1] + k.offset[1], c[2] + k.offset[2]}, g), k.hit);
        }
    }
    hero.assets = original;
    // Volumes on limbs the geometry does not have are passed over.
    EXPECT_FALSE(CombatPart::colHit(hero, end, World::LimbGeometry{}));
}

TEST(WorldHits, TheStrikeWindowOfATenFrameMotionIsFramesFourAndFive) {
    Arena a;
    a.placeHero(0);
    a.stance(*a.hero, "STAND");
    std::vector<int64_t> connected;
    for (int64_t k = 0; k < 10; ++k) {
        ASSERT_TRUE(a.brute->setMotion("PUNCH", false, false, false, false));
        a.brute->idx = k;
        a.s.world->combat.updateHit(*a.brute);
        if (a.brute->hitDone) connected.push_back(k);
        a.s.world->combat.setLocal(*a.hero, 0, 100);
        a.s.world->combat.setLocal(*a.hero, 3, 0);
        a.hero->invulnerable = false;
    }
    EXPECT_EQ(connected, (std::vector<int64_t>{4, 5}));
}

// The collision file is optional, but a blow at a type without one cannot land: the
// blow says which file is missing, once.
TEST(WorldHits, ABlowAtATypeWithoutCollisionFileNamesTheFile) {
    for (const bool collisionFile : {true, false}) {
        Arena a(collisionFile);
        a.placeHero(0);
        a.stance(*a.hero, "STAND");
        EXPECT_TRUE(a.s.world->warnings.empty());
        a.fight();
        a.fight();
        EXPECT_EQ(a.s.world->combat.hits().size(), collisionFile ? 2u : 0u);
        EXPECT_EQ(a.s.world->warnings,
                  (collisionFile ? std::vector<std::string>{}
                                 : std::vector<std::string>{
                                       "figure type FIGHTER: BODY/FIGHTER.COL not found: blows cannot hit figures "
                                       "of type FIGHTER",
                                       "BODY/FIGHTER.COL not found: blows cannot hit figures of type FIGHTER"}));
    }
}

TEST(WorldHits, ABlowFromTheFrontOnAGuardIsBlocked) {
    Arena a;
    a.placeHero(180);
    a.stance(*a.hero, "GUARD");
    a.fight();
    ASSERT_EQ(a.s.world->combat.hits().size(), 1u);
    const World::Hit& hit = a.s.world->combat.hits()[0];
    EXPECT_EQ(hit.label, "BLOCKED");
    EXPECT_EQ(hit.attacker, std::optional<std::string>("BRUTE"));
    EXPECT_EQ(hit.target, a.hero->name);
    EXPECT_EQ(hit.motion, "PUNCH");
    EXPECT_EQ(a.hp(*a.hero), 100);
    EXPECT_EQ(a.struck, std::optional<std::string>("GUARD"));
}

TEST(WorldHits, ABlowToTheBackOfAGuardIsASuperRecoil) {
    Arena a;
    a.placeHero(0);
    a.stance(*a.hero, "GUARD");
    std::vector<std::string> labels;
    a.s.world->combat.labelProbe = [&](const std::string& who, const std::string& label, int64_t) {
        labels.push_back(who + " " + label);
        return false;
    };
    a.fight();
    ASSERT_EQ(a.s.world->combat.hits().size(), 1u);
    EXPECT_EQ(a.s.world->combat.hits()[0].label, "");
    // Difficulty 1 on the player: 25 + 4.
    EXPECT_EQ(a.hp(*a.hero), 100 - 29);
    // From behind, the brute stands on the hero's left or right; either way the middle band.
    ASSERT_TRUE(a.struck == "SUPER_REC_ML" || a.struck == "SUPER_REC_MR") << a.struck.value_or("-");
    // The recoil has played out since: its marker is cleared.
    EXPECT_EQ(a.s.world->combat.local(*a.hero, 3), 0);
    EXPECT_TRUE(std::find(labels.begin(), labels.end(), "BRUTE PLAYER_SUPER_RECOILED") != labels.end());
    EXPECT_TRUE(std::find(labels.begin(), labels.end(), "BRUTE HIT_PLAYER_PUNCH") != labels.end());
}

TEST(WorldHits, GuardFlagsAndStrengthDecideTheRecoil) {
    struct Case {
        const char* stance;
        double heading;
        const char* strike;
        bool superRecoil;
        bool blocked;
    };
    const Case cases[] = {
        {"STAND", 180, "PUNCH", true, false},   // strength 25: super recoil anyway
        {"STAND", 180, "JAB", false, false},    // strength 10: an ordinary recoil
        {"EXPOSED", 180, "JAB", true, false},   // the band always recoils hard
        {"GUARD", 180, "JAB", false, true},
        {"GUARD", 0, "JAB", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stance) + " " + c.strike + " " + std::to_string(c.heading));
        Arena a;
        a.placeHero(c.heading);
        a.stance(*a.hero, c.stance);
        bool superSeen = false;
        a.s.world->combat.labelProbe = [&](const std::string&, const std::string& label, int64_t) {
            superSeen = superSeen || label == "PLAYER_SUPER_RECOILED";
            return false;
        };
        a.fight(c.strike);
        ASSERT_EQ(a.s.world->combat.hits().size(), 1u);
        EXPECT_EQ(a.s.world->combat.hits()[0].label == "BLOCKED", c.blocked);
        EXPECT_EQ(superSeen, c.superRecoil);
        if (!c.blocked) {
            // No zone recoil for the hero by that name: the fallbacks of the middle band.
            const std::string motion = a.struck.value_or("");
            EXPECT_EQ(motion.starts_with("SUPER_REC_M") || motion.starts_with("RECOIL_T"), true) << motion;
            EXPECT_EQ(motion.starts_with("SUPER_REC_"), c.superRecoil) << motion;
        }
    }
}

TEST(WorldHits, TheSecondTestPointLiesOneLimbLengthBeyondTheFist) {
    struct Case {
        double reach;
        bool hit;
    };
    // The body's end (half 60) `reach` beyond the fist along the arm: the fist hits below
    // 60, the second point (200 beyond the fist) between 140 and 260.
    const Case cases[] = {{0, true}, {59.5, true}, {100, false}, {150, true}, {259.5, true}, {260.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reach);
        Arena a;
        a.placeHero(0, {0, -c.reach, 0});
        a.stance(*a.hero, "STAND");
        a.fight("JAB");
        EXPECT_EQ(a.s.world->combat.hits().size(), c.hit ? 1u : 0u);
    }
}

TEST(WorldHits, TheHeightBandComesFromTheFootOffset) {
    // Foot offset 110 gives a margin of 17 (110 x 4096 / 25600 = 17.6, truncated) around
    // the root limb's end.
    struct Case {
        double above;  // the fist's height over the hero's root limb end
        const char* zone;
    };
    const Case cases[] = {{16.9, "M"}, {17.1, "T"}, {-16.9, "M"}, {-17.1, "B"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.above);
        Arena a;
        a.placeHero(180);
        a.stance(*a.hero, "STAND");
        a.hero->footOverride = 110;
        a.hero->pos->at(2) -= c.above;
        std::string zone;
        a.s.world->combat.labelProbe = [&](const std::string&, const std::string& label, int64_t) {
            if (label.starts_with("GOT_HIT_") && zone.empty()) zone = label.substr(8, 1);
            return false;
        };
        a.fight("JAB");
        EXPECT_EQ(zone, c.zone);
    }
}

TEST(WorldHits, APlayerStrikingWindowMakesTheStrikerItsEnemy) {
    Arena a;
    a.placeHero(0, {5000, 0, 0});  // far out of reach
    a.stance(*a.hero, "STAND");
    a.hero->enemy = "NOBODY";
    ASSERT_TRUE(a.brute->setMotion("PUNCH", false, false, false, false));
    a.brute->idx = 3;
    a.s.world->combat.updateHit(*a.brute);
    EXPECT_EQ(a.hero->enemy, std::optional<std::string>("NOBODY"));
    a.brute->idx = 4;
    a.s.world->combat.updateHit(*a.brute);
    EXPECT_EQ(a.hero->enemy, std::optional<std::string>("BRUTE"));
    EXPECT_FALSE(a.brute->hitDone);
}

TEST(WorldHits, TheKillRunsTheDeathBlocks) {
    Arena a;
    // The brute is the victim this time: the hero strikes it from behind.
    a.place(*a.hero, *a.brute, 0);
    test::addBlock(*a.s.vm, "BRUTE_DEATH");
    test::addBlock(*a.s.vm, "FIGHTER_WOUNDS");
    a.s.world->combat.setLocal(*a.brute, 0, 10);
    a.stance(*a.brute, "STAND");
    a.brute->enemy = a.hero->name;
    a.hero->enemy = "BRUTE";
    ASSERT_TRUE(a.hero->setMotion("PUNCH", false, false, false, false));
    for (int i = 0; i < 200 && a.hero->motion == "PUNCH" && !a.hero->finished; ++i) a.s.world->step();
    ASSERT_EQ(a.s.world->combat.hits().size(), 1u);
    // 10 - (25 - 4): dead, invulnerable, held, and both blocks started.
    EXPECT_EQ(a.s.world->combat.local(*a.brute, 0), -11);
    EXPECT_TRUE(a.brute->invulnerable);
    EXPECT_EQ(a.brute->hold, 1);
    std::vector<std::string> blocks;
    for (const test::Spawned& p : test::spawned(*a.s.vm)) blocks.push_back(p.block);
    EXPECT_EQ(blocks, (std::vector<std::string>{"FIGHTER_WOUNDS", "BRUTE_DEATH"}));
    // A dead figure takes no further blows and logs none.
    a.s.world->combat.damage(*a.brute, a.hero.get(), 50, 0, 2, false);
    EXPECT_EQ(a.s.world->combat.hits().size(), 1u);
}

TEST(WorldHits, AutoTurnTurnsThePlayerTowardItsEnemy) {
    struct Case {
        double off;        // degrees between the player's facing and its enemy
        double turnedBy;   // after three ticks
    };
    // The angle is rounded half to even: 2.5 is 2 (too small), 3.5 is 4, 13.5 is 14.
    const Case cases[] = {{10, 5},  {-10, -5}, {40, 6},   {-40, -6}, {2, 0},   {60, 0},
                          {2.5, 0}, {3.5, 2},  {13.5, 6}, {12.5, 6}, {54, 6}, {54.5, 6}, {55, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        Arena a;
        a.s.world->propOverrides["AUTO_TURN_SPEED"] = 3;
        a.hero->combat = true;
        a.stance(*a.hero, "ATK_STAND");
        a.s.world->motion.setPos(*a.hero, Vec3{0, 3000, 1000}, true);
        // The brute at the origin lies dead ahead at heading 0, c.off degrees off at
        // heading c.off.
        a.hero->heading = c.off;
        ASSERT_NEAR(World::relAngle(*a.hero, *a.brute->pos), c.off, 1e-9);
        const double before = a.hero->heading;
        for (int i = 0; i < 2; ++i) a.s.world->combat.autoTurn(*a.hero);
        EXPECT_EQ(a.hero->heading, before);  // once every third tick
        a.s.world->combat.autoTurn(*a.hero);
        EXPECT_NEAR(before - a.hero->heading, c.turnedBy, 1e-9);
        EXPECT_EQ(a.hero->autoTurnCount, 0);
    }
}

TEST(WorldHits, AutoTurnOnlyTurnsThePlayerInAnAttackStance) {
    Arena a;
    a.s.world->propOverrides["AUTO_TURN_SPEED"] = 1;
    a.brute->combat = true;
    a.s.world->motion.setPos(*a.hero, Vec3{0, 3000, 1000}, true);
    a.hero->heading = 20;
    a.stance(*a.hero, "STAND");
    a.hero->combat = true;
    a.s.world->combat.autoTurn(*a.hero);
    EXPECT_EQ(a.hero->heading, 20);  // not an attack stance
    a.stance(*a.hero, "ATK_STAND");
    a.hero->combat = false;
    a.s.world->combat.autoTurn(*a.hero);
    EXPECT_EQ(a.hero->heading, 20);  // not in combat
    const double bruteHeading = a.brute->heading;
    a.stance(*a.brute, "ATK_STAND");
    a.s.world->combat.autoTurn(*a.brute);
    EXPECT_EQ(a.brute->heading, bruteHeading);  // not the player
}

}  // namespace
}  // namespace quorvane
