/*
 * Sets up a synthetic game with a world on its TITLE level and a script machine driving that
 * world, then feeds test scripts into the running machine. A body is wrapped in a block, loaded
 * and spawned, and an expression is evaluated by assigning it to local 0.
 */
#include "support/ScriptedWorld.h"

namespace quorvane::test {

ScriptedWorld::ScriptedWorld(const std::function<void(SyntheticGame&)>& prepare) {
    // Must run before the resources are taken, so that they are requested from the prepared game.
    if (prepare) prepare(game);
    const std::shared_ptr<GameResources> resources = game.resources();
    world = std::make_shared<World>(resources, "TITLE", std::nullopt, std::nullopt);
    vm = ScriptVM::make(world, std::make_shared<ScriptDefs>(game.folder()));
    vm->loadLevel("TITLE", resources->library());
}

void ScriptedWorld::load(std::string_view source) {
    const std::string name = "LOADED" + std::to_string(++blocks_) + ".scr";
    vm->load(std::make_shared<const DecodedScript>(game.scripts.decoded(source, name)));
}

ScriptProcessPtr ScriptedWorld::run(std::string_view body, const ScriptContext& context) {
    // Uses the number that `load` is about to take, so each block name is new.
    const std::string block = "TEST" + std::to_string(blocks_ + 1);
    load("{ " + block + "\n" + std::string(body) + "}\n");
    return vm->spawn(block, {}, context, true);
}

ScriptValue ScriptedWorld::value(std::string_view expression, const ScriptContext& context) {
    const ScriptProcessPtr process = run("~0 = " + std::string(expression) + "\n", context);
    // Without a process the result is an empty value.
    return process ? process->locals[0] : ScriptValue();
}

void ScriptedWorld::ticks(int64_t count) {
    for (int64_t i = 0; i < count; ++i) vm->tickOnce();
}

ScriptContext ScriptedWorld::as(std::optional<std::string> figure, std::optional<std::string> item) {
    ScriptContext context;
    context.curFig = std::move(figure);
    context.curItem = std::move(item);
    return context;
}

}  // namespace quorvane::test
