#include "support/CompleteGame.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/combat/Missile.h"
#include "core/monitor/MonitorScreen.h"
#include "core/replay/SessionRecorder.h"
#include "core/script/PyText.h"
#include "core/script/ScriptVM.h"
#include "support/CAMWriter.h"
#include "support/CompleteGameArt.h"
#include "support/Fighters.h"
#include "support/EORWriter.h"
#include "support/FLCWriter.h"
#include "support/FNTWriter.h"
#include "support/IFFWriter.h"
#include "support/MonitorRig.h"
#include "support/MonitorWriter.h"
#include "support/MusicWriter.h"
#include "support/ObjRecWriter.h"
#include "support/OptionsWriter.h"
#include "support/SampleArchiveWriter.h"
#include "support/SampleFigure.h"

namespace quorvane::test {

namespace LR = LevelRecords;

namespace {

// Scan codes of the DOS keyboard the playthrough presses.
constexpr int64_t upKey = 72, enterKey = 28, spaceKey = 57, combatKey = 46, optionsKey = 24;

// A looping motion of four frames whose root moves `step` (x, y) each frame.
BodyWriter::MotionPlan moving(const BodyWriter::MotionPlan& like, std::string name, int32_t x, int32_t y) {
    BodyWriter::MotionPlan move = like;
    move.name = std::move(name);
    move.codes = {254};
    move.frames.clear();
    for (int32_t i = 0; i < 4; ++i) {
        MotionFrame frame = Fighters::frame();
        frame.pos = {x * i, y * i, 50};
        move.frames.push_back(frame);
    }
    return move;
}

// A looping turning motion (flags bit 0): the body's first limb turns `step` more each
// frame, to the left for a positive step.
BodyWriter::MotionPlan turning(const BodyWriter::MotionPlan& like, std::string name, int32_t step) {
    BodyWriter::MotionPlan turn = like;
    turn.name = std::move(name);
    turn.codes = {254};
    turn.flags = 1;
    turn.frames.clear();
    for (int32_t i = 0; i < 3; ++i) {
        MotionFrame frame = Fighters::frame();
        frame.limbs[0] = {0, 0, step * i};
        turn.frames.push_back(frame);
    }
    return turn;
}

// Limbs the game's people add to the fighters' two, for drawing only: the legs standing
// on the soles, the trunk on the hips and the striking arm hanging from the right
// shoulder, each carrying its part of the mesh. Blows and collision volumes use only
// the fighters' limbs, so posing these changes what is seen, never what lands.
constexpr int legsLimb = 2, trunkLimb = 3, fistLimb = 4, personLimbCount = 5;

std::vector<Limb> personLimbs() {
    namespace Art = CompleteGameArt;
    std::vector<Limb> limbs = Fighters::limbs();
    // The body limb stands up from the root (50 above the soles) to its end; in its
    // frame, and so in its children's, an offset's y is up and its x the figure's left.
    const int32_t soles = -50 - Fighters::bodyLength;
    limbs.push_back(Limb{"LEGS", Fighters::bodyLimb, {0, 0, 0}, {0, 0, 0}, Art::personHips, {0, soles, 0}});
    limbs.push_back(Limb{"TRUNK", legsLimb, {0, 0, 0}, {0, 0, 0}, Art::personShoulders - Art::personHips, {0, 0, 0}});
    limbs.push_back(Limb{"FIST", trunkLimb, {0, 0, 0}, {0, 0, 0}, 40, {Art::personArmSide, 0, 0}});
    return limbs;
}

// Turns about the figure's side-to-side axis, in 1/256 of a turn, of the drawn limbs in
// one frame: positive leans the legs or the trunk forward and swings the hanging arm
// back; a quarter turn back lays the legs, and all above them, on the ground.
struct Pose {
    int32_t legs = 0, trunk = 0, arm = 0;
};

// The drawn limbs' poses of the fights' motions, frame by frame; the first and last
// frames of the blows and recoils differ little, so that they stay cycles where a
// motion's frames decide. The blows swing the fist forward and lean into it (the
// contact frames, 4 and 5, with the arm straight out); the recoils throw the trunk
// back; the death falls backward and lies.
std::vector<Pose> fightPoses(const std::string& motion) {
    if (motion == "PUNCH" || motion == "JAB") {
        return {{0, 0, 0},   {0, 3, -24}, {0, 6, -48}, {0, 10, -64}, {0, 12, -64},
                {0, 12, -64}, {0, 8, -52}, {0, 5, -36}, {0, 2, -18}, {0, 0, -6}};
    }
    if (motion.rfind("RECOIL", 0) == 0 || motion.rfind("SUPER_REC", 0) == 0) {
        return {{-4, -18, 10}, {-6, -30, 20}, {-2, -12, 8}};
    }
    if (motion == "DIE") return {{-24, -8, 10}, {-48, -14, 20}, {-64, -4, 24}};
    return {};
}

// Every frame given the drawn limbs, at rest unless the motion has poses of its own.
void pose(BodyWriter::MotionPlan& plan) {
    const std::vector<Pose> poses = fightPoses(plan.name);
    plan.limbCount = personLimbCount;
    for (size_t i = 0; i < plan.frames.size(); ++i) {
        MotionFrame& frame = plan.frames[i];
        frame.limbs.resize(size_t(personLimbCount), Int3{0, 0, 0});
        if (poses.empty()) continue;
        const Pose& p = poses[std::min(i, poses.size() - 1)];
        frame.limbs[size_t(legsLimb)] = {p.legs, 0, 0};
        frame.limbs[size_t(trunkLimb)] = {p.trunk, 0, 0};
        frame.limbs[size_t(fistLimb)] = {p.arm, 0, 0};
    }
}

// The two figure types of the game, "HERO" and "OGRE" (the brute): the fighters'
// two-limb body (a body standing up, an arm that strikes) with a wide collision volume
// around the body's end, so that a fist at root height lands on a figure standing on
// the same floor, and the drawn limbs above; the fighters' stances, and their blows,
// recoils and death posed so that they are seen, every motion the
// player's keys ask for (walking, running, walking back, stepping aside, turning slowly
// and fast, and the attacks of the combat keys, of which the sideways ones turn), and
// the pick-up and put-down motions whose first frame takes an item.
std::vector<BodyWriter::MotionPlan> heroMotions() {
    std::vector<BodyWriter::MotionPlan> plans = Fighters::motions();
    for (BodyWriter::MotionPlan& plan : plans) pose(plan);
    // The guard and the combat stance cover every band, wherever a blow lands; the
    // player's attacks in combat are punches.
    BodyWriter::MotionPlan punch, jab;
    for (const BodyWriter::MotionPlan& plan : plans) {
        if (plan.name == "PUNCH") punch = plan;
        if (plan.name == "JAB") jab = plan;
    }
    for (const char letter : {'M', 'F', 'H'}) {
        for (const char pad : {'1', '2', '3', '7', '8', '9'}) {
            plans.push_back(letter == 'M' ? punch : jab);
            plans.back().name = std::string("ATK_") + letter + pad;
        }
    }
    for (BodyWriter::MotionPlan& plan : plans) {
        if (plan.name == "GUARD" || plan.name == "ATK_STAND") {
            const int32_t guarded = Fighters::bothSides(2);
            plan.frames.assign(plan.frames.size(), Fighters::frame(guarded, guarded, guarded));
        }
    }
    const BodyWriter::MotionPlan stand = plans.front();
    // Forward is -y; the figure's left, facing -y, is +x.
    plans.push_back(moving(stand, "WALK", 0, -20));
    plans.push_back(moving(stand, "RUN", 0, -40));
    plans.push_back(moving(stand, "WALK_BACK", 0, 12));
    plans.push_back(moving(stand, "SIDESTEP_LEFT", 12, 0));
    plans.push_back(moving(stand, "SIDESTEP_RIGHT", -12, 0));
    plans.push_back(turning(stand, "TURN_LEFT", 8));
    plans.push_back(turning(stand, "TURN_RIGHT", -8));
    plans.push_back(turning(stand, "TURN_LEFT_FAST", 16));
    plans.push_back(turning(stand, "TURN_RIGHT_FAST", -16));
    for (const char letter : {'M', 'F', 'H'}) {
        plans.push_back(turning(stand, std::string("ATK_") + letter + "4", 8));
        plans.push_back(turning(stand, std::string("ATK_") + letter + "6", -8));
    }
    for (const char* name : {"PICK_UP_RTHAND", "PICK_UP_LTHAND", "PUT_DOWN_RTHAND", "PUT_DOWN_LTHAND"}) {
        BodyWriter::MotionPlan item = stand;
        item.name = name;
        item.codes = {uint8_t(name[1] == 'I' ? 239 : 238), 1};
        item.frames.assign(3, Fighters::frame());
        plans.push_back(item);
    }
    for (BodyWriter::MotionPlan& plan : plans) pose(plan);
    return plans;
}

// A body type with the hero's motions, limbs and collision volume and a mesh of its own,
// each part of the person carried by its drawn limb.
void addBody(SyntheticGame& game, const std::string& type, bool brute) {
    Fighters::addTo(game.builder, type, heroMotions());
    game.builder.file("BODY/" + type + ".EOR", CompleteGameArt::personMesh(brute));
    game.builder.file("BODY/" + type + ".SKL", BodyWriter::skeleton(personLimbs()));
    game.builder.file("BODY/" + type + ".SKN", BodyWriter::skin(CompleteGameArt::personLinks(legsLimb, trunkLimb, fistLimb)));
    game.builder.file("BODY/" + type + ".COL", BodyWriter::collision({{Fighters::bodyLimb, 0, 150}}));
}

const char* const figureTypes =
    "{ HERO\n<EXTENT = 20 20 180>\n<MY_SPEED = 512>\n<MATERIAL = flesh>\n<PERSONAL_RADIUS = 0>\n<MAX HPS = 40>\n}\n"
    "{ OGRE\n<EXTENT = 20 20 180>\n<MY_SPEED = 512>\n<MATERIAL = flesh>\n<PERSONAL_RADIUS = 0>\n<MAX HPS = 40>\n}\n";

LR::Camera camera(std::string name, LevelPoint pos) {
    LR::Camera c;
    c.name = std::move(name);
    c.pos = pos;
    c.extra = {200, 0, 100000, 0, 0, 0};
    return c;
}

// A figure of `type` placed in a level, in the DOS game's full figure record layout
// (which the save writer patches).
Bytes figure(std::string type, std::string instance, std::array<int32_t, 3> pos, std::vector<std::string> cameras, int32_t hitPoints) {
    ObjRecPlan f;
    f.name = std::move(type);
    f.inst = std::move(instance);
    f.pos = pos;
    f.flags = 1;
    f.locals = {hitPoints, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    f.viewCams = std::move(cameras);
    return f.build();
}

// An item lying in a level; the save writer also copies such a record for every item
// made during play.
Bytes item(std::string type, std::string instance, std::array<int32_t, 3> pos) {
    ObjRecPlan i;
    i.tag = "ITEM";
    i.name = std::move(type);
    i.inst = std::move(instance);
    i.pos = pos;
    return i.build();
}

// TITLE, the hall: the player ALEX at the origin facing -y and, on his way, the box
// TOYARD, which selects the second camera YARD, then the trigger box GATE.
LevelWriter hallLevel() {
    LR::Camera yard;
    yard.name = "YARD";
    yard.pos = {0, -2600, 80};
    LevelWriter level;
    level.version()
        .camera(camera("HALL", {0, -1400, 80}))
        .camera(yard)
        .add("PHYS", LR::phys("ROOM", {-6000, -6000, 0}, {6000, 6000, 6000}, 0))
        .add("PHYS", LR::phys("GROUND", {-6000, -6000, -200}, {6000, 6000, 0}, 1))
        .add("IMAG", LR::imag("TOYARD", {-1000, -1000, 0}, {1000, -950, 1000}, 1, "YARD"))
        .add("IMAG", LR::imag("GATE", {-1000, -1500, 0}, {1000, -1450, 1000}, 1, ""))
        .add("FIGR", figure("HERO", "ALEX", {0, 0, 0}, {"HALL", "YARD"}, 100));
    return level;
}

// DOCK: the pier where the player arrives, a key lying in front of him, both on the
// lift, a solid box whose floor the script raises.
LevelWriter dockLevel() {
    LevelWriter level;
    level.version()
        .camera(camera("QUAY", {0, -1500, 80}))
        .add("PHYS", LR::phys("ROOM", {-6000, -6000, 0}, {6000, 6000, 6000}, 0))
        .add("PHYS", LR::phys("GROUND", {-6000, -6000, -200}, {6000, 6000, 0}, 1))
        .add("PHYS", LR::phys("LIFT", {-1000, -1000, -512}, {1000, 1000, 0}, 1))
        .add("WAYP", LR::wayp("PIER", {0, 0, 0}))
        .add("ITEM", item("KEY", "KEY", {0, -300, 0}));
    return level;
}

// ARENA: the enemy BRUTE facing the arrival point GATEWAY, the way point TOWER the bolt
// is fired from (at the point (-4096, -512, 512): FIRE's coordinates count 256 units)
// and the WALL across its flight.
LevelWriter arenaLevel() {
    // The camera stands to the side, turned toward the fighters, so that neither hides
    // the other.
    LR::Camera ringside = camera("RING", {-900, -650, 80});
    ringside.rotation = {167, -194, 0, 194, 167, 0, 0, 0, 256};
    LevelWriter level;
    level.version()
        .camera(ringside)
        .add("PHYS", LR::phys("ROOM", {-6000, -6000, 0}, {6000, 6000, 6000}, 0))
        .add("PHYS", LR::phys("GROUND", {-6000, -6000, -200}, {6000, 6000, 0}, 1))
        .add("WAYP", LR::wayp("GATEWAY", {0, 0, 0}))
        .add("PHYS", LR::phys("WALL", {-3500, -6000, 0}, {-3000, 6000, 6000}, 1))
        .add("WAYP", LR::wayp("TOWER", {2048, -512, 512}))
        .add("FIGR", figure("OGRE", "BRUTE", {0, 256, 0}, {"RING"}, 40));
    return level;
}

// The game's scripts: the title's GAME block (movie, caption, speech, music) and the
// gate; the dock's key, monitor and lift; the arena's fight, bolt, explosion and end.
const char* const titleScript = R"({ GAME
  CREATEFIGURE "PLAYER" "HERO" "ALEX"
  MUSIC 1
  STARTFLIC "intro"
  ~0 = RUNFLIC(0)
  WAIT 8
  STOPFLIC
  CAPTION "/EThe hall/GDie Halle"
  ~1 = SUBTITLE("_speech", 14, "/EWalk to the gate./GGeh zum Tor.")
: IDLE
  WAIT 1000
  JUMP IDLE
}
{ GATE
  ADDLOGENTRY "DIARY" "GATE"
  ~0 = SOUND("_door")
  MUSIC 2
  LOADLEVEL "DOCK" "PIER"
}
)";

const char* const dockScript = R"({ KEY
<HANDEDNESS = RTHAND>
}
{ DOCK_LOAD
  ADDLOGENTRY "DIARY" "DOCK"
}
{ ALEX_KEY_TAKE
  ADDLOGENTRY "DIARY" "KEY"
}
{ KEY_USE
  ADDLOGENTRY "DIARY" "USED"
  MON_START "panel"
  MON_DEFINEBUTTON "okab" "OK"
  MON_DEFINELIST "lstt" "diary"
: POLL
  MON_JUMP
  WAIT 1
  JUMP POLL
: OKAB_BUTTON
  MON_STOP
  SETFLOOROFPHYS "LIFT" 1
  WAIT 5
  SETFLOOROFPHYS "LIFT" 2
  WAIT 5
  LOADLEVEL "ARENA" "GATEWAY"
}
)";

