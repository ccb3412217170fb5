// A game session: a new game on a synthetic game folder, the tick, the automatic
// difficulty choice and the picture hold.
#include "core/world/GameSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/formats/FormatError.h"
#include "core/script/PyText.h"
#include "support/FLCWriter.h"
#include "support/Failure.h"
#include "support/LevelWriter.h"
#include "support/MotionFigure.h"
#include "support/ScriptWriter.h"
#include "support/ScriptedWorld.h"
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
              "INITGAME/CELLAR.IFF not found");
    // A level without its script list.
    game.level("VAULT", SyntheticGame::titleLevel());
    EXPECT_EQ(test::formatFailureOf([&] { GameSession(game.resources(), "VAULT", std::nullopt, std::nullopt); }),
              "SCRIPT/VAULT.LVL not found in " + game.folder().displayPath());
}

size_t countOf(const std::vector<std::string>& warnings, const std::string& text) {
    return size_t(std::count(warnings.begin(), warnings.end(), text));
}

// What a player meets in a damaged game folder is said, naming the file.
TEST(GameSession, DamagedFilesAreWarnedNamingTheFile) {
    {
        // The player's type does not load: one warning with the file and the reader's message.
        SyntheticGame game;
        game.builder.file("BODY/VOD.SKL", std::string_view("no limbs here"));
        const auto session = GameSession::newGame(game.resources());
        for (int i = 0; i < 2; ++i) EXPECT_EQ(session->world->figure(std::optional<std::string>("PLAYER")), nullptr);
        EXPECT_EQ(countOf(session->world->warnings, "figure type VOD: BODY/VOD.SKL: tag LIMB not found"), 1u);
    }
    {
        // A level script with failures reports them, the first few and a count.
        SyntheticGame game;
        std::string source = "{ GAME\n  WAIT 1\n";
        for (int i = 0; i < 7; ++i) source += "  ) oops\n";
        game.script("START.SCP", source + "}\n");
        const auto session = GameSession::newGame(game.resources());
        std::vector<std::string> reported;
        for (const std::string& w : session->world->warnings) {
            if (w.starts_with("START.scr")) reported.push_back(w.substr(0, 12));
        }
        EXPECT_EQ(reported, (std::vector<std::string>{"START.scr:3:", "START.scr:4:", "START.scr:5:", "START.scr:6:",
                                                      "START.scr:7:", "START.scr: 2"}));
    }
    {
        // An empty TITLE script is seen too.
        SyntheticGame game;
        game.script("START.SCP", "");
        const auto session = GameSession::newGame(game.resources());
        EXPECT_EQ(countOf(session->world->warnings, "START.scr: no blocks"), 1u);
    }
    {
        // A level file that fails at a level change names itself.
        test::ScriptedWorld s([](SyntheticGame& game) {
            game.builder.file("INITGAME/CELLAR.IFF", std::string_view("not a level"));
            game.builder.file("SCRIPT/CELLAR.LVL", test::levelList({"START.scr"}));
        });
        s.run("LOADLEVEL \"cellar\"\n");
        EXPECT_EQ(countOf(s.world->warnings, "LOADLEVEL CELLAR: INITGAME/CELLAR.IFF: not an IFF FORM"), 1u);
        EXPECT_EQ(s.world->level, "TITLE");
    }
    {
        // So does the starting level's, and the caption font and the sound bank.
        SyntheticGame game;
        game.builder.file("INITGAME/TITLE.IFF", std::string_view("not a level"));
        EXPECT_EQ(test::formatFailureOf([&] { GameSession::newGame(game.resources()); }),
                  "INITGAME/TITLE.IFF: not an IFF FORM");
        game.builder.file("DATA/1.FNT", Bytes{1, 0, 1, 0, 1, 0, 0xFF, 0, 0, 0, 10, 0});
        EXPECT_EQ(test::formatFailureOf([&] { game.resources(); }), "DATA/1.FNT: FNT glyph 0 is outside the file");
    }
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
            ASSERT_EQ(session->world->monitors.optionActions().size(), 1u);
            EXPECT_EQ(session->world->monitors.optionActions()[0].action, "difficulty:1");
            EXPECT_EQ(session->vm->globals.at("_difficulty_level"), ScriptValue(1));
        } else {
            EXPECT_TRUE(session->world->monitors.optionActions().empty());
        }
    }
}

