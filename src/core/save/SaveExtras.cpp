// SaveExtras: the engine's own member of a save, written as JSON and read back strictly
// (a member that does not read fails with a FormatError naming it and the field), then
// laid over a session restored from the DOS files.
#include "core/save/SaveExtras.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/formats/FormatError.h"
#include "core/replay/Sha256.h"
#include "core/script/ScriptArithmetic.h"
#include "core/script/ScriptCode.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"
#include "core/world/GameSession.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

namespace {

// The DOS task kernel keeps ticks in 16 bits; only longer waits need the extras.
constexpr int64_t kernelTicks = 65535;

[[noreturn]] void bad(const std::string& what) { throw FormatError(std::string(SaveExtras::member) + ": " + what); }

const json& field(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end()) bad(std::string("no field \"") + name + "\"");
    return *found;
}

int64_t integer(const json& value, const std::string& name) {
    if (!value.is_number_integer()) bad("\"" + name + "\" is not a whole number");
    return value.get<int64_t>();
}

// The ticks left of a process's own wait on time, as the save writer counts them.
std::optional<int64_t> ticksLeft(const ScriptProcess& p, int64_t tick) {
    if (p.waitOn || !p.pending.empty()) return std::nullopt;
    const bool until = p.waitPred && p.waitKind == ScriptProcess::WaitKind::until;
    return std::max<int64_t>((until ? std::max(p.wake, p.waitUntil) : p.wake) - tick, 0);
}

}  // namespace

Bytes SaveExtras::encode() const {
    json processList = json::array();
    for (const auto& [handle, process] : processes) {
        json entry{{"handle", handle}};
        if (process.wait) entry["wait"] = *process.wait;
        json loops = json::array();
        for (const auto& [index, passes] : process.loops) loops.push_back(json::array({index, passes}));
        entry["loops"] = loops;
        processList.push_back(entry);
    }
    const json document{{"format", 1},
                        {"script", script},
                        {"nextHandle", nextHandle},
                        {"figureOrder", figureOrder},
                        {"processes", processList}};
    const std::string text = document.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    return Bytes(text.begin(), text.end());
}

SaveExtras SaveExtras::parse(ByteView bytes) {
    json document;
    try {
        document = json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& error) {
        bad(std::string("not JSON (") + error.what() + ")");
    }
    if (!document.is_object()) bad("not a JSON object");
    if (integer(field(document, "format"), "format") != 1) bad("unknown format");
    SaveExtras out;
    const json& script = field(document, "script");
    if (!script.is_string()) bad("\"script\" is not a text");
    out.script = script.get<std::string>();
    out.nextHandle = integer(field(document, "nextHandle"), "nextHandle");
    const json& order = field(document, "figureOrder");
    if (!order.is_array()) bad("\"figureOrder\" is not a list");
    for (const json& key : order) {
        if (!key.is_string()) bad("\"figureOrder\" holds a value that is not a text");
        out.figureOrder.push_back(key.get<std::string>());
    }
    const json& list = field(document, "processes");
    if (!list.is_array()) bad("\"processes\" is not a list");
    for (const json& entry : list) {
        if (!entry.is_object()) bad("a process is not a JSON object");
        const int64_t handle = integer(field(entry, "handle"), "handle");
        Process process;
        if (const auto wait = entry.find("wait"); wait != entry.end()) {
            process.wait = integer(*wait, "wait");
            if (*process.wait < 0) bad("process " + std::to_string(handle) + ": \"wait\" is negative");
        }
        const json& loops = field(entry, "loops");
        if (!loops.is_array()) bad("process " + std::to_string(handle) + ": \"loops\" is not a list");
        for (const json& loop : loops) {
            if (!loop.is_array() || loop.size() != 2) {
                bad("process " + std::to_string(handle) + ": a loop is not a pair of numbers");
            }
            process.loops.emplace_back(integer(loop[0], "loops"), integer(loop[1], "loops"));
        }
        if (!out.processes.emplace(handle, std::move(process)).second) {
            bad("process " + std::to_string(handle) + " is listed twice");
        }
    }
    return out;
}

SaveExtras SaveExtras::of(const World& world, const ScriptVM& machine, ByteView scriptDat) {
    SaveExtras out;
    out.script = Sha256::hex(scriptDat);
    out.nextHandle = machine.nextHandle;
    for (const std::string& key : world.figures.keys()) out.figureOrder.push_back(pyUpper(key));
    for (const ScriptProcessPtr& p : machine.processes()) {
        if (p->done) continue;
        Process process;
        // The kernel holds at most 16 bits of ticks, and a timed wait due now as one tick.
        const std::optional<int64_t> left = ticksLeft(*p, machine.tick);
        const bool timed = p->block && !p->block->file() && p->block->name == "TIMED";
        if (left && (*left > kernelTicks || (timed && *left == 0))) process.wait = left;
        if (p->code) {
            const std::vector<Ins>& code = p->code->ins();
            for (const auto& [ins, passes] : p->loops) {
                if (p->code->holds(*ins)) process.loops.emplace_back(int64_t(ins - code.data()), passes);
            }
            std::sort(process.loops.begin(), process.loops.end());
        }
        if (process.wait || !process.loops.empty()) out.processes.emplace(p->handle, std::move(process));
    }
    return out;
}

bool SaveExtras::apply(const SaveExtras& extras, GameSession& session, ByteView scriptDat) {
    if (extras.script != Sha256::hex(scriptDat)) return false;
    World& world = *session.world;
    ScriptVM& machine = *session.vm;

    // The handles the saved game had given out stay given out (the DOS files count the
    // kernel's own tasks among them too); the next one is never below a live process's.
    int64_t next = extras.nextHandle;
    for (const ScriptProcessPtr& p : machine.processes()) {
        next = std::max(next, p->handle < std::numeric_limits<int64_t>::max() ? p->handle + 1 : p->handle);
    }
    machine.nextHandle = next;

    // The saved order first, then any figure it does not name, in the order they have.
    OrderedMap<std::shared_ptr<Figure>> ordered;
    std::map<std::string, std::string> byUpper;
    for (const std::string& key : world.figures.keys()) byUpper.emplace(pyUpper(key), key);
    for (const std::string& upper : extras.figureOrder) {
        const auto found = byUpper.find(upper);
        if (found == byUpper.end() || ordered.contains(found->second)) continue;
        ordered.set(found->second, *world.figures.find(found->second));
    }
    for (const std::string& key : world.figures.keys()) {
        if (!ordered.contains(key)) ordered.set(key, *world.figures.find(key));
    }
    world.figures = std::move(ordered);

    for (const ScriptProcessPtr& p : machine.processes()) {
        const auto found = extras.processes.find(p->handle);
        if (found == extras.processes.end() || p->done) continue;
        const Process& saved = found->second;
        if (saved.wait && !p->waitOn && p->pending.empty()) p->wake = ScriptArithmetic::later(machine.tick, *saved.wait);
        if (!p->code) continue;
        const std::vector<Ins>& code = p->code->ins();
        for (const auto& [index, passes] : saved.loops) {
            if (index < 0 || index >= int64_t(code.size())) continue;
            const Ins& ins = code[size_t(index)];
            if (ins.own == Ins::Own::loop && passes > 0) p->loops[&ins] = passes;
        }
    }
    return true;
}

}  // namespace quorvane