const char* const arenaScript = R"({ BOLT
<EXTENT = 3200 3200 3200>
}
{ ARENA_LOAD
  ~0 = SETCURRENTFIGURE("BRUTE")
  DEFINEENEMY "PLAYER"
  ~0 = SETCURRENTFIGURE("PLAYER")
  DEFINEENEMY "BRUTE"
  TURNTOENEMY
  MUSIC 3
  ~2 = AMBIENT("_hum")
  WAIT 10
  ~0 = SETCURRENTFIGURE("BRUTE")
  MOTION "PUNCH"
  WAIT 30
  MOTION "PUNCH"
: FIGHT
  WAIT 1
  IF _brute_dead == 0 THEN JUMP FIGHT
  WAIT 10
  ~3 = FIRE("BOLT", "TOWER", "AT", -16, -2, 2, 10)
: FLYING
  WAIT 1
  IF _bolt_hit == 0 THEN JUMP FLYING
  STOPAMBIENT ~2
  ~0 = SETCURRENTFIGURE("BRUTE")
  EXPLODE "BRUTE" "continue"
  WAIT 20
  ADDLOGENTRY "DIARY" "END"
: THE_END
  CAPTION "/EThe end. Thank you for playing! O: New game or Quit/GEnde. Danke! O: Neues Spiel oder Ende"
  WAIT 150
  JUMP THE_END
}
{ BRUTE_DEATH
  _brute_dead = 1
  MOTION "DIE" "continue"
  ADDLOGENTRY "DIARY" "WON"
}
{ BOLT_HIT_WALL
  _bolt_hit = 1
  ADDLOGENTRY "DIARY" "BOLT"
}
)";

