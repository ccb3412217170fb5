// The desktop program's logic. A launch chooses the game folder (the command line, then
// QUORVANE_DATA, then the folder stored from the last folder dialog; the first valid
// one wins) or shows the empty state naming the folder that failed. Opening a folder
// checks its data, prepares what the folder decides (rooms, levels, settings, pointer
// shapes) and queues the resource load, which starts a game (or the viewer) on a later
// turn of the main loop. A session start hands the world the user's settings, makes
// the session the host's, schedules the unattended runs, draws the first picture and
// unpauses the display link; from then on every display frame hands the host the time
// since the last one, at most a quarter of a second.
#include "host/AppShell.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/formats/AtomicFile.h"
#include "core/formats/CAMImage.h"
#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/monitor/MonitorScreen.h"
#include "core/replay/SessionRecorder.h"
#include "core/save/Im1.h"
#include "core/save/SaveExtras.h"
#include "core/save/SavePart.h"
#include "core/text/Decimal.h"
#include "core/text/Text.h"
#include "host/Autosave.h"
#include "host/BugReport.h"
#include "host/BuildInfo.h"
#include "host/CrashNote.h"
#include "host/GameFolderSearch.h"
#include "host/HiResMigration.h"
#include "host/SavingWorld.h"

namespace quorvane {

namespace {

// A decimal number of seconds, all of the text; none otherwise.
std::optional<double> seconds(const std::optional<std::string>& text) {
    // An unset variable and an empty one both count as no number, so the caller keeps its default.
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // The whole text must have been read: "2.5s" stops at the s and is refused. The finite test
    // also drops "inf", "nan" and numbers too large for a double, which strtod turns into
    // infinity.
    if (end != text->c_str() + text->size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The hexadecimal key codes of QUORVANE_SHOT_KEYS; entries that are not hexadecimal
// numbers (or do not fit a key code) are skipped.
std::vector<int64_t> keyCodes(const std::string& text) {
    std::vector<int64_t> codes;
    size_t start = 0;
    // Each turn takes the piece up to the next comma or the end. For "1c,zz,39" the pieces start
    // at 0, 3 and 6, the middle one is skipped, and the result is 28 and 57; start then becomes 9,
    // past the size of 8, and the loop ends. An empty text gives one empty piece and no codes.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        // Eight digits reach at most FFFFFFFF, so the conversion below cannot overflow. Testing
        // every character also refuses what strtoll alone would accept, such as a sign, leading
        // blanks or a 0x prefix.
        bool hex = !entry.empty() && entry.size() <= 8;
        // The cast matters: isxdigit is undefined for a negative char, which a byte above 127 can
        // be.
        for (char c : entry) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (hex) codes.push_back(int64_t(std::strtoll(entry.c_str(), nullptr, 16)));
        start = end + 1;
    }
    return codes;
}

// The shell's own settings before a folder's are read.
std::shared_ptr<Settings> shellDefaults() {
    // These stand until open() puts a folder's settings in their place, so code that reads
    // settings_ earlier, such as menuState(), finds an object.
    return std::make_shared<Settings>(100, 100, 30, true, MusicArrangement::generalMIDI, "E");
}

}  // namespace

// Reads the environment afresh at each call; unattended() and scheduleAutomation() both ask here
// and keep no copy. A variable that is unset or cannot be used leaves its field as it was
// constructed.
ShellAutomation ShellAutomation::read(const Environment& env) {
    ShellAutomation a;
    if (const auto shot = env("QUORVANE_SHOT"); shot && !shot->empty()) a.shotPath = *shot;
    if (const auto after = seconds(env("QUORVANE_SHOT_AFTER"))) a.shotAfter = *after;
    if (const auto keys = env("QUORVANE_SHOT_KEYS")) a.shotKeys = keyCodes(*keys);
    if (const auto tick = env("QUORVANE_SHOT_TICK")) {
        // A text that is not a decimal number, or a negative one, leaves the shot without a tick
        // to wait for.
        const std::optional<int64_t> n = parseDecimal(*tick);
        if (n && *n >= 0) a.shotTick = n;
    }
    if (const auto when = env("QUORVANE_SHOT_WHEN"); when && !when->empty()) a.shotWhen = *when;
    a.crashAfter = seconds(env("QUORVANE_CRASH_AFTER"));
    // Being set is enough here, whatever the value, even an empty one.
    a.shotOfWindow = env("QUORVANE_SHOT_WINDOW").has_value();
    return a;
}

WindowShape WindowShape::of(bool correctAspect) {
    WindowShape shape;
    shape.ratioWidth = correctAspect ? 4 : 16;
    shape.ratioHeight = correctAspect ? 3 : 10;
    shape.minWidth = 640;
    // Multiplying before dividing keeps the integer result exact: 640 * 3 / 4 is 480 and 640 * 10
    // / 16 is 400.
    shape.minHeight = 640 * shape.ratioHeight / shape.ratioWidth;
    return shape;
}

// Rounds to the nearest pixel: at 16:10 a width of 1001 gives 625.625 and so 626.
int WindowShape::heightFor(int width) const {
    return int(std::lround(double(width) * ratioHeight / ratioWidth));
}

// Corrects a resize to the shape's ratio. The side that changed more, relative to its old length,
// leads and the other is computed from it; a tie goes to the width. At 4:3, going from 640x480 to
// 800x500 changes the width by 25 % and the height by about 4 %, so the width leads and the result
// is 800x600.
std::pair<int, int> WindowShape::fit(std::pair<int, int> before, std::pair<int, int> after) const {
    // The lower bound of 1 keeps an old size of zero from dividing by zero.
    const auto change = [](int from, int to) { return std::abs(double(to - from)) / std::max(from, 1); };
    if (change(before.second, after.second) > change(before.first, after.first)) {
        const int height = std::max(after.second, minHeight);
        // The leading side is raised to its minimum before the other is derived from it, so the
        // ratio still holds at the limit: at 4:3 a height dragged from 480 to 300 comes back as
        // 640x480.
        return {std::max(int(std::lround(double(height) * ratioWidth / ratioHeight)), minWidth), height};
    }
    const int width = std::max(after.first, minWidth);
    return {width, std::max(heightFor(width), minHeight)};
}

// Joins the input, host, log and audio by callbacks. Several capture this directly because
// weak_from_this() gives nothing during construction; that is also why the host learns its
// platform in launch() and not here. Seams the caller left empty get the shell's own versions.
AppShell::AppShell(ShellWindow& window, SettingsStore& store, Environment env, HostPaths paths,
                   std::shared_ptr<HostLog> log, std::shared_ptr<HostAudio> audio, Seams seams)
    : window_(window),
      store_(store),
      env_(std::move(env)),
      paths_(std::move(paths)),
      log_(std::move(log)),
      audio_(std::move(audio)),
      playLog_(std::make_shared<PlayLog>(paths_.logFile(), 2000)),
      seams_(std::move(seams)),
      input_(std::make_shared<InputRouter>()),
      host_(std::make_unique<GameHost>(input_, audio_, paths_.autosaves(), log_)),
      settings_(shellDefaults()) {
    showTick_ = env_("QUORVANE_TICK_TITLE").has_value();
    // The context is worked out each time the input code asks, so it follows changes of mode,
    // suspension and session without being told. The world is filled in only in game mode.
    shellInput_ = std::make_unique<ShellInput>(*input_, window_, [this] {
        ShellInput::Context c;
        c.viewer = mode_ == Mode::viewer;
        c.suspended = suspended_;
        if (mode_ == Mode::game)
            if (const auto s = running()) c.world = s->world.get();
        return c;
    }, log_);
    input_->onPlayKeyDown = [this] { shellInput_->logNewKeys(); };
    // What the options dialog asked for (quit, a new game, a load, a failed save or
    // load to report) is done at once after its Escape or secondary click, not at the
    // next tick's batch.
    input_->onOptionsAction = [this] { quitIfRequested(); };
    // The shell's own play log, session recording and crash offer, unless given.
    seams_.playLogNote = [log = playLog_, also = std::move(seams_.playLogNote)](const std::string& text) {
        // The caller's note function was moved into this wrapper before the wrapper took its
        // place, so a line goes to the play log first and then to the caller's. As the wrapper is
        // installed in every case, launch() calls it without testing it.
        log->note(text);
        if (also) also(text);
    };
    if (!seams_.openRecording) {
        seams_.openRecording = [sessions = paths_.sessions()](GameSession& session) {
            // A session that cannot be recorded runs unrecorded, without a message.
            try {
                session.world->recorder = std::make_shared<SessionRecorder>(sessions, session);
            } catch (const std::exception&) {
                session.world->recorder.reset();
            }
        };
    }
    if (!seams_.offerCrashReport) seams_.offerCrashReport = [this] { offerCrashReport(); };
    if (!seams_.loadSave) {
        // A save folder is loaded as it is; a save file is unpacked into a fresh folder of
        // its own (the archive is checked whole first), so no level file of an earlier
        // save opened under the same name leaks into this one.
        seams_.loadSave = [](const std::shared_ptr<GameResources>& resources, const std::filesystem::path& save,
                             const std::filesystem::path& unpackInto) {
            // An empty unpack folder is how loadSave() says that the save is already a folder.
            if (unpackInto.empty()) return GameSession::fromNativeState(resources, save);
            const Bytes bytes = readWholeFile(save);
            // The archive is first unpacked in memory and its game compared. Both steps come
            // before remove_all, so a save that either of them rejects by throwing leaves the
            // earlier unpacked folder untouched.
            refuseOtherGame(SaveExtras::gameOf(Im1::unpack(bytes).files), resources->identity(), "this save");
            std::filesystem::remove_all(unpackInto);
            Im1::unpack(bytes, unpackInto);
            return GameSession::fromNativeState(resources, unpackInto);
        };
    }
    host_->observePlay = [log = playLog_](World& world) { log->observe(world); };
    // A level autosave when the world says one is due, noted in the play log.
    host_->autosave = [log = playLog_](World& world, const std::filesystem::path& folder) {
        WorldSaving saving(world, [](const World& w) { return w.levelAutosaveDue(); });
        Autosave::saveIfDue(saving, folder, [&log](const std::string& line) { log->note(line); },
                            std::chrono::system_clock::now());
    };
    // The controls model is made on first use by controls(). Until then there is nothing to
    // capture a button for, and the answer is false.
    shellInput_->capturePadButton = [this](PadButton button) { return controls_ && controls_->captureButton(button); };
}

std::optional<std::string> AppShell::env(const std::string& name) const { return env_(name); }

// Needs the shell to be owned by a shared_ptr already, since the host and the queued callbacks get
// weak pointers to it. The leftovers of an earlier run are dealt with before a folder is opened;
// open() only queues the load, so no session can start while this runs.
void AppShell::launch(const std::optional<std::filesystem::path>& folderArgument) {
    host_->platform = weak_from_this();
    seams_.playLogNote("Quorvane " + BuildInfo::buildStamp());
    const bool crashed = playLog_->previousEndedUnexpectedly();
    if (crashed) BugReport::keepCrashedRecording(paths_.logs);
    // A save or autosave killed before its rename left its temporary file behind; the
    // folders are the program's own, and no save is in progress before the game starts.
    // And a load killed before its new session stood left the slot's earlier unpacked
    // folder moved aside. Each game keeps its files in a folder of its own below these.
    for (const std::filesystem::path& root : {paths_.saves(), paths_.autosaves()}) {
        std::vector<std::filesystem::path> folders{root};
        std::error_code error;
        // Uses the forms that report errors by code, so a root that does not exist simply gives no
        // subfolders. Just one level is listed, and links are left out so that the clean-up does
        // not follow them to other places.
        for (std::filesystem::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
            if (entry->is_directory(error) && !entry->is_symlink(error)) folders.push_back(entry->path());
        }
        for (const std::filesystem::path& folder : folders) {
            removeAbandonedTemporaries(folder);
            // Folders moved aside by a load are looked for below the saves only; the autosave
            // folders get just the temporary-file clean-up.
            if (root == paths_.saves()) SavePart::removeAbandonedLoads(folder);
        }
    }
    // Only the default art folder is rearranged; one named by the user is left alone.
    if (!env("QUORVANE_HD_PACK")) migrateHiResPack(paths_.hiRes());
    loadBindings();

    // Every folder offered, in order: the command line or the environment, then the
    // folder stored from the last folder dialog. The first valid one opens.
    std::vector<std::filesystem::path> candidates;
    // A folder on the command line hides QUORVANE_DATA altogether, even if that folder turns out
    // not to be valid. The stored folder is added in either case as the last resort.
    if (folderArgument && !folderArgument->empty()) {
        candidates.push_back(*folderArgument);
    } else if (const auto data = env("QUORVANE_DATA"); data && !data->empty()) {
        candidates.emplace_back(*data);
    }
    if (const auto stored = store_.string("GameFolderPath"); stored && !stored->empty()) {
        candidates.emplace_back(*stored);
    }
    bool opened = false;
    for (const auto& path : candidates) {
        const GameFolder folder(path);
        if (folder.isValid()) {
            open(folder);
            // Set even if open() refuses the folder for missing files. open() has then reported
            // the problem itself, and no further candidate is tried.
            opened = true;
            break;
        }
    }
    if (!opened) {
        // The first folder offered is the one the user meant for this run.
        if (candidates.empty()) {
            showEmptyState(std::nullopt);
        } else {
            showEmptyState(HostText::folderGone(candidates.front().string()));
        }
    }
    // After the resource load queued above, so the offer comes over the first game.
    if (crashed) {
        std::weak_ptr<AppShell> weak = weak_from_this();
        window_.queue([weak] {
            if (const auto self = weak.lock()) self->seams_.offerCrashReport();
        });
    }
}

void AppShell::showEmptyState(const std::optional<std::string>& problem) {
    window_.showEmptyState(problem);
    window_.setTitle("Quorvane");
}

// A cancelled dialog arrives as no path and changes nothing. The folder stored and opened is the
// one the search found, which need not be the one chosen.
void AppShell::openChosenFolder(const std::optional<std::filesystem::path>& chosen) {
    if (!chosen || chosen->empty()) return;
    const std::optional<GameFolder> found = GameFolderSearch::find(*chosen);
    if (!found) {
        window_.showAlert(HostText::notAGameFolder(folderName(*chosen)));
        return;
    }
    // Stored before the data check, so that a refused folder is still remembered.
    store_.set(SettingsValue(found->url.string()), "GameFolderPath");
    open(*found);
}

// A folder with missing files is turned away before any member changes, so a game already open
// carries on after the alert; without one, the empty state says what is missing. Once past that
// check, everything derived from the previous folder is replaced or cleared.
void AppShell::open(const GameFolder& folder) {
    const GameDataReport report = seams_.checkData ? seams_.checkData(folder) : GameData::check(folder);
    if (seams_.playLogNote) seams_.playLogNote(report.summary());
    if (!report.missing.empty()) {
        const std::string name = folderName(folder.url);
        if (!game_) {
            showEmptyState(HostText::incompleteEmptyState(name, report.missing));
        } else {
            window_.showAlert(HostText::incompleteAlert(name, report.missing));
        }
        return;
    }
    dataReport_ = report;
    game_ = folder;
    if (art_) art_->setGame(game_);
    // The viewer addresses rooms by their index in this list, so current_ has to be set again
    // whenever the list changes.
    cams_ = folder.list("ROOMS", "CAM");
    try {
        levels_.emplace(folder);
    } catch (const std::exception& error) {
        // Losing the index does not stop the folder from opening: the camera viewer then shows its
        // rooms without a camera or figures.
        levels_.reset();
        log_->error("game", std::string("level index: ") + error.what());
    }
    // Stages are looked up by level name in showCurrent(). Entries left from the previous folder
    // would be found under the same names and shown with the new folder's rooms.
    assets_.clear();
    stages_.clear();
    room_.reset();
    settings_ = std::make_shared<Settings>(Settings::load(folder));
    // Without the file, or with a damaged one, the game's own pointer is not drawn; a
    // missing file is the data check's to report.
    mouseShapes_.reset();
    if (folder.resolve("DATA/MOUSE.SHP")) {
        try {
            mouseShapes_.emplace(MouseShapes::load(folder));
            if (const std::string problem = mouseShapes_->problem(); !problem.empty()) log_->error("game", problem);
        } catch (const std::exception& error) {
            mouseShapes_.reset();
            log_->error("game", error.what());
        }
    }
    // The user's stored values go over the folder's. This comes before onChange is set, so
    // applying them cannot write them back through it.
    settings_->apply(store_);
    {
        // The callback belongs to the settings object, so holding that object strongly here would
        // be a cycle that keeps it alive for good.
        std::weak_ptr<Settings> weak = settings_;
        SettingsStore* store = &store_;
        settings_->onChange = [weak, store] {
            if (const auto settings = weak.lock()) settings->save(*store);
        };
    }
    const std::optional<std::string> camera = env("QUORVANE_CAMERA");
    // The first room stands if no camera is named or the name matches none.
    current_ = 0;
    if (camera) {
        // Names are compared in upper case and without the extension, so a value of abc finds
        // ABC.CAM.
        const std::string wanted = pyUpper(*camera);
        for (size_t i = 0; i < cams_.size(); ++i) {
            const std::string stem = std::filesystem::path(cams_[i]).stem().string();
            if (pyUpper(stem) == wanted) {
                current_ = i;
                break;
            }
        }
    }
    window_.showView();
    resources_.reset();
    // The old session ends now, not when the load has finished. Until then running() gives null
    // and redrawGame() does nothing.
    host_->session.reset();
    window_.setTitle("Quorvane — Loading…");
    // A folder opened again before this load runs makes this load stale: only the
    // latest folder's load builds resources.
    const uint64_t generation = ++openGeneration_;
    std::weak_ptr<AppShell> weak = weak_from_this();
    window_.queue([weak, folder, camera, report, generation] {
        // If a folder is opened twice before the queue runs, the first task holds generation 1
        // while the counter says 2, so it does nothing; the second matches and loads. The weak
        // pointer covers a shell that has gone in the meantime.
        const auto self = weak.lock();
        if (self && self->openGeneration_ == generation) self->loadResources(folder, camera, report);
    });
}

// Builds the resources, then starts the viewer, a saved game or a new game, in that order of
// precedence. If the resources cannot be built, a named camera still opens the viewer, which reads
// its rooms through game_ and does not use resources_; without a camera the empty state returns.
void AppShell::loadResources(const GameFolder& folder, const std::optional<std::string>& camera,
                             const GameDataReport& report) {
    try {
        resources_ = std::make_shared<GameResources>(folder);
    } catch (const std::exception& error) {
        resources_.reset();
        log_->error("game", std::string("game data: ") + error.what());
        if (!camera) {
            showEmptyState(HostText::unreadableData(folderName(folder.url)));
            window_.showAlert(HostText::unreadableAlert(error.what(), folder.displayPath()));
            return;
        }
        showCameraViewer();
        offerUnknownDataNotice(report, folder);
        return;
    }
    // Has to follow the creation of resources_, whose identity supplies the key to store under.
    rememberGameFolder(folder);
    if (camera) {
        showCameraViewer();
    } else if (const auto load = env("QUORVANE_LOAD"); load && !load->empty()) {
        // With the fallback on, a save that cannot be loaded at launch leads to a new game and not
        // to an alert.
        loadSave(*load, true);
    } else {
        newGame();
    }
    offerUnknownDataNotice(report, folder);
}

// Keeps one path for each game identity, so another folder of the same game replaces the earlier
// entry. The store is written only if the entry changes.
void AppShell::rememberGameFolder(const GameFolder& folder) {
    SettingsValue::Dictionary known = store_.dictionary(knownGameFolders).value_or(SettingsValue::Dictionary());
    std::error_code error;
    // Made absolute and tidied so that different spellings compare equal: from /a, the path
    // games/../b is stored as /a/b.
    const std::string path = std::filesystem::absolute(folder.url, error).lexically_normal().string();
    if (error) return;
    const auto entry = known.find(resources_->identity().id);
    // The type is tested first because std::get throws on a value of another type. An entry that
    // is not a string counts as different and is overwritten.
    if (entry != known.end() && std::holds_alternative<std::string>(entry->second.value) &&
        std::get<std::string>(entry->second.value) == path)
        return;
    known.insert_or_assign(resources_->identity().id, SettingsValue(path));
    store_.set(SettingsValue(std::move(known)), knownGameFolders);
}

// Shows the notice once for a given folder and list of unknown files. Just the latest fingerprint
// is stored, so opening a different folder with unknown files and then coming back shows it again.
void AppShell::offerUnknownDataNotice(const GameDataReport& report, const GameFolder& folder) {
    if (report.unknown.empty()) return;
    const std::string fingerprint = HostText::unknownDataFingerprint(folder.url.string(), report.unknown);
    if (store_.string("DataNoticeShown") == fingerprint) return;
    store_.set(SettingsValue(fingerprint), "DataNoticeShown");
    // The game stays suspended until the notice is closed; the callback takes this back.
    setReportOpen(true);
    std::weak_ptr<AppShell> weak = weak_from_this();
    window_.showNotice(HostText::unknownDataNotice(report.unknown), [weak] {
        if (const auto self = weak.lock()) self->setReportOpen(false);
    });
}

// Callers get a share of the session, so the one they hold lives on while start() puts another in
// its place. It is null before a game starts and in the camera viewer.
std::shared_ptr<GameSession> AppShell::running() const { return host_->session; }

// The new session is built completely before start() replaces the current one, so if building
// fails, a game already running goes on.
void AppShell::newGame() {
    if (!resources_) {
        window_.beep();
        return;
    }
    std::shared_ptr<GameSession> session;
    try {
        session = GameSession::newGame(resources_);
    } catch (const std::exception& error) {
        log_->error("game", std::string("new game: ") + error.what());
        window_.showAlert({"A new game couldn’t be started.", error.what()});
        return;
    }
    start(session);
}

bool AppShell::unattended() const {
    const ShellAutomation a = ShellAutomation::read(env_);
    return a.shotPath || a.crashAfter;
}

// Made on first use and remembered, including a failure, which is kept as an empty path and not
// tried again. savesRoot() and autosavesRoot() then use the user's own folders.
const std::filesystem::path& AppShell::scratch() const {
    if (!scratch_) {
        std::error_code error;
        std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error) temporary = "/tmp";
        // A name nobody can take first: the shared temporary folder may hold another
        // user's link under any fixed name.
        std::string pattern = (temporary / "quorvane-unattended-XXXXXX").string();
        // mkdtemp writes the name it chose over the X characters in the string itself, hence the
        // writable buffer, and creates the folder with access for the owner only.
        scratch_ = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    return *scratch_;
}

// Removes the scratch folder if this shell made one. The error is dropped because an exception
// must not leave a destructor.
AppShell::~AppShell() {
    if (scratch_ && !scratch_->empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(*scratch_, ignored);
    }
}

// In an unattended run the saves go below the scratch folder, so they do not mix with the user's
// and vanish with the shell.
std::filesystem::path AppShell::savesRoot() const {
    return unattended() && !scratch().empty() ? scratch() / "Saves" : paths_.saves();
}

std::filesystem::path AppShell::autosavesRoot() const {
    return unattended() && !scratch().empty() ? scratch() / "Autosaves" : paths_.autosaves();
}

// Creates the folder if need be. No path comes back without loaded resources, or if the folder
// cannot be made; start() passes that answer on to the world as it is.
std::optional<std::filesystem::path> AppShell::savesDirectory() const {
    if (!resources_) return std::nullopt;
    const std::filesystem::path saves = resources_->identity().folderIn(savesRoot());
    std::error_code error;
    std::filesystem::create_directories(saves, error);
    if (error || !std::filesystem::is_directory(saves, error)) return std::nullopt;
    return saves;
}

// Unlike savesDirectory() this does not create the folder, so openAutosave() can tell from its
// absence that the game has no autosaves yet.
std::optional<std::filesystem::path> AppShell::autosavesDirectory() const {
    if (!resources_) return std::nullopt;
    return resources_->identity().folderIn(autosavesRoot());
}

// Picks the first usable place: beside the saves folder, then XDG_CACHE_HOME, then .cache in HOME,
// then the temporary folder. Relative values of the two variables are passed over, since they
// would depend on the working directory. A file slot.IM1 gets Debug/slot.d there, and files with
// the same stem share one folder, which the default loader empties first.
std::filesystem::path AppShell::unpackFolder(const std::filesystem::path& saveFile) const {
    std::filesystem::path base;
    std::error_code made;
    if (std::filesystem::create_directories(paths_.saves(), made); !made && std::filesystem::is_directory(paths_.saves(), made)) {
        base = paths_.saves().parent_path();
    } else if (const auto cache = env("XDG_CACHE_HOME"); cache && std::filesystem::path(*cache).is_absolute()) {
        base = std::filesystem::path(*cache) / "Quorvane";
    } else if (const auto home = env("HOME"); home && std::filesystem::path(*home).is_absolute()) {
        base = std::filesystem::path(*home) / ".cache" / "Quorvane";
    } else {
        std::error_code error;
        std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        if (error) temp = "/tmp";
        base = temp / "Quorvane";
    }
    return base / "Debug" / (saveFile.stem().string() + ".d");
}

// Loads from a file or a folder and starts the result. Every failure ends in the one handler
// below: it is logged, and then either a new game starts or an alert appears and the current game
// goes on.
void AppShell::loadSave(const std::filesystem::path& save, bool fallBackToNewGame) {
    if (!resources_) return;
    std::shared_ptr<GameSession> session;
    try {
        if (!seams_.loadSave) throw FormatError("saved games cannot be loaded yet");
        std::error_code error;
        // A trailing slash marks a folder even if nothing exists there, so a mistyped folder is
        // not handed to the file unpacker.
        const bool folder = save.native().ends_with('/') || std::filesystem::is_directory(save, error);
        session = seams_.loadSave(resources_, save, folder ? std::filesystem::path() : unpackFolder(save));
        // A null session is turned into an exception so that it takes the same path as a failed
        // load.
        if (!session) throw FormatError("the save holds no game");
    } catch (const std::exception& error) {
        log_->error("game", "QUORVANE_LOAD " + save.string() + ": " + error.what());
        if (seams_.playLogNote) seams_.playLogNote("load failed: " + save.filename().string() + ": " + error.what());
        if (fallBackToNewGame) {
            newGame();
        } else {
            window_.showAlert({"The save couldn’t be opened.", error.what()});
        }
        return;
    }
    start(session);
    log_->info("game", "loaded " + save.string());
}

// New games, opened saves and loads asked for within a game all pass through here. The order
// matters: the world gets its settings and folders before the recorder opens, and the session
// becomes the host's before anything that asks running() for it.
void AppShell::start(std::shared_ptr<GameSession> session) {
    if (!resources_ || !session) return;
    World& world = *session->world;
    world.recordLog = false;
    world.monitors.configureSettings(settings_);
    world.saving.savesDir = savesDirectory();
    host_->setAutosaves(autosavesDirectory());
    world.setReadableText(store_.boolean("ReadableText"));
    session->autoDifficulty = false;
    if (seams_.openRecording) seams_.openRecording(*session);
    host_->session = session;
    shellInput_->sessionStarted();
    world.saving.autosavedLevel = world.level;
    scheduleAutomation(session);
    playLog_->restart();
    if (seams_.playLogNote) seams_.playLogNote("game started: level " + world.level);
    audio_->newGame(resources_->game(), int(settings_->music), settings_->musicDevice, world);
    audio_->setPaused(false);
    // Comes after the audio has been given the new game, since it asks whether the sound failed to
    // start.
    noticeSilence();
    mode_ = Mode::game;
    host_->gameStarted();
    paused_ = false;
    redrawGame();
    startAnimation();
    // A game that starts behind an open dialog or an inactive window stays stopped, whereas a
    // pause from the previous game was lifted above. This also forgets the last time stamp, so the
    // time spent loading is not played as game time.
    pauseLink(suspended_);
    if (seams_.offerArtBuild) window_.queue(seams_.offerArtBuild);
}

void AppShell::noticeSilence() {
    const std::optional<std::string> failure = audio_->startFailure();
    // Shown at most once in the life of the shell. An unattended run is left out because the
    // notice would suspend the game until someone closed it.
    if (!failure || silenceNoticed_ || unattended()) return;
    silenceNoticed_ = true;
    setReportOpen(true);
    std::weak_ptr<AppShell> weak = weak_from_this();
    window_.showNotice({"Quorvane can’t play sound.",
                        "No sound device could be opened (" + *failure +
                            "), so the game is silent. Sound comes back by itself when a device appears."},
                       [weak] {
                           if (const auto self = weak.lock()) self->setReportOpen(false);
                       });
}

// Sets timers for the run's keys, pointer, picture and crash. With a shot after 5 seconds, the
// keys come at 3, the pointer at 4 and the picture at 5. The callbacks hold weak pointers, so they
// neither keep a replaced session alive nor send keys to its successor.
void AppShell::scheduleAutomation(const std::shared_ptr<GameSession>& session) {
    const ShellAutomation a = ShellAutomation::read(env_);
    std::weak_ptr<AppShell> weakSelf = weak_from_this();
    std::weak_ptr<GameSession> weakSession = session;
    // Without a shot this clears the tick an earlier session may have left in the host.
    host_->lastTick = a.shotPath ? a.shotTick : std::nullopt;
    if (a.shotPath) {
        const std::vector<int64_t> keys = a.shotKeys;
        // Cannot go below zero: with a shot after 1 second the keys and the pointer move are both
        // due at once, and the picture a second later.
        window_.after(std::max(a.shotAfter - 2, 0.0), [weakSelf, weakSession, keys] {
            if (!weakSelf.lock()) return;
            for (int64_t code : keys) {
                // Locked again for each key, so the remaining keys are dropped if handling one of
                // them ends the session.
                const auto s = weakSession.lock();
                if (!s) return;
                s->world->keyDown(code, 0);
                s->world->keyUp(code, int64_t(0));
            }
        });
        window_.after(std::max(a.shotAfter - 1, 0.0), [weakSelf] {
            const auto self = weakSelf.lock();
            if (!self) return;
            for (PointerPhase phase : {PointerPhase::up, PointerPhase::move}) {
                // Fetched again for each phase, so the second does not use a world that the first
                // has replaced.
                const auto s = self->running();
                self->input_->handlePointer(319, 199, phase, s ? s->world.get() : nullptr);
            }
        });
        const std::string path = *a.shotPath;
        const std::optional<int64_t> shotTick = a.shotTick;
        const std::optional<std::string> shotWhen = a.shotWhen;
        const bool ofWindow = a.shotOfWindow;
        // After its time the shot waits until its game has got to its tick (while that
        // game runs), the audio taps have recorded their length (a run asked for sound
        // ends with all of it) and its file exists; the log names each wait once.
        auto shoot = std::make_shared<std::function<void()>>();
        // Remembers the last reason for waiting across the retries, which share this string.
        auto awaited = std::make_shared<std::string>();
        *shoot = [weakSelf, weakSession, path, shotTick, shotWhen, ofWindow, awaited, weakShoot = std::weak_ptr(shoot)] {
            const auto self = weakSelf.lock();
            if (!self) return;
            const auto s = weakSession.lock();
            std::string waitingFor;
            // With a tick of 100, the game at 99 waits, at 100 writes the picture and at 101
            // fails. If the session has been replaced or has ended, the wait is skipped and the
            // exact comparison further down decides, so the run does not wait forever for a game
            // that no longer advances.
            if (shotTick && s && self->running() == s && s->world->frames < *shotTick)
                waitingFor = "tick " + std::to_string(*shotTick);
            else if (!self->audio_->tapsFinished())
                waitingFor = "the audio taps to be written";
            else if (std::error_code error; shotWhen && !std::filesystem::exists(*shotWhen, error))
                waitingFor = *shotWhen + " to exist";
            if (!waitingFor.empty()) {
                if (*awaited != waitingFor) self->log_->info("game", "QUORVANE_SHOT " + path + " waits for " + waitingFor);
                *awaited = waitingFor;
                // Retries every tenth of a second. The function knows itself only weakly, since a
                // strong pointer would be a cycle; the waiting timer is what keeps it alive until
                // the next try.
                if (const auto again = weakShoot.lock()) self->window_.after(0.1, [again] { (*again)(); });
                return;
            }
            // A run asked for a picture fails visibly when it gets none.
            if (shotTick && (!s || s->world->frames != *shotTick)) {
                self->log_->error("game", "QUORVANE_SHOT " + path + ": the game did not stay at tick " +
                                              std::to_string(*shotTick));
                self->window_.quit(1);
            } else if (self->window_.writeShot(path, ofWindow)) {
                self->log_->info("game", "QUORVANE_SHOT wrote " + path);
                self->window_.quit(0);
            } else {
                self->log_->error("game", "QUORVANE_SHOT " + path + ": no picture was written (nothing shown yet, or "
                                          "the file could not be written)");
                self->window_.quit(1);
            }
        };
        window_.after(a.shotAfter, [shoot] { (*shoot)(); });
    }
    if (a.crashAfter) {
        window_.after(*a.crashAfter, [weakSelf, weakSession] {
            const auto self = weakSelf.lock();
            const auto s = weakSession.lock();
            // The crash is for the session it was scheduled with. If another game has started
            // since, that game has its own timer.
            if (self && s && self->running() == s) self->window_.crash("QUORVANE_CRASH_AFTER");
        });
    }
}

// Handles one request after another: quit, file error, then a new game in preference to a waiting
// load. The session is fetched again after each step because quitting or showing an alert may have
// ended or replaced it.
void AppShell::quitIfRequested() {
    auto s = running();
    if (s && s->world->exitRequested) terminate();
    s = running();
    if (s) reportFileError(*s->world);
    s = running();
    if (!s) return;
    if (s->world->newGameRequested) {
        newGame();
    } else if (s->world->pendingLoad) {
        // The field is emptied before start() runs, so the same load cannot start twice.
        start(std::exchange(s->world->pendingLoad, nullptr));
    }
}

void AppShell::startPendingLoad() {
    const auto s = running();
    if (s && s->world->pendingLoad) start(std::exchange(s->world->pendingLoad, nullptr));
}

void AppShell::reportFileError(World& world) {
    const std::optional<World::FileError> e = world.saving.takeFileError();
    if (!e) return;
    window_.showAlert(HostText::fileError(e->load, e->slot, e->reason));
}

void AppShell::afterTicks(World& world) {
    // If the window cannot tell which modifiers are down, the step is left out, as treating that
    // as none held would release keys the player is still pressing.
    if (const auto down = window_.modifiersDown()) shellInput_->dropReleasedModifiers(world, *down);
    shellInput_->syncPointer(world);
}

double AppShell::now() { return window_.now(); }

void AppShell::terminate() { window_.quit(0); }

void AppShell::windowWillClose() { audio_->stop(); }

void AppShell::willTerminate() { playLog_->quit(); }

// --- Bug reports and the open panels ---

void AppShell::offerCrashReport() {
    // Suspends the game while the question is open. The button numbers follow the order of the
    // labels, so 0 makes a report and 1 declines.
    setReportOpen(true);
    const ShellDialog offer{"Quorvane quit unexpectedly last time.",
                            "A bug report can include the crash report, the log and a recording of that game, so "
                            "it can be replayed.",
                            {"Make a Bug Report…", "Not Now"},
                            std::nullopt};
    std::weak_ptr<AppShell> weak = weak_from_this();
    window_.askDialog(offer, [weak](int button, const std::string&) {
        const auto self = weak.lock();
        if (!self) return;
        self->setReportOpen(false);
        // Queued, so that the report dialog opens after this one has gone.
        if (button == 0) {
            self->window_.queue([weak] {
                if (const auto shell = weak.lock()) shell->reportBug(true);
            });
        }
    });
}

// The suspension lasts from the question until the report is written or has failed, so the game
// does not move on while its state is being saved. Both buttons reach the line that ends it.
void AppShell::reportBug(bool afterCrash) {
    setReportOpen(true);
    const ShellDialog dialog{"Report a Bug",
                             "Quorvane will make a zip file with where you are in the game, a recent log, a save of "
                             "this moment and a recording of your inputs so the problem can be replayed. Nothing is "
                             "sent anywhere: you attach the file yourself. Say what went wrong (optional):",
                             {"Create Report", "Cancel"},
                             "What happened?"};
    std::weak_ptr<AppShell> weak = weak_from_this();
    window_.askDialog(dialog, [weak, afterCrash](int button, const std::string& comment) {
        const auto self = weak.lock();
        if (!self) return;
        if (button == 0) {
            try {
                const std::filesystem::path zip = self->writeReport(comment, afterCrash);
                self->window_.reveal(zip);
                self->window_.showAlert({"The bug report is ready.",
                                         "It was written to " + zip.string() +
                                             ". Attach that file to your message; nothing has been sent."});
            } catch (const std::exception& error) {
                self->window_.showAlert({"The report couldn’t be created.", error.what()});
            }
        }
        self->setReportOpen(false);
    });
}

// Gathers what is known at this moment and hands it to BugReport::write. Errors are left to the
// caller: reportBug() catches them and shows an alert.
std::filesystem::path AppShell::writeReport(const std::string& comment, bool afterCrash) {
    const auto now = std::chrono::system_clock::now();
    std::vector<std::filesystem::path> crashNotes;
    if (const auto note = CrashNote::newest(paths_.crashes(), now)) crashNotes.push_back(*note);
    const std::optional<std::string> folder =
        game_ ? std::optional<std::string>(folderName(game_->url)) : std::nullopt;
    const std::string app =
        BugReport::appLine(BuildInfo::buildStamp(), BugReport::systemText(), folder, settings_->language, dataReport_,
                           resources_ ? std::optional<std::string>(resources_->identity().id) : std::nullopt);
    // The report says which game it was made in, and, when offered after a crash, that
    // the crashed game's recording is the one to replay.
    BugReport::About about;
    if (resources_) about.game = resources_->identity();
    std::error_code kept;
    if (afterCrash && std::filesystem::is_directory(paths_.logs / "Session.crashed", kept)) about.replay = "Session.crashed";
    const auto s = running();
    // In the viewer, or without a session, the world is null and the report is made without a
    // save.
    World* world = s && mode_ == Mode::game ? s->world.get() : nullptr;
    std::optional<WorldSaving> saving;
    if (world) saving.emplace(*world, nullptr);
    const PlayLog& log = *playLog_;
    // Captures a reference to a local and a plain pointer to the world, so this function object
    // must not be kept after the call.
    const BugReport::ReportText text = [&log, world](const std::string& appLine, const std::string& said) {
        return log.report(world, appLine, said);
    };
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) temporary = "/tmp";
    return BugReport::write(temporary, paths_.reports(), saving ? &*saving : nullptr, text, app, comment, paths_.logs,
                            crashNotes, now, about);
}

// Spells out the upper and lower case of both letters, four forms in all, for file panels whose
// patterns distinguish case.
std::vector<std::string> AppShell::saveFilePatterns() { return {"*.IM1", "*.im1", "*.Im1", "*.iM1"}; }

bool AppShell::isSaveFileName(const std::filesystem::path& file) {
    // Accepts any case, as in a.im1. A file named just .IM1 is refused: the library treats a
    // leading dot as part of the stem, so such a name has no extension.
    return pyUpper(file.extension().string()) == ".IM1" && !file.stem().empty();
}

void AppShell::openAutosave() {
    // The open game's own autosaves; without a game, or before its first autosave, the
    // folder of every game's.
    std::optional<std::filesystem::path> folder = autosavesDirectory();
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) folder = paths_.autosaves();
    chooseSave("Choose an autosave to continue from.", folder, std::nullopt);
}

