// SavedGameWriter: the save files of the synthetic game's TITLE level, laid out with
// the hand-written save writers.
#include "support/SavedGameWriter.h"

#include <fstream>

#include "support/ByteWriter.h"
#include "support/IFFWriter.h"
#include "support/SyntheticGame.h"

namespace quorvane::test {

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Part a of a task with its two list counts, and part b with the lists and the owner.
KernelSlot task(int index, int classId, size_t size, int type, uint32_t serial, const std::vector<uint16_t>& l1,
                uint16_t owner, const std::vector<uint16_t>& tail = {}) {
    // Part b starts empty and grows below in a fixed order: the l1 words, the owner, then the
    // tail. With l1 {7, 8} and owner 5 it holds the words 7, 8, 5, and the count at 24 is 2.
    KernelSlot slot{index, taskRecord(classId, size, index, 3, type, 1, serial, 0), {}};
    putLE16(slot.a, 24, int(l1.size()));
    // The second count is zero because no second list is written; the owner therefore directly
    // follows l1.
    putLE16(slot.a, 34, 0);
    for (const uint16_t v : l1) appendLE16(slot.b, v);
    appendLE16(slot.b, owner);
    for (const uint16_t v : tail) appendLE16(slot.b, v);
    return slot;
}

}  // namespace

// The level name here and `levelFile` are separate fields with matching defaults. Nothing ties
// them together, so a test that moves the save to another level sets both.
MiscPlan SavedGamePlan::defaultMisc() {
    MiscPlan misc;
    misc.saveName = "TEST";
    misc.level = "TITLE.IFF";
    misc.camera = "HALL";
    misc.autoCamera = 1;
    misc.nextSerial = 500;
    misc.objA = 0;
    misc.objB = 0;
    return misc;
}

// Builds the files in memory only. `write` and `im1` both take their bytes from here, so the
// folder and the single-file form of one plan hold the same members.
std::map<std::string, Bytes> SavedGamePlan::files() const {
    std::map<std::string, Bytes> out;
    out["MISC.DAT"] = misc.build();
    ScriptDatPlan script;
    script.slots = slots;
    out["SCRIPT.DAT"] = script.build();
    out["LISTS.FLX"] = listsFile(lists);
    out["VARS.DEF"] = defFile("VARS", vars);
    out["SOUNDS.DEF"] = defFile("SOUNDS", {});
    LevelWriter level;
    for (const auto& record : SyntheticGame::titleLevel().records) {
        // Figures of the title level are left out; the other records keep their order. The test's
        // objects must come after them, since `firstObject` is a fixed number that counts on these
        // records coming first.
        if (record.first != "FIGR") level.add(record.first, record.second);
    }
    for (const auto& [tag, data] : objects) level.add(tag, data);
    out[levelFile] = level.build();
    return out;
}

void SavedGamePlan::write(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files()) {
        // Binary mode keeps line feed bytes from being translated on Windows.
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

Bytes SavedGamePlan::im1() const {
    std::vector<Im1Member> members;
    for (const auto& [name, bytes] : files()) members.push_back(Im1Member{name, bytes});
    return im1File(members);
}

KernelSlot processSlot(int index, uint32_t serial, const Proc& proc, bool suspended) {
    KernelSlot slot{index, taskRecord(0x3031, 3746, index, 3, 0x10A, 2, serial, 0), proc.encode()};
    // Writes the whole word, so the other flag bits end up clear.
    putLE16(slot.a, 14, suspended ? 1 : 0);
    // These counts must describe the lists that `proc.encode()` put into part b, so they are taken
    // from the same `proc`.
    putLE16(slot.a, 24, int(proc.l1.size()));
    putLE16(slot.a, 34, int(proc.l2.size()));
    // The count has one byte, so a process may have at most 255 locals.
    slot.a[112] = uint8_t(proc.locals.size());
    return slot;
}

KernelSlot waitSlot(int index, uint32_t serial, uint16_t ticks, uint16_t owner) {
    KernelSlot slot = task(index, 0x6677, 68, 0x102, serial, {}, owner);
    putLE16(slot.a, 64, ticks);
    return slot;
}

KernelSlot rampSlot(int index, uint32_t serial, int32_t value, int16_t step, int16_t end, int16_t start,
                    uint16_t period, uint16_t left) {
    KernelSlot slot = task(index, 0x2EA0, 85, 0x10E, serial, {}, 0);
    // The fields are packed without alignment: four bytes from 69, then five words from 73 to 82.
    // The cast keeps the bit pattern of a negative value.
    putLE32(slot.a, 69, uint32_t(value));
    putLE16(slot.a, 73, step);
    putLE16(slot.a, 75, end);
    putLE16(slot.a, 77, start);
    putLE16(slot.a, 79, period);
    putLE16(slot.a, 81, left);
    return slot;
}

KernelSlot missileSlot(int index, uint32_t serial, uint16_t ownerId, uint16_t itemId, bool ownerSet, int32_t range,
                       std::array<int16_t, 3> spin) {
    // Part b becomes three words: an owner of 0, then the two object ids as the tail.
    KernelSlot slot = task(index, 0x47A9, 86, 0x10C, serial, {}, 0, {ownerId, itemId});
    putLE32(slot.a, 68, ownerSet ? 1 : 0);
    putLE32(slot.a, 72, uint32_t(range));
    for (size_t i = 0; i < 3; ++i) putLE16(slot.a, 76 + 2 * i, spin[i]);
    return slot;
}

KernelSlot motionSlot(int index, uint32_t serial, const std::string& motion) {
    KernelSlot slot = task(index, 0x46F5, 77, 0x108, serial, {}, 0);
    // Fills all 25 bytes from 50 to 74. A shorter name is padded with zeros, a longer one is cut,
    // and one of 25 characters or more leaves no closing NUL.
    for (size_t i = 0; i < 25; ++i) slot.a[50 + i] = i < motion.size() ? uint8_t(motion[i]) : 0;
    return slot;
}

Bytes scriptName(const std::string& name) {
    Bytes out = text(name);
    // Cuts as well as pads: a name of 13 characters or more fills the field without a NUL.
    out.resize(13, 0);
    return out;
}

}  // namespace quorvane::test