// A movie of `frames` frames, frame i filled with colour i + 1.
Bytes movie(int frames, int width, int height) {
    std::vector<Bytes> chunks;
    FLCWriter::PalettePacket packet;
    for (int c = 0; c < 256; ++c) packet.rgb.insert(packet.rgb.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2)});
    for (int i = 0; i < frames; ++i) {
        const Bytes picture(size_t(width * height), uint8_t(i + 1));
        std::vector<Bytes> subs;
        if (i == 0) subs.push_back(FLCWriter::chunk(FLCWriter::Type::color256, FLCWriter::palette({packet})));
        subs.push_back(FLCWriter::chunk(FLCWriter::Type::byteRun, FLCWriter::encodeByteRun(picture, width, height)));
        chunks.push_back(FLCWriter::frame(subs));
    }
    return FLCWriter::movie({frames, width, height}, chunks);
}

// One note of `key` on channel 1 with program 1, the AdLib timbre (1, 0), at full
// volume and velocity, so that the music is heard over the rooms' steady loops.
Bytes tune(int key) {
    return XMIDIWriter().program(1, 1).controller(1, 7, 127).note(1, key, 127, 60).delay(60).endOfTrack().bytes();
}

// Songs 1 to 3 loop one note each (General MIDI keys 61 to 63, AdLib keys 49 to 51); a
// change between them goes through the transition (key 70, AdLib 58).
MusicFlexWriter musicArchive() {
    MusicFlexWriter flex;
    flex.rows[1] = "hall.xmi GM 1 1";
    flex.rows[2] = "dock.xmi GM 1 1";
    flex.rows[3] = "arena.xmi GM 1 1";
    for (int s = 1; s <= 3; ++s) {
        flex.song(s, tune(60 + s));
        flex.adlibSongs[size_t(s)] = xmidiFileUsing({{1, 0}}, tune(48 + s));
    }
    flex.transitions = {tune(70)};
    flex.adlibTransitions = {tune(58)};
    flex.timbres = timbreLibrary({{1, 0, AdLibTimbreWriter().bytes()}});
    flex.transitionRows = {"hall.xmi dock.xmi 1", "dock.xmi arena.xmi 1"};
    return flex;
}

