// AppShell: the desktop program's logic, free of any toolkit. It finds or asks for the
// game folder, checks and prepares it, loads its resources on a later turn of the main
// loop, starts games (a new game, a save named by QUORVANE_LOAD) and the camera viewer,
// paces the game from the display link, suspends it while the program is away, keeps
// the window title and drives the unattended runs of QUORVANE_SHOT and
// QUORVANE_CRASH_AFTER. The shot of an unattended run is taken once all it waits for
// has come (its time, its tick, the audio taps written, its file), each awaited thing
// named in the log as the wait for it begins. It is the host's platform.
//
// Lifecycle: the app makes one AppShell (as a shared_ptr: the host holds it weakly as
// its platform) with its ShellWindow, its settings store and its environment, after
// the window exists, and calls `launch()` once; the shell then lives for the process.
// Copying is deleted. Main thread only.
//
// The shell owns the run's play log ("Quorvane.log" in the logs folder, 2000 lines; the
// host observes every tick into it) and records every session it starts in the logs
// folder's "Session". A run whose play log ended without the clean-exit line keeps that
// session's recording as "Session.crashed" and is offered a crash report once the
// first game has started. Bug reports are made here (BugReport) and shown by the
// window; the open panels for saves and autosaves end in `loadSave`.
//
// Parts of the program that come from elsewhere (the art offer, saved-game loading) are
// reached through the `Seams` below, which do nothing (or refuse) until they are
// filled; the play-log, recording and crash-offer seams default to the shell's own.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/GameData.h"
#include "core/formats/GameFolder.h"
#include "core/formats/Level.h"
#include "core/picture/Stage.h"
#include "core/monitor/Settings.h"
#include "core/monitor/SettingsStore.h"
#include "core/picture/Compositor.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/MouseShapes.h"
#include "core/replay/PlayLog.h"
#include "core/world/GameResources.h"
#include "core/world/GameSession.h"
#include "host/ArtBuilds.h"
#include "host/ControlsModel.h"
#include "host/GameHost.h"
#include "host/HostLog.h"
#include "host/HostPaths.h"
#include "host/HostPlatform.h"
#include "host/ShellInput.h"
#include "host/ShellMenus.h"
#include "host/ShellWindow.h"

namespace quorvane {

// The unattended run a session start schedules, read from the environment.
struct ShellAutomation {
    // QUORVANE_SHOT: a path (none when empty); QUORVANE_SHOT_AFTER: seconds (5 when
    // absent or not a number); QUORVANE_SHOT_KEYS: hexadecimal key codes separated by
    // commas, empty and non-hexadecimal entries skipped.
    std::optional<std::string> shotPath;
    double shotAfter = 5.0;
    std::vector<int64_t> shotKeys;
    // QUORVANE_CRASH_AFTER: seconds; none when absent or not a number.
    std::optional<double> crashAfter;
    // QUORVANE_SHOT_TICK: a tick count (none when absent or not a whole number from 0):
    // the game stops after that many ticks, so the shot shows the picture after tick N,
    // taken once the time has passed and the game has got there.
    std::optional<int64_t> shotTick;
    // QUORVANE_SHOT_WHEN: a file (none when empty): the shot also waits until it exists,
    // so that a script driving the window decides when its picture is taken.
    std::optional<std::string> shotWhen;
    // QUORVANE_SHOT_WINDOW (any value): the shot is of the picture view as drawn, not
    // the exported picture; for the tests of the drawing itself.
    bool shotOfWindow = false;

