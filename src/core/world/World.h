// World: the state of one running game — the loaded level, its figures and items, the
// cameras, the monitor screen and options dialog, the show and presentation state, the
// sound, music and subtitle logs, the key and pad input, the random generator and the
// logs that the play log, the session recording and bug reports read. One GameSession
// owns one World with its script machine. The class is spread over files by concern;
// this header holds the whole class, World.cpp its state and construction.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/formats/CosTable.h"
#include "core/monitor/Settings.h"
#include "core/script/ScriptValue.h"
#include "core/world/GameResources.h"
#include "core/world/OrderedMap.h"
#include "core/world/PyRandom.h"
#include "core/world/WorldTypes.h"
#include "core/world/pending/AudioState.h"
#include "core/world/pending/CombatState.h"
#include "core/world/pending/HostInput.h"
#include "core/world/pending/MonitorState.h"
#include "core/world/pending/PresentationState.h"
#include "core/world/pending/ScriptMachine.h"
#include "core/world/pending/SessionRecording.h"

namespace quorvane {

class GameSession;  // a world with its script machine

class World final : public RecordingEngine, public GameInput {
public:
    // Pad input for the player.
    struct PlayerInput {
        int64_t forward = 0;
        int64_t turn = 0;
        bool run = false;
        bool attack = false;

        bool operator==(const PlayerInput&) const = default;
    };
    struct FileError {
        bool load = false;
        int64_t slot = 0;
        std::string reason;

        bool operator==(const FileError&) const = default;
    };
    struct ParkedItem {
        std::shared_ptr<Item> item;
        std::vector<ScriptValue> locals;
    };
    struct CameraChange {
        int64_t tick = 0;
        std::optional<std::string> from;
        std::string to;
        std::string reason;

        bool operator==(const CameraChange&) const = default;
    };
    struct LevelLoad {
        int64_t tick = 0;
        std::string level;
        std::optional<std::string> arrival;
        std::optional<Vec3> position;

        bool operator==(const LevelLoad&) const = default;
    };
    struct Hit {
        int64_t tick = 0;
        std::optional<std::string> attacker;
        std::string target;
        std::string motion;
        std::string label;

        bool operator==(const Hit&) const = default;
    };
    struct FiredEvent {
        int64_t tick = 0;
        std::string block;

        bool operator==(const FiredEvent&) const = default;
    };
    struct MonitorCode {
        std::string name;
        std::optional<int64_t> value;

        bool operator==(const MonitorCode&) const = default;
    };
    struct OptionAction {
        int64_t tick = 0;
        std::string action;

        bool operator==(const OptionAction&) const = default;
    };
    // A stopped or released sound.
    struct HandleAt {
        int64_t tick = 0;
        int64_t handle = 0;

        bool operator==(const HandleAt&) const = default;
    };
    struct SoundDrop {
        int64_t tick = 0;
        int64_t index = 0;
        std::string name;

        bool operator==(const SoundDrop&) const = default;
    };
    // A volume or rate change of one sound.
    struct HandleValue {
        int64_t tick = 0;
        int64_t handle = 0;
        int64_t value = 0;

        bool operator==(const HandleValue&) const = default;
    };
    struct MusicRequest {
        int64_t tick = 0;
        ScriptValue value;

        bool operator==(const MusicRequest&) const = default;
    };
    // A volume from a tick on.
    struct VolumeAt {
        int64_t tick = 0;
        int64_t volume = 0;

        bool operator==(const VolumeAt&) const = default;
    };
    struct SoundHandle {
        int64_t handle = 0;
        int64_t index = 0;

        bool operator==(const SoundHandle&) const = default;
    };
    struct SoundPlace {
        std::string key;
        int64_t volume = 0;

        bool operator==(const SoundPlace&) const = default;
    };
    struct Voice {
        int64_t handle = 0;
        int64_t priority = 0;

        bool operator==(const Voice&) const = default;
    };
    struct KeyLogLine {
        int64_t tick = 0;
        std::string action;
        LogValue detail;

