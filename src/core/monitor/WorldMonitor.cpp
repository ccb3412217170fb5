// MonitorPart: the monitor statements (every "MON_" statement, ADDENTRY and REMOVEENTRY)
// that start and stop the world's running monitor screen, define its elements, move
// its pointer, fill its lists from the game's log and report its events to the
// scripts; the monitor codes the host reads; the two monitor functions; and the four
// functions the world installs in a new screen. Every statement but MON_START acts on
// the running screen and does nothing without one or without its arguments;
// MON_DEFINETEXTAREA and MON_SET_TAB_STOPS are accepted and change nothing. Only a
// screen that cannot be made is reported.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <exception>

#include "core/monitor/MonitorPart.h"
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

}  // namespace

// Turns a tick count into "days-HHMM", with 1800 ticks to the minute, 108000 to the hour and
// 2592000 to the day. For 2705400 ticks, days is 1, hours is 25 - 24 = 1 and minutes is 1503 -
// 1500 = 3, which gives "1-0103". Ticks short of a full minute are dropped.
std::string MonitorPart::formatMonitorTime(int64_t ticks) {
    const int64_t days = ticks / 2592000;
    const int64_t hours = ticks / 108000 - days * 24;
    const int64_t minutes = ticks / 1800 - (ticks / 108000) * 60;
    char text[80];
    std::snprintf(text, sizeof text, "%" PRId64 "-%02" PRId64 "%02" PRId64, days, hours, minutes);
    return text;
}

// Builds and wires the new screen completely before the world gets it, so a failed start leaves
// the world's current monitor as it was.
void MonitorPart::startMonitor(const std::string& name) {
    std::shared_ptr<MonitorScreen> screen;
    try {
        screen = MonitorScreen::open(name, world.resources->game());
        screen->fontSource = GameResources::fontSource(world.resources);
    } catch (const std::exception& failure) {
        world.warn("MON_START " + name + ": " + failure.what());
        return;
    }
    // These problems do not stop the start: each becomes a warning and the screen is still
    // installed.
    for (const std::string& problem : screen->takeProblems()) world.warn("MON_START " + name + ": " + problem);
    screen->setLanguage(world.settings->language);
    // The callbacks below are stored in the screen, so they hold the world only weakly. Each one
    // locks this first and falls back to an empty answer, or to tick 0 for the clock, once the
    // world is gone.
    const std::weak_ptr<World*> held = world.lifeline;
    screen->setVariableResolver(
        [held](const std::string& variable) -> std::optional<std::string> {
            const std::shared_ptr<World*> alive = held.lock();
            if (!alive) return std::nullopt;
            const std::shared_ptr<ScriptVM> machine = (*alive)->vm.lock();
            if (!machine) return std::nullopt;
            // Walks all globals instead of looking the key up, because the names are compared
            // without regard to case. The first match in the map's order wins.
            for (const auto& [key, value] : machine->globals) {
                if (caseInsensitiveEqual(key, variable)) return pyStr(value);
            }
            // A variable the script never set reads as "0", while a missing world or script
            // machine gives none.
            return std::string("0");
        },
        [](int64_t ticks) { return formatMonitorTime(ticks); },
        [held]() {
            const std::shared_ptr<World*> alive = held.lock();
            return formatMonitorTime(alive ? (*alive)->logTime() : 0);
        });
    screen->viewportFrame = [held](const std::string& camera) -> std::shared_ptr<Framebuffer> {
        const std::shared_ptr<World*> alive = held.lock();
        return alive ? (*alive)->picture.viewportFrame(camera) : nullptr;
    };
    // Comes last because it gives the screen away: after the move, the local pointer is empty.
    world.setMonitor(std::move(screen));
}

