/*
 * Sets up a game whose script loops for ever, then plays and records it with input that is the
 * same on every run. The recorder is attached before the first key or tick and detached after the
 * last.
 */
#include "support/RecordedSession.h"

#include <random>

#include "core/replay/SessionRecorder.h"

namespace quorvane::test {

void addRecordedSessionScripts(SyntheticGame& game) {
    game.scripts.variable("_roll", "0");
    game.writeLists();
    game.script("START.SCP",
                "{ GAME\n"
                "  CREATEFIGURE \"PLAYER\" \"DUMMY\" \"GUARD\"\n"
                ":LOOP\n"
                "  _roll = RANDOM(1, 1000)\n"
                "  WAIT 7\n"
                "  JUMP LOOP\n"
                "}\n");
}

std::shared_ptr<GameSession> recordSession(const SyntheticGame& game, const std::filesystem::path& folder,
                                           int64_t ticks) {
    const std::shared_ptr<GameSession> session = GameSession::newGame(game.resources());
    World& world = *session->world;
    const auto recorder = std::make_shared<SessionRecorder>(folder, *session);
    world.recorder = recorder;
    // Up, down, left, right; space; C; a letter; Escape.
    static constexpr int64_t keys[] = {72, 80, 75, 77, 57, 46, 30, 1};
    // The standard fixes this generator's sequence, and plain remainders, unlike the library's
    // distributions, give the same picks with every compiler.
    std::mt19937 random(2024);
    for (int64_t t = 0; t < ticks; ++t) {
        // Cases 6 to 11 send nothing, so about half the ticks bring no input. Adding a draw
        // anywhere shifts all later picks.
        switch (random() % 12) {
            case 0: world.keyDown(keys[random() % 4], 0); break;
            case 1: world.keyUp(keys[random() % 4], std::nullopt); break;
            case 2: world.keyEvent(keys[4 + random() % 3], 0); break;
            case 3: world.setKeyMods(int64_t(random() % 2) * 2); break;
            case 4: world.keyUp(keys[random() % 4], 0); break;
            case 5:
                if (random() % 20 == 0) world.releaseKeys();
                break;
            default: break;
        }
        session->tick();
        // Counting from t + 1 puts the first checkpoint after 300 full ticks, at t = 299.
        if ((t + 1) % 300 == 0) recorder->checkpoint(world);
    }
    recorder->close();
    // Detaching lets the caller tick the session further without reaching the closed recorder.
    world.recorder.reset();
    return session;
}

}  // namespace quorvane::test
