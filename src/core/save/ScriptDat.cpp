// ScriptDat: reading and writing the task kernel snapshot, the slots' common header and
// the known DOS classes.
#include "core/save/ScriptDat.h"

#include <cstdio>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/Proc.h"
#include "core/save/SaveBytes.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// Moves a snapshot between archive entries and plain fields. parse insists on the exact geometry
// and hands over to fromFlex, which copies the leading entries into fields and joins entries 10 +
// 2k and 11 + 2k into the slot of index k. encode rebuilds the entries from those fields and takes
// only the header from the kept archive, so editing flex.entries has no effect on what is written.
// Slots keep their raw parts and decode them on every call; the class id at the start of part a
// selects the kind.
constexpr int64_t firstSlotEntry = 10;
constexpr int64_t classNameCheckAt = 0x107298;
// Added to a name pointer, this gives an offset in the executable. The check position above is
// therefore the place of pointer 0x9A98, as 0x9A98 + 0xFD800 = 0x107298.
constexpr int64_t classNameBase = 0xFD800;
constexpr int64_t classNameMax = 40;

// Named 16-bit fields of the kernel block, by offset.
const std::vector<std::pair<std::string, int64_t>>& kernelFieldTable() {
    static const std::vector<std::pair<std::string, int64_t>> table{
        {"slot_count", 14}, {"live_tasks", 16}, {"scan_cursor", 18},
        {"pit_divisor", 58}, {"tick_accum", 60}, {"active_list_count", 66}};
    return table;
}

// A field of part a, 0 when the part is too short for it (the accessors never fail).
int64_t fieldOr0(const Bytes& a, int64_t offset, int width) {
    // The whole field must fit: in a 56-byte record the 4-byte serial at 56 would end at 60, so it
    // reads as 0.
    if (offset + width > int64_t(a.size())) return 0;
    return width == 2 ? int64_t(u16(a, offset)) : int64_t(u32(a, offset));
}

