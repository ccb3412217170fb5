// INTERIM: stand-ins until the level loading and figure creation branch lands.
#include <cmath>

#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

std::shared_ptr<Figure> World::figure(const std::optional<std::string>& name) {
    if (!name || name->empty()) return nullptr;
    std::string key = pyUpper(*name);
    // playerName_ is used as it stands, after the upper-casing, so it must already be in upper
    // case to match a key.
    if (key == "PLAYER" && playerName_) key = *playerName_;
    // This comes before the registry lookup, so a killed figure that is still registered is not
    // found.
    if (killedFigures.count(key)) return nullptr;
    const auto* found = figures.find(key);
    return found ? *found : nullptr;
}

void World::stopFigure(Figure& figure, bool tasks) {
    // A death that is still playing runs to its end; once finished it can be stopped like another
    // motion.
    if (figure.motion == "DIE" && !figure.finished) return;
    if (!figure.frames || figure.frames->empty()) return;
    if (tasks) figure.confront.reset();
    figure.idleRequest = !figure.noIdle;
    figure.stopMotion();
}

// The answer is in degrees from -180 to 180. At heading 0 a point with a smaller y lies straight
// ahead at 0, and one with a larger x at 90. The figure must have a position, because it is read
// unchecked.
double World::relAngle(const Figure& figure, const Vec3& point) {
    const double dx = point[0] - (*figure.pos)[0];
    const double dy = point[1] - (*figure.pos)[1];
    const double rad = figure.heading / 57.29577951308232;
    const double s = std::sin(rad), c = std::cos(rad);
    return std::atan2(c * dx - s * dy, -(s * dx + c * dy)) * 57.29577951308232;
}

std::vector<PhysBox> World::physBoxes() const { return {}; }

void World::warn(const std::string& text) {
    // Each text is kept once, so a script that repeats a failing call adds a single entry.
    for (const std::string& w : warnings) if (w == text) return;
    warnings.push_back(text);
}

void World::fireEvent(const std::string& name) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine || machine->blocks.count(name) == 0) return;
    events.push_back(FiredEvent{machine->tick, name});
    machine->spawn(std::string_view(name), {}, ScriptContext{}, true, std::string("level"));
}

std::optional<std::string> World::recordOptionAction(const std::optional<std::string>& action) {
    if (!action) return std::nullopt;
    optionActions.push_back(OptionAction{machineTick(), *action});
    return action;
}

void World::chooseDefaultDifficulty() {}

int64_t World::machineTick() const {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    return machine ? machine->tick : 0;
}

std::string World::objectKey(const std::string& name) const {
    // Unlike figure(), this does not look at killedFigures, so the script record of a dead figure
    // can still be reached.
    if (name.empty()) return name;
    const std::string key = pyUpper(name);
    return key == "PLAYER" && playerName_ ? *playerName_ : key;
}

}  // namespace quorvane
