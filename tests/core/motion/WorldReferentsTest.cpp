// The referent, reload and form statements through the script machine: the referent a
// process starts with, SETREFERENT, KILLCURITEM ending the processes bound to the item,
// INCVIRTUALSECONDS, FORCERELOAD with and without a player record and under god mode,
// and CHANGEMYFORM keeping, restarting or replacing the motion, or warning and leaving
// the figure as it was.
#include <gtest/gtest.h>

#include "core/text/Text.h"
#include "core/world/World.h"
#include "support/BodyWriter.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::limbFrame;
using test::motionPlan;
using test::ScriptedWorld;

ScriptValue I(int64_t v) { return ScriptValue(v); }

std::vector<MotionFrame> frames(int count) { return std::vector<MotionFrame>(size_t(count), limbFrame(0)); }

// Forms: LONGWALK (a six-frame WALK), SHORTWALK (a two-frame WALK), STANDER (STAND only),
// NOSTAND (WAVE only) and BROKEN (a body description whose files are missing).
void addForms(test::SyntheticGame& game) {
    test::addFigureType(game.builder, "LONGWALK", {motionPlan("WALK", frames(6), {254}), motionPlan("STAND", frames(2), {254})});
    test::addFigureType(game.builder, "SHORTWALK", {motionPlan("WALK", frames(2), {254})});
    test::addFigureType(game.builder, "STANDER", {motionPlan("STAND", frames(3), {254})});
    test::addFigureType(game.builder, "NOSTAND", {motionPlan("WAVE", frames(2), {1})});
    game.builder.file("BODY/BROKEN.BED", test::BodyWriter::bed({{"REAL", {"BROKEN.EOR"}}}));
}

struct Scripted {
    ScriptedWorld s{addForms};

    std::shared_ptr<Figure> add(const std::string& name, const std::string& type) {
        auto f = std::make_shared<Figure>(name, type, s.world->asset(type), Vec3{}, 30.0, 512, 200, std::nullopt,
                                          std::nullopt, std::map<std::string, TextureAnim>{});
        f->setMotion("STAND", true, false, false, false);
        s.world->figures.set(name, f);
        return f;
    }
    std::shared_ptr<Item> item(const std::string& name) {
        return s.world->addItem(std::make_shared<Item>(name, name, std::nullopt));
    }
    bool warned(const std::string& text) const {
        return std::find(s.world->warnings.begin(), s.world->warnings.end(), text) != s.world->warnings.end();
    }
};

