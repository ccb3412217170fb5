// A world on the synthetic game driven by the real script machine, for tests of the
// world's statements and functions: the world is built for level "TITLE", a script
// machine is made with the world as its engine (which attaches it) and the level's
// scripts are loaded. Tests then load more blocks written as script text and run them
// with the current figure and item they choose.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/script/ScriptVM.h"
#include "core/world/World.h"
#include "support/SyntheticGame.h"

namespace quorvane::test {

class ScriptedWorld {
public:
    // `prepare` may change the synthetic game before its resources are read.
    explicit ScriptedWorld(const std::function<void(SyntheticGame&)>& prepare = {});

    SyntheticGame game;
    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm;

    // Loads script text (whole blocks) into the machine.
    void load(std::string_view source);
    // Loads "{ TEST<n>\n" + body + "}\n" as a new block and runs it at once with the
    // context; the process, which stays readable after it ended.
    ScriptProcessPtr run(std::string_view body, const ScriptContext& context = {});
    // The value a script computes for the expression (through local ~0).
    ScriptValue value(std::string_view expression, const ScriptContext& context = {});
    // Runs the machine's ticks.
    void ticks(int64_t count);

    // A context with that current figure (and item).
    static ScriptContext as(std::optional<std::string> figure, std::optional<std::string> item = std::nullopt);

private:
    int blocks_ = 0;
};

}  // namespace quorvane::test
