// ScriptDat: SCRIPT.DAT, the DOS game's task kernel snapshot — a save Flex archive of
// exactly 210 entries with 8-byte index records: an identification text, the kernel
// block, the active list, the size table, a bitmap, id flags, per-class counts, name
// pointers, two unused entries and then the two parts of each of the 100 object slots
// (part a the object's fixed record, part b its variable data; an empty part a is a
// free slot).
//
// The reader trusts nothing: the geometry is checked first, every table read is bounds
// checked, and the size table must agree with every slot's part a. What it does not
// interpret it carries, so a file read and written back keeps its content except for
// bytes past the NUL of the identification, an odd last byte of the active list, bytes
// past the fixed length of the three tables, entries 8 and 9, the part b of free slots
// and entries past 209.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/save/SaveFlex.h"

namespace quorvane {

struct GameFolder;
struct Proc;

// What an object of a slot is to the kernel.
enum class SlotKind { handler, task, proc, unknown };

// "handler", "task", "proc", "unknown".
std::string slotKindName(SlotKind kind);
// The kind of one of those four texts; none for any other text.
std::optional<SlotKind> slotKindFrom(std::string_view text);

struct SlotClass {
    SlotKind kind = SlotKind::unknown;
    std::string note;
};

// The DOS object classes a snapshot is known to hold, by class id.
const std::map<int64_t, SlotClass>& slotClasses();

// Class names read out of the DOS executable, to describe slots by the class the game
// itself gives them.
struct ClassNames {
    Bytes exe;

    // A value only when the executable carries the kernel's class-name table.
    static std::optional<ClassNames> fromExe(Bytes exe);
    // QUORVANE.EXE of the game folder; none when it is missing, unreadable or not valid.
    static std::optional<ClassNames> fromGame(const GameFolder& game);
    // The class name a name pointer points at; empty past the end of the executable.
    std::string name(int64_t pointer) const;
};

// A slot's lists and owner, the start of every task's part b.
struct TaskLinks {
    std::vector<int64_t> l1;
    std::vector<int64_t> l2;
    int64_t owner = 0;

    bool operator==(const TaskLinks&) const = default;
};

struct Slot {
    int64_t index = 0;  // 0 to 99
    Bytes a;            // the object's record
    Bytes b;            // its variable data
    std::optional<std::string> className;

    bool operator==(const Slot&) const = default;

    // Common header of part a; 0 when part a is too short for the field.
    int64_t vtable() const;  // the class id
    int64_t group() const;
    int64_t type() const;
    int64_t serial() const;
    SlotKind kind() const;
    // The known class's description, else "unknown class 0x<hex id>".
    std::string note() const;

    // The two slot lists and the owner of a task or process slot. Throws the byte
    // reader's bounds message when part a lacks a count or part b a value.
    TaskLinks task() const;
    // The script process record of a `proc` slot, none for any other kind; throws as
    // Proc::parse.
    std::optional<Proc> proc() const;
};

struct ScriptDat {
    static constexpr int64_t nSlots = 100;
    static constexpr size_t entryCount = 210;
    static constexpr int64_t recordSize = 8;

    SaveFlex flex;  // the archive read; its header is written back
    std::string ident;
    Bytes kernel;
    std::vector<int64_t> activeList;
    std::vector<int64_t> sizes;  // as read; the writer recomputes it
    Bytes bitmap;
    Bytes idFlags;
    std::vector<int64_t> classCounts;                 // 32 values
    std::vector<std::array<int64_t, 2>> namePtrs;     // 100 pairs
    std::vector<Slot> slots;                          // occupied slots

    bool operator==(const ScriptDat&) const = default;

    // Reads a SCRIPT.DAT. Throws FormatError "unexpected SCRIPT.DAT geometry" when the
    // record size is not 8 or the archive has not exactly 210 entries, and every error
    // of fromFlex and of the archive reader.
    static ScriptDat parse(ByteView bytes, const std::optional<ClassNames>& classNames = std::nullopt);
    // From an archive already read; entries past 209 are ignored. Throws FormatError
    // "unexpected SCRIPT.DAT geometry" for fewer than 210 entries, the byte reader's
    // bounds message for a size table under 200 bytes, class counts under 64 or name
    // pointers under 400, and "slot <k>: size table <x> != object <y>".
    static ScriptDat fromFlex(const SaveFlex& flex, const std::optional<ClassNames>& classNames = std::nullopt);

    // The file's bytes, the size table recomputed from the slots. When two slots carry
    // the same index the later one is written; slots outside 0 to 99 are not written.
    Bytes encode() const;

    const Slot* slot(int64_t index) const;
    // slot_count, live_tasks, scan_cursor, pit_divisor, tick_accum and
    // active_list_count; 0 for a field past the end of the kernel block.
    std::map<std::string, int64_t> kernelFields() const;
    // The hexadecimal number and the id of an identification "Defines=<hex> Id=<id>".
    std::optional<std::pair<int64_t, std::string>> defines() const;
};

}  // namespace quorvane