void AppShell::openSaveFile() { chooseSave("Choose a save file (.IM1) to open.", std::nullopt, "debug: open save file"); }

void AppShell::chooseSave(const std::string& message, const std::optional<std::filesystem::path>& directory,
                          const std::optional<std::string>& logNote) {
    FileChoice choice;
    choice.message = message;
    choice.directory = directory;
    choice.patterns = saveFilePatterns();
    std::weak_ptr<AppShell> weak = weak_from_this();
    window_.chooseFile(choice, [weak, logNote](const std::optional<std::filesystem::path>& chosen) {
        const auto self = weak.lock();
        // A name typed into the panel may name any file: only save files are opened.
        if (!self || !chosen || !isSaveFileName(*chosen)) return;
        if (logNote) self->seams_.playLogNote(*logNote + " " + chosen->filename().string());
        // Without the fallback, a save that fails to load leaves the current game running and
        // shows an alert.
        self->loadSave(*chosen, false);
    });
}

// --- Frame pacing, redraw and suspension ---

void AppShell::startAnimation() {
    // The link is made once and then kept. Later calls do nothing, so from then on its pause state
    // changes through pauseLink() alone.
    if (linkMade_) return;
    linkMade_ = true;
    window_.startDisplayLink();
    linkPaused_ = paused_;
    window_.setDisplayLinkPaused(paused_);
}

