// SaveWrite: building the files of a DOS save from the running game. Nothing is made
// from nothing: SCRIPT.DAT keeps the system slots of a template snapshot and builds each
// task from a clean record of its class found in the game's starting save set
// (GAMEDAT); a level file starts from the level file of the same name and gets the
// world's figures and items patched into its records, new records being copies of
// records of the DOS game's own level files. Every byte the engine does not model keeps
// the DOS game's value.
//
// Task records (SaveWriteTasks.cpp): each script process and pseudo-process of the
// script machine arrives as a TaskState; the writer gives them slots from 6 on, a wait
// task after each process with a pending WAIT, and a motion task per figure motion, and
// links them through their slot lists.
//
// Level files (SaveWriteLevel.cpp, SaveWriteRecords.cpp): levelLayout decides which
// records the file holds and in which order and numbers them; encodeLevel patches them
// from the world's state and encodes the file. A level whose object list did not change
// comes out byte for byte as read apart from the patched fields.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/AtomicFile.h"
#include "core/formats/Bytes.h"
#include "core/save/Im1.h"
#include "core/save/LevelIff.h"
#include "core/save/Lists.h"
#include "core/save/SaveState.h"
#include "core/save/ScriptDat.h"

namespace quorvane {

struct GameFolder;
struct Framebuffer;

namespace SaveWrite {

// --- Task kernel snapshot ---

// One task of the script machine as the save describes it.
struct TaskState {
    struct Ramp {
        int64_t cur = 0;
        int64_t step = 0;
        int64_t end = 0;
        int64_t start = 0;
        int64_t period = 0;
        int64_t left = 0;  // ticks until the next step

        bool operator==(const Ramp&) const = default;
    };
    struct Missile {
        std::string item;
        std::optional<std::string> owner;
        int64_t range = 0;
        std::vector<int64_t> spin;  // three values

        bool operator==(const Missile&) const = default;
    };

    int64_t handle = 0;  // the task's handle; the serial of its slot
    std::optional<int64_t> timed;
    std::optional<Ramp> ramp;
    bool hook = false;  // added outside the script machine's process table; not read here
    std::optional<Missile> missile;
    std::string script;  // tokenised script file in SCRIPT
    int64_t block = 0;   // counted from 1 as scriptBlocks lists them
    int64_t pc = 0;      // where the process resumes
    int64_t pc0 = 0;
    std::vector<int64_t> locals;
    std::string cur;  // the current object's name
    std::vector<std::string> cameras;
    int64_t wait = 0;  // ticks left of its own WAIT
    std::vector<int64_t> blockers;  // handles of tasks whose end it waits for
    std::vector<int64_t> calls;     // handles of processes it CALLed and waits for
    std::optional<int64_t> nlocals;
    int64_t figIndex = 0;
    bool suspended = false;

    TaskState() = default;
    explicit TaskState(int64_t handle) : handle(handle) {}

    bool operator==(const TaskState&) const = default;
};

struct TaskScriptDat {
    Bytes bytes;
    std::map<int64_t, int64_t> serials;  // slot -> serial, for every slot built
    int64_t nextSerial = 1;
    std::map<std::string, int64_t> motionSlots;  // figure name -> slot of its motion task
};

struct TaskTemplates {
    std::map<int64_t, Slot> slots;                   // class id -> a clean record
    std::map<int64_t, std::array<int64_t, 2>> ptrs;  // class id -> name pointer pair
    std::vector<std::array<int64_t, 2>> namePtrs;    // the starting save set's, by slot
};

// The starting save set (GAMEDAT, beside the game folder), from which every save takes
// what the engine does not model. Throws FormatError, saying that set is what a save is
// built from: "... is missing: GAMEDAT not found next to <path>", or "... cannot be
// read: " and the reader's reason (a file of the set not found, a damaged one).
SaveState startingSaveSet(const GameFolder& game);

// Clean task records by class from the starting save set beside the game folder.
// Throws the FormatError of startingSaveSet and every failure of decoding its script
// process records.
TaskTemplates taskTemplates(const GameFolder& game);

// SCRIPT.DAT for the given tasks and figure motions. `oids` maps object names to their
// ids in the save being written. The template gives the system slots and the kernel's
// own bytes; a task slot left free keeps the starting save set's name pointer, not the
// template's, so that what a loaded save's tasks left there is not carried on. Throws FormatError "more tasks than kernel slots",
// "the shipped GAMEDAT has no task of class 0x<hex>" and those of taskTemplates.
TaskScriptDat taskScriptDat(const ScriptDat& templateDat, const GameFolder& game,
                            const std::vector<TaskState>& tasks, const std::map<std::string, int64_t>& oids,
                            const std::map<std::string, std::string>& motions);

// The template's system slots alone, with the kernel's counts made to agree.
Bytes systemScriptDat(const ScriptDat& templateDat);

// Writes the two list headers of a task's part a (counts, zeros, non-empty flags at 22
// and 32); part a grows with zero bytes when too short to take them.
void setLists(Bytes& a, const std::vector<int64_t>& l1, const std::vector<int64_t>& l2);

struct BlockNesting {
    int64_t depth = 1;
    bool timeline = false;