// Signed 8-bit samples of `count` values at 11,025 Hz, value i from `at(i / 11025.0)`
// (seconds), clipped.
Bytes sampled(size_t count, const std::function<double(double)>& at) {
    Bytes pcm(count);
    for (size_t i = 0; i < count; ++i) {
        pcm[i] = uint8_t(int8_t(std::clamp(std::lround(at(double(i) / 11025.0)), -127L, 127L)));
    }
    return pcm;
}

// A deterministic noise value in [-1, 1] for sample i.
double hiss(size_t i) {
    uint32_t h = uint32_t(i) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    return double(h >> 16) / 32768.0 - 1;
}

// The game's sounds, each as long as the tests' timings expect: the gate's door (a
// creak falling in pitch over a thud), a footstep, the arena's hum (a buzz whose loop is
// its first 4,000 values), the hall's ambience (a low drone of whole cycles, so that
// its loop has no seam) and the speech under the subtitle (voiced syllables). The
// steady loops stay well below the speech and the music, and the speech over the
// drone leaves headroom, so that the mix never clips.
SampleArchiveWriter soundBank(SyntheticGame& game) {
    constexpr double pi = 3.14159265358979323846;
    const Bytes door = sampled(640, [](double t) {
        return 100 * std::exp(-t * 40) * std::sin(2 * pi * (180 - 900 * t) * t) + 20 * hiss(size_t(t * 11025)) * std::exp(-t * 60);
    });
    const Bytes step = sampled(320, [](double t) { return 90 * hiss(size_t(t * 11025) + 7) * std::exp(-t * 300); });
    Bytes hum(11025);
    for (size_t i = 0; i < hum.size(); ++i) hum[i] = uint8_t(int8_t(int(i % 40) * 2 / 5 - 8));
    const Bytes drone = sampled(11025, [](double t) {
        return 7 * std::sin(2 * pi * 110 * t) + 4.5 * std::sin(2 * pi * 165 * t) + 2 * std::sin(2 * pi * 330 * t);
    });
    const Bytes speech = sampled(11025, [](double t) {
        const double syllable = std::sin(pi * std::fmod(t * 5, 1.0));  // five syllables a second
        const double pitch = 150 - 40 * t;
        double voice = 0;
        for (int h = 1; h <= 6; ++h) voice += std::sin(2 * pi * pitch * h * t) * (h == 3 || h == 4 ? 1.0 : 0.45) / h;
        return 80 * syllable * syllable * voice;
    });
    SampleArchiveWriter samples;
    samples.add(door, 11025)
        .add(step, 22050)
        .add(hum, 11025, 0, 4000)
        .add(drone, 11025, 0, 11025)
        .add(speech, 11025);
    samples.names = {"DOOR", "STEP", "HUM", "HALLAMB", "SPEECH"};
    game.scripts.sounds = {"_door", "_step", "_hum", "_hall_ambient", "_speech"};
    game.scripts.variable("_bolt_hit", "0");
    game.scripts.variable("_brute_dead", "0");
    game.writeLists();
    return samples;
}