TEST(GameSession, HoldsAShownPictureOnlyRightAfterTheOptionsDialogCloses) {
    SyntheticGame game;
    const auto session = GameSession::newGame(game.resources());
    World& w = *session->world;
    EXPECT_FALSE(session->pictureHoldDue());
    w.shownPicture = "hall";
    // A picture alone never holds: a hold at every check would stop the game.
    EXPECT_FALSE(session->pictureHoldDue());
    EXPECT_FALSE(session->pictureHoldDue());

    const auto dialog = openDialog(w, "main");
    EXPECT_FALSE(session->pictureHoldDue());
    EXPECT_FALSE(session->pictureHoldDue());
    dialog->closed = true;
    EXPECT_TRUE(session->pictureHoldDue());  // the first check after it closed
    EXPECT_FALSE(session->pictureHoldDue());

    // Not over a movie, nor without a picture with art.
    for (int variant = 0; variant < 2; ++variant) {
        const auto again = openDialog(w, "main");
        EXPECT_FALSE(session->pictureHoldDue());
        if (variant == 0) {
            w.picture.show.flic = std::make_shared<FlicPlayer>("TEST", test::FLCWriter::everyChunkMovie(4, 2, 2, 1));
        } else {
            w.picture.show.flic.reset();
            w.shownPicture = "NOSUCHROOM";
        }
        again->closed = true;
        EXPECT_FALSE(session->pictureHoldDue()) << variant;
    }
    EXPECT_EQ(GameSession::pictureHold, 2.0);
}

TEST(GameSession, TheArtOfAShownPictureIsItsRoomImage) {
    SyntheticGame game;
    const auto session = GameSession::newGame(game.resources());
    World& w = *session->world;
    EXPECT_FALSE(w.picture.shownPictureArt());
    w.shownPicture = "hall";
    const std::optional<PictureArt> art = w.picture.shownPictureArt();
    ASSERT_TRUE(art);
    EXPECT_EQ(art->path, "rooms/HALL/HALL.0");
    EXPECT_EQ(art->palette.size(), 768u);
    EXPECT_EQ(art->frame.width, 2);
    EXPECT_EQ(art->frame.height, 2);
    // A file that is not a picture gives none.
    game.builder.file("ROOMS/BROKEN.CAM", "not a picture");
    w.shownPicture = "BROKEN";
    EXPECT_FALSE(w.picture.shownPictureArt());
}

// A title level with two cameras of rooms "HAL" and "YAR" that each see 3000 units
// around them, 5000 units apart, a hallway of free space under both, the player (of the player's type, which walks 20 units
// a frame) between them, and a way point near the second.
test::LevelWriter walkingLevel() {
    const auto cameraAt = [](std::string name, test::LevelPoint pos) {
        test::LevelRecords::Camera c;
        c.name = std::move(name);
        c.pos = pos;
        c.extra = {200, 0, 3000, 0, 0, 0};
        return c;
    };
    test::LevelRecords::Figure player;
    player.type = "VOD";
    player.instance = "PLAYER";
    player.pos = {2000, 0, 0};
    player.flags = 1;
    player.values = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    test::LevelWriter level;
    level.version()
        .camera(cameraAt("HALL1", {0, 0, 0}))
        .camera(cameraAt("YARD1", {5000, 0, 0}))
        .add("WAYP", test::LevelRecords::wayp("DOOR", {4600, 0, 0}))
        .add("PHYS", test::LevelRecords::phys("HALLWAY", {-4000, -4000, 0}, {10000, 4000, 8000}, 0))
        .figure(player);
    return level;
}