std::string lowerHex(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Writes each value low byte first and keeps only its low 16 bits: 0x1234 becomes 34 12, and -1
// becomes FF FF.
Bytes u16s(const std::vector<int64_t>& values) {
    Bytes out;
    out.reserve(values.size() * 2);
    for (int64_t v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

// An optional sign and at least one hexadecimal digit; none on anything else or on a
// number too large to hold.
std::optional<int64_t> parseHex(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Fifteen digits fill at most 60 bits, so neither the sum below nor its negation can overflow.
    // The sign is already removed and does not count; a sign alone is refused as empty.
    if (text.empty() || text.size() > 15) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * 16 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

std::string slotKindName(SlotKind kind) {
    switch (kind) {
        case SlotKind::handler: return "handler";
        case SlotKind::task: return "task";
        case SlotKind::proc: return "proc";
        // Leaves the switch for the shared return, which also answers for a value outside the
        // enumerators.
        case SlotKind::unknown: break;
    }
    return "unknown";
}

std::optional<SlotKind> slotKindFrom(std::string_view text) {
    // Compares against slotKindName itself, so the two directions cannot drift apart. A new kind
    // must be added to this list as well, or its text is not recognised.
    for (SlotKind kind : {SlotKind::handler, SlotKind::task, SlotKind::proc, SlotKind::unknown}) {
        if (slotKindName(kind) == text) return kind;
    }
    return std::nullopt;
}

const std::map<int64_t, SlotClass>& slotClasses() {
    static const std::map<int64_t, SlotClass> classes{
        {0x9AA6, {SlotKind::handler, "StdIntHandler (FUN_1240_099f, 72 bytes)"}},
        {0x9A46, {SlotKind::handler, "BiosTimer (64 bytes)"}},
        {0x8373, {SlotKind::handler, "device handler (56 bytes)"}},
        {0x8347, {SlotKind::handler, "device handler (56 bytes)"}},
        {0x1A3A, {SlotKind::handler, "device handler (56 bytes)"}},
        {0x7381, {SlotKind::handler, "Music handler (56 bytes)"}},
        {0x6677, {SlotKind::task, "Wait task (68 bytes, type 0x102); owner = awaited task"}},
        {0x2EA0, {SlotKind::task, "task type 0x10e (85 bytes)"}},
        {0x46F5, {SlotKind::task, "task type 0x108 (77 bytes)"}},
        {0x47A9, {SlotKind::task, "missile task (86 bytes, type 0x10c, FUN_10e0_0440); B = lists, owner, the owner "
                                  "figure and missile item ids"}},
        {0x3031, {SlotKind::proc, "script process (3746 bytes, type 0x10a, FUN_10c0_0840)"}},
        {0x307F, {SlotKind::proc, "script process subclass (3754 bytes, type 0x10a)"}},
    };
    return classes;
}

std::optional<ClassNames> ClassNames::fromExe(Bytes exe) {
    // The known name must stand at its known place before the base offset can be relied on for
    // other pointers; another layout would yield wrong names.
    if (cString(exe, classNameCheckAt, classNameCheckAt + classNameMax) != "StdIntHandler") return std::nullopt;
    return ClassNames{std::move(exe)};
}

std::optional<ClassNames> ClassNames::fromGame(const GameFolder& game) {
    const auto file = game.resolve("QUORVANE.EXE");
    if (!file) return std::nullopt;
    // Covers the reading and the check, but not the resolve call above, whose exceptions would
    // reach the caller.
    try {
        return fromExe(readWholeFile(*file));
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable: no class names, as when the file is missing
    }
}

std::string ClassNames::name(int64_t pointer) const {
    const int64_t at = pointer + classNameBase;
    return cString(exe, at, at + classNameMax);
}

int64_t Slot::vtable() const { return fieldOr0(a, 0, 2); }
int64_t Slot::group() const { return fieldOr0(a, 4, 2); }
int64_t Slot::type() const { return fieldOr0(a, 6, 2); }
int64_t Slot::serial() const { return fieldOr0(a, 56, 4); }

SlotKind Slot::kind() const {
    // A part a too short for a class id gives id 0, which is not in the table, so such a slot is
    // unknown.
    const auto known = slotClasses().find(vtable());
    return known == slotClasses().end() ? SlotKind::unknown : known->second.kind;
}

std::string Slot::note() const {
    const auto known = slotClasses().find(vtable());
    return known == slotClasses().end() ? "unknown class 0x" + lowerHex(vtable()) : known->second.note;
}

TaskLinks Slot::task() const {
    // Part b holds c1 values, then c2 values, then the owner, 16 bits each. With c1 = 2 and c2 =
    // 1, l1 is read at 0 and 2, l2 at 4 and the owner at 6. The kind is not checked, so callers
    // must ask only for slots with this layout.
    const int64_t c1 = u16(a, 24);
    const int64_t c2 = u16(a, 34);
    TaskLinks links;
    for (int64_t i = 0; i < c1; ++i) links.l1.push_back(u16(b, 2 * i));
    for (int64_t i = 0; i < c2; ++i) links.l2.push_back(u16(b, 2 * (c1 + i)));
    links.owner = u16(b, 2 * (c1 + c2));
    return links;
}

std::optional<Proc> Slot::proc() const {
    if (kind() != SlotKind::proc) return std::nullopt;
    return Proc::parse(a, b);
}

ScriptDat ScriptDat::parse(ByteView bytes, const std::optional<ClassNames>& classNames) {
    const SaveFlex flex = SaveFlex::parse(bytes);
    if (flex.esz != recordSize || flex.entries.size() != entryCount) {
        throw FormatError("unexpected SCRIPT.DAT geometry");
    }
    return fromFlex(flex, classNames);
}

ScriptDat ScriptDat::fromFlex(const SaveFlex& flex, const std::optional<ClassNames>& classNames) {
    // Guards the unchecked indexing in the lambda below; the highest entry used is 10 + 2 * 99 + 1
    // = 209.
    if (flex.entries.size() < entryCount) throw FormatError("unexpected SCRIPT.DAT geometry");
    const auto entry = [&](size_t i) -> const Bytes& { return flex.entries[i].data; };

    ScriptDat dat;
    dat.flex = flex;
    dat.ident = cString(entry(0), 0, int64_t(entry(0).size()));
    dat.kernel = entry(1);
    // Testing i + 1 keeps a half value out: 5 bytes give two values, and an empty entry gives
    // none.
    for (size_t i = 0; i + 1 < entry(2).size(); i += 2) dat.activeList.push_back(u16(entry(2), int64_t(i)));
    for (int64_t k = 0; k < nSlots; ++k) dat.sizes.push_back(u16(entry(3), 2 * k));
    dat.bitmap = entry(4);
    dat.idFlags = entry(5);
    for (int64_t k = 0; k < 32; ++k) dat.classCounts.push_back(u16(entry(6), 2 * k));
    for (int64_t k = 0; k < nSlots; ++k) {
        // The first value of a pair is the name pointer used below; the second is only carried for
        // writing back.
        dat.namePtrs.push_back({u16(entry(7), 4 * k), u16(entry(7), 4 * k + 2)});
    }
    for (int64_t k = 0; k < nSlots; ++k) {
        const Bytes& a = entry(size_t(firstSlotEntry + 2 * k));
        // Compared before the test for a free slot, so a free slot must also have size 0 in the
        // table.
        if (int64_t(a.size()) != dat.sizes[size_t(k)]) {
            throw FormatError("slot " + std::to_string(k) + ": size table " + std::to_string(dat.sizes[size_t(k)]) +
                              " != object " + std::to_string(a.size()));
        }
        if (a.empty()) continue;  // a free slot; whatever its part b holds is dropped
        Slot slot{k, a, entry(size_t(firstSlotEntry + 2 * k + 1)), std::nullopt};
        if (classNames) slot.className = classNames->name(dat.namePtrs[size_t(k)][0]);
        dat.slots.push_back(std::move(slot));
    }
    return dat;
}

Bytes ScriptDat::encode() const {
    // These point into slots, which must not change while encode runs.
    std::vector<const Slot*> byIndex(size_t(nSlots), nullptr);
    for (const auto& slot : slots) {
        if (slot.index >= 0 && slot.index < nSlots) byIndex[size_t(slot.index)] = &slot;
    }

    SaveFlex out;
    out.hdr = flex.hdr;
    out.esz = recordSize;
    out.entries.resize(entryCount);
    const auto put = [&](size_t i, Bytes data) { out.entries[i].data = std::move(data); };

    // Reading stopped at the NUL, so it has to be put back here.
    Bytes identBytes = latin1Bytes(ident);
    identBytes.push_back(0);
    put(0, std::move(identBytes));
    put(1, kernel);
    put(2, u16s(activeList));
    std::vector<int64_t> table(size_t(nSlots), 0);
    // Taken from the slots and not from the sizes field, so a changed part a still passes the size
    // check of fromFlex.
    for (size_t k = 0; k < byIndex.size(); ++k) table[k] = byIndex[k] ? int64_t(byIndex[k]->a.size()) : 0;
    put(3, u16s(table));
    put(4, bitmap);
    put(5, idFlags);
    put(6, u16s(classCounts));
    std::vector<int64_t> pointers;
    // The pairs are written as they stand, without padding. There must be 100 of them: 99 would
    // make 396 bytes, which fromFlex refuses.
    for (const auto& pair : namePtrs) pointers.insert(pointers.end(), pair.begin(), pair.end());
    put(7, u16s(pointers));
    for (size_t k = 0; k < byIndex.size(); ++k) {
        // Entries of free slots stay empty from the resize above, matching their 0 in the size
        // table.
        if (!byIndex[k]) continue;
        put(size_t(firstSlotEntry) + 2 * k, byIndex[k]->a);
        put(size_t(firstSlotEntry) + 2 * k + 1, byIndex[k]->b);
    }
    return out.encode();
}

const Slot* ScriptDat::slot(int64_t index) const {
    for (const auto& s : slots) {
        // The pointer leads into slots and can dangle once slots are added or removed.
        if (s.index == index) return &s;
    }
    return nullptr;
}

std::map<std::string, int64_t> ScriptDat::kernelFields() const {
    std::map<std::string, int64_t> fields;
    for (const auto& [name, offset] : kernelFieldTable()) fields[name] = fieldOr0(kernel, offset, 2);
    return fields;
}

std::optional<std::pair<int64_t, std::string>> ScriptDat::defines() const {
    const std::string head = "Defines=";
    const std::string id = " Id=";
    if (ident.compare(0, head.size(), head) != 0) return std::nullopt;
    // The first separator splits the text: "Defines=1A2 Id=GAME" gives 418 and "GAME". Searching
    // from the end of the head also keeps the length subtracted below from going negative.
    const size_t at = ident.find(id, head.size());
    if (at == std::string::npos) return std::nullopt;
    const auto number = parseHex(std::string_view(ident).substr(head.size(), at - head.size()));
    if (!number) return std::nullopt;
    return std::pair{*number, ident.substr(at + id.size())};
}

}  // namespace quorvane