    bool operator==(const BlockNesting&) const = default;
};
// The brace depth at byte `pc` of block `block` of "SCRIPT/<script>", and whether that
// block is a timeline ("[") block; (1, false) when the file or the block is missing.
BlockNesting blockNesting(const GameFolder& game, const std::string& script, int64_t block, int64_t pc);

// --- Level files ---

struct FigureState {
    std::string type;
    std::array<double, 3> pos{};
    double heading = 0;
    std::string motion;
    int64_t flags = 0;
    std::vector<int64_t> locals;
    std::string enemy;
    int64_t hold = 0;
    std::optional<Bytes> inTrig;
    std::string ai;
    std::optional<std::vector<int64_t>> vel;
    std::optional<std::vector<std::string>> viewCams;
    bool motionTask = false;
    int64_t motionSlot = 0;
    std::optional<bool> teeter;
    std::optional<int64_t> zCap;
    std::optional<int64_t> foot;
    std::optional<std::vector<std::pair<std::string, int64_t>>> avoid;  // (name, radius)
    int64_t aiHandle = 0;
    int64_t aiSlot = 0;
    std::optional<int64_t> hookSlot;

    bool operator==(const FigureState&) const = default;
};

struct ItemState {
    std::optional<std::string> owner;
    std::optional<std::string> slot;  // "INVENTORY" or absent: the inventory
    std::optional<std::array<double, 3>> pos;
    std::optional<std::vector<std::vector<double>>> matrix;  // rows; 1.0 is stored as 256

    bool operator==(const ItemState&) const = default;
};

struct ItemExtra {
    std::string type;
    std::vector<int64_t> locals;

    bool operator==(const ItemExtra&) const = default;
};

struct MissileExtra {
    std::vector<int64_t> vel;
    int64_t flags = 0;

    bool operator==(const MissileExtra&) const = default;
};

struct LevelRecord {
    std::string id;
    Bytes data;
    std::optional<Bytes> pad;  // none for a record the writer made

    bool operator==(const LevelRecord&) const = default;
};

struct LevelLayout {
    LevelIff iff;  // the file read, killed figures removed
    std::vector<LevelRecord> objects;  // without VERS
    std::map<std::string, int64_t> oids;  // upper-cased name -> 1-based position
    int64_t triggers = 0;
    bool changed = false;
    // The objects the world has here that got no record, for want of a record of their
    // kind in the level files to copy: "item KEY", "figure BAT1", "player HERO".
    std::vector<std::string> leftOut;
};

using FigureStates = std::map<std::string, FigureState>;
using ItemStates = std::map<std::string, ItemState>;
using ItemExtras = std::map<std::string, ItemExtra>;

// The records of "<level>.IFF" of `levelDir` as the world has them. `figureStates` is
// keyed by upper-cased figure name; `itemStates` absent leaves the item records alone.
// `dropItems` is what the save builder passes (true): item records follow the item
// list. Throws the errors of reading and parsing the level file and the level folder's
// other files, and the record layout error of a template that does not fit.
LevelLayout levelLayout(const std::filesystem::path& levelDir, const std::string& level,
                        const std::set<std::string>& killed, const std::optional<std::string>& player,
                        const FigureStates& figureStates, const std::vector<std::string>& figureOrder,
                        const std::optional<Bytes>& playerTemplate, const std::optional<ItemStates>& itemStates,
                        const std::vector<std::string>& itemOrder, const ItemExtras& itemExtra, bool dropItems);
// As above, from the level's file as already read (`file`); templates are still looked
// for in `levelDir`. Throws as above, less the errors of reading the level file.
LevelLayout levelLayout(LevelIff file, const std::filesystem::path& levelDir, const std::set<std::string>& killed,
                        const std::optional<std::string>& player, const FigureStates& figureStates,
                        const std::vector<std::string>& figureOrder, const std::optional<Bytes>& playerTemplate,
                        const std::optional<ItemStates>& itemStates, const std::vector<std::string>& itemOrder,
                        const ItemExtras& itemExtra, bool dropItems);

// The level file's bytes, every record patched from the world's state. Throws
// "<record name>: <layout error>" for a figure record that does not fit.
Bytes encodeLevel(const LevelLayout& layout, const std::map<std::string, std::array<double, 3>>& positions,
                  const FigureStates& figureStates, const std::optional<ItemStates>& itemStates,
                  const ItemExtras& itemExtra, const std::map<std::string, MissileExtra>& missiles);

// The object name of a record: its instance name (bytes 33 to 57) for FIGR, PLAY and
// ITEM records longer than 57 bytes when not empty, else its type name (bytes 0 to 8);
// upper-cased.
std::string recName(const std::string& tag, ByteView data);

// --- Records ---

// The first FIGR record of the folder's level files whose type is `kind` (without
// regard to case), else the first FIGR record, else none. Throws the errors of reading
// and parsing the files, and FormatError "<file path>: <record name>: <layout error>"
// when the record found does not fit the figure layout.
std::optional<Bytes> figureTemplate(const std::filesystem::path& folder, const std::string& kind);
// The first 191-byte ITEM record of the folder's level files, or none.
std::optional<Bytes> itemTemplate(const std::filesystem::path& folder);
// The record with its type name (first 8 bytes, upper-cased) and its instance name
// (first 24 bytes, upper-cased) replaced.
Bytes fixed(const std::string& typeName, ByteView record, const std::string& instanceName);
// A figure record with `triggers` zero in-trigger bytes; the fields behind the list
// move. Throws the record layout error when the record or the result does not fit.
Bytes resizeInTrig(ByteView record, const std::string& tag, int64_t triggers);
Bytes playerRecord(ByteView record, int64_t triggers);
// A new item record from a template: names, no holder and hand, cleared flags, locals.
Bytes newItemRecord(ByteView templateRecord, const std::string& name, const std::string& kind,
                    const std::vector<int64_t>& locals);
// The figure record brought in line with the state. Throws the record layout error.
Bytes patchFigure(const std::string& tag, ByteView record, const FigureState& state,
                  const std::map<std::string, int64_t>& oids);
// The item record brought in line with the state; unchanged for a carried item whose
// owner has no object id.
Bytes patchItem(ByteView record, const ItemState& state, const std::map<std::string, int64_t>& oids);

// --- Whole saves (SaveWriteFiles.cpp) ---

// The items and figures the world keeps for a level other than the current one, keyed
// by upper-cased names. `figures` is absent when the world keeps no figures there.
struct OtherLevel {
    ItemStates states;
    ItemExtras extra;
    std::vector<std::string> order;  // item names in first-seen order
    std::optional<FigureStates> figures;
    std::vector<std::string> figureOrder;  // names of the kept figures that have a position

