// World: the state of one running game. This header holds the shared core — the loaded
// level, its figures and items, the shown camera, the running monitor screen and options
// dialog, the random generator, the script machine's entry points and statement routing,
// the input entry points the session recording records, and the logs every subsystem
// writes to — and one part per subsystem, declared in that subsystem's folder: motion
// (motion/MotionPart.h), combat (combat/CombatPart.h), audio (audio/AudioPart.h), the
// picture (picture/PicturePart.h), the monitor statements (monitor/MonitorPart.h),
// saving (save/SavePart.h) and replay (replay/ReplayPart.h). Each part reaches the core
// and the other parts through the world. One GameSession owns one World with its script
// machine; World.cpp holds its state and construction.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/formats/AtomicFile.h"
#include "core/formats/CosTable.h"
#include "core/monitor/MonitorPart.h"
#include "core/monitor/Settings.h"
#include "core/picture/Compositor.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/PicturePart.h"
#include "core/picture/PresentationState.h"
#include "core/replay/ReplayPart.h"
#include "core/replay/SessionRecorder.h"
#include "core/script/RecordingEngine.h"
#include "core/script/ScriptVM.h"
#include "core/script/ScriptValue.h"
#include "core/world/GameResources.h"
#include "core/world/OrderedMap.h"
#include "core/world/PyRandom.h"
#include "core/world/WorldTypes.h"
#include "core/audio/AudioPart.h"
#include "core/audio/AudioState.h"
#include "core/combat/CombatPart.h"
#include "core/combat/CombatState.h"
#include "core/combat/Missile.h"
#include "core/motion/GameInput.h"
#include "core/motion/MotionPart.h"
#include "core/monitor/Options.h"
#include "core/save/SavePart.h"

#include "core/world/WorldRecords.h"

namespace quorvane {

class GameSession;  // a world with its script machine
class HiResPack;    // a high-resolution art pack

class World final : public RecordingEngine, public GameInput {
public:
    // The world's records (WorldRecords.h) under the names its code has always used.
    using PlayerInput = quorvane::PlayerInput;
    using FileError = quorvane::FileError;  // save/SavePart.h
    using ParkedItem = quorvane::ParkedItem;
    using CameraChange = quorvane::CameraChange;
    using LevelLoad = quorvane::LevelLoad;
    using Hit = quorvane::Hit;
    using FiredEvent = quorvane::FiredEvent;
    using MonitorCode = quorvane::MonitorCode;
    using OptionAction = quorvane::OptionAction;
    using HandleAt = quorvane::HandleAt;
    using SoundDrop = quorvane::SoundDrop;
    using HandleValue = quorvane::HandleValue;
    using MusicRequest = quorvane::MusicRequest;
    using VolumeAt = quorvane::VolumeAt;
    using SoundHandle = quorvane::SoundHandle;
    using SoundPlace = quorvane::SoundPlace;
    using Voice = quorvane::VoiceSlot;
    using KeyLogLine = quorvane::KeyLogLine;
    using Hull = quorvane::Hull;
    using HullQuery = quorvane::HullQuery;
    using Collider = quorvane::Collider;

