// Damage as a decision table: blows between fighters on the synthetic game with the
// real script machine, the scripts' labels stood in for by the label probe (which
// answers which labels "ran" and sees every label asked for), and a few cases with
// real stimulus and figure blocks.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/audio/SoundBank.h"
#include "core/world/World.h"
#include "support/Fighters.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Strings = std::vector<std::string>;

// The player FIGHTER (the hero) and BRUTE, enemies of each other; ELITE and SPARRER
// (of the type ELITE), all with 100 hit points, standing on the floor.
struct Duel {
    // The lambda adds the fighters and their figure script to the synthetic game. Only FIGHTER is
    // given a MATERIAL, which the material and sound tests depend on.
    ScriptedWorld s{[](test::SyntheticGame& game) {
        test::Fighters::addTo(game.builder);
        test::Fighters::addTo(game.builder, "ELITE");
        game.script("FIGURES.SCP", test::SyntheticGame::figuresScript() +
                                       "{ FIGHTER\n<EXTENT = 20 20 180>\n<MATERIAL = flesh>\n}\n"
                                       "{ ELITE\n<EXTENT = 20 20 180>\n}\n");
    }};
    std::shared_ptr<Figure> hero, brute, elite, sparrer;
    std::set<std::string> scripted;  // "WHO LABEL" that count as having run
    Strings asked;                   // "WHO LABEL value", in order
    Strings blocks;                  // "WHO BLOCK"

    // The figures must be created before they can be looked up by name. Hero and BRUTE name each
    // other as enemy, and that link, not the attacker argument, decides who else is asked for
    // labels: a blow on BRUTE without an attacker can still ask FIGHTER. Both start in STAND, the
    // source of the _STAND ending in the zone labels.
    Duel() {
        s.run("CREATEFIGURE \"player\" \"FIGHTER\"\nCREATEFIGURE \"FIGHTER\" \"BRUTE\"\n"
              "CREATEFIGURE \"FIGHTER\" \"ELITE\"\nCREATEFIGURE \"ELITE\" \"SPARRER\"\n");
        hero = s.world->player();
        brute = figure("BRUTE");
        elite = figure("ELITE");
        sparrer = figure("SPARRER");
        s.world->motion.setPos(*hero, Vec3{0, -500, 0}, false);
        s.world->motion.setPos(*brute, Vec3{0, 0, 0}, false);
        hero->enemy = "BRUTE";
        brute->enemy = hero->name;
        for (const auto& f : {hero, brute}) EXPECT_TRUE(f->setMotion("STAND", true, false, false, false));
        // Each request is noted before it is answered, so labels that did not run show up in asked
        // too. The probes capture this, so a Duel has to stay where it was built and must not be
        // copied or moved.
        s.world->combat.labelProbe = [this](const std::string& who, const std::string& label, int64_t value) {
            asked.push_back(who + " " + label + " " + std::to_string(value));
            return scripted.contains(who + " " + label);
        };
        s.world->combat.blockProbe = [this](const std::string& who, const std::string& block) {
            blocks.push_back(who + " " + block);
        };
    }

    std::shared_ptr<Figure> figure(const std::string& name) {
        return s.world->figure(std::optional<std::string>(name));
    }
    // An empty level removes the global altogether, a case the table keeps apart from any stored
    // number.
    void difficulty(std::optional<int64_t> level) {
        if (level) {
            s.vm->globals["_difficulty_level"] = ScriptValue(*level);
        } else {
            s.vm->globals.erase("_difficulty_level");
        }
    }
};

// Kind 0 is reduced by IMPACT_ARMOR and kind 1 by ENERGY_ARMOR. Zone 6, the default, asks for no
// zone label, so such a blow goes straight to the plain GOT_HIT; zones 2 to 5 ask for ML, MR, BL
// and BR first.
struct Blow {
    const char* target;
    const char* attacker;  // "" for none
    int64_t amount;
    int64_t kind = 0;
    int64_t zone = 6;
    bool superRecoil = false;
};