// DATA/PALETTE.IFF: the base palette that the high-resolution art build holds the
// meshes' textures to (a PALT chunk of four bytes and 256 six-bit colours).
void addBasePalette(SyntheticGame& game) {
    Bytes palt(4, 0);
    for (int i = 0; i < 256; ++i) {
        palt.push_back(uint8_t(i % 64));
        palt.push_back(uint8_t((i * 3 + 20) % 64));
        palt.push_back(uint8_t(63 - i % 64));
    }
    game.builder.file("DATA/PALETTE.IFF", IFFWriter::form("PALS", {IFFWriter::chunk("PALT", palt)}));
}

// The pointer shapes the shell reads, DATA/MOUSE.SHP: an arrow, a marker and an hourglass.
Bytes mouseShapes() {
    FNTWriter shapes;
    shapes.height = 11;
    shapes.maxWidth = 12;
    shapes.add({{1, 2, 0}, {3, 4, 0}, {5, 0, 0}}, 0, 0);
    shapes.add({{0, 7, 0}, {7, 8, 7}, {0, 7, 0}}, 1, 1);
    shapes.add({{9, 9}, {9, 9}}, 0, 0);
    return shapes.build();
}

void build(SyntheticGame& game) {
    addBasePalette(game);
    game.walkingPlayer();
    addBody(game, "HERO", false);
    addBody(game, "OGRE", true);
    game.builder.file("ITEMS/KEY.IFF", CompleteGameArt::keyMesh());
    game.script("FIGURES.SCP", SyntheticGame::figuresScript() + figureTypes);
    game.sounds(soundBank(game));
    game.music(musicArchive());
    game.builder.file("SHOW/INTRO.SHO", movie(4, 32, 20));
    game.builder.file("DATA/MOUSE.SHP", mouseShapes());
    // The install options as the DOS installer leaves them, at the settings' defaults.
    game.installOptions("soundvol=100\r\nmusicvol=100\r\ngamma=30\r\nsubtitles=1\r\nmusiccardid=7\r\nlanguage=E\r\n");
    // The options dialog with readable labels and credits in its own colours; its font
    // is also the captions' and the dock's monitor's.
    OptionsWriter::write(game.builder);
    game.builder.file("MONITORS/OPTS.CAM", OptionsWriter::screen(CompleteGameArt::optionsPalette(),
                                                                   CompleteGameArt::optionsBackground()));
    game.builder.file("SCRIPT/PIMM.SCP", CompleteGameArt::optionsLabels());
    // The monitor's texts: the dialog's credits and the diary the dock's list shows.
    game.builder.file("MONITORS/TEXT.FLX",
                      monitorTexts({{"CREDITS", CompleteGameArt::credits()},
                                    {"DIARY", "[] Diary\n[GATE] Through the gate\n[DOCK] At the dock\n"
                                              "[KEY] A key found\n[USED] The key used"}}));
    MonitorRig::addFiles(game.builder);
    game.builder.file("DATA/1.FNT", CompleteGameArt::font());
    game.builder.file("DATA/7.FNT", CompleteGameArt::font());
    // Every room drawn, under the one palette where the figures stand out.
    for (const char* name : {"HALL", "YARD", "QUAY", "RING"}) {
        CAMFileWriter picture;
        picture.palette = CompleteGameArt::palette();
        const CAMFrame frame{320, 200, 0, 0, CompleteGameArt::roomPixels(name), Bytes(320 * 200, 1)};
        picture.add(name, CAMWriter::image({CAMWriter::encoded(frame)}), 30000);
        game.builder.file("ROOMS/" + std::string(name) + ".CAM", picture.build());
    }

    game.level("TITLE", hallLevel());
    game.script("START.SCP", titleScript);
    game.level("DOCK", dockLevel());
    game.script("DOCK.SCP", dockScript);
    game.builder.file("SCRIPT/DOCK.LVL", levelList({"DOCK.scr"}));
    game.level("ARENA", arenaLevel());
    game.script("ARENA.SCP", arenaScript);
    game.builder.file("SCRIPT/ARENA.LVL", levelList({"ARENA.scr"}));
    game.startingSaves();
    // The starting saves rewrite TITLE with the synthetic guard; the hall comes back.
    game.level("TITLE", hallLevel());
}

}  // namespace