    // A world for a new game or a restored one: every field at its first value, then
    // the level's objects loaded. Throws the level load's failure; no world exists then.
    // A world restored from a save reads its levels from `stateDirectory`.
    World(std::shared_ptr<GameResources> resources, const std::string& level, std::optional<std::string> camera,
          std::optional<std::filesystem::path> stateDirectory);
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Stored fields, in declaration order (those with observers or interface names are
    // private below, reached through accessors).
    const std::shared_ptr<GameResources> resources;
    const std::optional<std::filesystem::path> stateDirectory;
    std::shared_ptr<GameSession> pendingLoad;
    std::map<int64_t, std::shared_ptr<ScriptProcess>> resumed;
    LevelData data;
    OrderedMap<std::shared_ptr<Figure>> figures;
    std::set<std::string> killedFigures;
    OrderedMap<std::shared_ptr<Item>> items;
    std::map<std::string, std::vector<ParkedItem>> levelItems;
    std::map<std::string, OrderedMap<std::shared_ptr<Figure>>> levelFigures;
    std::map<std::string, std::shared_ptr<Figure>> deadFigures;
    ItemState itemState;
    std::string level;
    // playerName, godMode: private, observed
    std::optional<std::string> camera;
    std::optional<std::string> shownPicture;
    std::optional<std::string> defaultCamera;
    bool autoCamera = true;
    bool scriptAuto = true;
    std::set<std::string> disabled;
    std::string follow = "PLAYER";
    std::optional<std::string> candidate;
    bool selected = false;
    std::optional<std::string> forcedCamera;
    std::optional<std::string> loadedCam;
    std::optional<std::string> loadedRoom;
    std::optional<std::string> switchingTo;
    std::vector<CameraChange> cameraChanges;
    std::vector<LevelLoad> levelLoads;
    std::vector<FiredEvent> events;
    // soundNameProbe, motionCueProbe: the audio part's
    std::map<std::string, int64_t> propOverrides;
    std::vector<std::string> warnings;
    std::vector<std::string> unmodelled;
    OrderedMap<std::vector<std::string>> logEntries;
    std::map<std::string, std::vector<int64_t>> logEntryTimes;
    // The monitor statements and the options dialog's glue, with their logs (core/monitor/).
    MonitorPart monitors{*this};
    // options, monitor, readableText: private, observed
    bool exitRequested = false;
    bool newGameRequested = false;
    bool forcingReload = false;
    int64_t speedFactor = 0;
    // keyboardCaptured: private, read through GameInput
    // The picture, screen effects, movie shows and the scripts' keyboard (core/picture/).
    PicturePart picture{*this};
    bool recordLog = true;
    PyRandom rng{0};
    std::shared_ptr<SessionRecorder> recorder;
    int64_t frames = 0;
    // The sounds, music and subtitles with their logs and the ambient loops (core/audio/).
    AudioPart audio{*this};
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    int64_t gamma = 30;
    std::vector<int64_t> keysCaptured;
    std::vector<KeyLogLine> keyLog;

    // The observed fields. Setting the player name or god mode updates the attached
    // script machine's protected object key; setting a dialog or a screen, or the
    // readable-text flag, carries that flag into every screen the world holds.
    const std::optional<std::string>& playerName() const { return playerName_; }
    void setPlayerName(std::optional<std::string> name);
    bool godMode() const { return godMode_; }
    void setGodMode(bool on);
    const std::shared_ptr<Options>& options() const { return options_; }
    void setOptions(std::shared_ptr<Options> dialog);
    const std::shared_ptr<MonitorScreen>& monitor() const { return monitor_; }
    void setMonitor(std::shared_ptr<MonitorScreen> screen);
    bool readableText() const { return readableText_; }
    void setReadableText(bool on);
    void setKeyboardCaptured(bool on) { keyboardCaptured_ = on; }

    // The protected object key the player name and god mode give: none without god mode
    // or a player; otherwise the player's object key.
    std::optional<std::string> protectedKey() const;
    // This world's number, unique in the process (what a figure's kept lookups name).
    uint64_t serial() const { return serial_; }

    // The figures in their order, and the player (the figure under the player name).
    std::vector<std::shared_ptr<Figure>> allFigures() const { return figures.values(); }
    std::shared_ptr<Figure> player() const;

    // The level file of a level name: "<NAME>.IFF" in the state directory of a restored
    // world, else in the game's INITGAME folder, letter case ignored; none when absent.
    std::optional<std::filesystem::path> levelFile(const std::string& name) const;
    // Loads a level's objects. Throws FormatError "<NAME>.IFF not found" or the level
    // reader's failure, leaving the world unchanged.
    void loadObjects(const std::string& name, const std::vector<std::string>& travelling,
                     const std::set<std::string>& carryItems);
    // Parks the figures of the level being left (not the travelling ones, the player or
    // "PLAYER") in `levelFigures`, one-shot motions finished and the dead frozen on
    // their last frame. Nothing while no level is loaded.
    void stashLevelFigures(const std::vector<std::string>& travelling);
    // Gives the attached machine the record values of every level object it has no
    // record for yet.
    void seedObjectLocals();
    // The tail of a FIGR record: its view cameras (none when no camera count fits), its
    // AI name (none without view cameras or a valid name) and its AI-off value.
    static std::optional<std::vector<std::string>> figrViewCams(ByteView record);
    static std::optional<std::string> figrAIName(ByteView record);
    static int64_t figrAIOff(ByteView record);

    // Finds a living figure by name (upper-cased, "PLAYER" meaning the player), or
    // creates a defined figure of the level, or the default player "PLAYER" of type
    // "VOD"; none for a killed key, an unknown name or a type without assets.
    std::shared_ptr<Figure> figure(const std::optional<std::string>& name);
    // The same for a script value: the integer 0, an empty text and an empty list name
    // nothing; another integer is its decimal digits, a list its repr.
    std::shared_ptr<Figure> figure(const std::optional<ScriptValue>& value);
    using Target = quorvane::PlaceTarget;
    // Where a name points: a placed figure, else a WAYP point, else a figure made now.
    std::optional<Target> target(const std::string& name);
    // The target of GO: as target(), for a name that is a figure or a way point.
    std::optional<Target> goTarget(const std::string& name);
    // Starts the block (exactly that name) for the figure (and item) at once, owner
    // "level"; false without a machine or such a block.
    bool spawnFor(const Figure& figure, const std::string& block, const Item* item = nullptr);
    // Starts the block of an event (exactly that name) and logs it in `events`.
    void fireEvent(const std::string& name);

    // Figure requests shared by the movement statements and the tick.
    // An engine motion: the script block "<TYPE>_<motion>" first, else the motion.
    void requestMotion(Figure& figure, const std::string& motion, bool loop);
    // Back to the idle motion; deferred to the end of the walk while the machine walks.
    void requestIdle(Figure& figure);
    // Freezes the figure (not while dying); with tasks its confront task goes too.
    void stopFigure(Figure& figure, bool tasks);
    // Puts the figure on its GO target, at rest, with the GO done.
    static void goSnap(Figure& figure, const Vec3& target);
    // Whether a motion's last frame comes back to its first (every limb angle within 20).
    static bool isCycle(const std::vector<MotionFrame>& frames, bool turning);
    // The angle in degrees (-180 to 180) at which the figure sees a point.
    static double relAngle(const Figure& figure, const Vec3& point);
    // The root height of the figure's current frame.
    static int64_t modelRootZ(const Figure& figure);
    // A physics box's live state: the script global "_<name>_space" when it holds an
    // integer (its low 8 bits), else the level file's.
    int64_t physState(const Phys& phys) const;
    using Volume = quorvane::Volume;
    // The box of the first IMAG, else PHYS, object of that name with a second corner.
    std::optional<Volume> levelVolume(const std::string& name) const;
    // Whether an integer box and a volume overlap, bounds included.
    static bool touches(const Int3L& lo, const Int3L& hi, const Volume& volume);
    // Whether an integer point lies in physics box `box`, bounds included.
    bool contains(int64_t box, const Int3L& point);
    // Puts a travelling figure down at its arrival point after a level change: on the
    // floor below zq, and, when it does not fit there, moved toward dest in steps of 204
    // (at most 21).
    void placeAfterLevelChange(Figure& figure, const Vec3& pos, double zq, std::array<double, 2> dest,
                               bool firstDone);
    // The wait conditions of GO, MOTION, CONFRONTENEMY, a hand's motion, CAPTION … PAUSE
    // and of a wait that ends at a tick: true once the process may go on.
    std::function<bool()> goWait(const std::shared_ptr<Figure>& figure, const std::shared_ptr<Go>& go) const;
    std::function<bool()> motionWait(const std::shared_ptr<Figure>& figure,
                                     const std::shared_ptr<MotionToken>& token) const;
    std::function<bool()> confrontWait(const std::shared_ptr<Figure>& figure,
                                       const std::shared_ptr<ConfrontTask>& task) const;
    std::function<bool()> handWait(const std::shared_ptr<Figure>& figure, int64_t motId) const;
    std::function<bool()> captionWait(int64_t handle) const;
    std::function<bool()> untilWait(int64_t until) const;
    using MotionNumber = quorvane::MotionNumber;
    // A word of MOTION that is an optional "-" and ASCII digits.
    static MotionNumber motionNumber(std::string_view word);

    using Referent = quorvane::Referent;
    Referent referent(const ScriptProcess& process) const;
    // Appends a warning unless the same text is already there.
    void warn(const std::string& text);
    // Warns each line of every file's failure report (ScriptFile::failureReport), so that
    // a damaged or empty script of a level is seen when the level's scripts load.
    void reportScripts(const std::vector<ScriptFilePtr>& files);
    // Warns each problem the resources noted since the last call (GameResources::problems)
    // and those the running monitor screen and options dialog met (a text archive or a font
    // read on first use), so that a damaged file read on demand (a room's picture, the
    // cosine table) is seen. The tick calls it first; a world made on resources that
    // noted problems before reports them too.
    void reportResourceProblems();
    // The assets of a figure type (GameResources::asset). A type whose files do not load
    // warns "figure type <type>: <the loader's message>", which names the file.
    std::shared_ptr<WorldAssets> asset(const std::string& type);
    // Runs the block at once with the player as current figure; false without a machine
    // or such a block.
    bool runAsPlayer(const std::string& block);
    // A reload is forced: `forcingReload`, or the global "_forcing_reload" non-zero.
    bool forcingReloadOn() const;
    // The machine's tick, 0 without one.
    int64_t machineTick() const;

    // Argument helpers of the statement and function dispatch.
    static std::string argText(const ScriptValue& value);
    static std::vector<std::string> upperArgTexts(const std::vector<ScriptValue>& args);
    static std::vector<std::string> stringArgs(const std::vector<ScriptValue>& args);
    static std::optional<size_t> playerIndex(const std::vector<std::string>& texts);
    // The set bits of `value` from bit `from` to bit `to`, both included.
    static int64_t bitCount(int64_t value, int64_t from, int64_t to);

    // ---- Figure physics, trigger boxes, the shown camera and motion timing (core/motion/) ----

    // Figure physics, trigger boxes, movement, motion timing, the figure motion statements,
    // the scripts' position queries, textures, limbs, moving floors, referents and player
    // control, with their caches, the held keys and the pad input (core/motion/MotionPart.h).
    MotionPart motion{*this};

    // The shown camera and hit points (WorldCameras).
    // The camera shown: `camera`, else `defaultCamera`, else the level's first camera.
    std::optional<std::string> currentCamera() const;
    // Shows a camera: logs a change with its reason, runs the camera events, applies the
    // processes' camera links and drops a shown picture when the camera changed.
    void setCamera(const std::string& name, const std::string& reason);
    // Suspends every process linked to cameras unless the camera is one of its own,
    // resuming it when it is.
    void applyCameraLinks(const std::optional<std::string>& name);
    // The first value of the figure's script object record when an integer, else 0.
    int64_t hitPoints(const Figure& figure) const;

    // Input entry points (WorldInput). Each writes its line to the session recording when
    // the recorder's depth is 0 and raises the depth while it runs, so input handed on
    // from one entry point to another is recorded once. keyDown, keyUp, setKeyMods,
    // releaseKeys, the monitor and option operations and setGodMode are declared above.
    // Pad movement: forward and turn by their sign, run and attack as given.
    void setPlayerInput(int64_t forward, int64_t turn, bool run, bool attack);
    // The cheat: the player's hit points back to its sixth record value, else 100.
    void refillHealth();
    std::optional<std::string> optionActivate(const std::string& name);
    std::optional<std::string> optionClick(int64_t x, int64_t y);
    // The pending pointer warp of the screen that has the pointer, taken (cleared).
    std::optional<ScreenPoint> takeMouseWarp();
    // A key for the screen that has the keyboard: a press as its monitor key code, a
    // release out of its held keys.
    void screenKey(int64_t scan, int64_t mods, bool down);
    // Load and exit, which work even over a monitor screen.
    void globalHotkey(const KeyAction& action, int64_t mods);

    // Options opening and save safety (WorldOptionsOpening); openOptions, runAsPlayer and
    // forcingReloadOn are declared with the world's services.
    // Saving now would store a consistent state: no captured keyboard, no invulnerable
    // living figure on show, no grenade anywhere.
    bool saveSafe() const;
    // The host should write a level autosave now.
    bool levelAutosaveDue() const;
    // Ends a show freeze, counting the frozen ticks.
    void resumeWorld();

    // Saving and loading games, the saves folder and the last file failure (core/save/).
    SavePart saving{*this};

    // Items.
    std::shared_ptr<Item> addItem(std::shared_ptr<Item> item);
    void stashLevelItems(const std::vector<std::string>& travelling, const std::set<std::string>& carryItems);
    void loadFloorItems();

    // Saved figure records.
    // Applies the saved state of a FIGR or PLAY record to a newly made figure; `name`
    // and `tag` give the name and tag of a level object by its 1-based id.
    void applyFigureRecord(Figure& figure, const ObjRec& record, const std::string& key,
                           const std::function<std::optional<std::string>(int64_t)>& name,
                           const std::function<std::optional<std::string>(int64_t)>& tag);

    // The state text and digest of the session recording and replay, and the status
    // lines of a bug report (core/replay/).
    ReplayPart replay{*this};

    // Services of later subsystems.
    void openOptions(int64_t flags);

    // Engine answers.
    void attach(const std::shared_ptr<ScriptVM>& machine) override;
    bool paused() const override;
    void setPaused(bool value) override;
    std::string objectKey(const std::string& name) const override;
    std::optional<std::string> enemy(const std::optional<std::string>& of) const override;
    bool sceneAlive() const override;
    ScriptReferent processReferent(ScriptProcess& process) override;
    void endOfWalk() override;

    // The velocity kick of LEAP: rows 1 and 2 of `rows` turned by `angle` degrees over the
    // game's cosine table (when it has one), then row 1 scaled by the strength added to
    // the object's velocity. The strength is taken as the DOS engine's 32-bit integer and
    // every product wraps as it did there.
    void addLeap(VelocityObject& object, FixedMat& rows, int64_t angle, int64_t strength);
    // The pose a figure shows now, for holding while another motion takes over.
    static std::optional<HeldPose> poseState(const Figure& figure);
    // The frame a figure with frames shows now and the fraction of it already played:
    // the place in poseState, without a copy of the frames.
    static std::pair<int64_t, double> posePlace(const Figure& figure);

    // Constant name sets and tables, built once and shared by every world.
    static const std::set<std::string, std::less<>>& engineOneshots();
    static const std::set<std::string, std::less<>>& waypointFuncs();
    static const std::set<std::string, std::less<>>& modelledStmts();
    static const std::set<std::string, std::less<>>& modelledFuncs();
    static const std::set<std::string, std::less<>>& manualMoves();

    // The script machine's engine: RUNFLIC and SETCURRENTITEM are answered as the world's.
    bool isWorld() const override { return true; }

    // GameInput.
    bool keyboardCaptured() const override { return keyboardCaptured_; }
    bool isOptionsOpen() const override { return options_ && !options_->closed; }
    bool isMonitorRunning() const override { return monitor_ != nullptr; }
    bool flicOpen() const override { return picture.show.flic != nullptr; }
    void keyDown(int64_t scan, int64_t mods) override;
    void keyUp(int64_t scan, std::optional<int64_t> mods) override;
    void keyEvent(int64_t scan, int64_t mods) override;
    void setKeyMods(int64_t mods) override;
    void releaseKeys() override;
    std::optional<std::string> optionKey(const std::string& name) override;
    std::optional<std::string> optionPointerMove(int64_t x, int64_t y) override;
    std::optional<std::string> optionMouseDown() override;
    std::optional<std::string> optionMouseUp() override;
    std::optional<std::string> optionRightClick() override;
    void monitorKey(const std::string& name) override;
    void monitorPointerMove(int64_t x, int64_t y) override;
    void monitorMouseDown() override;
    void monitorMouseUp() override;
    void monitorRightClick() override;

    // --- Script statements and functions ---
    // Every engine call of the script machine: the call log, the unmodelled notes, the
    // current figure, then the function dispatch or the statement routing (WorldDispatch).
    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                     ScriptProcess& process) override;
    // The statement routing, in its order of tests; the fallback hands the statement to
    // callFigure when there is a current figure.
    void callStatement(const std::string& name, const std::vector<ScriptValue>& args, ScriptProcess& process,
                       const std::shared_ptr<Figure>& figure);
    // The value of a script function; none where no row answers (WorldFunctions).
    std::optional<ScriptValue> callFunction(const std::string& name, const std::vector<ScriptValue>& args,
                                            ScriptProcess& process, const std::shared_ptr<Figure>& figure);
    // The statements on the current figure; any other name does nothing.
    void callFigure(const std::string& name, const std::vector<ScriptValue>& args, ScriptProcess& process,
                    const std::shared_ptr<Figure>& figure);
    // The statement groups handed over whole.
    static const std::set<std::string, std::less<>>& audioStmts();
    static const std::set<std::string, std::less<>>& presentationStmts();
    static const std::set<std::string, std::less<>>& showStmts();