struct Case {
    const char* what;
    Blow blow;
    std::function<void(Duel&)> setup;
    Strings scripted;
    Strings asked;
    int64_t hpAfter;
    // An empty string is not the same as none: it expects a record whose label is empty because no
    // label ran.
    std::optional<std::string> logged;  // the record's label; none: no record
    // Left out, the motion is simply not checked.
    std::optional<std::string> motionAfter = std::nullopt;
};

void noSetup(Duel&) {}

TEST(WorldDamage, DecisionTable) {
    // Local 0 holds a figure's hit points. The returned lambda looks the figure up by name when it
    // runs, because each case has its own Duel.
    const auto hp = [](const char* who, int64_t value) {
        return [who, value](Duel& d) { d.s.world->combat.setLocal(*d.figure(who), 0, value); };
    };
    // Unless a case sets the difficulty, the amount changes by 4 before armour: 10 becomes 14
    // against the player and 6 against others. A blow of 3 on BRUTE thus becomes -1 and is
    // nullified, whereas armour that uses up a blow of 10 leaves 0 and still asks for GOT_HIT and
    // starts a recoil. A threshold is crossed by ending below it: 50 to 49 asks for MY_HPS_50, and
    // 49 to 10 only for MY_HPS_25. Hit points may go below zero, as 10 - 34 = -24 shows.
    const Case cases[] = {
        // The void rule of the ELITE, by name and by type.
        {"elite by name", {"BRUTE", "ELITE", 10}, noSetup, {"ELITE HIT_PLAYER_FOR_ZERO"},
         {"ELITE HIT_PLAYER_FOR_ZERO 10"}, 100, "HIT_PLAYER_FOR_ZERO"},
        {"elite by type", {"BRUTE", "SPARRER", 10}, noSetup, {}, {"SPARRER HIT_PLAYER_FOR_ZERO 10"}, 100, ""},
        {"elite on the invulnerable", {"BRUTE", "ELITE", 10}, [](Duel& d) { d.brute->invulnerable = true; }, {},
         {}, 100, ""},
        {"elite on the dead", {"BRUTE", "ELITE", 10}, hp("BRUTE", 0), {}, {"ELITE HIT_PLAYER_FOR_ZERO 10"}, 0, ""},
        // The dead take nothing, and nothing is logged.
        {"dead, attacked", {"BRUTE", "FIGHTER", 10}, hp("BRUTE", 0), {}, {}, 0, std::nullopt},
        {"dead, no attacker", {"BRUTE", "", 10}, hp("BRUTE", -5), {}, {}, -5, std::nullopt},
        // The difficulty bias.
        {"difficulty 2, player", {"FIGHTER", "", 10}, [](Duel& d) { d.difficulty(2); }, {},
         {"FIGHTER GOT_HIT 18"}, 82, ""},
        {"difficulty 2, other", {"BRUTE", "", 10}, [](Duel& d) { d.difficulty(2); }, {}, {"BRUTE GOT_HIT 2"}, 98,
         ""},
        {"no difficulty, player", {"FIGHTER", "", 10}, [](Duel& d) { d.difficulty(std::nullopt); }, {},
         {"FIGHTER GOT_HIT 6"}, 94, ""},
        {"no difficulty, other", {"BRUTE", "", 10}, [](Duel& d) { d.difficulty(std::nullopt); }, {},
         {"BRUTE GOT_HIT 10"}, 90, ""},
        {"difficulty not a number", {"BRUTE", "", 10},
         [](Duel& d) { d.s.vm->globals["_difficulty_level"] = ScriptValue(std::string("3")); }, {},
         {"BRUTE GOT_HIT 10"}, 90, ""},
        // Nullified blows.
        {"biased to nothing", {"BRUTE", "FIGHTER", 3}, noSetup, {"BRUTE HIT_FOR_ZERO"},
         {"FIGHTER HIT_PLAYER_FOR_ZERO -1", "BRUTE HIT_FOR_ZERO -1"}, 100, "HIT_FOR_ZERO"},
        {"invulnerable", {"BRUTE", "", 50}, [](Duel& d) { d.brute->invulnerable = true; }, {},
         {"FIGHTER HIT_PLAYER_FOR_ZERO 46", "BRUTE HIT_FOR_ZERO 46"}, 100, ""},
        // Armour above the blow: no damage, but a real blow.
        {"armour", {"BRUTE", "FIGHTER", 10, 0, 2},
         [](Duel& d) { d.s.world->propOverrides["IMPACT_ARMOR"] = 20; }, {},
         {"BRUTE GOT_HIT_ML_STAND 0", "BRUTE GOT_HIT_ML 0", "BRUTE GOT_HIT 0"}, 100, "", "RECOIL_TL"},
        {"energy armour", {"BRUTE", "", 10, 1}, [](Duel& d) { d.s.world->propOverrides["ENERGY_ARMOR"] = 4; },
         {"BRUTE ENERGY_DAMAGE"}, {"BRUTE ENERGY_DAMAGE 2", "BRUTE GOT_HIT 2"}, 98, "ENERGY_DAMAGE"},
        {"impact armour spares energy", {"BRUTE", "", 10, 1},
         [](Duel& d) { d.s.world->propOverrides["IMPACT_ARMOR"] = 4; }, {},
         {"BRUTE ENERGY_DAMAGE 6", "BRUTE GOT_HIT 6"}, 94, ""},
        // Thresholds, in order, and only those crossed.
        {"80 to 20", {"BRUTE", "", 64}, hp("BRUTE", 80), {},
         {"BRUTE GOT_HIT 60", "BRUTE MY_HPS_75 60", "BRUTE MY_HPS_50 60", "BRUTE MY_HPS_25 60"}, 20, ""},
        {"50 to 49", {"BRUTE", "", 5}, hp("BRUTE", 50), {"BRUTE MY_HPS_50"},
         {"BRUTE GOT_HIT 1", "BRUTE MY_HPS_50 1"}, 49, "MY_HPS_50"},
        {"49 to 10", {"BRUTE", "", 43}, hp("BRUTE", 49), {}, {"BRUTE GOT_HIT 39", "BRUTE MY_HPS_25 39"}, 10, ""},
        // The zone label with the motion runs in place of the plain one.
        {"zone label with motion", {"BRUTE", "", 10, 0, 5}, noSetup, {"BRUTE GOT_HIT_BR_STAND"},
         {"BRUTE GOT_HIT_BR_STAND 6", "BRUTE GOT_HIT 6"}, 94, "GOT_HIT_BR_STAND", "RECOIL_TR"},
        // Recoil choice: the zone's own, else the top one of its side.
        {"BL super", {"BRUTE", "", 10, 0, 4, true}, noSetup, {},
         {"BRUTE GOT_HIT_BL_STAND 6", "BRUTE GOT_HIT_BL 6", "BRUTE GOT_HIT 6", "BRUTE SUPER_RECOIL 6"}, 94, "",
         "RECOIL_TL"},
        {"ML super", {"BRUTE", "", 10, 0, 2, true}, noSetup, {},
         {"BRUTE GOT_HIT_ML_STAND 6", "BRUTE GOT_HIT_ML 6", "BRUTE GOT_HIT 6", "BRUTE SUPER_RECOIL 6"}, 94, "",
         "SUPER_REC_ML"},
        {"MR", {"BRUTE", "", 10, 0, 3}, noSetup, {},
         {"BRUTE GOT_HIT_MR_STAND 6", "BRUTE GOT_HIT_MR 6", "BRUTE GOT_HIT 6"}, 94, "", "RECOIL_TR"},
        {"dying keeps dying", {"BRUTE", "", 10, 0, 3},
         [](Duel& d) { ASSERT_TRUE(d.brute->setMotion("DIE", false, false, false, false)); }, {},
         {"BRUTE GOT_HIT_MR_DIE 6", "BRUTE GOT_HIT_MR 6", "BRUTE GOT_HIT 6"}, 94, "", "DIE"},
        {"recoil marker set", {"BRUTE", "", 10, 0, 3}, [](Duel& d) { d.s.world->combat.setLocal(*d.brute, 3, 1); }, {},
         {"BRUTE GOT_HIT_MR_STAND 6", "BRUTE GOT_HIT_MR 6", "BRUTE GOT_HIT 6"}, 94, ""},
        // The player hit by its enemy.
        {"player hit", {"FIGHTER", "BRUTE", 10, 0, 6, true}, hp("FIGHTER", 80),
         {"BRUTE HIT_PLAYER"},
         {"FIGHTER GOT_HIT 14", "FIGHTER MY_HPS_75 14", "BRUTE PLAYERS_HPS_75 14", "BRUTE PLAYER_SUPER_RECOILED 14",
          "BRUTE HIT_PLAYER 14", "BRUTE HIT_PLAYER_STAND 14"},
         66, "HIT_PLAYER"},
        {"player super recoil without attacker", {"FIGHTER", "", 10, 0, 6, true}, noSetup, {},
         {"FIGHTER GOT_HIT 14"}, 86, ""},
        {"player killed", {"FIGHTER", "BRUTE", 30}, hp("FIGHTER", 10), {"BRUTE KILLED_PLAYER"},
         {"BRUTE KILLED_PLAYER 34"}, -24, "KILLED_PLAYER"},
        {"player energy damage", {"FIGHTER", "", 10, 1}, noSetup, {},
         {"FIGHTER ENERGY_DAMAGE 14", "BRUTE PLAYER_ENERGY_DAMAGE 14", "FIGHTER GOT_HIT 14"}, 86, ""},
        {"player killed by energy", {"FIGHTER", "", 10, 1}, hp("FIGHTER", 5), {},
         {"FIGHTER ENERGY_DAMAGE 14", "BRUTE KILLED_PLAYER 14"}, -9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Duel per case keeps hit points, script globals, overrides and the hit log from
        // leaking into the next one.
        Duel d;
        // Setup comes before the blow and may replace what the fixture set. A failed ASSERT inside
        // a setup lambda leaves that lambda only, not the test.
        c.setup(d);
        for (const std::string& label : c.scripted) d.scripted.insert(label);
        Figure& target = *d.figure(c.blow.target);
        // An empty name means a null attacker. The raw pointer outlives the temporary shared_ptr
        // because the Duel holds the figures itself.
        Figure* attacker = *c.blow.attacker ? d.figure(c.blow.attacker).get() : nullptr;
        d.s.world->combat.damage(target, attacker, c.blow.amount, c.blow.kind, c.blow.zone, c.blow.superRecoil);
        // The whole list is compared, so the order of the labels, the value passed with them and
        // any surplus request all count.
        EXPECT_EQ(d.asked, c.asked);
        EXPECT_EQ(d.s.world->combat.local(target, 0), c.hpAfter);
        if (c.logged) {
            // This must be an ASSERT, since the next line indexes the log.
            ASSERT_EQ(d.s.world->combat.hits().size(), 1u);
            const World::Hit& hit = d.s.world->combat.hits()[0];
            EXPECT_EQ(hit.label, *c.logged);
            EXPECT_EQ(hit.target, target.name);
            EXPECT_EQ(hit.attacker, attacker ? std::optional<std::string>(attacker->name) : std::nullopt);
            // The record keeps the motion of the attacker, not of the target, and the word Unknown
            // when there is no attacker.
            EXPECT_EQ(hit.motion, attacker && attacker->motion ? *attacker->motion : "Unknown");
            EXPECT_EQ(hit.tick, d.s.vm->tick);
        } else {
            EXPECT_TRUE(d.s.world->combat.hits().empty());
        }
        if (c.motionAfter) {
            EXPECT_EQ(target.motion, c.motionAfter);
        }
    }
}

TEST(WorldDamage, ARealBlowStopsTheTargetAndStartsItsRecoil) {
    Duel d;
    // BRUTE is put partway into a punch, so the test can see the running motion replaced and not
    // merely a standing figure start to recoil.
    ASSERT_TRUE(d.brute->setMotion("PUNCH", false, false, false, false));
    d.brute->idx = 3;
    d.s.world->combat.damage(*d.brute, d.hero.get(), 10, 0, 2, true);
    EXPECT_EQ(d.brute->motion, std::optional<std::string>("SUPER_REC_ML"));
    EXPECT_EQ(d.brute->taskName, std::optional<std::string>("SUPER_REC_ML"));
    // The recoil is remembered by the id of the motion it started, which ties the marker in local
    // 3 to that one motion.
    EXPECT_EQ(d.brute->recoilId, std::optional<int64_t>(d.brute->motId));
    EXPECT_EQ(d.s.world->combat.local(*d.brute, 3), 1);
    EXPECT_EQ(d.s.world->combat.local(*d.brute, 7), 0);  // the second pool never goes below 0
    // The tick clears the marker once the recoil has played out.
    for (int i = 0; i < 60 && !d.brute->finished; ++i) d.s.world->step();
    // The loop ends on the tick that finishes the motion, or after 60 ticks. One more step is run
    // before the marker and the recoil id are expected to be gone.
    d.s.world->step();
    EXPECT_EQ(d.s.world->combat.local(*d.brute, 3), 0);
    EXPECT_FALSE(d.brute->recoilId);
}

TEST(WorldDamage, TheSecondPoolFallsByTheDamageDealt) {
    Duel d;
    d.s.world->combat.setLocal(*d.brute, 7, 10);
    d.s.world->combat.damage(*d.brute, nullptr, 10, 0, 6, false);
    // The pool in local 7 loses the damage after the bias, not the amount passed in: 10 - (10 - 4)
    // = 4.
    EXPECT_EQ(d.s.world->combat.local(*d.brute, 7), 4);
    d.s.world->combat.damage(*d.brute, nullptr, 20, 0, 6, false);
    // Now 20 - 4 = 16 meets a pool of 4, and the result stops at 0 instead of reaching -12.
    EXPECT_EQ(d.s.world->combat.local(*d.brute, 7), 0);
}

TEST(WorldDamage, LabelsThatHealAreReadAgain) {
    Duel d;
    d.s.world->combat.setLocal(*d.brute, 0, 10);
    d.scripted.insert("BRUTE GOT_HIT");
    // This probe takes the place of the fixture's, so it has to do the recording itself. Its
    // healing happens inside the label call, in the middle of the blow, as a script's would.
    d.s.world->combat.labelProbe = [&d](const std::string& who, const std::string& label, int64_t value) {
        d.asked.push_back(who + " " + label + " " + std::to_string(value));
        if (label == "ENERGY_DAMAGE") d.s.world->combat.setLocal(*d.brute, 0, 60);
        return d.scripted.contains(who + " " + label);
    };
    d.s.world->combat.damage(*d.brute, nullptr, 40, 1, 6, false);
    // 10 - 36 would kill; the energy label healed to 60 first: the figure lives on, with
    // no thresholds crossed from 10 and no death.
    EXPECT_EQ(d.asked, (Strings{"BRUTE ENERGY_DAMAGE 36", "BRUTE GOT_HIT 36"}));
    // The healed value stands as it is: the 36 is not taken from it afterwards, which would leave
    // 24.
    EXPECT_EQ(d.s.world->combat.local(*d.brute, 0), 60);
    EXPECT_FALSE(d.brute->invulnerable);
    // The wounds block is requested even so, but no death block follows.
    EXPECT_EQ(d.blocks, (Strings{"BRUTE FIGHTER_WOUNDS"}));
}

TEST(WorldDamage, DeathSideEffects) {
    Duel d;
    d.s.world->combat.setLocal(*d.hero, 0, 10);
    // The blocks must exist before the blow for a process to be started from them. FIGHTER_WOUNDS
    // is left out on purpose of this setup, so it appears among the requests below but not among
    // the processes.
    test::addBlock(*d.s.vm, "FIGHTER_DEATH");
    test::addBlock(*d.s.vm, "BRUTE_AI");
    // BRUTE gets a running AI process, so that its suspension at the enemy's death can be
    // observed.
    d.brute->aiProc = d.s.vm->spawn("BRUTE_AI");
    ASSERT_TRUE(d.brute->aiProc);
    // The blow is worth 30 + 4 = 34 against 10 hit points. It affects both sides: the victor is
    // held and its AI suspended, while the victim is held and made invulnerable.
    d.s.world->combat.damage(*d.hero, d.brute.get(), 30, 0, 2, false);
    EXPECT_EQ(d.brute->hold, 1);
    EXPECT_TRUE(d.brute->aiProc->suspended);
    EXPECT_TRUE(d.hero->invulnerable);
    EXPECT_EQ(d.hero->hold, 1);
    EXPECT_EQ(d.blocks, (Strings{"FIGHTER FIGHTER_WOUNDS", "FIGHTER FIGHTER_DEATH"}));
    std::vector<std::string> started;
    for (const test::Spawned& p : test::spawned(*d.s.vm)) started.push_back(p.block + " " + p.curFig.value_or("-"));
    // BRUTE_AI was spawned by the test without a figure, hence the dash. The death block runs with
    // the dead FIGHTER as its current figure.
    EXPECT_EQ(started, (Strings{"BRUTE_AI -", "FIGHTER_DEATH FIGHTER"}));
    // Dead and invulnerable: the next blow is nullified, or stops at the hit points.
    d.s.world->combat.damage(*d.hero, d.brute.get(), 30, 0, 2, false);
    // The count is still the one from the killing blow; the second blow adds no record.
    EXPECT_EQ(d.s.world->combat.hits().size(), 1u);
}

TEST(WorldDamage, BlockAndImpactSounds) {
    Duel d;
    const int64_t door = *d.s.world->audio.soundIndex(ScriptValue(std::string("_door")));
    const int64_t step = *d.s.world->audio.soundIndex(ScriptValue(std::string("_step")));
    // Sounds are chosen by names built from materials, and both fighters are FLESH. Pointing the
    // two names at different known sounds lets the log tell a block from an impact.
    d.s.world->audio.soundOverrides[SoundBank::key("_BLOCK_FLESH")] = door;
    d.s.world->audio.soundOverrides[SoundBank::key("_FLESH_HITS_FLESH")] = step;
    // Here 2 - 4 = -2, so the block sound is due. The next blow comes to 16 and is a real one.
    d.s.world->combat.damage(*d.brute, d.hero.get(), 2, 0, 6, false);  // nullified
    d.s.world->combat.damage(*d.brute, d.hero.get(), 20, 0, 6, false);
    ASSERT_EQ(d.s.world->audio.soundLog.size(), 2u);
    EXPECT_EQ(d.s.world->audio.soundLog[0].index, door);
    EXPECT_EQ(d.s.world->audio.soundLog[1].index, step);
    // The impact sound is heard from where the struck figure stands.
    EXPECT_EQ(d.s.world->audio.soundLog[1].volume, d.s.world->audio.positionalVolume(d.brute->pos, 255));
}

TEST(WorldDamage, BouncyTargetsArePushedAlongTheAttackersFacing) {
    Duel d;
    d.brute->bouncy = true;
    d.hero->heading = 0;
    // The orientation is taken before the blow, so the expected push rests on the heading the
    // attacker struck with. The push is row 1 of that matrix with its sign turned, copied to the
    // velocity without scaling.
    const FixedMat rows = d.s.world->motion.orientation(*d.hero);
    d.s.world->combat.damage(*d.brute, d.hero.get(), 10, 0, 6, false);
    EXPECT_EQ(d.brute->vx, -rows[1][0]);
    EXPECT_EQ(d.brute->vy, -rows[1][1]);
    EXPECT_EQ(d.brute->vz, -rows[1][2]);
}

TEST(WorldDamage, TheDamageStatement) {
    Duel d;
    // At level 0 a figure other than the player takes the plain amount, so armour alone explains
    // the result: 5 - 2 = 3, and 100 - 3 = 97.
    d.difficulty(0);
    d.s.world->propOverrides["ENERGY_ARMOR"] = 2;
    // The statement is run as BRUTE, which makes BRUTE the target. It supplies no attacker, so the
    // record has none.
    d.s.run("DAMAGE 5 \"ENERGY\"\n", ScriptedWorld::as("BRUTE"));
    EXPECT_EQ(d.s.world->combat.local(*d.brute, 0), 97);
    EXPECT_EQ(d.asked, (Strings{"BRUTE ENERGY_DAMAGE 3", "BRUTE GOT_HIT 3"}));
    ASSERT_EQ(d.s.world->combat.hits().size(), 1u);
    EXPECT_EQ(d.s.world->combat.hits()[0].motion, "Unknown");
    EXPECT_EQ(d.s.world->combat.hits()[0].attacker, std::nullopt);
}

TEST(WorldDamage, LabelsRunTheStimulusBlockAtOnce) {
    Duel d;
    // With the probe removed, labels go to the real script machine and its stimulus blocks.
    d.s.world->combat.labelProbe = nullptr;
    // The long WAIT keeps the process alive after the blow, so its figure and locals can still be
    // examined.
    d.s.load("{ BRUTE_STIMULUS\n: GOT_HIT\nWAIT 1000\n}\n");
    d.s.world->combat.damage(*d.brute, nullptr, 10, 0, 6, false);
    const std::vector<test::Spawned> started = test::spawned(*d.s.vm);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (test::Spawned{"BRUTE_STIMULUS", "BRUTE", std::nullopt, "level"}));
    // The label's value reaches the script as its first local, already biased: 10 - 4 = 6.
    EXPECT_EQ(d.s.vm->processes().back()->locals[0], ScriptValue(int64_t(6)));
    ASSERT_EQ(d.s.world->combat.hits().size(), 1u);
    EXPECT_EQ(d.s.world->combat.hits()[0].label, "GOT_HIT");
    // BRUTE has a stimulus block but not this label in it, and raiseLabel reports that as not run.
    EXPECT_FALSE(d.s.world->combat.raiseLabel(*d.brute, "NO_SUCH_LABEL", 1));
    EXPECT_FALSE(d.s.world->combat.raiseLabel(*d.hero, "GOT_HIT", 1));  // no stimulus block
}