// May be called before the link exists; the window is then left alone. Setting the stamp to 0
// makes the next displayTick() take its time as a new start, so the length of the pause is not
// counted.
void AppShell::pauseLink(bool paused) {
    linkPaused_ = paused;
    if (linkMade_) window_.setDisplayLinkPaused(paused);
    lastStamp_ = 0;
}

void AppShell::displayTick(double stamp) {
    if (paused_ || lastStamp_ == 0) {
        lastStamp_ = stamp;
        return;
    }
    const double dt = std::min(0.25, stamp - lastStamp_);
    if (mode_ == Mode::game) {
        host_->advance(std::max(dt, 0.0));
    } else {
        // The viewer animates at 30 pictures a second whatever the display does, and draws only
        // when that picture number changes: on a 60 Hz display, about every second frame.
        const int64_t before = int64_t(std::floor(animTime_ * 30));
        animTime_ += std::max(dt, 0.0);
        if (int64_t(std::floor(animTime_ * 30)) != before) redraw();
    }
    lastStamp_ = stamp;
}

// Draws the running game's current picture. framebuffer_ keeps it as the world rendered it, while
// applyPresentation() works on the copy; the high-resolution picture is made from the unchanged
// one.
void AppShell::redrawGame() {
    const auto s = running();
    if (!s) return;
    s->world->picture.renderPresentation(framebuffer_);
    // The editor's pointer shape: the arrow at the game pointer, outside movies.
    if (editorCursor_ && !s->world->flicOpen() && mouseShapes_) {
        const InputRouter::Point p = input_->pointerPosition();
        mouseShapes_->draw(0, p.x, p.y, framebuffer_);
    }
    Framebuffer shown = framebuffer_;
    // The same picture from the pack of the scale the window fits; never with the
    // editor's pointer, which is drawn at 1x only.
    const int scale = editorCursor_ || !art_ ? 0
                                             : PaletteShader::fittingArtScale(window_.drawableWidth(),
                                                                               window_.drawableHeight(),
                                                                               window_.correctAspect(), artScale_);
    // A scale of 0 ends the test before art_ is touched, which matters because art_ may be null.
    // If no high-resolution picture can be made, the plain one is presented.
    const bool hiRes = scale != 0 && s->world->picture.hiResFrame(framebuffer_, art_->pack(scale), hiRes_);
    s->world->picture.applyPresentation(shown, hiRes ? &hiRes_ : nullptr);
    if (hiRes) window_.presentHiRes(shown, hiRes_);
    else window_.present(shown);
    updateGameTitle();
}