// Splits the arguments by type, so a position counts only within its own kind: ("LIST", 3, "LOG",
// 5) gives the texts LIST, LOG and the integers 3, 5. Arguments of other types are ignored. The
// order of the branches matters, since those above the test for a missing screen also run without
// one.
void MonitorPart::cmdMonitor(const std::string& name, const Args& args, ScriptProcess& process) {
    std::vector<int64_t> ints;
    std::vector<std::string> texts;
    for (const ScriptValue& arg : args) {
        if (arg.isInt()) ints.push_back(arg.asInt());
        if (arg.isStr()) texts.push_back(arg.asStr());
    }
    // Integers fill up from index 0, so a present I(1) means that I(0) is present too. Branches
    // that need both test only I(1).
    const auto I = [&](size_t i) { return i < ints.size() ? std::optional<int64_t>(ints[i]) : std::nullopt; };
    const std::shared_ptr<MonitorScreen> screen = world.monitor();

    // Logged before the statement is carried out, with or without a screen. A missing number is
    // recorded as none.
    if (name == "MON_CODE" || name == "MON_DESTROYOPTIONS" || name == "MON_SIMULATE") {
        monitorCodes_.push_back(MonitorCode{name, I(0)});
    }
    if (name == "MON_START") {
        if (!texts.empty()) startMonitor(texts[0]);
    } else if (name == "MON_SETITEM") {
        // Without a screen the current item is cleared, but without a text argument it keeps its
        // old value.
        if (!texts.empty()) process.curItem = screen ? screen->selectedItem(texts[0]) : std::nullopt;
    } else if (name == "MON_JUMP") {
        // A script loops on MON_JUMP for events, so with no screen left to ask, its process ends
        // here.
        if (!screen) {
            process.ended = true;
            return;
        }
        const MonitorScreen::Event event = screen->poll();
        process.gotoLabel = event.label;
        if (event.wait >= 1) {
            const std::shared_ptr<ScriptVM> machine = world.vm.lock();
            // The wait is relative to the machine's tick: at tick 500, a wait of 30 holds the
            // process until tick 530. The predicate, the kind and the tick set below describe the
            // same wait and must agree.
            const int64_t until = (machine ? machine->tick : 0) + event.wait;
            process.waitPred = world.untilWait(until);
            process.waitKind = ScriptProcess::WaitKind::until;
            process.waitUntil = until;
        }
    } else if (name == "MON_STOP") {
        world.setMonitor(nullptr);
    } else if (name == "MON_CODE") {
        if (I(0)) world.openOptions(*I(0));
    } else if (name == "MON_DESTROYOPTIONS") {
        // Only marks the dialog as closed; the dialog object stays in the world.
        if (world.options()) world.options()->closed = true;
    } else if (name == "MON_SIMULATE") {
        // Only the low eight bits pass as the key, so 328 (0x148) arrives as 72 (0x48).
        if (I(0) && screen) screen->keyEvent(*I(0) & 0xFF, std::nullopt, true);
    } else if (!screen) {
        // Every branch after this one uses the screen without a check, so a statement that must
        // work without a screen belongs above it.
        return;
    } else if (name == "MON_HIDEALL") {
        screen->hideAll();
    } else if (name == "MON_ENABLEINPUT") {
        if (!I(0)) return;
        screen->inputEnabled = *I(0) != 0;
        // Runs on each enabling, even when input was already on, and hands the pointer's present
        // place to the mouse.
        if (screen->inputEnabled) screen->mouseWarp = screen->pointer;
    } else if (name == "MON_SETPTR") {
        if (!texts.empty()) {
            screen->setPointer(texts[0]);
            for (const std::string& problem : screen->takeProblems()) world.warn("MON_SETPTR: " + problem);
        }
    } else if (name == "MON_SETPTRFRAME") {
        if (I(0)) screen->pointerFrame = *I(0);
    } else if (name == "MON_SETPTRPOS") {
        if (!I(1)) return;
        // An unfinished glide is dropped first, as the position is now set outright. With the
        // limits below, (400, 5) becomes (319, 14).
        screen->glide.reset();
        // Held to the rows and columns the pointer can reach, as every pointer position is.
        screen->pointer = ScreenPoint{std::clamp<int64_t>(*I(0), 0, 319), std::clamp<int64_t>(*I(1), 14, 199)};
    } else if (name == "MON_SETFRAME") {
        if (!texts.empty() && I(0)) screen->setFrame(texts[0], *I(0));
    } else if (name == "MON_DEFINETEXT") {
        if (texts.size() >= 2) screen->defineText(texts[0], texts[1], I(0).value_or(0));
    } else if (name == "MON_DEFINELIST") {
        if (texts.size() < 2) return;
        // The world's logs are looked up by upper-case name, while the screen gets the name as the
        // script wrote it. An unknown log still defines the list, with no entries.
        const std::string log = pyUpper(texts[1]);
        const auto* entries = world.logEntries.find(log);
        const auto times = world.logEntryTimes.find(log);
        screen->defineList(texts[0], texts[1], entries ? *entries : std::vector<std::string>(),
                           times != world.logEntryTimes.end() ? times->second : std::vector<int64_t>());
    } else if (name == "MON_DEFINEBUTTON") {
        if (texts.empty()) return;
        screen->defineButton(texts[0], texts.size() >= 2 ? texts[1] : std::string(), I(0).value_or(0),
                             I(1).value_or(0));
    } else if (name == "MON_MAKEINVENTORY") {
        if (texts.empty()) return;
        std::vector<MonitorScreen::InventoryItem> carried;
        for (const std::shared_ptr<Item>& item : world.items.values()) {
            // Items the player owns but keeps in another slot are left out.
            if (item->owner == world.playerName() && item->slot == "INVENTORY") {
                carried.push_back(MonitorScreen::InventoryItem{item->name, item->type, item->key});
            }
        }
        screen->makeInventory(texts[0], carried);
    } else if (name == "MON_SCROLLLIST") {
        if (!texts.empty() && I(0)) screen->scrollList(texts[0], *I(0));
    } else if (name == "MON_SETSCALE") {
        if (!texts.empty() && I(1)) screen->setScale(texts[0], *I(0), *I(1));
    } else if (name == "MON_DEFINEVIEWPORT") {
        if (texts.size() >= 2) screen->defineViewport(texts[0], texts[1]);
    } else if (name == "ADDENTRY") {
        if (texts.size() >= 2) screen->addEntry(texts[0], texts[1]);
    } else if (name == "REMOVEENTRY") {
        if (texts.size() >= 2) screen->removeEntry(texts[0], texts[1]);
    }
}