    // The statements the routing carries out itself (WorldDispatch).
    void scriptCamera(const std::vector<ScriptValue>& args);

    // Figures, items and the game's log (WorldFigureStatements).
    void scriptCreateFigure(const std::vector<ScriptValue>& args, ScriptProcess& process);
    void scriptKill(const std::vector<ScriptValue>& args, ScriptProcess& process,
                    const std::shared_ptr<Figure>& figure);
    // Takes a figure out of the world: its record marked dead (-666), its AI process
    // (unless it is the caller's) and positional sounds ended, the figure parked in
    // `deadFigures` and its name in `killedFigures`.
    void killFigure(const std::shared_ptr<Figure>& figure, ScriptProcess* caller);
    void scriptGravity(const std::vector<ScriptValue>& args, ScriptProcess& process,
                       const std::shared_ptr<Figure>& figure);
    void scriptCollisions(const std::vector<ScriptValue>& args, const std::shared_ptr<Figure>& figure);
    void scriptBounciness(const std::vector<ScriptValue>& args, const std::shared_ptr<Figure>& figure);
    void scriptVelocity(const std::string& name, const std::vector<ScriptValue>& args, ScriptProcess& process,
                        const std::shared_ptr<Figure>& figure);
    void scriptViewingCams(const std::string& name, const std::vector<ScriptValue>& args, Figure& figure);
    void scriptApply(const std::vector<ScriptValue>& args, const std::shared_ptr<Figure>& figure);
    void scriptAI(const std::vector<ScriptValue>& args, ScriptProcess& process, const std::shared_ptr<Figure>& figure);
    // The process's current item: items[curItem], or null.
    std::shared_ptr<Item> currentItem(const ScriptProcess& process) const;
    void scriptCreateItem(const std::vector<ScriptValue>& args, ScriptProcess& process,
                          const std::shared_ptr<Figure>& figure);
    void scriptIndividualizeItem(const std::vector<ScriptValue>& args, ScriptProcess& process);
    void scriptPlaceItem(const std::vector<ScriptValue>& args, ScriptProcess& process,
                         const std::shared_ptr<Figure>& figure);
    void scriptKillCurItem(ScriptProcess& process);
    void scriptAddLogEntry(const std::vector<ScriptValue>& args);
    // Adds an entry (upper-cased) to a log (upper-cased) with the log time; false when
    // the log already holds it.
    bool addLogEntry(const std::string& log, const std::string& entry);
    // Removes every occurrence of the entry with its time; a log that did not exist is
    // created empty.
    void removeLogEntry(const std::string& log, const std::string& entry);
    // Game time without the ticks the show statements kept the world frozen.
    int64_t logTime() const;
    // Whether an item of `items` is owned by the figure in the slot ("ANYWHERE": any
    // slot), and of the type when one is given.
    bool isCarrying(const Figure* figure, const std::string& slot, const std::optional<std::string>& type) const;