    using Environment = std::function<std::optional<std::string>(const std::string&)>;
    static ShellAutomation read(const Environment& env);
    bool operator==(const ShellAutomation&) const = default;
};

// The window's content shape: 4:3 with aspect correction, else the picture's 16:10,
// with a minimum content width of 640.
struct WindowShape {
    int ratioWidth = 4;
    int ratioHeight = 3;
    int minWidth = 640;
    int minHeight = 480;
    static WindowShape of(bool correctAspect);
    // The content height for a content width, keeping the ratio.
    int heightFor(int width) const;
    // The content size that keeps the ratio after the content was resized from `before`
    // to `after` (width, height): the side that changed more, relative to its old
    // length, stays and the other follows; never below the minimum.
    std::pair<int, int> fit(std::pair<int, int> before, std::pair<int, int> after) const;
    bool operator==(const WindowShape&) const = default;
};

class AppShell final : public HostPlatform, public std::enable_shared_from_this<AppShell> {
public:
    using Environment = ShellAutomation::Environment;
    enum class Mode { game, viewer };

    // The parts of the program that are not built yet, called at their places.
    struct Seams {
        // A note for the play log; the shell's play log takes every note first.
        std::function<void(const std::string&)> playLogNote;
        // The session recording of a new session, the art offer, the crash offer.
        std::function<void(GameSession&)> openRecording;
        std::function<void()> offerArtBuild;
        std::function<void()> offerCrashReport;
        // A session from a save file or an unpacked save folder (the folder a file is
        // unpacked into is given); throws why it cannot be loaded.
        std::function<std::shared_ptr<GameSession>(const std::shared_ptr<GameResources>&, const std::filesystem::path& save,
                                                   const std::filesystem::path& unpackInto)>
            loadSave;
        // The data check of a folder being opened; GameData::check when unset.
        std::function<GameDataReport(const GameFolder&)> checkData;
    };

    AppShell(ShellWindow& window, SettingsStore& store, Environment env, HostPaths paths,
             std::shared_ptr<HostLog> log, std::shared_ptr<HostAudio> audio, Seams seams = {});
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;
    ~AppShell() override;

    // The launch sequence, once, after the window is built: the host's platform, then
    // the game folder chosen and opened (or the empty state), then the crash offer
    // queued. `folderArgument` (a folder given on the command line) comes before
    // QUORVANE_DATA.
    void launch(const std::optional<std::filesystem::path>& folderArgument = std::nullopt);

    // The settings key of the game folders opened, a map from a game's id to the folder
    // it was last opened from, so that a recording can be replayed on its own game.
    static constexpr const char* knownGameFolders = "GameFolders";

    // The folder the user picked in the folder dialog (none: cancelled).
    void openChosenFolder(const std::optional<std::filesystem::path>& chosen);
    // Checks and prepares a game folder and queues its resource load.
    void open(const GameFolder& folder);

    void newGame();
    void loadSave(const std::filesystem::path& save, bool fallBackToNewGame);
    void start(std::shared_ptr<GameSession> session);
    // After an options-dialog action (the router's onOptionsAction): the program quits
    // when the game asks to, a failed save or load is shown, then a new game the game
    // asked for starts, else the save it loaded.
    void quitIfRequested();
    // The open game's own saves folder, made when missing: the folder of its identity
    // inside "Saves" in the support folder (GameIdentity::folderIn); none without a
    // game's resources or when it cannot be made. An unattended run (QUORVANE_SHOT or
    // QUORVANE_CRASH_AFTER) keeps its saves and autosaves in a folder of its own in the
    // system's temporary folder instead, removed when the program ends normally, so
    // that it never writes or prunes the player's.
    std::optional<std::filesystem::path> savesDirectory() const;
    // The open game's own autosave folder inside "Autosaves", the same way; not made.
    std::optional<std::filesystem::path> autosavesDirectory() const;
    // Where a save file is unpacked for loading: "Debug/<name>.d" beside the saves
    // folder, else in the user's cache or temporary folder.
    std::filesystem::path unpackFolder(const std::filesystem::path& saveFile) const;

    // Frame pacing: one call per display frame with its time stamp in seconds.
    void displayTick(double stamp);
    void redrawGame() override;
    void updateGameTitle();
    void toggleTickTitle();

