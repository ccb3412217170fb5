// World: the status lines a bug report opens with, saying where the player was: the
// level, camera, tick and difficulty; god mode; the player's hit points, motion,
// combat mode, heading, position and what it carries; the other figures; the running
// scripts; the last keys and the last warnings.
#include <algorithm>

#include "core/replay/StateText.h"
#include "core/replay/WholeNumber.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// The vector comes by value, so sorting reorders a copy and leaves the caller's list as it was. No
// parts give an empty string, and the separator stands only between parts.
std::string joined(std::vector<std::string> parts, const std::string& separator, bool sorted) {
    if (sorted) std::sort(parts.begin(), parts.end());
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

std::vector<std::string> ReplayPart::whereAmI() const {
    // The lock holds the script machine for the whole call. When there is none, the difficulty
    // stays "?" and the list of scripts stays empty.
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    std::string difficulty = "?";
    if (machine) {
        const auto found = machine->globals.find("_difficulty_level");
        // Printed in the plain form of a script value, so an integer 2 shows as int(2).
        if (found != machine->globals.end()) difficulty = StateText::plain(found->second);
    }
    std::vector<std::string> out{"Level " + world.level + ", camera " + world.currentCamera().value_or("none") +
                                 ", tick " + std::to_string(world.machineTick()) + ", difficulty " + difficulty};
    if (world.godMode()) out.push_back("God mode: on");

    const std::shared_ptr<Figure> me = world.player();
    if (me) {
        out.push_back(me->name + ": HP " + std::to_string(world.hitPoints(*me)) + ", motion " +
                      me->motion.value_or("none") + ", combat " + (me->combat ? "true" : "false") + ", heading " +
                      wholeNumber(me->heading));
        if (me->pos) {
            const Vec3& p = *me->pos;
            out.push_back("Position (" + wholeNumber(p[0]) + ", " + wholeNumber(p[1]) + ", " + wholeNumber(p[2]) + ")");
        }
        std::vector<std::string> carried;
        for (const std::shared_ptr<Item>& item : world.items.values()) {
            // An item without an owner compares unequal to every name, so it is not listed.
            if (item->owner == me->name) carried.push_back(item->name + " (" + item->slot.value_or("?") + ")");
        }
        out.push_back("Carrying: " + (carried.empty() ? std::string("nothing") : joined(carried, ", ", true)));
    } else {
        out.push_back("No player figure.");
    }

    std::vector<std::string> others;
    for (const std::shared_ptr<Figure>& figure : world.figures.values()) {
        // Pointers are compared, not names. With no player, me is null and every figure that has a
        // position is listed.
        if (figure != me && figure->pos) {
            others.push_back(figure->name + " HP " + std::to_string(world.hitPoints(*figure)));
        }
    }
    out.push_back("Figures: " + (others.empty() ? std::string("none") : joined(others, ", ", true)));

    std::vector<std::string> scripts;
    if (machine) {
        for (const ScriptProcessPtr& process : machine->processes()) {
            // A process without a block has no name to show and is passed over. Two processes on
            // the same block give its name twice.
            if (process->block) scripts.push_back(process->block->name);
        }
    }
    out.push_back("Scripts running: " + joined(scripts, ", ", true));

    std::vector<std::string> keys;
    const std::vector<KeyLogLine>& keyLog = world.keyLog;
    // The size is tested before subtracting because size_t would wrap below zero. With 42 lines
    // the loop starts at index 12 and prints 12 to 41; with 30 or fewer it starts at 0.
    for (size_t i = keyLog.size() > 30 ? keyLog.size() - 30 : 0; i < keyLog.size(); ++i) {
        keys.push_back("t" + std::to_string(keyLog[i].tick) + " " + keyLog[i].action);
    }
    // Left unsorted, since the order of the log is what tells the reader the sequence of keys.
    out.push_back("Last keys: " + joined(keys, ", ", false));

    const std::vector<std::string>& warnings = world.warnings;
    if (!warnings.empty()) {
        // The min keeps the start iterator from falling before begin(). Of 25 warnings, those at
        // index 5 to 24 are kept, in their order.
        const std::vector<std::string> last(warnings.end() - std::ptrdiff_t(std::min<size_t>(20, warnings.size())),
                                            warnings.end());
        out.push_back("Warnings: " + joined(last, " | ", false));
    }
    return out;
}

}  // namespace quorvane