// The player walks to the door (the camera follows it into the yard), the camera is
// locked on the hall for a while, a form of CAMERA the world does not carry out warns,
// the automatic choice takes over again, and a statement the world does not model
// leaves its note.
constexpr std::string_view walkingScript =
    "{ GAME\n"
    "  ~1 = SETCURRENTFIGURE(\"PLAYER\")\n"
    "  GO \"DOOR\" WALK\n"
    "  CAMERA \"HALL1\"\n"
    "  WAIT 10\n"
    "  CAMERA \"SHOW\" \"MAP\"\n"
    "  CAMERA \"UNLOCK\"\n"
    "  PLANTFEET\n"
    "  _difficulty_level = 3\n"
    "}\n"
    "{ TITLE_LOAD\n"
    "  _difficulty_level = 0\n"
    "}\n"
    "{ HAL_LOAD\n  ~0 = 1\n}\n"
    "{ HAL_UNLOAD\n  ~0 = 1\n}\n"
    "{ YAR_LOAD\n  ~0 = 1\n}\n"
    "{ HALL1_LOAD\n  ~0 = 1\n}\n"
    "{ YARD1_LOAD\n  ~0 = 1\n}\n"
    "{ YARD1_UNLOAD\n  ~0 = 1\n}\n";

// What a run leaves in the world's logs, as text.
std::vector<std::string> worldLogs(const GameSession& session) {
    std::vector<std::string> lines;
    const World& w = *session.world;
    for (const World::FiredEvent& e : w.events) lines.push_back("event " + std::to_string(e.tick) + " " + e.block);
    for (const World::CameraChange& c : w.cameraChanges) {
        lines.push_back("camera " + std::to_string(c.tick) + " " + c.from.value_or("-") + " " + c.to + " " + c.reason);
    }
    for (const std::string& text : w.warnings) lines.push_back("warning " + text);
    for (const std::string& text : w.unmodelled) lines.push_back("unmodelled " + text);
    for (const std::string& text : session.vm->warnings) lines.push_back("machine " + text);
    for (const RecordingEngine::Entry& e : w.log) {
        std::string line = "call " + std::to_string(e.tick) + " " + e.block + " " + e.name;
        for (const ScriptValue& arg : e.args) line += " " + pyRepr(arg);
        lines.push_back(line);
    }
    for (const std::shared_ptr<Figure>& figure : w.allFigures()) {
        char place[128];
        std::snprintf(place, sizeof place, "%.6f %.6f %.6f %.6f", (*figure->pos)[0], (*figure->pos)[1],
                      (*figure->pos)[2], figure->heading);
        lines.push_back("figure " + figure->name + " " + figure->motion.value_or("-") + " " +
                        std::to_string(figure->idx) + " " + place);
    }
    return lines;
}

TEST(GameSession, ANewGameRunsTheSameWayEveryTime) {
    SyntheticGame game;
    test::MotionFigure::addTo(game.builder, "VOD");
    game.level("TITLE", walkingLevel());
    game.script("START.SCP", walkingScript);
    const auto resources = game.resources();

    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 2; ++run) {
        const auto session = GameSession::newGame(resources);
        for (int tick = 0; tick < 300; ++tick) session->tick();
        runs.push_back(worldLogs(*session));

        // The player walked to the door, the camera followed it into the yard, was
        // locked on the hall and followed it again, and each switch ran its events.
        const World& w = *session->world;
        ASSERT_TRUE(w.figures.contains("PLAYER"));
        std::vector<std::string> switches;
        for (const World::CameraChange& c : w.cameraChanges) switches.push_back(c.to);
        EXPECT_EQ(switches, (std::vector<std::string>{"HALL1", "YARD1", "HALL1", "YARD1"}));
        std::vector<std::string> blocks;
        for (const World::FiredEvent& e : w.events) blocks.push_back(e.block);
        EXPECT_EQ(blocks, (std::vector<std::string>{"TITLE_LOAD", "HAL_LOAD", "HALL1_LOAD", "YAR_LOAD", "HAL_UNLOAD",
                                                    "YARD1_LOAD", "HAL_LOAD", "HALL1_LOAD", "YARD1_UNLOAD", "YAR_LOAD",
                                                    "HAL_UNLOAD", "YARD1_LOAD"}));
        EXPECT_EQ(w.warnings, (std::vector<std::string>{"CAMERA SHOW MAP: logged only, no switch"}));
        EXPECT_EQ(w.unmodelled, (std::vector<std::string>{"PLANTFEET: unmodelled statement (ignored)"}));
        const auto player = *w.figures.find("PLAYER");
        EXPECT_EQ(player->motion, "STAND");
        EXPECT_GT((*player->pos)[0], 3900);
        EXPECT_EQ(session->vm->globals.at("_difficulty_level"), ScriptValue(3));
    }
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace quorvane