// Gives 0 for a missing screen or element as well as for a selection of 0, so a script cannot tell
// these apart.
int64_t MonitorPart::monitorListIndex(const Args& args) const {
    if (!world.monitor()) return 0;
    const std::shared_ptr<MonitorScreen::Element> element =
        world.monitor()->element(args.empty() ? std::string() : pyStr(args[0]));
    return element ? element->selected : 0;
}

// Goes from the element's selected key to the world item, then searches the script blocks named
// after that item for a MONITOR, ART, FRAME statement. Any step that finds nothing leads to 0.
int64_t MonitorPart::monitorItemFrame(const Args& args) const {
    if (!world.monitor()) return 0;
    const std::optional<std::string> key = world.monitor()->selectedItem(pyStr(args[0]));
    const auto* item = key ? world.items.find(*key) : nullptr;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!item || !machine) return 0;
    // The block for the item's own name comes first and so overrides the one for its type. If it
    // holds no fitting statement, the type's block is still searched.
    for (const std::string& blockName : {(*item)->name, (*item)->type}) {
        const auto block = machine->blocks.find(pyUpper(blockName));
        if (block == machine->blocks.end()) continue;
        for (const ScriptStmtPtr& statement : block->second->body) {
            const std::vector<ScriptExpr>& values = statement->args;
            // Three words and a number make four arguments at least, which also keeps the three
            // reads below in range.
            if (values.size() <= 3) continue;
            const auto text = [&](size_t i) { return pyUpper(pyStr(ScriptVM::secondItem(values[i]))); };
            if (text(0) != "MONITOR" || text(1) != "ART" || text(2) != "FRAME") continue;
            // The frame is the last argument, not the fourth: MONITOR, ART, FRAME, 2, 7 gives 7.
            // If it is not an integer, the search goes on with the next statement.
            const ScriptValue last = ScriptVM::secondItem(values.back());
            if (last.isInt()) return last.asInt();
        }
    }
    return 0;
}

}  // namespace quorvane