TEST(WorldReferents, ReferentOfAProcess) {
    Scripted w;
    const std::shared_ptr<Figure> guard = w.add("GUARD", "VOD");
    const std::shared_ptr<Item> lamp = w.item("LAMP");
    struct Case {
        std::optional<std::string> curFig, curItem;
        std::shared_ptr<void> referent;
    };
    const Case cases[] = {
        {"GUARD", "LAMP", guard},
        {"GONE", "LAMP", nullptr},  // the current item is not consulted
        {"", "LAMP", lamp},
        {std::nullopt, "LAMP", lamp},
        {"guard", std::nullopt, nullptr},  // names are taken as they stand
        {std::nullopt, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        const ScriptProcessPtr p = w.s.run("WAIT 1000\n", ScriptedWorld::as(c.curFig, c.curItem));
        EXPECT_EQ(p->referent.lock(), c.referent) << c.curFig.value_or("-") << " " << c.curItem.value_or("-");
    }
}

TEST(WorldReferents, SetReferent) {
    Scripted w;
    const std::shared_ptr<Figure> guard = w.add("GUARD", "VOD");
    const std::shared_ptr<Item> lamp = w.item("LAMP");
    // A word naming a figure and an item type binds the figure.
    const std::shared_ptr<Item> twin = w.item("GUARD");
    ScriptProcessPtr p = w.s.run("SETREFERENT \"guard\"\nWAIT 1000\n");
    EXPECT_EQ(p->referent.lock(), std::static_pointer_cast<void>(guard));
    p = w.s.run("SETREFERENT \"LAMP\"\nSETREFERENT \"NOBODY\"\nSETREFERENT\nWAIT 1000\n");
    EXPECT_EQ(p->referent.lock(), std::static_pointer_cast<void>(lamp));
    p = w.s.run("SETREFERENT CURITEM\nWAIT 1000\n", ScriptedWorld::as(std::nullopt, "GUARD"));
    EXPECT_EQ(p->referent.lock(), std::static_pointer_cast<void>(twin));
}

TEST(WorldReferents, KillCurItemEndsTheBoundProcesses) {
    Scripted w;
    const std::shared_ptr<Item> lamp = w.item("LAMP");
    w.item("CANDLE");
    const ScriptProcessPtr bound = w.s.run("WAIT 1000\n", ScriptedWorld::as(std::nullopt, "LAMP"));
    const ScriptProcessPtr other = w.s.run("WAIT 1000\n", ScriptedWorld::as(std::nullopt, "CANDLE"));
    // A process waiting for the bound one is let go with it.
    const ScriptProcessPtr waiter = w.s.run("WAIT 1\n~1 = 7\nWAIT 1000\n");
    waiter->waitOn = bound;
    bound->waiters.push_back(waiter);

    const ScriptProcessPtr killer = w.s.run("KILLCURITEM\n~1 = 5\n", ScriptedWorld::as(std::nullopt, "LAMP"));
    EXPECT_FALSE(w.s.world->items.find("LAMP"));
    EXPECT_FALSE(killer->curItem);
    EXPECT_EQ(killer->locals[1], I(0));  // the caller stopped after the statement
    EXPECT_TRUE(bound->done);
    EXPECT_FALSE(w.s.vm->process(bound->handle));
    EXPECT_TRUE(bound->waiters.empty());
    EXPECT_FALSE(other->done);
    w.s.ticks(2);
    EXPECT_EQ(waiter->locals[1], I(7));

    // Without such an item the current item is cleared all the same.
    const ScriptProcessPtr none = w.s.run("KILLCURITEM\n~1 = 5\n", ScriptedWorld::as(std::nullopt, "NOTHING"));
    EXPECT_FALSE(none->curItem);
    EXPECT_EQ(none->locals[1], I(5));
    EXPECT_TRUE(w.s.world->items.find("CANDLE"));
}

TEST(WorldReferents, IncVirtualSeconds) {
    const std::pair<const char*, ScriptValue> cases[] = {
        {"INCVIRTUALSECONDS\n", I(9)},
        {"INCVIRTUALSECONDS 0\n", I(9)},
        {"INCVIRTUALSECONDS \"5\"\n", I(9)},
        {"INCVIRTUALSECONDS 5\n", I(0)},
        {"INCVIRTUALSECONDS -1\n", I(0)},
    };
    for (const auto& [body, timetest] : cases) {
        Scripted w;
        w.s.vm->setGlobal("_timetest", I(9));
        w.s.run(body);
        EXPECT_EQ(w.s.vm->globals["_timetest"], timetest) << body;
        EXPECT_EQ(w.s.world->speedFactor, 0);
    }
}

TEST(WorldReferents, ForceReload) {
    // Without a player nothing is marked, but the script still waits for the next tick.
    Scripted alone;
    const ScriptProcessPtr p = alone.s.run("FORCERELOAD\n~1 = 5\n");
    EXPECT_EQ(alone.s.vm->objects.count("PLAYER"), 0u);
    EXPECT_EQ(p->locals[1], I(0));
    alone.s.ticks(2);
    EXPECT_EQ(p->locals[1], I(5));

    // A player without a record gets one: -1 and nine 0s, under its own name.
    Scripted w;
    w.add("HERO", "VOD");
    w.s.world->setPlayerName("HERO");
    w.s.vm->objects.erase("HERO");
    w.s.run("FORCERELOAD\n");
    ScriptRecord fresh;
    fresh[0] = I(-1);
    EXPECT_EQ(w.s.vm->objects.at("HERO"), fresh);

    // God mode keeps the stored life.
    ScriptRecord stored;
    stored[0] = I(40);
    stored[3] = I(2);
    w.s.vm->objects["HERO"] = stored;
    w.s.world->setGodMode(true);
    w.s.run("FORCERELOAD\n");
    EXPECT_EQ(w.s.vm->objects.at("HERO"), stored);
    w.s.world->setGodMode(false);
    w.s.run("FORCERELOAD\n");
    EXPECT_EQ(w.s.vm->objects.at("HERO")[0], I(-1));
    EXPECT_EQ(w.s.vm->objects.at("HERO")[3], I(2));
}

TEST(WorldReferents, ChangeMyForm) {
    struct Case {
        const char* form;
        int64_t idx;
        std::optional<std::string> motion;
        size_t frameCount;
        int64_t idxAfter;
    };
    const Case cases[] = {
        {"longwalk", 3, "WALK", 6, 3},   // plays on in the new body at the same frame
        {"SHORTWALK", 3, "WALK", 2, 0},  // restarts where the new motion is shorter
        {"stander", 3, "STAND", 3, 0},   // no WALK: stands
        {"NOSTAND", 3, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Scripted w;
        const std::shared_ptr<Figure> f = w.add("SHIFTER", "VOD");
        f->setMotion("WALK", true, false, false, false);
        f->idx = c.idx;
        f->anim["EYES"] = TextureAnim{1, 1, 2, 0, 4};
        f->footOverride = 30;
        const int64_t motId = f->motId;
        w.s.run(std::string("CHANGEMYFORM \"") + c.form + "\"\n", ScriptedWorld::as("SHIFTER"));
        EXPECT_TRUE(w.s.world->warnings.empty());
        EXPECT_EQ(f->type, pyUpper(c.form));
        EXPECT_EQ(f->assets, w.s.world->asset(f->type));
        EXPECT_EQ(f->motion, c.motion);
        EXPECT_EQ(f->frames ? f->frames->size() : 0u, c.frameCount);
        EXPECT_EQ(f->idx, c.idxAfter);
        // A form without STAND leaves the figure without a motion: no motion started.
        if (c.motion) {
            EXPECT_GT(f->motId, motId);
        }
        EXPECT_TRUE(f->anim.empty());
        EXPECT_FALSE(f->footOverride);
        EXPECT_EQ(f->heading, 30.0);
    }
}

TEST(WorldReferents, ChangeMyFormRefused) {
    struct Case {
        const char* body;
        std::optional<std::string> curFig;
        const char* warning;
    };
    const Case cases[] = {
        {"CHANGEMYFORM \"VOD\"\n", std::nullopt, "CHANGEMYFORM: no current figure (error 0x4d)"},
        {"CHANGEMYFORM\n", "SHIFTER", "CHANGEMYFORM: needs a form name (error 0x64)"},
        {"CHANGEMYFORM 5\n", "SHIFTER", "CHANGEMYFORM: needs a form name (error 0x64)"},
        {"CHANGEMYFORM \"\"\n", "SHIFTER", "CHANGEMYFORM: needs a form name (error 0x64)"},
        {"CHANGEMYFORM \"ghost\"\n", "SHIFTER", "CHANGEMYFORM GHOST: no such form (error 0x20)"},
        {"CHANGEMYFORM \"broken\"\n", "SHIFTER", "CHANGEMYFORM BROKEN: no such form (error 0x20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Scripted w;
        const std::shared_ptr<Figure> f = w.add("SHIFTER", "VOD");
        f->setMotion("WALK", true, false, false, false);
        f->idx = 2;
        f->anim["EYES"] = TextureAnim{1, 1, 2, 0, 4};
        const std::shared_ptr<WorldAssets> assets = f->assets;
        const int64_t motId = f->motId;
        w.s.run(c.body, ScriptedWorld::as(c.curFig));
        EXPECT_TRUE(w.warned(c.warning));
        EXPECT_EQ(f->type, "VOD");
        EXPECT_EQ(f->assets, assets);
        EXPECT_EQ(f->motion, std::optional<std::string>("WALK"));
        EXPECT_EQ(f->idx, 2);
        EXPECT_EQ(f->motId, motId);
        EXPECT_EQ(f->anim.size(), 1u);
    }
}

}  // namespace
}  // namespace quorvane
