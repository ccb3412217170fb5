// GameSession: one running game — a World and the ScriptVM that runs the level's scripts
// against it. A session is made for a new game, for a loaded save or for a replay, and
// is replaced whole when another game starts; the host calls `tick` 30 times a second
// and asks `pictureHoldDue` whether a full-screen picture that just appeared must stay up.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/world/GameResources.h"
#include "core/world/World.h"

namespace quorvane {

struct SaveState;

class GameSession final {
public:
    // How long the host holds a newly shown full-screen picture, in seconds.
    static constexpr double pictureHold = 2.0;

    // A world for the level (its first level load may fail), the script definitions of
    // the game, a script machine on the world, and the level's scripts loaded. Throws
    // the failure of any of these; no session exists then.
    GameSession(std::shared_ptr<GameResources> resources, const std::string& level, std::optional<std::string> camera,
                std::optional<std::filesystem::path> stateDirectory);
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // A new game: a session at level "TITLE"; `configure` (when given) sets it up before
    // any of its scripts run; then the event "TITLE_LOAD" fires and the block "GAME"
    // starts, owned by "global".
    static std::shared_ptr<GameSession> newGame(std::shared_ptr<GameResources> resources,
                                                const std::function<void(GameSession&)>& configure = {});

    // A session continuing the save in `directory` (the unpacked form of an .IM1): the
    // saved level and camera, the saved globals, log lists and camera state, and the
    // figures, items and kernel tasks of the save. The session keeps the folder as its
    // `origin`. Throws FormatError for a save that does not read or does not fit the
    // game, std::system_error for a folder that cannot be read, and the failures of
    // building the world and the script machine; nothing is kept then.
    static std::shared_ptr<GameSession> fromNativeState(std::shared_ptr<GameResources> resources,
                                                        const std::filesystem::path& directory);
    // The last step of fromNativeState: figures, items and script processes from the
    // save; the restored script processes by the kernel slot they were saved in.
    std::map<int64_t, std::shared_ptr<ScriptProcess>> restore(const SaveState& save);

    // One game tick: the script machine's tick, the world's step, and the automatic
    // difficulty choice while `autoDifficulty` is on. Never throws.
    void tick();
    // Whether a full-screen picture with art must be held now: only on the first check
    // after the options dialog that was open at the last check closed, so that the key
    // that closed the dialog does not also skip the picture; never while a movie is
    // loaded. Every call records whether a dialog is open, for the next one.
    bool pictureHoldDue();

    const std::shared_ptr<World> world;
    const std::shared_ptr<ScriptVM> vm;
    // While on, every tick answers an open difficulty page of the options dialog.
    bool autoDifficulty = true;
    // The save folder the session was restored from; set by the saved-game restore.
    std::optional<std::filesystem::path> origin;

private:
    bool dialogWasOpen_ = false;
};

}  // namespace quorvane
