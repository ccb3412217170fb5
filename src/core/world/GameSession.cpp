// GameSession: making a session and a new game, the tick, and the picture hold.
#include "core/world/GameSession.h"

#include "core/script/ScriptDefs.h"

namespace quorvane {

// Members are built in the order the header declares them, world before vm, because the machine is
// made on the finished world. `resources` is copied into the world, not moved, since vm and the
// body still read it.
GameSession::GameSession(std::shared_ptr<GameResources> resources, const std::string& level,
                         std::optional<std::string> camera, std::optional<std::filesystem::path> stateDirectory)
    : world(std::make_shared<World>(resources, level, std::move(camera), std::move(stateDirectory))),
      vm(ScriptVM::make(world, std::make_shared<ScriptDefs>(resources->game()))) {
    world->reportScripts(vm->loadLevel(level, resources->library()));
}

std::shared_ptr<GameSession> GameSession::newGame(std::shared_ptr<GameResources> resources,
                                                  const std::function<void(GameSession&)>& configure) {
    auto session = std::make_shared<GameSession>(std::move(resources), "TITLE", std::nullopt, std::nullopt);
    if (configure) configure(*session);
    session->world->fireEvent("TITLE_LOAD");
    session->vm->spawn(std::string_view("GAME"), {}, std::nullopt, true, std::string("global"));
    return session;
}

void GameSession::tick() {
    // Scripts run first, so the step that follows works on what they changed in this same tick.
    vm->tickOnce();
    world->step();
    if (autoDifficulty) world->monitors.chooseDefaultDifficulty();
}

bool GameSession::pictureHoldDue() {
    const bool was = dialogWasOpen_;
    const bool dialogOpen = world->options() && !world->options()->closed;
    bool due = false;
    if (was && !dialogOpen && !world->picture.show.flic) due = world->picture.shownPictureArt().has_value();
    // Stored whatever the answer, so a closing seen while a movie is loaded is used up, not
    // postponed: checks finding open, closed with a movie, then closed without one give false,
    // false, false.
    dialogWasOpen_ = dialogOpen;
    return due;
}

}  // namespace quorvane
