#include "support/CompleteGame.h"

#include <system_error>

namespace quorvane::test {

namespace {

void build(SyntheticGame& game) {
    game.walkingPlayer("  WAIT 30\n  EXIT\n");
    game.startingSaves();
}

}  // namespace

CompleteGame::CompleteGame() { build(game); }

CompleteGame::CompleteGame(const std::filesystem::path& root) {
    build(game);
    // The game is built in the temporary folder, then copied into `root`, with the
    // starting saves beside it.
    std::filesystem::create_directories(root);
    const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(game.builder.root(), root, options);
    const std::filesystem::path gamedat = game.builder.root().parent_path() / "GAMEDAT";
    std::error_code none;
    if (std::filesystem::exists(gamedat, none)) {
        std::filesystem::copy(gamedat, std::filesystem::absolute(root).parent_path() / "GAMEDAT", options);
    }
}

std::vector<PlayStep> CompleteGame::playthrough() { return {}; }

int64_t CompleteGame::endTick() { return 60; }

int64_t CompleteGame::saveTick() { return 10; }

std::vector<std::string> CompleteGame::expectedEvents() { return {"event TITLE_LOAD", "exit"}; }

std::vector<std::string> CompleteGame::observedEvents(const World& world) {
    std::vector<std::string> out;
    for (const World::FiredEvent& event : world.events) out.push_back("event " + event.block);
    for (const World::LevelLoad& load : world.levelLoads) out.push_back("level " + load.level);
    if (world.exitRequested) out.push_back("exit");
    return out;
}

void play(GameSession& session, const std::vector<PlayStep>& steps, int64_t until) {
    size_t next = 0;
    while (next < steps.size() && steps[next].tick < session.world->frames) ++next;
    while (session.world->frames < until) {
        World& world = *session.world;
        while (next < steps.size() && steps[next].tick == world.frames) steps[next++].act(world);
        session.tick();
    }
}

}  // namespace quorvane::test