CompleteGame::CompleteGame() { build(game); }

CompleteGame::CompleteGame(const std::filesystem::path& root) {
    build(game);
    // The game is built in the temporary folder, then copied into `root`, with the
    // starting saves beside it ("GAME/" names the folder GAME too).
    std::filesystem::path target = std::filesystem::absolute(root).lexically_normal();
    if (!target.has_filename()) target = target.parent_path();
    std::filesystem::create_directories(target);
    const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(game.builder.root(), target, options);
    const std::filesystem::path gamedat = game.builder.root().parent_path() / "GAMEDAT";
    std::error_code none;
    if (std::filesystem::exists(gamedat, none)) {
        std::filesystem::copy(gamedat, target.parent_path() / "GAMEDAT", options);
    }
}

std::vector<PlayStep> CompleteGame::playthrough() {
    return {
        {12, "open the options", [](World& w) { w.keyEvent(optionsKey, 0); }},
        {15, "close the options", [](World& w) { w.optionRightClick(); }},
        {20, "walk to the gate", [](World& w) { w.keyDown(upKey, 0); }},
        {91, "stop at the dock", [](World& w) { w.keyUp(upKey, 0); }},
        {96, "pick up the key", [](World& w) { w.keyEvent(enterKey, 0); }},
        {110, "use the key", [](World& w) { w.keyEvent(spaceKey, 0); }},
        {120, "point at OK", [](World& w) { w.monitorPointerMove(120, 60); }},
        {122, "press OK", [](World& w) { w.monitorMouseDown(); }},
        {123, "release OK", [](World& w) { w.monitorMouseUp(); }},
        {165, "combat stance", [](World& w) { w.keyEvent(combatKey, 0); }},
        {200, "strike", [](World& w) { w.keyDown(upKey, 0); }},
        {240, "stop striking", [](World& w) { w.keyUp(upKey, 0); }},
    };
}

