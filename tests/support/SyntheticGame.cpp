/*
 * Writes the files of a small game through `builder`: the constructor lays down a complete default
 * set, and the helpers add files or write the same paths again. Script sources go through
 * `scripts`, which also holds the symbols that writeLists() puts on disk. The helpers return the
 * object, so calls can be chained. Since walkingPlayer() and startingSaves() both write the TITLE
 * level, the order of such calls decides which one stays.
 */
#include "support/SyntheticGame.h"

#include "support/CAMWriter.h"
#include "support/CosTableWriter.h"
#include "support/FNTWriter.h"
#include "support/MotionFigure.h"
#include "support/ObjRecWriter.h"
#include "support/SaveWriter.h"
#include "support/TaskKernelWriter.h"
#include "support/SampleArchiveWriter.h"
#include "support/SampleFigure.h"

namespace quorvane::test {

LevelWriter SyntheticGame::titleLevel() {
    LevelRecords::Camera first;
    first.name = "HALL";
    first.pos = {0, -4000, 1500};
    LevelRecords::Camera second;
    second.name = "Yard";
    second.pos = {6000, -4000, 1500};
    LevelRecords::Figure guard;
    guard.type = "DUMMY";
    guard.instance = "GUARD";
    guard.pos = {2000, 1000, 0};
    guard.flags = 1;
    guard.values = {30, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    guard.viewCameras = {"HALL"};
    LevelWriter level;
    // The guard has to be added last, because startingSaves() replaces the last record of this
    // level with its own version of the guard.
    level.version()
        .camera(first)
        .camera(second)
        .add("PHYS", LevelRecords::phys("FLOOR", {-8000, -8000, -100}, {8000, 8000, 0}, 1))
        .add("IMAG", LevelRecords::imag("TOYARD", {3000, -1000, 0}, {4000, 1000, 2000}, 0, "YARD"))
        .add("WAYP", LevelRecords::wayp("DOOR", {3500, 0, 0}))
        .figure(guard);
    return level;
}

// walkingPlayer() appends its HERO block to this text, so each block must be complete and the text
// must end with a line break.
std::string SyntheticGame::figuresScript() {
    return "{ DUMMY\n"
           "<EXTENT = 20 20 180>\n"
           "<MY_SPEED = 400>\n"
           "}\n"
           "{ VOD\n"
           "<EXTENT = 25 25 190>\n"
           "<MY_SPEED = 512>\n"
           "}\n";
}

std::string SyntheticGame::titleScript() {
    return "{ GAME\n"
           "  WAIT 1\n"
           "}\n";
}

// Symbols are declared first, then the lists are written, and only then the scripts that are built
// with them.
SyntheticGame::SyntheticGame() {
    SampleFigure::addCosTable(builder, gameLikeCosTable());

    FNTWriter font;
    font.height = 8;
    font.maxWidth = 8;
    font.addBlank(32, 4, 8);
    font.add({{1, 1}, {1, 1}});
    builder.file("DATA/1.FNT", font.build());

    scripts.sound("_door").sound("_step").sound2("_open = _door");
    scripts.variable("_difficulty_level", "1");
    scripts.define("_max", 100);
    SampleArchiveWriter samples;
    samples.add(Bytes(64, 10), 11025).add(Bytes(32, 20), 22050, 0, 16);  // "_step" loops
    samples.names = {"DOOR", "STEP"};
    builder.file("SOUND/ESAMPLES.FLX", samples.build());
    // The lists hold what `scripts` knows at this moment; a test that declares more symbols later
    // has to call writeLists() again.
    writeLists();

    script("FIGURES.SCP", figuresScript());
    script("START.SCP", titleScript());
    builder.file("SCRIPT/TITLE.LVL", levelList({"START.scr"}));

    SampleFigure::addTo(builder, "DUMMY");
    SampleFigure::addTo(builder, "VOD");
    room("HALL");
    level("TITLE", titleLevel());
}

SyntheticGame& SyntheticGame::writeLists() {
    scripts.writeLists(builder);
    return *this;
}

SyntheticGame& SyntheticGame::startingSaves() {
    // This comes first because it prepares the GAMEDAT folder that CHAOS.IFF is then put into.
    writeTaskGame(builder.root());
    ObjRecPlan player;
    player.tag = "PLAY";
    player.name = "VOD";
    player.inst = "PLAYER";
    player.flags = 1;
    player.locals = {40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes chaos = saveLevelFile({{"VERS", {0, 1}}, {"PLAY", player.build()}});
    builder.gamedatFile("CHAOS.IFF", std::string_view(reinterpret_cast<const char*>(chaos.data()), chaos.size()));

    // The save writer patches figure records of the DOS game's full layout, so the
    // guard of TITLE is given that layout (the world reads either).
    ObjRecPlan guard;
    // Name, instance, position, flags, values and camera repeat those of the guard in
    // titleLevel(); a change there has to be made here too, or the level would differ once saves
    // are set up.
    guard.name = "DUMMY";
    guard.inst = "GUARD";
    guard.pos = {2000, 1000, 0};
    guard.flags = 1;
    guard.locals = {30, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    guard.viewCams = {"HALL"};
    // The level starts again from titleLevel(), so a TITLE written earlier, by walkingPlayer() for
    // instance, does not carry over.
    LevelWriter title = titleLevel();
    title.records.back() = {"FIGR", guard.build()};
    return level("TITLE", title);
}

SyntheticGame& SyntheticGame::script(std::string_view file, std::string_view source) {
    scripts.writeScript(builder, file, source);
    return *this;
}

SyntheticGame& SyntheticGame::level(std::string_view name, const LevelWriter& level) {
    builder.file("INITGAME/" + std::string(name) + ".IFF", level.build());
    return *this;
}

SyntheticGame& SyntheticGame::room(std::string_view name) {
    CAMFileWriter picture;
    picture.palette = Bytes(768, 20);
    // A 2 by 2 frame needs four bytes in each of its two planes.
    const CAMFrame frame{2, 2, 0, 0, Bytes(4, 7), Bytes(4, 1)};
    picture.add(std::string(name), CAMWriter::image({CAMWriter::encoded(frame)}), 0);
    builder.file("ROOMS/" + std::string(name) + ".CAM", picture.build());
    return *this;
}

SyntheticGame& SyntheticGame::room(std::string_view name, const Bytes& palette, uint8_t background) {
    CAMFileWriter picture;
    picture.palette = palette;
    // Each plane must hold 320 * 200 = 64,000 bytes, one for each pixel; the first is filled with
    // the background colour.
    const CAMFrame frame{320, 200, 0, 0, Bytes(320 * 200, background), Bytes(320 * 200, 1)};
    picture.add(std::string(name), CAMWriter::image({CAMWriter::encoded(frame)}), 30000);
    builder.file("ROOMS/" + std::string(name) + ".CAM", picture.build());
    return *this;
}

// Replaces the figure properties, the HALL picture, the TITLE level and the title script together,
// because they refer to each other by the names HERO, ALEX and HALL. The default guard is not in
// the new level.
SyntheticGame& SyntheticGame::walkingPlayer(std::string_view then) {
    MotionFigure::addTo(builder, "HERO");
    // The file is written whole again, so the default blocks are repeated to keep DUMMY and VOD
    // defined beside HERO.
    script("FIGURES.SCP", figuresScript() + "{ HERO\n<EXTENT = 25 25 190>\n<MY_SPEED = 512>\n}\n");
    // Every colour but the background's (index 1, a mid grey) bright and saturated.
    Bytes palette(768);
    // The formulas keep each level within the 6-bit range 0 to 63: colour 3 becomes 63, 39, 60 and
    // colour 7 becomes 63, 27, 5.
    for (size_t i = 0; i < 256; ++i) {
        palette[3 * i] = uint8_t(i % 2 ? 63 : 10);
        palette[3 * i + 1] = uint8_t((i * 13) % 64);
        palette[3 * i + 2] = uint8_t(i % 3 ? 5 : 60);
    }
    // Bytes 3 to 5 are colour 1, the index handed to room() below; they are set after the loop,
    // which would otherwise overwrite the grey.
    palette[3] = palette[4] = palette[5] = 32;
    room("HALL", palette, 1);

    LevelRecords::Camera hall;
    hall.name = "HALL";
    hall.pos = {0, -800, 80};
    LevelRecords::Figure alex;
    alex.type = "HERO";
    alex.instance = "ALEX";
    alex.pos = {0, 0, 0};
    alex.flags = 1;
    alex.values = {30, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    alex.viewCameras = {"HALL"};
    // A wall across the room between ALEX and the camera, too high to step onto: walking
    // towards the camera ends with ALEX close to it and whole in the picture, however
    // long the walk is held. ALEX's hull reaches 512 units in front of him.
    const int32_t wallFace = -912;
    // With a reach of 512 the hull meets the wall's face when ALEX stands at y = -912 + 512 =
    // -400.
    LevelWriter walk;
    walk.version()
        .camera(hall)
        .add("PHYS", LevelRecords::phys("ROOM", {-6000, -6000, 0}, {6000, 6000, 6000}, 0))
        .add("PHYS", LevelRecords::phys("WALL", {-6000, -1400, 0}, {6000, wallFace, 6000}, 1))
        .figure(alex);
    level("TITLE", walk);
    // `then` is pasted directly before the IDLE label, so unless it is empty it must end with a
    // line break. The loop after the label keeps the script alive once those lines have run.
    script("START.SCP", "{ GAME\n  CREATEFIGURE \"PLAYER\" \"HERO\" \"ALEX\"\n" + std::string(then) +
                            ":IDLE\n  WAIT 1000\n  JUMP IDLE\n}\n");
    return *this;
}

// Writes the same path as the constructor's sound bank, so the archive must hold the whole bank,
// not just additions.
SyntheticGame& SyntheticGame::sounds(const SampleArchiveWriter& samples) {
    builder.file("SOUND/ESAMPLES.FLX", samples.build());
    return *this;
}

SyntheticGame& SyntheticGame::music(const MusicFlexWriter& flex) {
    builder.file("MUSIC/MUSIC.FLX", flex.build());
    return *this;
}

SyntheticGame& SyntheticGame::installOptions(std::string_view text) {
    builder.file("INSTALL.OPT", text);
    return *this;
}

std::shared_ptr<GameResources> SyntheticGame::resources(GameResources::Services services) const {
    return std::make_shared<GameResources>(folder(), std::move(services));
}

}  // namespace quorvane::test