        bool operator==(const KeyLogLine&) const = default;
    };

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
    std::optional<std::filesystem::path> savesDir;
    std::shared_ptr<GameSession> pendingLoad;
    std::optional<FileError> fileError;
    std::map<int64_t, std::shared_ptr<ScriptProcess>> resumed;
    LevelData data;
    std::optional<std::vector<PhysBox>> boxes;
    std::optional<std::vector<PhysArea>> areaCache;
    OrderedMap<std::shared_ptr<Figure>> figures;
    std::set<std::string> killedFigures;
    OrderedMap<std::shared_ptr<Item>> items;
    std::map<std::string, std::vector<ParkedItem>> levelItems;
    std::map<std::string, OrderedMap<std::shared_ptr<Figure>>> levelFigures;
    std::vector<std::shared_ptr<Fragment>> fragments;
    std::map<std::string, std::shared_ptr<Figure>> deadFigures;
    std::vector<std::shared_ptr<FlatObject>> flatObjects;
    ItemState itemState;
    std::string level;
    // playerName, godMode: private, observed
    int64_t comboTimer = 0;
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
    std::map<int64_t, std::vector<int64_t>> areaTriggerCache;
    std::optional<std::string> loadedCam;
    std::optional<std::string> loadedRoom;
    std::optional<std::string> switchingTo;
    std::vector<CameraChange> cameraChanges;
    std::vector<LevelLoad> levelLoads;
    std::vector<Hit> hits;
    std::vector<FiredEvent> events;
    std::function<bool(const std::string&, const std::string&, int64_t)> labelProbe;
    std::function<std::optional<int64_t>(const std::string&)> soundNameProbe;
    std::function<void(Figure&, int64_t)> motionCueProbe;
    std::optional<std::vector<Vec3>> setPosTrace;
    std::function<void(const std::string&, const std::string&)> blockProbe;
    std::map<std::string, int64_t> propOverrides;
    std::vector<std::string> warnings;
    std::vector<std::string> unmodelled;
    OrderedMap<std::vector<std::string>> logEntries;
    std::map<std::string, std::vector<int64_t>> logEntryTimes;
    std::vector<MonitorCode> monitorCodes;
    // options, monitor, readableText: private, observed
    std::vector<OptionAction> optionActions;
    bool exitRequested = false;
    bool newGameRequested = false;
    bool forcingReload = false;
    int64_t speedFactor = 0;
    // keyboardCaptured: private, read through GameInput
    PresentationState presentation;
    ShowState show;
    bool saveBusy = false;
    std::optional<std::string> autosavedLevel;
    bool recordLog = true;
    PyRandom rng{0};
    std::shared_ptr<SessionRecorder> recorder;
    int64_t frames = 0;
    std::vector<SoundEvent> soundLog;
    std::vector<HandleAt> soundStops;
    std::vector<HandleAt> soundReleases;
    std::vector<SoundDrop> soundDrops;
    std::vector<HandleValue> soundVolumes;  // (tick, handle, volume)
    std::vector<SubtitleEvent> subtitleLog;
    std::vector<MusicRequest> musicLog;
    std::optional<ScriptValue> currentMusic;
    int64_t dialogSong = -1;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    int64_t gamma = 30;
    std::vector<VolumeAt> sfxLog{VolumeAt{0, 100}};
    int64_t musicInitial = 100;
    std::vector<VolumeAt> musicVolLog;
    std::vector<SoundHandle> soundHandles;
    std::set<int64_t> soundLoops;
    std::map<int64_t, SoundPlace> soundPos;
    std::vector<HandleValue> soundRates;  // (tick, handle, rate)
    std::map<int64_t, VoiceState> voiceState;
    std::map<std::string, int64_t> soundOverrides;
    int64_t roomAmbient = 0;
    int64_t cameraAmbient = 0;
    bool ambientPending = false;
    std::map<std::string, std::shared_ptr<AmbientBinding>> ambientBindings;
    std::optional<SoundHandle> curSubtitle;  // (handle, index)
    std::optional<int64_t> subtitleVoice;
    std::set<int64_t> captionHandles;
    std::vector<std::optional<Voice>> voices = std::vector<std::optional<Voice>>(8);
    PlayerInput playerInput;
    std::vector<int64_t> keysHeld;
    std::vector<int64_t> keysCaptured;
    int64_t keyMods = 0;
    std::vector<KeyAction> keyPending;
    bool inputWasActive = false;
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

    // The figures in their order, and the player (the figure under the player name).
    std::vector<std::shared_ptr<Figure>> allFigures() const { return figures.values(); }
    std::shared_ptr<Figure> player() const;

    // Returns the last failed save or load in play and clears it.
    std::optional<FileError> takeFileError();

    // The level file of a level name: "<NAME>.IFF" in the state directory of a restored
    // world, else in the game's INITGAME folder, letter case ignored; none when absent.
    std::optional<std::filesystem::path> levelFile(const std::string& name) const;
    // Loads a level's objects. Throws FormatError "<NAME>.IFF not found" or the level
    // reader's failure, leaving the world unchanged.
    void loadObjects(const std::string& name, const std::vector<std::string>& travelling,
                     const std::set<std::string>& carryItems);

    // The velocity kick of LEAP: rows 1 and 2 of `rows` turned by `angle` degrees over the
    // game's cosine table (when it has one), then row 1 scaled by the strength added to
    // the object's velocity. The strength is taken as the DOS engine's 32-bit integer and
    // every product wraps as it did there.
    void addLeap(VelocityObject& object, FixedMat& rows, int64_t angle, int64_t strength);
    // The pose a figure shows now, for holding while another motion takes over.
    static std::optional<HeldPose> poseState(const Figure& figure);