    // Held weakly by the functions installed in a monitor screen and by the script
    // machine's pseudo-processes, so that one outliving its world answers as without one.
    const std::shared_ptr<World*> lifeline = std::make_shared<World*>(this);

    // LOADLEVEL, the move to another level (WorldLevelLoad).
    void cmdLoadLevel(const std::vector<ScriptValue>& args, ScriptProcess& process);

    using WordsAndNumbers = quorvane::WordsAndNumbers;
    // The strings and integers of statement arguments (picture/WorldPresentation.cpp).
    static WordsAndNumbers wordsAndNumbers(const std::vector<ScriptValue>& args);

    // ---- Items: properties, hands, registry, pick-up, free flight; combat: damage, hit
    // tests, missiles, effects and motion events (core/combat/) ----

    using ItemPose = quorvane::ItemPose;
    using LimbGeometry = quorvane::LimbGeometry;
    // The missiles, damage, hit tests, effects, item rules, pick-up, free items and motion
    // events, with the hit log and the effects in the level (core/combat/).
    CombatPart combat{*this};

    // ---- The world tick, camera choice and the services they call ----

    // One tick of 1/30 s (WorldPlay.cpp): the per-tick services in their fixed order, every
    // live figure's motion, and the camera choice. An open options dialog freezes all but
    // the frame count and the dialog's own updates.
    void step();
    // The tick's pass over one figure, with the camera the tick computed once.
    void stepFigure(Figure& figure, const std::optional<std::string>& camera);
    // Moves a figure to its next motion frame, adding the frame's root movement.
    void advance(Figure& figure);
    // The world displacement of a root offset (dx, dy) spread over n ticks, each sub-step
    // turned by the figure's orientation and shifted on its own; (0, 0) for n below 1.
    std::array<double, 2> rootStep(const Figure& figure, int64_t dx, int64_t dy, int64_t n) const;
    // The first frame's root offset, once per motion start.
    void applyFirstRoot(Figure& figure);
    // Turns a figure walking a GO toward its target: 10 degrees a tick, snapping within 11.
    static void steerGo(Figure& figure);
    // Hides or shows a figure by the camera `camera` and its viewing cameras, stopping and
    // suspending or resuming its AI process.
    void updateHidden(Figure& figure, const std::optional<std::string>& camera);
    // Spawns the figure's "<aiType>_AI" block when it may run and none runs.
    void startEnabledAI(Figure& figure);
    // One tick of a figure's turn toward its enemy (CONFRONTENEMY).
    void updateConfront(Figure& figure);
    // The monitor screen's and the options dialog's per-tick updates.
    void stepPointers();
    // Observation hook: told the name of each service the tick calls, in order (per-figure
    // services with " <figure name>"). Absent by default.
    std::function<void(const std::string&)> stepProbe;