    // Suspension: the program is away (inactive or minimised) or a window or sheet of
    // the shell is up.
    void setActive(bool active);
    void setMinimized(bool minimized);
    void setSettingsOpen(bool open);
    void setReportOpen(bool open);
    void setBuildSheetOpen(bool open);
    void updateSuspended();
    void setSuspended(bool suspended);
    bool shouldSuspend() const;

    // The camera viewer.
    void showCameraViewer();
    void showCurrent();
    void previousCamera();
    void nextCamera();
    void togglePause();
    void redraw();

    // HostPlatform.
    void terminate() override;
    void startNewGame() override { newGame(); }
    void startPendingLoad() override;
    void reportFileError(World& world) override;
    void afterTicks(World& world) override;
    double now() override;

    // Menus: the state the enabling and checking rules read, and the commands the
    // shell carries out itself. `perform` returns false for an action that is not the
    // shell's (the toolkit's window commands, dialogs).
    MenuState menuState() const;
    bool perform(const MenuItem& item);
    // The stored mute state applied while the menus are built.
    void applyStoredMenuState();
    void toggleMute();
    void chooseMusicDevice(const std::string& tag);
    void chooseLanguage(const std::string& code);
    void toggleReadableText();
    void toggleAspect();
    void toggleGodMode();
    void refillHealth();
    void toggleEditorCursor();
    bool editorCursor() const { return editorCursor_; }
    // The suggested file name of a saved frame: the level (or "Quorvane"), a blank and
    // the UTC time as 2024-05-06T142233, then ".png".
    std::string frameFileName(int64_t unixSeconds) const;

    // The window is closing: sound stops.
    void windowWillClose();
    // The application ends normally: the play log's clean-exit line.
    void willTerminate();

    // Bug reports: the offer after a crashed run, the report dialog, and the report
    // itself (its zip file in the logs folder's "Reports"; throws why it failed). A
    // report made from the offer after a crash names the crashed game's recording as
    // the one to replay.
    void offerCrashReport();
    void reportBug(bool afterCrash = false);
    std::filesystem::path writeReport(const std::string& comment, bool afterCrash = false);
    // The open panels: an autosave, or any save file (noted in the play log).
    void openAutosave();
    void openSaveFile();
    void chooseSave(const std::string& message, const std::optional<std::filesystem::path>& directory,
                    const std::optional<std::string>& logNote);
    // The file-name patterns of save files: ".IM1" in every letter case.
    static std::vector<std::string> saveFilePatterns();
    static bool isSaveFileName(const std::filesystem::path& file);
    PlayLog& playLog() { return *playLog_; }

    // Bindings. `loadBindings` (part of the launch) reads the stored keyboard bindings
    // (converting the older entry once) and controller bindings into the router. The
    // controls window's model is made on first use from the router's bindings; each of
    // its changes goes to the router (the running game's keys are released) and is
    // stored under "KeyBindingsHID" or "PadBindings".
    void loadBindings();
    ControlsModel& controls();
    bool hasControls() const { return controls_ != nullptr; }
    void keyBindingsChanged(const KeyBindings& bindings);
    void padBindingsChanged(const PadBindings& bindings);

    // High-resolution art: the app's art builds (offers, builds, the packs), kept by
    // the app for the life of the process; none leaves the picture at 1x. It learns
    // each game folder opened.
    void setArt(ArtBuilds* art);
    // The view's art scale (0, 2 or 4): set from the stored choice when the menus are
    // built, and by the art menu and the offer; the game is redrawn at it, or at the
    // largest smaller scale the window fits.
    int artScale() const { return artScale_; }
    void setArtScale(int scale);
    // The stored choice: "ArtScale" when it holds an integer, else 2 when the older
    // "HighResolutionArt" is true or the environment holds QUORVANE_HD, else 0.
    static int storedArtScale(const SettingsStore& store, const Environment& env);