    // Constant name sets and tables, built once and shared by every world.
    static const std::set<std::string, std::less<>>& turnWhileMoving();
    static const std::map<int64_t, int64_t>& turnKeys();
    static constexpr std::array<double, 3> defaultExtentCM{10.0, 10.0, 10.0};
    static const std::set<std::string, std::less<>>& engineOneshots();
    static const std::set<std::string, std::less<>>& waypointFuncs();
    static const std::set<std::string, std::less<>>& modelledStmts();
    static const std::set<std::string, std::less<>>& modelledFuncs();
    static const std::set<std::string, std::less<>>& turnMotions();
    static const std::set<std::string, std::less<>>& manualMoves();

    // The script machine's engine: RUNFLIC and SETCURRENTITEM are answered as the world's.
    bool isWorld() const override { return true; }

    // GameInput.
    bool keyboardCaptured() const override { return keyboardCaptured_; }
    bool isOptionsOpen() const override { return options_ && !options_->closed; }
    bool isMonitorRunning() const override { return monitor_ != nullptr; }
    bool flicOpen() const override { return show.flic != nullptr; }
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
    struct Acceptance {
        bool accepted = false;
        double distance = 0;

        bool operator==(const Acceptance&) const = default;
    };
    // Whether a camera accepts a position (by distance band and bearing), and the distance.
    static Acceptance accepts(const Camera& camera, const Vec3& p);
    // Runs the LOAD and UNLOAD blocks of a switch to the camera and its room, once per change.
    void cameraEvents(const std::string& camera);
    // Spawns and runs an event block with the player as current figure, when it exists.
    void fireCameraEvent(const std::string& block);
    // The camera shown: `camera`, else `defaultCamera`, else the level's first camera.
    std::optional<std::string> currentCamera() const;
    // Shows a camera: logs a change with its reason, runs the camera events, applies the
    // processes' camera links and drops a shown picture when the camera changed.
    void setCamera(const std::string& name, const std::string& reason);

    // INTERIM until level loading and figure creation land (WorldInterim.cpp).
    std::shared_ptr<Figure> figure(const std::optional<std::string>& name);
    void stopFigure(Figure& figure, bool tasks);
    static double relAngle(const Figure& figure, const Vec3& point);
    std::vector<PhysBox> physBoxes() const;
    void warn(const std::string& text);
    void fireEvent(const std::string& name);
    std::optional<std::string> recordOptionAction(const std::optional<std::string>& action);
    void chooseDefaultDifficulty();
    int64_t machineTick() const;
    std::string objectKey(const std::string& name) const override;

    // Services of the motion, physics and player-control code (pending/FigureMotion.cpp).
    // The length of one frame step of the figure's current motion, cached per motion.
    int64_t motionDuration(Figure& figure);
    // The figure's heading as a fixed-point rotation (256 = 1.0).
    FixedMat orientation(const Figure& figure) const;
    // The first value of the figure's script object record when an integer, else 0.
    int64_t hitPoints(const Figure& figure) const;
    // Turns the figure toward its enemy, at most `maxTurn` degrees when given.
    void turnToEnemy(Figure& figure, std::optional<double> maxTurn);
    void applyPlayerInput();
    void settle(Figure& figure);
    void updateTriggers(Figure& figure);
    void stepTextures();
    void placeLimbHeld();
    // Services of the combat, item, missile and effects code (pending/CombatState.cpp).
    void moveMissile(Missile& missile);
    void placeCarried(Missile& missile);
    void moveFreeItem(Item& item);
    void tickMissile(Missile& missile);
    void tickFlatObjects();
    void tickFragments();
    void updateHit(Figure& figure);
    void autoTurn(Figure& figure);
    void motionEvents(Figure& figure);
    // Services of the picture code (pending/PresentationState.cpp).
    void drainKeys();
    void advanceFlic(FlicPlayer& flic);
    void stepPresentation();
    // The art of the full-screen picture shown in place of the camera view, if readable.
    std::optional<PictureArt> shownPictureArt() const;
    // Services of the sound code (pending/AudioState.cpp).
    void refreshSoundVolumes();
    void updateAmbients();

private:
    // Hands the protected key to the attached machine, if any.
    void updateGodKey();

    std::optional<std::string> playerName_;
    bool godMode_ = false;
    std::shared_ptr<Options> options_;
    std::shared_ptr<MonitorScreen> monitor_;
    bool readableText_ = false;
    bool keyboardCaptured_ = false;
};

}  // namespace quorvane
