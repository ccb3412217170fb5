// World: its answers to the script machine (paused, scene alive, object keys, enemies,
// the referent of a process, the end of each walk), the small services every dispatch
// uses (the player, warnings, figure assets) and the argument helpers of the dispatch.
// The glue between the options dialog and the world is the monitor part's
// (monitor/WorldOptions.cpp).
#include <algorithm>
#include <limits>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

// --- Engine answers ---

bool World::paused() const { return options_ && !options_->closed && !options_->resumed; }

// The value is dropped because paused() is worked out from the options dialog on each call, so
// there is no flag here to store.
void World::setPaused(bool value) { (void)value; }

bool World::sceneAlive() const { return picture.show.flic && picture.show.flic->running; }

// An empty name comes back as it is. Otherwise the key is the upper-cased name, except that PLAYER
// in any case is swapped for playerName_ when one is set, and that name is returned as stored.
std::string World::objectKey(const std::string& name) const {
    if (name.empty()) return name;
    const std::string key = pyUpper(name);
    return key == "PLAYER" && playerName_ ? *playerName_ : key;
}

// Only the upper-cased name is cached; the PLAYER swap is made on each call, so a changed
// playerName_ takes effect without touching the cache. The result refers into the figure's cache
// or playerName_, so copy it if it must outlive a change to either.
const std::string& World::objectKeyOf(const Figure& figure) const {
    FigureLookups::Upper& known = figure.lookups.upper;
    if (known.name != figure.name) {
        known.upper = pyUpper(figure.name);
        known.name = figure.name;
    }
    return known.upper == "PLAYER" && playerName_ ? *playerName_ : known.upper;
}

const ScriptRecord* World::objectRecordOf(const Figure& figure, const ScriptVM& machine) const {
    const std::string& key = objectKeyOf(figure);
    const ObjectRecords& objects = machine.objects;
    FigureLookups::Record& known = figure.lookups.record;
    // A record found stays while the stamp does; a key found missing stays missing while
    // nothing was added either.
    if (known.stamp == objects.stamp() && (known.record != nullptr || known.size == objects.size()) &&
        known.key == key) {
        return known.record;
    }
    // Misses are cached too, as a null record. If a key was missing at 12 objects and a 13th is
    // added, the size test fails and the search runs again. The stored key catches a renamed
    // figure or a new player name.
    const auto found = objects.find(key);
    known.record = found == objects.end() ? nullptr : &found->second;
    known.stamp = objects.stamp();
    known.size = objects.size();
    known.key = key;
    return known.record;
}

// The cached radius holds for one name, type and world serial; a change in any of them asks the
// resources again.
int64_t World::personalRadius(const Figure& figure) {
    FigureLookups::Radius& known = figure.lookups.radius;
    if (known.world != serial_ || known.name != figure.name || known.type != figure.type) {
        known.value = resources->figureProp(figure.name, figure.type, "PERSONAL_RADIUS", 45);
        known.name = figure.name;
        known.type = figure.type;
        known.world = serial_;
    }
    return known.value;
}

// A missing figure, a figure without an enemy and an enemy with an empty name all give nullopt, so
// a returned name is never empty.
std::optional<std::string> World::enemy(const std::optional<std::string>& of) const {
    if (!of || of->empty()) return std::nullopt;
    const auto* found = figures.find(objectKey(*of));
    if (!found || !(*found)->enemy || (*found)->enemy->empty()) return std::nullopt;
    return (*found)->enemy;
}

// The current figure outranks the current item. If curFig names a figure that isn't there, the
// result is empty and the item is not tried.
World::Referent World::referent(const ScriptProcess& process) const {
    if (process.curFig && !process.curFig->empty()) {
        const auto* found = figures.find(*process.curFig);
        return Referent{found ? *found : nullptr, nullptr};
    }
    if (process.curItem && !process.curItem->empty()) {
        const auto* found = items.find(*process.curItem);
        return Referent{nullptr, found ? *found : nullptr};
    }
    return {};
}

// The pointer shares ownership of the figure or item but loses its type, so the result alone
// doesn't tell which of the two it is.
ScriptReferent World::processReferent(ScriptProcess& process) {
    const Referent r = referent(process);
    if (r.figure) return std::static_pointer_cast<void>(r.figure);
    if (r.item) return std::static_pointer_cast<void>(r.item);
    return {};
}

void World::endOfWalk() {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return;
    for (const std::shared_ptr<Figure>& f : figures.values()) {
        // The idle motion waits for a later tick than the one it was noted in: noted at 40, it
        // stays pending at 40 and starts at 41.
        if (!f->pendingIdle || f->pendingIdle->tick >= machine->tick) continue;
        // The name is copied first because the reset discards the pending entry that holds it.
        const std::string idle = f->pendingIdle->name;
        f->pendingIdle.reset();
        f->setMotion(idle, true, false, true, false);
    }
}

