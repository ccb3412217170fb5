// The game host: one display frame's worth of ticks and what follows a batch.
#include "host/GameHost.h"

namespace quorvane {

GameHost::GameHost(std::shared_ptr<InputRouter> input, std::shared_ptr<HostAudio> audio,
                   std::filesystem::path autosaves, std::shared_ptr<HostLog> log)
    : log(std::move(log)), input_(std::move(input)), audio_(std::move(audio)), autosaves_(std::move(autosaves)) {}

void GameHost::gameStarted() {
    clock_.reset();
    loggedWarnings_ = 0;
}

// Audio pauses while the options dialog is up, until it closes or resumes the game.
bool GameHost::optionsPausing(const World& world) {
    const auto& dialog = world.options();
    return dialog && !dialog->closed && !dialog->resumed;
}

bool GameHost::tick(GameSession& running, HostPlatform& host) {
    running.tick();
    World& world = *running.world;
    if (observePlay) observePlay(world);
    if (autosave && !autosaves_.empty()) autosave(world, autosaves_);
    audio_->sync(world);
    // The host never clears these: the platform replaces the session in answer.
    if (world.exitRequested) {
        host.terminate();
        return false;
    }
    if (world.newGameRequested) {
        host.startNewGame();
        return false;
    }
    if (world.pendingLoad) {
        host.startPendingLoad();
        return false;
    }
    return true;
}

void GameHost::advance(double dt) {
    if (!session) return;
    const auto host = platform.lock();
    if (!host) return;
    // Keep the session alive for the whole call, even if the platform replaces it.
    const std::shared_ptr<GameSession> running = session;
    World& world = *running->world;

    // Warnings raised by the ticks of one call are logged at the start of the next.
    for (size_t i = loggedWarnings_; i < world.warnings.size(); ++i)
        if (log) log->error("game", world.warnings[i]);
    loggedWarnings_ = world.warnings.size();

    const auto reachedLast = [&] { return lastTick && world.frames >= *lastTick; };
    if (reachedLast()) return;
    bool holdBegan = false;
    bool stoppedAtLast = false;
    const auto outcome = clock_.advance(
        dt, [&] { return host->now(); },
        [&] {
            holdBegan = running->pictureHoldDue();
            return holdBegan;
        },
        [&] {
            if (!tick(*running, *host)) return false;
            stoppedAtLast = reachedLast();
            return !stoppedAtLast;
        });
    if (outcome.kind == TickClock::Outcome::Kind::holding) {
        host->redrawGame();
        return;
    }
    // The batch that reaches the last tick still ends as a batch does: drawn.
    if (outcome.kind == TickClock::Outcome::Kind::stopped && !stoppedAtLast) return;

    audio_->setPaused(optionsPausing(world));
    host->reportFileError(world);
    host->afterTicks(world);
    if (outcome.ticks > 0 || holdBegan || stoppedAtLast) host->redrawGame();
}

void GameHost::setSuspended(bool suspended, bool inGame) {
    input_->clearHeld();
    if (session) session->world->releaseKeys();
    if (suspended)
        audio_->setPaused(true);
    else if (inGame)
        audio_->setPaused(session && optionsPausing(*session->world));
}

}  // namespace quorvane
