// Test writer of task kernel snapshots and the synthetic starting save set.
#include "support/TaskKernelWriter.h"

#include <fstream>

#include "support/ByteWriter.h"
#include "support/SaveWriter.h"

namespace quorvane::test {

Bytes ScriptDatPlan::build() const {
    SaveFlexPlan plan;
    plan.comment = "task kernel";
    plan.data.resize(size_t(entries));
    // Data for an entry beyond `entries` is dropped, so a plan with few entries builds a shorter
    // file instead of writing outside the vector.
    const auto set = [&](size_t i, Bytes data) {
        if (i < plan.data.size()) plan.data[i] = std::move(data);
    };
    set(0, ident);
    set(1, kernel);
    set(2, active);
    // 200 bytes give 100 slots a 16-bit size each; a slot not in the plan keeps size 0.
    Bytes sizes(200, 0);
    for (const auto& slot : slots) putLE16(sizes, size_t(2 * slot.index), int(slot.a.size()));
    // Applied after the real sizes, so a test can make the table disagree with the record stored
    // for a slot.
    for (const auto& [slot, size] : sizeOverride) putLE16(sizes, size_t(2 * slot), size);
    set(3, sizes);
    set(4, bitmap);
    set(5, idFlags);
    Bytes counts(64, 0);
    for (size_t k = 0; k < classCounts.size(); ++k) putLE16(counts, 2 * k, classCounts[k]);
    set(6, counts);
    Bytes ptrs(400, 0);
    // Each slot has four bytes, two 16-bit halves: slot 9 fills offsets 36 and 38. The table has
    // room for 100 pairs.
    for (size_t k = 0; k < namePtrs.size(); ++k) {
        putLE16(ptrs, 4 * k, namePtrs[k].first);
        putLE16(ptrs, 4 * k + 2, namePtrs[k].second);
    }
    set(7, ptrs);
    // A slot's two parts take neighbouring entries from 10 on, so slot 9 lands in entries 28 and
    // 29.
    for (const auto& slot : slots) {
        set(size_t(10 + 2 * slot.index), slot.a);
        set(size_t(11 + 2 * slot.index), slot.b);
    }
    // Set last, so an extra entry wins over a table or slot part written above.
    for (const auto& [entry, data] : extra) set(size_t(entry), data);
    return plan.build();
}

Bytes taskRecord(int classId, size_t size, int slot, int group, int type, int classNumber, uint32_t serial,
                 uint8_t fill) {
    // Bytes that no field below sets keep `fill`.
    Bytes a(size, fill);
    putLE16(a, 0, classId);
    putLE16(a, 2, slot);
    putLE16(a, 4, group);
    putLE16(a, 6, type);
    a[8] = uint8_t(classNumber);
    putLE32(a, 56, serial);
    a.resize(size);
    return a;
}

KernelSlot cleanProcess(int index, int classId, size_t size, int classNumber) {
    KernelSlot slot{index, taskRecord(classId, size, index, 3, 0x10A, classNumber, 77), {}};
    // These words come out of taskRecord() holding the fill, so they are cleared one by one to
    // make the process clean.
    for (size_t at : {24, 26, 28, 30, 34, 36, 38, 40}) putLE16(slot.a, at, 0);
    putLE16(slot.a, 14, 0x8002);  // a flag the writer keeps, and bit 0 clear
    slot.a[65] = 1;
    slot.a[112] = 0;
    for (size_t at = 117; at < 127; ++at) slot.a[at] = 0;
    slot.b = Bytes(39, 0);
    const char name[] = "OLD.SCR";
    // Seven letters go to offsets 12 to 18; the zeros already in the buffer end the name.
    for (size_t i = 0; i < 7; ++i) slot.b[12 + i] = uint8_t(name[i]);
    return slot;
}

ScriptDatPlan writeTaskGame(const std::filesystem::path& game, const std::map<std::string, Bytes>& scripts) {
    ScriptDatPlan plan;
    plan.namePtrs.resize(100, {0, 0});
    // Six system handlers.
    const int handlers[6] = {0x9AA6, 0x9A46, 0x8373, 0x8347, 0x1A3A, 0x7381};
    for (int k = 0; k < 6; ++k) {
        plan.slots.push_back({k, taskRecord(handlers[k], 56, k, 0, 0x100, 1, uint32_t(k + 1), 0x11), {}});
        plan.namePtrs[size_t(k)] = {0x100 + k, 0x10};
    }
    // A script process with a list: not clean, so the one at slot 9 is taken.
    KernelSlot busy = cleanProcess(6, 0x3031, 3746, 4);
    // These two changes undo the clean state: word 24 is no longer 0, and two bytes put in front
    // of the second part move the name from offset 12 to 14.
    putLE16(busy.a, 24, 1);
    busy.b.insert(busy.b.begin(), {7, 0});
    plan.slots.push_back(busy);
    plan.slots.push_back({7, taskRecord(0x6677, 68, 7, 2, 0x102, 5, 900), Bytes(6, 0)});
    plan.slots.push_back({8, taskRecord(0x2EA0, 85, 8, 2, 0x10E, 6, 901), Bytes(6, 0)});
    plan.slots.push_back(cleanProcess(9, 0x3031, 3746, 4));
    plan.slots.push_back({10, taskRecord(0x46F5, 77, 10, 2, 0x108, 7, 902), Bytes(6, 0)});
    // Also clean, but of another class and record size than slot 9, so each of the two classes has
    // a clean process to take.
    plan.slots.push_back(cleanProcess(11, 0x307F, 3754, 8));
    for (int k = 6; k < 12; ++k) plan.namePtrs[size_t(k)] = {0x200 + k, 0x20};

    // GAMEDAT is a sibling of the game folder, so `game` needs a parent directory that the test
    // owns.
    const auto gamedat = game.parent_path() / "GAMEDAT";
    writeSaveFolder(gamedat);
    // The first build() result lives until the whole write expression ends, so its pointer stays
    // valid; the second has the same size because the plan does not change in between.
    std::ofstream(gamedat / "SCRIPT.DAT", std::ios::binary).write(
        reinterpret_cast<const char*>(plan.build().data()), std::streamsize(plan.build().size()));
    std::filesystem::create_directories(game / "SCRIPT");
    for (const auto& [name, bytes] : scripts) {
        std::ofstream(game / "SCRIPT" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return plan;
}

}  // namespace quorvane::test
