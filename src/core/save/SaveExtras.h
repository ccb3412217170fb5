// SaveExtras: what a save made by this engine keeps beside the DOS files, as the member
// "QUORVANE.DAT" of its .IM1 (JSON text), so that a loaded game carries on exactly as
// the saved one would have where the DOS records have no room:
//   - the script machine's next free handle, so that a handle a script still holds is
//     never given to a new process after a load;
//   - the game's random generator;
//   - the script machine's globals and object slots whole (texts and lists too);
//   - the figures' order in the world (the order they move in each tick) and what each
//     figure is doing beyond its record: its exact place and heading, its frame in its
//     motion, a walk under way, a motion waiting behind the walk, a confrontation; and
//     the items' texture animations;
//   - the world's other small state: moved floors, the keys the scripts captured and
//     the camera choice's state;
//   - per script process (by handle): the instruction it resumes at, its wake tick and
//     timeline start, the passes each counted LOOP has made, and the wait it is in (a
//     walk, a motion, a confrontation, a hand's motion, a caption pause, a wait that
//     ends at a tick), which a save in the DOS format keeps only as the statement to
//     issue again;
//   - the game the save was made in (GameIdentity), so that a save is never loaded
//     into another game;
//   - the script machine's tick, which the loaded game's clock carries on from (the
//     diary's stamps, the monitors' times and the music's time count from it);
//   - each part of the world's own piece (by the part's name: "picture", "motion",
//     "combat", "audio"), which the part writes and reads itself (`savePiece` and
//     `restorePiece`), so that what a part holds is saved beside its code: the screen
//     effects and the freeze, the keys the player holds and the combo clock, the motion
//     cues passed and the pieces of exploded figures still flying, the sounds, the music
//     and the captions. Fields an older member kept among the world's are laid as the
//     piece of the part that owns them now.
// Other ticks are kept relative to the script machine's tick. The extras belong to the
// SCRIPT.DAT they were written with (its SHA-256 is kept): a save whose task kernel was
// written anew by another program is loaded from the DOS files alone. The DOS game does
// not read the member.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/replay/GameIdentity.h"

namespace quorvane {

class GameSession;
class World;
class ScriptVM;

struct SaveExtras {
    static constexpr const char* member = "QUORVANE.DAT";

    struct Wait {
        std::string kind;    // "yield", "until", "go", "motion", "confront", "hand", "caption"
        int64_t until = 0;   // ticks left of an "until" wait
        std::string figure;  // the figure a kind watches
        // A motion's id (-1 dropped, -2 behind a walk), a caption's handle, 1 while a walk
        // or a confrontation waited for is still the figure's.
        int64_t number = 0;
        int64_t at = -1;     // the instruction index of the statement waited in

        bool operator==(const Wait&) const = default;
    };
    struct Process {
        std::string block;
        int64_t pc = 0;                                  // instruction index
        int64_t wake = 0;                                // relative
        std::optional<int64_t> origin;                   // relative
        std::vector<std::pair<int64_t, int64_t>> loops;  // (instruction index, passes made)
        std::optional<Wait> wait;

        bool operator==(const Process&) const = default;
    };
    // A sound still playing, as a member of format 2 kept it; a later member keeps the
    // sounds in the audio part's piece.
    struct Sound {
        int64_t handle = 0;
        int64_t slot = -1;  // its voice, -1 for none
        int64_t priority = 0;
        int64_t index = 0;  // sample
        int64_t volume = 0;
        int64_t pitch = 0;
        int64_t level = 0;
        int64_t rate = 0;
        std::optional<int64_t> length;
        int64_t t0 = 0;  // relative
        int64_t pos30 = 0;
        bool loops = false;
        std::optional<std::string> key;  // the figure or item it follows
        int64_t keyVolume = 0;

        bool operator==(const Sound&) const = default;
    };

    // The game the save was made in; none in a member written before it was kept.
    std::optional<GameIdentity> game;
    std::string script;  // SHA-256 of the SCRIPT.DAT saved with these, lower-case hex
    int64_t tick = 0;    // the script machine's tick at the save
    int64_t nextHandle = 0;
    std::optional<std::vector<uint32_t>> random;  // the generator's words, then its index
    std::vector<std::string> figureOrder;          // upper-cased figure keys, the world's order
    std::map<std::string, std::string> figures;    // by upper-cased key: a JSON object of fields
    std::map<std::string, std::string> items;      // by item key: {"anim": texture animations}
    std::vector<Sound> sounds;  // format 2 only, as are the two ambient handles below
    // The script machine's globals and object slots whole, as a JSON object: the DOS
    // files keep whole numbers only, and slots only for the objects of the level files.
    std::string values = "{}";
    // The world's own fields (moved floors, the keys the scripts captured, the camera
    // choice's state), as a JSON object.
    std::string world = "{}";
    int64_t roomAmbient = 0;
    int64_t cameraAmbient = 0;
    std::map<int64_t, Process> processes;  // by handle
    // Each part's piece, a JSON object by the part's name.
    std::map<std::string, std::string> parts;

    bool operator==(const SaveExtras&) const = default;

    // The member's bytes.
    Bytes encode() const;
    // Reads the member. Throws FormatError "QUORVANE.DAT: <what is wrong>" for text that
    // is not JSON of this form.
    static SaveExtras parse(ByteView bytes);

    // The game a member names; none when it names none or does not read (the load then
    // says what is wrong with it).
    static std::optional<GameIdentity> gameOf(ByteView bytes) noexcept;
    // The same of the member among a save's files by name (any letter case), or in a
    // save folder.
    static std::optional<GameIdentity> gameOf(const std::map<std::string, Bytes>& files) noexcept;
    static std::optional<GameIdentity> gameIn(const std::filesystem::path& folder) noexcept;

    // What the running game needs kept beside the DOS files; `scriptDat` is the SCRIPT.DAT
    // written with them.
    static SaveExtras of(const World& world, const ScriptVM& machine, ByteView scriptDat);
    // Lays the extras over a session just restored from the DOS files, when they belong
    // to its SCRIPT.DAT; false (and nothing changed) when they do not. A value that does
    // not fit the restored game (a figure, motion or block it lacks) is passed over.
    static bool apply(const SaveExtras& extras, GameSession& session, ByteView scriptDat);
    // Whether the extras were written with this SCRIPT.DAT.
    bool belongsTo(ByteView scriptDat) const;
};

}  // namespace quorvane
