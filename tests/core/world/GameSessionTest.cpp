// A game session: a new game on a synthetic game folder, the tick, the automatic
// difficulty choice and the picture hold.
#include "core/world/GameSession.h"

#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "support/Failure.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using test::SyntheticGame;

constexpr std::string_view startScript =
    "{ GAME\n"
    "  WAIT 1\n"
    "}\n"
    "{ TITLE_LOAD\n"
    "  _difficulty_level = 2\n"
    "}\n";

std::shared_ptr<Options> openDialog(World& world, std::string screen) {
    auto dialog = std::make_shared<Options>(std::make_shared<MonitorScreen>("OPTIONS", world.resources->game()),
                                            world.settings, 0, nullptr, nullptr, nullptr);
    dialog->closed = false;
    dialog->screen = std::move(screen);
    world.setOptions(dialog);
    return dialog;
}

TEST(GameSession, ANewGameStartsAtTheTitleLevelWithItsScripts) {
    SyntheticGame game;
    game.script("START.SCP", startScript);
    bool configured = false;
    const auto session = GameSession::newGame(game.resources(), [&](GameSession& s) {
        // Set up before any script of the session runs.
        configured = true;
        EXPECT_TRUE(s.world->events.empty());
        EXPECT_TRUE(s.vm->processes().empty());
        EXPECT_EQ(s.vm->globals.at("_difficulty_level"), ScriptValue(1));
    });
    EXPECT_TRUE(configured);
    EXPECT_EQ(session->world->level, "TITLE");
    EXPECT_EQ(session->world->vm.lock(), session->vm);
    EXPECT_EQ(session->vm->engine, session->world);
    EXPECT_TRUE(session->vm->blocks.count("GAME"));

    // TITLE_LOAD ran once, at once; GAME waits, owned by "global".
    ASSERT_EQ(session->world->events.size(), 1u);
    EXPECT_EQ(session->world->events[0], (World::FiredEvent{0, "TITLE_LOAD"}));
    EXPECT_EQ(session->vm->globals.at("_difficulty_level"), ScriptValue(2));
    const auto processes = session->vm->processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0]->block->name, "GAME");
    EXPECT_EQ(processes[0]->owner, "global");
    EXPECT_TRUE(session->autoDifficulty);
    EXPECT_FALSE(session->origin);
}

TEST(GameSession, EachTickRunsTheScriptsThenTheWorld) {
    SyntheticGame game;
    const auto session = GameSession::newGame(game.resources());
    for (int i = 1; i <= 3; ++i) {
        session->tick();
        EXPECT_EQ(session->vm->tick, i);
        EXPECT_EQ(session->world->frames, i);
    }
    // GAME waited one tick and ended.
    EXPECT_TRUE(session->vm->processes().empty());
}

TEST(GameSession, PassesOnWhatKeepsItFromStarting) {
    SyntheticGame game;
    const auto resources = game.resources();
    EXPECT_EQ(test::formatFailureOf([&] { GameSession(resources, "cellar", std::nullopt, std::nullopt); }),
              "CELLAR.IFF not found");
    // A level without its script list.
    game.level("VAULT", SyntheticGame::titleLevel());
    EXPECT_EQ(test::formatFailureOf([&] { GameSession(game.resources(), "VAULT", std::nullopt, std::nullopt); }),
              "SCRIPT/VAULT.LVL not found in " + game.folder().displayPath());
}

TEST(GameSession, AnswersAnOpenDifficultyPageWhileAutomatic) {
    for (const bool automatic : {true, false}) {
        SyntheticGame game;
        const auto session = GameSession::newGame(game.resources());
        session->autoDifficulty = automatic;
        const auto dialog = openDialog(*session->world, "difficulty");
        session->tick();
        EXPECT_EQ(dialog->closed, automatic);
        if (automatic) {
            ASSERT_EQ(session->world->optionActions.size(), 1u);
            EXPECT_EQ(session->world->optionActions[0].action, "difficulty:1");
            EXPECT_EQ(session->vm->globals.at("_difficulty_level"), ScriptValue(1));
        } else {
            EXPECT_TRUE(session->world->optionActions.empty());
        }
    }
}

TEST(GameSession, HoldsAShownPictureExceptAroundTheOptionsDialogAndMovies) {
    SyntheticGame game;
    const auto session = GameSession::newGame(game.resources());
    World& w = *session->world;
    EXPECT_FALSE(session->pictureHoldDue());
    w.shownPicture = "hall";
    EXPECT_TRUE(session->pictureHoldDue());
    EXPECT_TRUE(session->pictureHoldDue());

    const auto dialog = openDialog(w, "main");
    EXPECT_FALSE(session->pictureHoldDue());
    EXPECT_FALSE(session->pictureHoldDue());
    dialog->closed = true;
    EXPECT_FALSE(session->pictureHoldDue());  // the first check after it closed
    EXPECT_TRUE(session->pictureHoldDue());

    w.show.flic = std::make_shared<FlicPlayer>();
    EXPECT_FALSE(session->pictureHoldDue());
    w.show.flic.reset();
    w.shownPicture = "NOSUCHROOM";
    EXPECT_FALSE(session->pictureHoldDue());
    EXPECT_EQ(GameSession::pictureHold, 2.0);
}

TEST(GameSession, TheArtOfAShownPictureIsItsRoomImage) {
    SyntheticGame game;
    const auto session = GameSession::newGame(game.resources());
    World& w = *session->world;
    EXPECT_FALSE(w.shownPictureArt());
    w.shownPicture = "hall";
    const std::optional<PictureArt> art = w.shownPictureArt();
    ASSERT_TRUE(art);
    EXPECT_EQ(art->path, "rooms/HALL/HALL.0");
    EXPECT_EQ(art->palette.size(), 768u);
    EXPECT_EQ(art->frame.width, 2);
    EXPECT_EQ(art->frame.height, 2);
    // A file that is not a picture gives none.
    game.builder.file("ROOMS/BROKEN.CAM", "not a picture");
    w.shownPicture = "BROKEN";
    EXPECT_FALSE(w.shownPictureArt());
}

}  // namespace
}  // namespace quorvane