// The pointer is not owned, so the object has to outlive the shell or be taken away again with a
// null. It is told the current game at once because open() may already have run.
void AppShell::setArt(ArtBuilds* art) {
    art_ = art;
    if (art_) art_->setGame(game_);
}

void AppShell::setArtScale(int scale) {
    // Scales other than 2 and 4 switch the art off, so 3 becomes 0.
    artScale_ = scale == 2 || scale == 4 ? scale : 0;
    redrawGame();
}

// A whole number under ArtScale settles the matter, even one that means off, so a stored 0 wins
// over HighResolutionArt and QUORVANE_HD. Those two are asked only if no such number is stored,
// and both mean scale 2.
int AppShell::storedArtScale(const SettingsStore& store, const Environment& env) {
    if (const auto stored = store.object("ArtScale"); stored && std::holds_alternative<int64_t>(stored->value)) {
        const int64_t s = std::get<int64_t>(stored->value);
        return s == 2 || s == 4 ? int(s) : 0;
    }
    if (store.boolean("HighResolutionArt")) return 2;
    if (env && env("QUORVANE_HD")) return 2;
    return 0;
}

void AppShell::updateGameTitle() {
    const auto s = running();
    if (!s) return;
    // A monitor screen covers the room, so the title names the screen, not the camera.
    const World& world = *s->world;
    const std::string name = world.monitor() ? world.monitor()->name : world.currentCamera().value_or("—");
    std::string title = "Quorvane — " + name;
    if (showTick_) title += " · tick " + std::to_string(s->vm->tick);
    // This runs on every redraw, so the window is touched only if the text differs.
    if (title != window_.title()) window_.setTitle(title);
}