// The last scene begins at tick 253.
int64_t CompleteGame::endTick() { return 260; }

// In the dock: the key in hand, before it is used; nothing flies or plays.
int64_t CompleteGame::saveTick() { return 105; }

std::vector<std::string> CompleteGame::expectedEvents() {
    return {
        // The movie, the options dialog opened and closed, the caption and the speech.
        "movie INTRO", "options", "option return", "subtitle The hall", "subtitle Walk to the gate.", "sound SPEECH",
        // The hall's ambient loop, the cameras chosen by the walk and its trigger boxes.
        "sound HALLAMB", "camera HALL", "camera YARD", "event GATE", "log DIARY GATE", "sound DOOR",
        // Music: a song per level, each change a transition.
        "music 1", "music 2", "music 3",
        // LOADLEVEL to the dock: the key picked up and used, the monitor, the lift.
        "level DOCK", "event DOCK_LOAD", "camera QUAY", "key item", "log DIARY KEY", "key use", "log DIARY USED",
        "monitor", "monitor list GATE DOCK KEY USED", "player lifted",
        // The arena: a blow taken, a blow blocked in the combat stance, two blows given,
        // the enemy's death, a missile into the wall and the body's explosion.
        "level ARENA", "event ARENA_LOAD", "camera RING", "sound HUM", "key combat", "hit BRUTE>ALEX PUNCH",
        "hit BRUTE>ALEX PUNCH BLOCKED", "hit ALEX>BRUTE ATK_M8", "log DIARY WON", "missile BOLT", "log DIARY BOLT",
        "fragments", "log DIARY END", "subtitle " + endCaption(),
    };
}

std::string CompleteGame::endCaption() { return "The end. Thank you for playing! O: New game or Quit"; }

