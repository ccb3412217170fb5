// SaveWrite, task records: SCRIPT.DAT from the script machine's tasks.
//
// The story of one write: clean records by class come from the starting save set; the
// template's six system slots stay; every task takes the next slot from 6 on (and a
// process with a pending WAIT the slot after it for its wait task); the tasks' waits on
// each other become pairs of slots, from which each record's two lists are made; each
// record is a copy of its class's clean record with the slot, the serial, the lists and
// the kind's own values written in; then come the motion tasks of the figures, and
// finally the kernel's counts, the class counts and the group bitmap are made to agree
// with the slots.
#include "core/save/SaveWrite.h"

#include <algorithm>
#include <cstdio>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/Proc.h"
#include "core/save/SaveBytes.h"
#include "core/save/SaveState.h"
#include "core/text/Text.h"

namespace quorvane::SaveWrite {

namespace {

constexpr int64_t firstTaskSlot = 6;
constexpr int64_t listEnd = 0x408;
constexpr int64_t waitedByFlag = 0x4000;
constexpr int64_t waitsOnFlag = 0x2000;
constexpr int64_t maxTicks = 65535;

constexpr int64_t classWait = 0x6677;
constexpr int64_t classRamp = 0x2EA0;
constexpr int64_t classMotion = 0x46F5;
constexpr int64_t classMissile = 0x47A9;
constexpr int64_t classProc = 0x3031;
constexpr int64_t classTimelineProc = 0x307F;

constexpr int64_t liveTasksAt = 16;

std::string lowerHex(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Writes a field, growing the record with zero bytes when a template is shorter than
// the writer's fields (clean records of the starting save set never are).
void put(Bytes& a, int64_t offset, int64_t value, int width) {
    if (int64_t(a.size()) < offset + width) a.resize(size_t(offset + width), 0);
    putLE(a, size_t(offset), value, width);
}

Bytes u16s(const std::vector<int64_t>& values) {
    Bytes out;
    for (int64_t v : values) {
        const Bytes two = le(v, 2);
        out.insert(out.end(), two.begin(), two.end());
    }
    return out;
}

// The start of a task's part b: list 1, list 2, the owner.
Bytes taskB(const std::vector<int64_t>& l1, const std::vector<int64_t>& l2, int64_t owner) {
    Bytes out = u16s(l1);
    const Bytes second = u16s(l2);
    out.insert(out.end(), second.begin(), second.end());
    const Bytes last = le(owner, 2);
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

int64_t ticks(int64_t value) { return std::clamp<int64_t>(value, 0, maxTicks); }

int64_t oidOf(const std::map<std::string, int64_t>& oids, const std::string& name) {
    const auto found = oids.find(name);
    return found == oids.end() ? 0 : found->second;
}

// Class counts by the class number in byte 8 of each part a.
std::vector<int64_t> classCountsOf(const std::vector<Slot>& slots) {
    std::vector<int64_t> counts(32, 0);
    for (const auto& slot : slots) {
        if (slot.a.size() > 8) ++counts[slot.a[8] & 0x1F];
    }
    return counts;
}

void setLiveTasks(Bytes& kernel, size_t count) {
    if (kernel.size() >= size_t(liveTasksAt + 2)) putLE(kernel, size_t(liveTasksAt), int64_t(count), 2);
}

// The slots waited on and waiting, as (waiter, awaited) pairs.
using WaitPairs = std::vector<std::pair<int64_t, int64_t>>;

struct Lists {
    std::vector<int64_t> l1;
    std::vector<int64_t> l2;
};

Lists listsOf(const WaitPairs& pairs, int64_t slot) {
    Lists out;
    for (const auto& [waiter, awaited] : pairs) {
        if (waiter == slot) out.l1.push_back(awaited);
    }
    for (const auto& [waiter, awaited] : pairs) {
        if (awaited == slot) out.l2.push_back(waiter + waitedByFlag);
    }
    for (const auto& [waiter, awaited] : pairs) {
        if (waiter == slot) out.l2.push_back(awaited + waitsOnFlag);
    }
    if (!out.l1.empty()) out.l1.push_back(listEnd);
    if (!out.l2.empty()) out.l2.push_back(listEnd);
    return out;
}

// Builds the records of one write, keeping the serials and name pointers as it goes.
class Builder {
public:
    Builder(const TaskTemplates& templates, std::vector<std::array<int64_t, 2>>& namePtrs, TaskScriptDat& result,
            std::vector<Slot>& slots)
        : templates_(templates), namePtrs_(namePtrs), result_(result), slots_(slots) {}

    // Part a of class `cls` at `slot` with `serial` and its lists written; `templateClass`
    // is the clean record it starts from.
    Bytes start(int64_t cls, int64_t templateClass, int64_t slot, int64_t serial, const Lists& lists) {
        const auto found = templates_.slots.find(templateClass);
        if (found == templates_.slots.end()) {
            throw FormatError("the shipped GAMEDAT has no task of class 0x" + lowerHex(templateClass));
        }
        Bytes a = found->second.a;
        if (cls == classMissile) {
            a = padded(a, 56);
            a.resize(86, 0);
            put(a, 0, classMissile, 2);
            put(a, 6, 0x10C, 2);
        }
        put(a, 2, slot, 2);
        put(a, 56, serial, 4);
        result_.serials[slot] = serial;
        setLists(a, lists.l1, lists.l2);
        const auto ptr = templates_.ptrs.find(templateClass);
        if (ptr != templates_.ptrs.end() && slot >= 0 && slot < int64_t(namePtrs_.size())) {
            namePtrs_[size_t(slot)] = ptr->second;
        }
        return a;
    }

    void add(int64_t slot, Bytes a, Bytes b) { slots_.push_back(Slot{slot, std::move(a), std::move(b), std::nullopt}); }

    int64_t freshSerial() { return result_.nextSerial++; }

private:
    const TaskTemplates& templates_;
    std::vector<std::array<int64_t, 2>>& namePtrs_;
    TaskScriptDat& result_;
    std::vector<Slot>& slots_;
};

[[noreturn]] void tooManyTasks() { throw FormatError("more tasks than kernel slots"); }

}  // namespace

void setLists(Bytes& a, const std::vector<int64_t>& l1, const std::vector<int64_t>& l2) {
    for (const auto& [base, list] : {std::pair<int64_t, const std::vector<int64_t>*>{22, &l1}, {32, &l2}}) {
        put(a, base + 2, int64_t(list->size()), 2);
        put(a, base + 4, 0, 2);
        put(a, base + 6, 0, 2);
        put(a, base + 8, list->empty() ? 0 : 1, 2);
    }
}

BlockNesting blockNesting(const GameFolder& game, const std::string& script, int64_t block, int64_t pc) {
    const auto path = game.resolve("SCRIPT/" + script);
    if (!path) return {};
    Bytes text;
    try {
        text = readWholeFile(*path);
    } catch (const std::exception&) {
        return {};  // unreadable: as if missing
    }
    const auto headers = scriptHeaders(text);
    if (block < 1 || block > int64_t(headers.size())) return {};
    const size_t start = headers[size_t(block - 1)].position;
    BlockNesting nesting;
    nesting.timeline = headers[size_t(block - 1)].opener == '[';
    const size_t end = size_t(std::clamp<int64_t>(pc, 0, int64_t(text.size())));
    const Bytes body =
        end > start ? withoutLiteralsAndComments(ByteView(text).subspan(start, end - start)) : Bytes{};
    const auto opened = int64_t(std::count(body.begin(), body.end(), '{'));
    const auto closed = int64_t(std::count(body.begin(), body.end(), '}'));
    const int64_t depth = opened + (nesting.timeline ? 1 : 0) - closed;
    nesting.depth = depth < 2 ? 1 : depth;
    return nesting;
}

TaskTemplates taskTemplates(const GameFolder& game) {
    const ScriptDat dat = startingSaveSet(game).script;
    TaskTemplates templates;
    templates.namePtrs = dat.namePtrs;
    for (const auto& slot : dat.slots) {
        const int64_t cls = slot.vtable();
        if (slot.index >= 0 && slot.index < int64_t(dat.namePtrs.size())) {
            templates.ptrs[cls] = dat.namePtrs[size_t(slot.index)];
        }
        if (slot.index < firstTaskSlot || templates.slots.count(cls)) continue;
        if (slot.kind() == SlotKind::proc) {
            const Proc proc = Proc::parse(slot.a, slot.b);
            // A clean process: no lists, no locals, at the top level, no call state.
            const bool clean = proc.l1.empty() && proc.l2.empty() && slot.a.size() >= 127 && slot.a[112] == 0 &&
                               slot.a[65] == 1 &&
                               std::all_of(slot.a.begin() + 117, slot.a.begin() + 127, [](uint8_t c) { return c == 0; });
            if (!clean) continue;
        }
        templates.slots[cls] = slot;
    }
    return templates;
}

TaskScriptDat taskScriptDat(const ScriptDat& templateDat, const GameFolder& game,
                            const std::vector<TaskState>& tasks, const std::map<std::string, int64_t>& oids,
                            const std::map<std::string, std::string>& motions) {
    const TaskTemplates templates = taskTemplates(game);

    std::vector<Slot> slots;
    for (const auto& slot : templateDat.slots) {
        if (slot.index >= 0 && slot.index < firstTaskSlot) slots.push_back(slot);
    }

    // Slots in task order; a pending WAIT takes the slot after its task's.
    std::vector<int64_t> slotOf(tasks.size());
    std::vector<std::optional<int64_t>> waitSlotOf(tasks.size());
    std::map<int64_t, int64_t> slotByHandle;
    int64_t next = firstTaskSlot;
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (next >= ScriptDat::nSlots) tooManyTasks();
        slotOf[i] = next++;
        slotByHandle.emplace(tasks[i].handle, slotOf[i]);
        if (tasks[i].wait != 0) {
            if (next >= ScriptDat::nSlots) tooManyTasks();
            waitSlotOf[i] = next++;
        }
    }

    TaskScriptDat result;
    int64_t largest = 0;
    for (const auto& task : tasks) largest = std::max(largest, task.handle);
    result.nextSerial = largest + 1;

    WaitPairs pairs;
    for (size_t i = 0; i < tasks.size(); ++i) {
        for (int64_t handle : tasks[i].blockers) {
            const auto found = slotByHandle.find(handle);
            if (found != slotByHandle.end()) pairs.emplace_back(slotOf[i], found->second);
        }
        if (waitSlotOf[i]) pairs.emplace_back(slotOf[i], *waitSlotOf[i]);
    }

    std::map<int64_t, int64_t> callerOf;  // called slot -> calling slot
    for (size_t i = 0; i < tasks.size(); ++i) {
        for (int64_t handle : tasks[i].calls) {
            const auto found = slotByHandle.find(handle);
            if (found != slotByHandle.end()) callerOf.emplace(found->second, slotOf[i]);
        }
    }

    // The system slots' name pointers are the template's; a task slot's is its task's,
    // or, when free, the starting save set's. A loaded save's own task slots are not
    // carried on, so that it saves as the game that never loaded does.
    std::vector<std::array<int64_t, 2>> namePtrs = templateDat.namePtrs;
    namePtrs.resize(size_t(ScriptDat::nSlots), {0, 0});
    for (size_t k = size_t(firstTaskSlot); k < namePtrs.size(); ++k) {
        namePtrs[k] = k < templates.namePtrs.size() ? templates.namePtrs[k] : std::array<int64_t, 2>{0, 0};
    }
    Builder build(templates, namePtrs, result, slots);

    for (size_t i = 0; i < tasks.size(); ++i) {
        const TaskState& task = tasks[i];
        const int64_t s = slotOf[i];
        const Lists lists = listsOf(pairs, s);
        if (task.missile) {
            Bytes a = build.start(classMissile, classMotion, s, task.handle, lists);
            const int64_t ownerId = oidOf(oids, pyUpper(task.missile->owner.value_or("")));
            const int64_t itemId = oidOf(oids, pyUpper(task.missile->item));
            put(a, 60, 0, 4);
            put(a, 64, 0, 4);
            put(a, 68, ownerId != 0 ? 1 : 0, 4);
            put(a, 72, task.missile->range, 4);
            for (size_t k = 0; k < 3 && k < task.missile->spin.size(); ++k) {
                put(a, 76 + 2 * int64_t(k), task.missile->spin[k], 2);
            }
            put(a, 82, itemId != 0 ? 1 : 0, 4);
            Bytes b = taskB(lists.l1, lists.l2, 0);
            const Bytes ids = u16s({ownerId, itemId});
            b.insert(b.end(), ids.begin(), ids.end());
            build.add(s, std::move(a), std::move(b));
        } else if (task.timed) {
            Bytes a = build.start(classWait, classWait, s, task.handle, lists);
            put(a, 64, ticks(*task.timed), 2);
            put(a, 66, ticks(*task.timed), 2);
            put(a, 60, 0, 2);
            put(a, 62, 0, 2);
            build.add(s, std::move(a), taskB(lists.l1, lists.l2, 0));
        } else if (task.ramp) {
            Bytes a = build.start(classRamp, classRamp, s, task.handle, Lists{});
            const auto& ramp = *task.ramp;
            put(a, 69, ramp.cur, 4);
            put(a, 73, ramp.step, 2);
            put(a, 75, ramp.end, 2);
            put(a, 77, ramp.start, 2);
            put(a, 79, ramp.period, 2);
            put(a, 81, ramp.left, 2);
            build.add(s, std::move(a), taskB({}, {}, 0));
        } else {
            const std::string scriptName = pyUpper(task.script);
            const BlockNesting nesting = blockNesting(game, scriptName, task.block, task.pc);
            const int64_t cls = nesting.timeline ? classTimelineProc : classProc;
            const int64_t templateFlags = templates.slots.count(cls) && templates.slots.at(cls).a.size() >= 16
                                              ? int64_t(u16(templates.slots.at(cls).a, 14))
                                              : 0;
            Bytes a = build.start(cls, cls, s, task.handle, lists);
            const auto callerIt = callerOf.find(s);
            const int64_t caller = callerIt == callerOf.end() ? 0 : callerIt->second;
            // The count lives in one byte of part a, so it is kept within what that holds.
            const int64_t n = std::clamp<int64_t>(task.nlocals.value_or(int64_t(task.locals.size())), 0, 255);
            put(a, 14, (templateFlags & ~int64_t(1)) | (task.suspended ? 1 : 0), 2);
            put(a, 60, 0, 4);
            put(a, 64, 0xFF, 1);
            put(a, 65, nesting.depth, 1);
            put(a, 66, task.figIndex, 2);
            put(a, 68, 0, 2);
            put(a, 70, task.calls.empty() ? 0 : 1, 1);
            put(a, 71, 0, 4);
            put(a, 108, n != 0 ? 1 : 0, 4);
            put(a, 112, n, 1);
            put(a, 113, caller, 2);
            put(a, 115, 0, 2);
            std::fill(a.begin() + std::min<ptrdiff_t>(117, ptrdiff_t(a.size())),
                      a.begin() + std::min<ptrdiff_t>(3707, ptrdiff_t(a.size())), uint8_t(0));

            Proc proc;
            proc.l1 = lists.l1;
            proc.l2 = lists.l2;
            proc.objA = proc.curObj = oidOf(oids, task.cur);
            proc.waitSlot = caller;
            proc.block = task.block;
            proc.scriptRaw = padded(padded(latin1Bytes(scriptName), 12), 13);
            proc.fileIdx = 1000;
            proc.pc = task.pc;
            proc.pc0 = task.pc0;
            for (int64_t k = 0; k < n; ++k) {
                proc.locals.push_back(size_t(k) < task.locals.size() ? int64_t(uint32_t(task.locals[size_t(k)])) : 0);
            }
            for (const auto& camera : task.cameras) {
                const auto found = oids.find(camera);
                if (found != oids.end()) proc.objs.push_back(found->second);
            }
            build.add(s, std::move(a), proc.encode());

            if (waitSlotOf[i]) {
                const int64_t w = *waitSlotOf[i];
                const Lists waitLists = listsOf(pairs, w);
                Bytes wa = build.start(classWait, classWait, w, build.freshSerial(), waitLists);
                put(wa, 64, ticks(task.wait), 2);
                put(wa, 66, ticks(task.wait), 2);
                put(wa, 60, 0, 2);
                put(wa, 62, 1, 2);
                build.add(w, std::move(wa), taskB(waitLists.l1, waitLists.l2, s));
            }
        }
    }

    for (const auto& [figure, motion] : motions) {
        const auto id = oids.find(figure);
        if (id == oids.end()) continue;
        if (next >= ScriptDat::nSlots) tooManyTasks();
        const int64_t s = next++;
        Bytes a = build.start(classMotion, classMotion, s, build.freshSerial(), Lists{});
        const Bytes name = padded(padded(latin1Bytes(pyLower(motion)), 24), 25);
        if (a.size() < 77) a.resize(77, 0);
        std::copy(name.begin(), name.end(), a.begin() + 50);
        a[75] = 1;
        a[76] = 0;
        build.add(s, std::move(a), le(id->second, 2));
        result.motionSlots[figure] = s;
    }

    std::stable_sort(slots.begin(), slots.end(), [](const Slot& x, const Slot& y) { return x.index < y.index; });

    ScriptDat out = templateDat;
    out.slots = slots;
    out.namePtrs = namePtrs;
    out.classCounts = classCountsOf(slots);
    out.bitmap.assign(templateDat.bitmap.size(), 0);
    const auto setBit = [&](int64_t n) {
        if (n >= 0 && n / 8 < int64_t(out.bitmap.size())) out.bitmap[size_t(n / 8)] |= uint8_t(1 << (n % 8));
    };
    setBit(0);
    for (const auto& slot : slots) setBit(slot.group());
    setLiveTasks(out.kernel, slots.size());
    result.bytes = out.encode();
    return result;
}

Bytes systemScriptDat(const ScriptDat& templateDat) {
    ScriptDat out = templateDat;
    out.slots.clear();
    for (const auto& slot : templateDat.slots) {
        if (slot.index >= 0 && slot.index < firstTaskSlot) out.slots.push_back(slot);
    }
    out.classCounts = classCountsOf(out.slots);
    setLiveTasks(out.kernel, out.slots.size());
    return out.encode();
}

}  // namespace quorvane::SaveWrite