    // Camera choice and camera events (WorldCamera.cpp).
    // Keeps the shown camera while it accepts the followed figure, else switches to the
    // nearest accepting camera once it has been the best choice on two ticks running (the
    // first switch of a world at once); a camera forced by a trigger box goes first.
    void updateCamera();
    // The position of the followed figure ("PLAYER" meaning the player); none without one.
    std::optional<Vec3> followedPos() const;
    using Acceptance = quorvane::Acceptance;
    // Whether a camera accepts a position (by distance band and bearing), and the distance.
    static Acceptance accepts(const Camera& camera, const Vec3& p);
    // Runs the LOAD and UNLOAD blocks of a switch to the camera and its room, once per change.
    void cameraEvents(const std::string& camera);
    // Spawns and runs an event block with the player as current figure, when it exists.
    void fireCameraEvent(const std::string& block);

private:
    // The motion part reads the figures' script records and personal radii as the world's
    // own operations do.
    friend class MotionPart;

    size_t resourceProblemsSeen_ = 0;
    // Hands the protected key to the attached machine, if any.
    void updateGodKey();

    std::optional<std::string> playerName_;
    bool godMode_ = false;
    std::shared_ptr<Options> options_;
    std::shared_ptr<MonitorScreen> monitor_;
    bool readableText_ = false;
    bool keyboardCaptured_ = false;
    // The name of the figure the camera follows: `follow` in upper case, or the
    // player's name for "PLAYER" when there is a player.
    const std::string& followedName() const;
    // `follow` as last upper-cased, and in upper case: the tick reads it for every figure.
    mutable std::string followSeen_;
    mutable std::string followUpper_;
    // This world's number, unique in the process: what a figure's lookups were found in.
    const uint64_t serial_;
    // objectKey(figure.name), with the upper-cased name kept with the figure.
    const std::string& objectKeyOf(const Figure& figure) const;
    // The figure's script slots in the machine (null: none), found once and kept with
    // the figure while no record has left the machine's map.
    const ScriptRecord* objectRecordOf(const Figure& figure, const ScriptVM& machine) const;
    // The figure's PERSONAL_RADIUS (45 when neither its block nor its type's gives one).
    int64_t personalRadius(const Figure& figure);
};

}  // namespace quorvane