bool CompleteGame::atTheEnd(const World& world) {
    // Captions count the script machine's ticks, which a loaded game carries on.
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return false;
    const std::vector<SubtitleEvent>& shown = world.audio.subtitleLog;
    return std::any_of(shown.begin(), shown.end(), [&](const SubtitleEvent& s) {
        return s.tick <= machine->tick && machine->tick < s.end && s.text == endCaption();
    });
}

std::vector<std::string> CompleteGame::watch(const World& world) {
    std::vector<std::string> out;
    const ShowState& show = world.picture.show;
    if (show.flic && show.flic->frame) out.push_back("movie " + show.flic->name);
    if (world.monitor()) {
        out.push_back("monitor");
        const std::shared_ptr<MonitorScreen::Element> list = world.monitor()->element("LSTT");
        if (list && list->active) {
            std::string shown = "monitor list";
            for (const MonitorScreen::Entry& entry : list->entries) {
                if (!entry.key.empty()) shown += " " + entry.key;  // not the heading
            }
            out.push_back(shown);
        }
    }
    if (world.isOptionsOpen()) out.push_back("options");
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        if (dynamic_cast<const Missile*>(item.get()) && item->pos) out.push_back("missile " + item->type);
    }
    if (!world.combat.fragments.empty()) out.push_back("fragments");
    const std::shared_ptr<Figure> player = world.player();
    if (world.level == "DOCK" && player && player->pos && (*player->pos)[2] > 300) out.push_back("player lifted");
    return out;
}

std::vector<std::string> CompleteGame::observedEvents(const World& world) {
    std::vector<std::string> out;
    for (const World::FiredEvent& event : world.events) out.push_back("event " + event.block);
    for (const World::LevelLoad& load : world.levelLoads) out.push_back("level " + load.level);
    for (const World::CameraChange& change : world.cameraChanges) out.push_back("camera " + change.to);
    for (const World::Hit& hit : world.combat.hits()) {
        out.push_back("hit " + hit.attacker.value_or("-") + ">" + hit.target + " " + hit.motion +
                      (hit.label.empty() ? "" : " " + hit.label));
    }
    for (const SoundEvent& sound : world.audio.soundLog) out.push_back("sound " + sound.name);
    // A caption put up again in its own place (the last scene's) is one happening.
    for (size_t i = 0; i < world.audio.subtitleLog.size(); ++i) {
        const std::string& text = world.audio.subtitleLog[i].text;
        if (i == 0 || text != world.audio.subtitleLog[i - 1].text) out.push_back("subtitle " + text);
    }
    for (const World::MusicRequest& music : world.audio.musicLog) out.push_back("music " + pyStr(music.value));
    for (const World::KeyLogLine& line : world.keyLog) out.push_back("key " + line.action);
    for (const World::OptionAction& action : world.monitors.optionActions()) out.push_back("option " + action.action);
    for (const std::string& log : world.logEntries.keys()) {
        for (const std::string& entry : *world.logEntries.find(log)) out.push_back("log " + log + " " + entry);
    }
    for (const std::string& name : world.killedFigures) out.push_back("killed " + name);
    for (const std::string& warning : world.warnings) out.push_back("warning " + warning);
    if (world.exitRequested) out.push_back("exit");
    return out;
}

void play(GameSession& session, const std::vector<PlayStep>& steps, int64_t until,
          const std::function<void(World&)>& afterTick) {
    playFrom(session, steps, 0, until, afterTick);
}

void playFrom(GameSession& session, const std::vector<PlayStep>& steps, int64_t origin, int64_t until,
              const std::function<void(World&)>& afterTick) {
    const auto now = [&] { return origin + session.world->frames; };
    size_t next = 0;
    while (next < steps.size() && steps[next].tick < now()) ++next;
    while (now() < until) {
        World& world = *session.world;
        while (next < steps.size() && steps[next].tick == now()) steps[next++].act(world);
        session.tick();
        if (afterTick) afterTick(*session.world);
    }
}

std::shared_ptr<GameSession> recordPlaythrough(const CompleteGame& complete, const std::filesystem::path& folder,
                                               int64_t checkpointEvery) {
    const std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
    const auto recorder = std::make_shared<SessionRecorder>(folder, *session);
    session->world->recorder = recorder;
    play(*session, CompleteGame::playthrough(), CompleteGame::endTick(), [&](World& world) {
        if (world.frames % checkpointEvery == 0) recorder->checkpoint(world);
    });
    recorder->checkpoint(*session->world);
    recorder->close();
    session->world->recorder.reset();
    return session;
}

}  // namespace quorvane::test
