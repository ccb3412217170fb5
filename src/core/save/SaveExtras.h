// SaveExtras: what a save made by this engine keeps beside the DOS files, as the member
// "QUORVANE.DAT" of its .IM1 (JSON text), so that a loaded game carries on as the saved
// one would have where the DOS records have no room:
//   - the script machine's next free handle, so that a handle a script still holds is
//     never given to a new process after a load;
//   - the figures' order in the world, which decides the order they move in each tick;
//   - per script process (by handle): the passes each counted LOOP has made, and ticks
//     left of a wait, which the DOS task kernel keeps in 16 bits (and a timed wait
//     due at once as one tick).
// The extras belong to the SCRIPT.DAT they were written with (its SHA-256 is kept): a
// save whose task kernel was written anew by another program is loaded from the DOS
// files alone. The DOS game does not read the member.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

class GameSession;
class World;
class ScriptVM;

struct SaveExtras {
    static constexpr const char* member = "QUORVANE.DAT";

    struct Process {
        std::optional<int64_t> wait;                     // ticks left, when waiting on time
        std::vector<std::pair<int64_t, int64_t>> loops;  // (instruction index, passes made)

        bool operator==(const Process&) const = default;
    };

    std::string script;  // SHA-256 of the SCRIPT.DAT saved with these, lower-case hex
    int64_t nextHandle = 0;
    std::vector<std::string> figureOrder;  // upper-cased figure keys, the world's order
    std::map<int64_t, Process> processes;  // by handle

    bool operator==(const SaveExtras&) const = default;

    // The member's bytes.
    Bytes encode() const;
    // Reads the member. Throws FormatError "QUORVANE.DAT: <what is wrong>" for text that
    // is not JSON of this form.
    static SaveExtras parse(ByteView bytes);

    // What the running game needs kept beside the DOS files; `scriptDat` is the SCRIPT.DAT
    // written with them.
    static SaveExtras of(const World& world, const ScriptVM& machine, ByteView scriptDat);
    // Lays the extras over a session just restored from the DOS files, when they belong
    // to its SCRIPT.DAT; false (and nothing changed) when they do not.
    static bool apply(const SaveExtras& extras, GameSession& session, ByteView scriptDat);
};

}  // namespace quorvane