    bool operator==(const OtherLevel&) const = default;
};

// Every file of a save, by upper-case file name: MISC.DAT, SCRIPT.DAT, VARS.DEF,
// SOUNDS.DEF, LISTS.FLX and one level file per ".IFF" file of `levelDir`. What the
// engine does not model comes from `base` when given, else from the starting save set
// beside the game folder. Writes nothing. Throws the FormatError of startingSaveSet and
// every failure of loading the template, the task and level writers,
// reading the game's default variables, listing the level folder and reading or
// parsing a level file; a FormatError of writing one level file is told as
// "<level file path>: <what is wrong>" (the folder names the save or game it came
// from). `leftOut`, when given, receives the objects of every level
// written that got no record (LevelLayout::leftOut).
SaveFiles buildFiles(const std::string& slotName, const std::string& level, const std::optional<std::string>& camera,
                     bool autoCamera, const std::map<std::string, int64_t>& variables,
                     const std::vector<LogList>& lists, const std::filesystem::path& levelDir,
                     const std::map<std::string, std::array<double, 3>>& positions,
                     const std::optional<SaveState>& base, const GameFolder& game,
                     const std::optional<ItemStates>& itemStates, FigureStates figureStates,
                     const std::optional<std::string>& player, const std::optional<Bytes>& playerTemplate,
                     const std::optional<std::vector<TaskState>>& tasks, const ItemExtras& itemExtra,
                     const std::map<std::string, MissileExtra>& missiles, const std::set<std::string>& killed,
                     const std::vector<std::string>& figureOrder, const std::vector<std::string>& itemOrder,
                     const std::map<std::string, OtherLevel>& otherLevels,
                     std::vector<std::string>* leftOut = nullptr);

// The thumbnail of a save: each pixel's luminance as one of the 32 grey levels 128 to
// 159, encoded as one 320 x 200 CAM frame. Throws the frame encoder's FormatError.
Bytes thumbnail(const Framebuffer& frame);

// Packs the files and the picture's thumbnail into an .IM1 file and writes it as one
// atomic replacement of `to`, making its folder first and removing from it the
// temporary files of saves that were killed before their rename. `rename` is the last
// step of the write, replaceable so that tests can make it fail. Throws the thumbnail's
// failure and std::system_error; an existing file stays whole on every failure.
void writeIM1(const std::filesystem::path& to, const SaveFiles& files, const Framebuffer& frame,
              const FileRenamer& rename = renameFile);

// Nearest integer with halves to even; 0 for a value that is not finite, and the
// int64 range's ends beyond it.
int64_t roundHalfEven(double value);

}  // namespace SaveWrite

}  // namespace quorvane