TEST(WorldDamage, WithoutAMachineNothingHappens) {
    Duel d;
    // The test holds its own reference to the world, which has to remain usable after the machine
    // is gone.
    const std::shared_ptr<World> world = d.s.world;
    d.s.vm.reset();
    world->combat.damage(*d.brute, d.hero.get(), 50, 0, 2, true);
    EXPECT_TRUE(world->combat.hits().empty());
    // The hit points were 100 before the reset. Without a machine local answers 0, so this value
    // does not mean that the blow landed or that BRUTE died.
    EXPECT_EQ(world->combat.local(*d.brute, 0), 0);
    EXPECT_FALSE(world->combat.runFigureBlock(*d.brute, "FIGHTER_WOUNDS"));
}

TEST(WorldDamage, MaterialAndProperties) {
    Duel d;
    // The script spells the material in lower case and the lookup returns it in upper case.
    // SPARRER is of type ELITE, which names no material, so it gets none.
    EXPECT_EQ(d.s.world->combat.material(*d.brute), std::optional<std::string>("FLESH"));
    EXPECT_EQ(d.s.world->combat.material(*d.sparrer), std::nullopt);
    // The last argument is the fallback for a property set nowhere. Once an override exists it
    // wins, and the fallback of 7 is ignored.
    EXPECT_EQ(d.s.world->combat.prop(*d.brute, "IMPACT_ARMOR", 7), 7);
    d.s.world->propOverrides["IMPACT_ARMOR"] = 3;
    EXPECT_EQ(d.s.world->combat.prop(*d.brute, "IMPACT_ARMOR", 7), 3);
}

}  // namespace
}  // namespace quorvane
