// GameHost: drives the running GameSession at 30 ticks a second from the platform's
// display callback. Each call of `advance` logs the world's new warnings, runs the
// whole ticks the elapsed time holds on the TickClock (at most eight, with the picture
// hold), and after the batch pauses audio while the options dialog shows, lets the
// platform report a save or load failure and resynchronise its input, and asks for a
// redraw. A tick is the script machine's tick, the world's step, the automatic
// difficulty choice, the play-log and autosave observers and the audio sync; a world's
// request to quit, start a new game or load a save ends the batch and goes to the
// platform, which answers by replacing the session (or quitting).
//
// The platform makes one host for the run, sets `platform` and `log`, and for each game
// sets `session` and calls `gameStarted()`. The platform owns the host; the host holds
// the platform weakly. Main thread only; `advance` must not be called re-entrantly.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/world/GameSession.h"
#include "host/HostAudio.h"
#include "host/HostLog.h"
#include "host/HostPlatform.h"
#include "host/InputRouter.h"
#include "host/TickClock.h"

namespace quorvane {

class GameHost {
public:
    GameHost(std::shared_ptr<InputRouter> input, std::shared_ptr<HostAudio> audio, std::filesystem::path autosaves,
             std::shared_ptr<HostLog> log = nullptr);
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    // A new session is attached: the clock restarts and no warning counts as logged.
    void gameStarted();
    // Runs the game for dt seconds of host time.
    void advance(double dt);
    // The application lost or regained the user's attention: every held key is
    // released; audio pauses while away and, back in a game, stays paused over an
    // open options dialog.
    void setSuspended(bool suspended, bool inGame);

    std::shared_ptr<GameSession> session;
    std::shared_ptr<HostLog> log;
    std::weak_ptr<HostPlatform> platform;

    // Observers run in every tick after the world's step, in this order: the play
    // log's observation of the world, then the autosave check (given the autosave
    // folder). Unset, they are skipped.
    std::function<void(World&)> observePlay;
    std::function<void(World&, const std::filesystem::path&)> autosave;
    // When set, no tick runs once the world's frame count has reached it: the game
    // holds still after that tick, its picture shown (the unattended shot of a tick).
    std::optional<int64_t> lastTick;

    const std::shared_ptr<InputRouter>& input() const { return input_; }
    const std::shared_ptr<HostAudio>& audio() const { return audio_; }
    const std::filesystem::path& autosaves() const { return autosaves_; }
    // The running game's own autosave folder (each game keeps its autosaves apart);
    // none stops autosaving.
    void setAutosaves(std::optional<std::filesystem::path> folder) { autosaves_ = folder.value_or(std::filesystem::path()); }
    const TickClock& clock() const { return clock_; }
    size_t loggedWarnings() const { return loggedWarnings_; }

    // Whether the game's sound device stands paused after a tick of `world`: while the
    // options dialog holds the game.
    static bool optionsPausing(const World& world);

private:
    bool tick(GameSession& running, HostPlatform& host);

    std::shared_ptr<InputRouter> input_;
    std::shared_ptr<HostAudio> audio_;
    std::filesystem::path autosaves_;
    TickClock clock_;
    size_t loggedWarnings_ = 0;
};

}  // namespace quorvane