void AppShell::toggleTickTitle() {
    showTick_ = !showTick_;
    updateGameTitle();
}

bool AppShell::shouldSuspend() const {
    return !active_ || minimized_ || settingsOpen_ || reportOpen_ || buildSheetOpen_;
}

void AppShell::updateSuspended() { setSuspended(shouldSuspend()); }

// Acts on a change only. Ending the suspension goes back to the player's own pause: a game paused
// before the settings were opened is still paused when they close.
void AppShell::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    host_->setSuspended(suspended, mode_ == Mode::game);
    pauseLink(suspended ? true : paused_);
}

void AppShell::setActive(bool active) {
    active_ = active;
    // Going away suspends at once; coming back weighs every other reason too.
    if (!active) {
        setSuspended(true);
    } else {
        updateSuspended();
    }
}

void AppShell::setMinimized(bool minimized) {
    minimized_ = minimized;
    if (minimized) {
        setSuspended(true);
    } else {
        updateSuspended();
    }
}

void AppShell::setSettingsOpen(bool open) {
    settingsOpen_ = open;
    updateSuspended();
}

void AppShell::setReportOpen(bool open) {
    reportOpen_ = open;
    updateSuspended();
}

void AppShell::setBuildSheetOpen(bool open) {
    buildSheetOpen_ = open;
    updateSuspended();
}