// --- World services ---

void World::warn(const std::string& text) {
    // Each text is kept once, in order of first appearance, so callers may report the same problem
    // repeatedly.
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(text);
}

void World::reportScripts(const std::vector<ScriptFilePtr>& files) {
    for (const ScriptFilePtr& file : files) {
        for (const std::string& line : file->failureReport()) warn(line);
    }
}

void World::reportResourceProblems() {
    for (const std::string& problem : resources->problemsSince(resourceProblemsSeen_)) {
        warn(problem);
        // Advances for repeated texts too, since it counts the problems read, not the warnings
        // added.
        ++resourceProblemsSeen_;
    }
    // What a running screen met since: a text archive or a font read on first use.
    if (monitor_) {
        for (const std::string& problem : monitor_->takeProblems()) warn("monitor " + monitor_->name + ": " + problem);
    }
    if (options_ && options_->monitor) {
        for (const std::string& problem : options_->monitor->takeProblems()) warn("options dialog: " + problem);
    }
}

std::shared_ptr<WorldAssets> World::asset(const std::string& type) {
    std::shared_ptr<WorldAssets> found = resources->asset(type);
    // A damaged body file would otherwise make its figures vanish without a word. A type
    // without a body description is no figure type at all; its callers say so.
    if (!found) {
        const auto failure = resources->assetFailure(type);
        if (failure && resources->game().resolve("BODY/" + type + ".BED")) warn("figure type " + type + ": " + *failure);
    }
    return found;
}

int64_t World::machineTick() const {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    return machine ? machine->tick : 0;
}

// Returns false when the machine is gone or has no such block. Without a player the block is still
// spawned, with curFig left unset.
bool World::runAsPlayer(const std::string& block) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine || machine->blocks.count(block) == 0) return false;
    ScriptContext context;
    if (const std::shared_ptr<Figure> p = player()) context.curFig = p->name;
    context.owner = "level";
    machine->spawn(block, {}, context, true, std::string("level"));
    return true;
}

bool World::forcingReloadOn() const {
    if (forcingReload) return true;
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return false;
    const auto found = machine->globals.find("_forcing_reload");
    // Only a nonzero integer global counts; a string such as "1" leaves it off.
    return found != machine->globals.end() && found->second.isInt() && found->second.asInt() != 0;
}

// --- Argument helpers ---

std::string World::argText(const ScriptValue& value) {
    switch (value.kind()) {
        case ScriptValue::Kind::integer: return std::to_string(value.asInt());
        case ScriptValue::Kind::str: return value.asStr();
        case ScriptValue::Kind::list: return pyRepr(value);
    }
    return std::string();
}

// Keeps one text per argument, so positions match args: 3 and "bob" give "3" and "BOB".
std::vector<std::string> World::upperArgTexts(const std::vector<ScriptValue>& args) {
    std::vector<std::string> texts;
    for (const ScriptValue& v : args) texts.push_back(pyUpper(argText(v)));
    return texts;
}

// Skips arguments that aren't strings, so positions may differ from args: 3 and "bob" give just
// "BOB".
std::vector<std::string> World::stringArgs(const std::vector<ScriptValue>& args) {
    std::vector<std::string> texts;
    for (const ScriptValue& v : args) {
        if (v.isStr()) texts.push_back(pyUpper(v.asStr()));
    }
    return texts;
}

// Compares exactly, so the texts must already be upper-cased. The index is into texts.
std::optional<size_t> World::playerIndex(const std::vector<std::string>& texts) {
    const auto found = std::find(texts.begin(), texts.end(), "PLAYER");
    if (found == texts.end()) return std::nullopt;
    return size_t(found - texts.begin());
}

// Counts the set bits at positions from to to, both included, as if the sign bit went on forever.
// For -1 from 60 to 70 the loop finds 4 and the sign part adds 7, giving 11.
int64_t World::bitCount(int64_t value, int64_t from, int64_t to) {
    if (from > to || to < 0) return 0;
    const int64_t start = std::max<int64_t>(from, 0);
    int64_t count = 0;
    // The loop stops at 63 because shifting a 64-bit value by 64 or more is undefined.
    for (int64_t p = start; p < 64 && p <= to; ++p) count += (uint64_t(value) >> p) & 1;
    // Every position from 64 on reads the sign bit.
    if (to >= 64 && value < 0) {
        const int64_t more = to - std::max<int64_t>(start, 64) + 1;
        // Caps the sum instead of overflowing: -1 from 0 to the largest int64_t has 64 counted
        // already and would pass the maximum by one.
        if (more > std::numeric_limits<int64_t>::max() - count) return std::numeric_limits<int64_t>::max();
        count += more;
    }
    return count;
}

}  // namespace quorvane