    GameHost& host() { return *host_; }
    const std::shared_ptr<InputRouter>& input() const { return input_; }
    // The platform's key, pointer and controller events enter here.
    ShellInput& shellInput() { return *shellInput_; }
    Mode mode() const { return mode_; }
    bool suspended() const { return suspended_; }
    bool paused() const { return paused_; }
    bool linkPaused() const { return linkPaused_; }
    double lastStamp() const { return lastStamp_; }
    double animTime() const { return animTime_; }
    const std::optional<GameFolder>& game() const { return game_; }
    const std::shared_ptr<GameResources>& resources() const { return resources_; }
    const std::vector<std::string>& cams() const { return cams_; }
    size_t current() const { return current_; }
    bool showTick() const { return showTick_; }
    bool hasRoom() const { return room_.has_value(); }
    const Framebuffer& framebuffer() const { return framebuffer_; }
    const std::shared_ptr<Settings>& settings() const { return settings_; }

private:
    struct Room {
        std::shared_ptr<Compositor> compositor;
        std::optional<Camera> camera;
        std::shared_ptr<Stage> stage;
    };

    void showEmptyState(const std::optional<std::string>& problem);
    void loadResources(const GameFolder& folder, const std::optional<std::string>& camera, const GameDataReport& report);
    void offerUnknownDataNotice(const GameDataReport& report, const GameFolder& folder);
    // Notes where the game of the folder whose resources just loaded lies, by its id.
    void rememberGameFolder(const GameFolder& folder);
    void scheduleAutomation(const std::shared_ptr<GameSession>& session);
    // Once a run, where the player looks: the sound device could not be started, so
    // the game is silent (an unattended run only logs it).
    void noticeSilence();
    std::shared_ptr<GameSession> running() const;
    void pauseLink(bool paused);
    void startAnimation();
    std::optional<std::string> env(const std::string& name) const;
    // Whether this session start is an unattended run's, and the roots of the saves and
    // autosaves folders it uses.
    bool unattended() const;
    std::filesystem::path savesRoot() const;
    std::filesystem::path autosavesRoot() const;
    // The unattended runs' private folder, made on first use; empty when it cannot be.
    const std::filesystem::path& scratch() const;

    ShellWindow& window_;
    SettingsStore& store_;
    Environment env_;
    HostPaths paths_;
    std::shared_ptr<HostLog> log_;
    std::shared_ptr<HostAudio> audio_;
    std::shared_ptr<PlayLog> playLog_;
    Seams seams_;
    std::shared_ptr<InputRouter> input_;
    std::unique_ptr<GameHost> host_;
    std::unique_ptr<ShellInput> shellInput_;
    std::unique_ptr<ControlsModel> controls_;

    std::optional<GameFolder> game_;
    std::optional<GameDataReport> dataReport_;
    std::vector<std::string> cams_;
    size_t current_ = 0;
    Framebuffer framebuffer_;
    std::optional<LevelIndex> levels_;
    Stage::Cache assets_;
    std::map<std::string, std::shared_ptr<Stage>> stages_;
    std::optional<Room> room_;
    bool linkMade_ = false;
    bool linkPaused_ = true;
    double animTime_ = 0;
    double lastStamp_ = 0;
    bool paused_ = false;
    Mode mode_ = Mode::game;
    std::shared_ptr<GameResources> resources_;
    std::shared_ptr<Settings> settings_;
    std::optional<MouseShapes> mouseShapes_;
    bool showTick_ = false;
    bool editorCursor_ = false;
    bool suspended_ = false;
    bool active_ = true;
    bool minimized_ = false;
    bool settingsOpen_ = false;
    bool reportOpen_ = false;
    bool buildSheetOpen_ = false;
    uint64_t openGeneration_ = 0;
    ArtBuilds* art_ = nullptr;
    int artScale_ = 0;
    HiResFrame hiRes_{2};  // the redraw's high-resolution picture, its pixels reused
    mutable std::optional<std::filesystem::path> scratch_;
    bool silenceNoticed_ = false;
};

}  // namespace quorvane