// --- The camera viewer ---

void AppShell::showCameraViewer() {
    // Ends the current game, so going back to play needs a new game or a load. It works without
    // resources_, which is why loadResources() can fall back to it.
    mode_ = Mode::viewer;
    host_->session.reset();
    audio_->setPaused(true);
    paused_ = false;
    showCurrent();
    pauseLink(suspended_);
}

// Reads the current room and draws it. The level's stage and camera are extras: without them the
// background is still shown. An empty room list, or no open folder, leaves everything as it was.
void AppShell::showCurrent() {
    if (!game_ || current_ >= cams_.size()) return;
    const std::string file = cams_[current_];
    const std::string name = std::filesystem::path(file).stem().string();
    try {
        const CAMFile cam(game_->read("ROOMS/" + file));
        Room room{std::make_shared<Compositor>(cam), std::nullopt, nullptr};
        const std::string upper = pyUpper(name);
        if (levels_) {
            // Two lookups: the room's name gives its level's name, and that gives the level. A
            // miss in either ends at the same end iterator, so one test below covers both.
            const auto owner = levels_->cameraLevel.find(upper);
            const auto level = owner == levels_->cameraLevel.end() ? levels_->levels.end()
                                                                    : levels_->levels.find(owner->second);
            if (level != levels_->levels.end()) {
                // Stages are kept by level, so paging through the rooms of one level builds its
                // stage once.
                auto stage = stages_.find(level->first);
                if (stage == stages_.end()) {
                    try {
                        stage = stages_.emplace(level->first, std::make_shared<Stage>(level->second, *game_, assets_))
                                    .first;
                    } catch (const std::exception&) {
                        // Not kept: the next room of this level tries again.
                    }
                }
                if (stage != stages_.end()) room.stage = stage->second;
                if (const auto camera = level->second.cameras.find(upper); camera != level->second.cameras.end()) {
                    room.camera = camera->second;
                }
            }
        }
        // Set once everything has been read. If something throws before this, no half-filled room
        // is left behind.
        room_ = std::move(room);
    } catch (const std::exception& error) {
        room_.reset();
        // A damaged picture shows black, whatever palette the last room left.
        framebuffer_ = Framebuffer{};
        window_.beep();
        log_->info("game", "camera viewer: ROOMS/" + file + ": " + error.what());
    }
    redraw();
    window_.setTitle("Quorvane — " + name);
    startAnimation();
}

void AppShell::redraw() {
    // Without a room, framebuffer_ is presented as it stands, which after a failed read is the
    // black picture.
    if (room_) {
        std::vector<DrawFigure> figures;
        if (room_->camera && room_->stage) {
            // Uses the same 30 a second as displayTick(), so the picture number drawn is the one
            // whose change caused the redraw.
            figures = room_->stage->figures(*room_->camera, int64_t(std::floor(animTime_ * 30)));
        }
        room_->compositor->render(room_->camera, figures, {}, {}, framebuffer_);
    }
    window_.present(framebuffer_);
}

void AppShell::previousCamera() {
    const size_t n = cams_.size();
    if (n == 0) return;
    // The count is added before subtracting because the index is unsigned: with 5 rooms, 0 becomes
    // (0 + 5 - 1) % 5 = 4.
    current_ = (current_ + n - 1) % n;
    showCurrent();
}

void AppShell::nextCamera() {
    const size_t n = cams_.size();
    if (n == 0) return;
    current_ = (current_ + 1) % n;
    showCurrent();
}

void AppShell::togglePause() {
    paused_ = !paused_;
    // Lifting the pause does not start the display link while the game is suspended for another
    // reason.
    pauseLink(paused_ || suspended_);
}

}  // namespace quorvane

namespace quorvane {

MenuState AppShell::menuState() const {
    MenuState m;
    m.viewer = mode_ == Mode::viewer;
    m.folderOpen = game_.has_value();
    m.rooms = cams_.size();
    m.resourcesLoaded = resources_ != nullptr;
    const auto s = running();
    m.session = s != nullptr && mode_ == Mode::game;
    m.paused = paused_;
    m.muted = audio_->muted();
    if (settings_->musicDevice)
        m.musicDevice = *settings_->musicDevice == MusicArrangement::adlib ? "adlib" : "generalMIDI";
    m.language = settings_->language;
    m.correctAspect = window_.correctAspect();
    m.fullScreen = window_.fullScreen();
    m.readableText = store_.boolean("ReadableText");
    m.showTick = showTick_;
    // m.session already implies that s is not null, and it is tested first, so the world is not
    // reached without a game.
    m.godMode = m.session && s->world->godMode();
    m.editorCursor = editorCursor_;
    m.artScale = artScale_;
    m.building = art_ && art_->building();
    if (art_) m.buildStatus = art_->statusTitle();
    return m;
}

void AppShell::applyStoredMenuState() {
    audio_->setMuted(store_.boolean("Muted"));
    // Set directly and not through setArtScale(), which would also redraw.
    artScale_ = storedArtScale(store_, env_);
}

// The result says whether the action is one the shell handles. A disabled item counts as handled
// and does nothing; false is for unknown names, and for the art actions while no art object is
// set.
bool AppShell::perform(const MenuItem& item) {
    const std::string& a = item.action;
    // Checked again at this moment, because the state may have changed since the menu was last
    // drawn.
    if (!ShellMenus::enabled(item, menuState())) return true;
    if (a == "newGame") newGame();
    else if (a == "toggleMute") toggleMute();
    else if (a == "chooseMusicDevice") chooseMusicDevice(item.tag);
    else if (a == "chooseLanguage") chooseLanguage(item.tag);
    else if (a == "toggleAspect") toggleAspect();
    else if (a == "toggleReadableText") toggleReadableText();
    else if (a == "togglePause") togglePause();
    else if (a == "previousCamera") previousCamera();
    else if (a == "nextCamera") nextCamera();
    else if (a == "showCameraViewer") showCameraViewer();
    else if (a == "toggleTickTitle") toggleTickTitle();
    else if (a == "toggleEditorCursor") toggleEditorCursor();
    else if (a == "toggleGodMode") toggleGodMode();
    else if (a == "refillHealth") refillHealth();
    else if (a == "reportBug") reportBug();
    else if (a == "openAutosave") openAutosave();
    else if (a == "openSaveFile") openSaveFile();
    else if (a == "chooseArtScale" && art_) art_->chooseArtScale(std::atoi(item.tag.c_str()));
    else if (a == "showBuildSheet" && art_) art_->showBuildSheet();
    else if (a == "stopBuilding" && art_) art_->stopBuilding();
    else return false;
    return true;
}

void AppShell::toggleMute() {
    const bool muted = !audio_->muted();
    audio_->setMuted(muted);
    store_.set(SettingsValue(muted), "Muted");
}

void AppShell::chooseMusicDevice(const std::string& tag) {
    // Any tag other than adlib selects General MIDI.
    const MusicArrangement device = tag == "adlib" ? MusicArrangement::adlib : MusicArrangement::generalMIDI;
    settings_->musicDevice = device;
    settings_->persist();
    const auto s = running();
    audio_->setMusicDevice(device, s ? s->world.get() : nullptr);
}

void AppShell::chooseLanguage(const std::string& code) {
    // With a game running, the change goes through its world; otherwise the settings are changed
    // and kept here.
    if (const auto s = running()) {
        s->world->monitors.setLanguage(code);
    } else {
        settings_->language = code;
        settings_->persist();
    }
    if (seams_.playLogNote) seams_.playLogNote("language " + code);
}

void AppShell::toggleReadableText() {
    const bool on = !store_.boolean("ReadableText");
    // Stored first, so it lasts without a game too: start() reads it back for the next session.
    store_.set(SettingsValue(on), "ReadableText");
    if (const auto s = running()) s->world->setReadableText(on);
}

void AppShell::toggleAspect() {
    const bool on = !window_.correctAspect();
    window_.setCorrectAspect(on);
    store_.set(SettingsValue(on), "CorrectAspect");
}

void AppShell::toggleGodMode() {
    const auto s = running();
    if (!s || mode_ != Mode::game) return;
    const bool on = !s->world->godMode();
    s->world->setGodMode(on);
    if (seams_.playLogNote) seams_.playLogNote(std::string("debug: god mode ") + (on ? "on" : "off"));
}

void AppShell::refillHealth() {
    const auto s = running();
    if (!s || mode_ != Mode::game) return;
    s->world->refillHealth();
    if (seams_.playLogNote) seams_.playLogNote("debug: refill health");
}

void AppShell::toggleEditorCursor() {
    editorCursor_ = !editorCursor_;
    redrawGame();
}

// Names a picture after the level and a UTC time. Time 0 with no game gives "Quorvane
// 1970-01-01T000000.png".
std::string AppShell::frameFileName(int64_t unixSeconds) const {
    const auto s = running();
    const std::string level = s ? s->world->level : "Quorvane";
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const int64_t days = unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
    // The days were rounded down, also before 1970, so this stays between 0 and 86399: for -1 the
    // day is -1 and the second 86399, which is 23:59:59.
    const int64_t secs = unixSeconds - days * 86400;
    // Moves the count to start at 1 March of year 0. With years beginning in March, the leap day
    // is the last day of its year and does not shift the months before it. The calendar repeats
    // every 400 years, or 146097 days, which is the era below.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. For 1 January 1970, z is 719468, era 4 and
    // doe 135080; this gives (135080 - 92 + 3 - 0) / 365 = 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, each five months have 153 days, which this and the next line use to split the
    // day of the year. In the example doy is 306, so mp is 1532 / 153 = 10 and d is 306 - 306 + 1
    // = 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they need one more:
    // 369 + 1600 + 1 = 1970.
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char stamp[112];
    // The time is written without colons, which some file systems do not allow in names.
    std::snprintf(stamp, sizeof stamp, "%04lld-%02lld-%02lldT%02lld%02lld%02lld", (long long)y, (long long)m,
                  (long long)d, (long long)(secs / 3600), (long long)(secs / 60 % 60), (long long)(secs % 60));
    return level + " " + stamp + ".png";
}

void AppShell::loadBindings() {
    // No world is passed because launch() calls this before any session exists.
    input_->setBindings(BindingsMigration::load(store_), nullptr);
    // If no pad bindings are stored, the router keeps those it has.
    if (const auto pad = StoredBindings::loadPad(store_)) input_->setPadBindings(*pad, nullptr);
}

// Made on first request from the bindings then in force. Afterwards changes flow the other way,
// from the model through the two callbacks to the router and the store.
ControlsModel& AppShell::controls() {
    if (!controls_) {
        controls_ = std::make_unique<ControlsModel>(input_->bindings(), input_->padBindings());
        // The shell owns the model, so a strong pointer in its callbacks would keep both alive for
        // good.
        const std::weak_ptr<AppShell> weak = weak_from_this();
        controls_->onChange = [weak](const KeyBindings& b) {
            if (const auto s = weak.lock()) s->keyBindingsChanged(b);
        };
        controls_->onPadChange = [weak](const PadBindings& b) {
            if (const auto s = weak.lock()) s->padBindingsChanged(b);
        };
    }
    return *controls_;
}

// The router takes the new keys at once, together with the running world if there is one, and they
// are then stored for the next launch.
void AppShell::keyBindingsChanged(const KeyBindings& bindings) {
    const auto s = running();
    input_->setBindings(bindings, s ? s->world.get() : nullptr);
    StoredBindings::save(bindings, store_);
}

void AppShell::padBindingsChanged(const PadBindings& bindings) {
    const auto s = running();
    input_->setPadBindings(bindings, s ? s->world.get() : nullptr);
    StoredBindings::save(bindings, store_);
}

}  // namespace quorvane
