/*
 * Builds SCRIPT.DAT files in memory and checks how `ScriptDat` reads, writes and refuses them. A
 * `ScriptDatPlan` describes the file, `build()` gives its bytes, `ScriptDat::parse` turns them
 * into fields and slots, and `encode()` writes them back. `SaveFlex` reads the same bytes as a
 * plain list of entries, so a written file can be compared with its source entry by entry. The
 * later tests change a parsed `ScriptDat` directly, to check the values worked out from its raw
 * bytes, and look up class names in a synthetic executable image.
 */
#include "core/save/ScriptDat.h"

#include <gtest/gtest.h>

#include "core/formats/GameFolder.h"
#include "core/save/SaveFlex.h"
#include "support/ByteWriter.h"
#include "support/Failure.h"
#include "support/SaveWriter.h"
#include "support/TaskKernelWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::KernelSlot;
using test::ScriptDatPlan;
using test::taskRecord;

// A snapshot with a handler, a wait task and a process, and bytes the reader drops:
// data in entries 8 and 9, a free slot with a part b, an odd active-list byte and
// tables longer than they need be.
ScriptDatPlan richPlan() {
    ScriptDatPlan plan;
    // The text ends at the 0 byte; the four bytes after it are lost on reading.
    plan.ident = {'D', 'e', 'f', 'i', 'n', 'e', 's', '=', '2', 'a', ' ', 'I', 'd', '=', 'X', 0, 'j', 'u', 'n', 'k'};
    // Little-endian 16-bit words: 1,0 is 1 and 2,0 is 2. The lone 9 has no partner and is dropped.
    plan.active = {1, 0, 2, 0, 9};
    plan.classCounts = {3, 0, 1};
    plan.namePtrs = {{0x11, 0x22}, {0x33, 0x44}};
    // Only slots 0, 7 and 99 are filled, so both ends of the 0 to 99 range are covered.
    plan.slots = {{0, taskRecord(0x9AA6, 72, 0, 0, 0x100, 1, 1), {}},
                  {7, taskRecord(0x6677, 68, 7, 2, 0x102, 5, 900), {1, 2, 3, 4, 5, 6}},
                  {99, taskRecord(0x3031, 120, 99, 3, 0x10A, 4, 901), {8}}};
    // Slot n has its part a in entry 10 + 2n and its part b in the entry after it, so slot 5's
    // part b is entry 21.
    plan.extra = {{8, {1, 2}}, {9, {3}}, {10 + 2 * 5 + 1, {7, 7}}};  // slot 5 is free but has a part b
    return plan;
}

// Reads the rich plan and checks each field against what went in, including the padding: three
// class counts come back as 32, and two name pointer pairs as 100.
TEST(ScriptDatTest, ReadsEveryEntryAndNamesTheSlots) {
    const ScriptDat dat = ScriptDat::parse(richPlan().build());
    EXPECT_EQ(dat.ident, "Defines=2a Id=X");
    EXPECT_EQ(dat.kernel, Bytes(70, 0));
    EXPECT_EQ(dat.activeList, (std::vector<int64_t>{1, 2}));
    // The size table holds the length of each slot's part a, so it is 72 and 68 here, and 0 for
    // the free slot.
    EXPECT_EQ(dat.sizes[0], 72);
    EXPECT_EQ(dat.sizes[7], 68);
    EXPECT_EQ(dat.sizes[5], 0);
    // The plan above sets no id flags; these three bytes are the ones `build()` puts in by itself.
    EXPECT_EQ(dat.idFlags, (Bytes{5, 6, 7}));
    EXPECT_EQ(dat.classCounts.size(), 32u);
    EXPECT_EQ(dat.classCounts[0], 3);
    EXPECT_EQ(dat.classCounts[2], 1);
    ASSERT_EQ(dat.namePtrs.size(), 100u);
    EXPECT_EQ(dat.namePtrs[1], (std::array<int64_t, 2>{0x33, 0x44}));

    ASSERT_EQ(dat.slots.size(), 3u);  // the free slot 5 gets none
    // `slots` lists filled slots only, so position 1 holds slot 7. Use `slot(n)` to look one up by
    // its number; it gives null for a free one.
    EXPECT_EQ(dat.slots[1].index, 7);
    EXPECT_EQ(dat.slots[1].b, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(dat.slots[1].className);
    ASSERT_NE(dat.slot(99), nullptr);
    EXPECT_EQ(dat.slot(99)->serial(), 901);
    EXPECT_EQ(dat.slot(5), nullptr);
    // The number in the text is hexadecimal: 2a is 42.
    EXPECT_EQ(dat.defines(), (std::pair<int64_t, std::string>{42, "X"}));
}

// Reading and writing back may change only the entries listed in `changed`; every other entry must
// keep its bytes.
TEST(ScriptDatTest, WritesBackWithinItsDocumentedLosses) {
    const ScriptDatPlan plan = richPlan();
    const Bytes original = plan.build();
    const ScriptDat dat = ScriptDat::parse(original);
    const Bytes written = dat.encode();
    const SaveFlex before = SaveFlex::parse(original);
    const SaveFlex after = SaveFlex::parse(written);
    // Ten fixed entries and two for each of the 100 slots: 10 + 2 * 100.
    ASSERT_EQ(after.entries.size(), 210u);
    EXPECT_EQ(after.hdr, before.hdr);

    // Entry 0 keeps its text and one closing 0, entry 2 loses its odd byte, and the data of
    // entries 8, 9 and 21 is not kept at all.
    std::map<size_t, Bytes> changed{{0, {'D', 'e', 'f', 'i', 'n', 'e', 's', '=', '2', 'a', ' ', 'I', 'd', '=', 'X', 0}},
                                    {2, {1, 0, 2, 0}},
                                    {8, {}},
                                    {9, {}},
                                    {21, {}}};
    for (size_t i = 0; i < 210; ++i) {
        const auto expected = changed.find(i);
        EXPECT_EQ(after.entries[i].data, expected == changed.end() ? before.entries[i].data : expected->second)
            << "entry " << i;
    }
    // What was read once reads back the same, and writes the same bytes again.
    const ScriptDat again = ScriptDat::parse(written);
    // The losses happen once: a second pass finds nothing more to drop.
    EXPECT_EQ(again.slots, dat.slots);
    EXPECT_EQ(again.encode(), written);
}

// Each table here is one 16-bit word too long: 202 bytes for 100 sizes, 66 for 32 counts, 402 for
// 100 pairs of words. Reading accepts them and writing cuts them to length.
TEST(ScriptDatTest, TablesLongerThanTheirFieldsAreCutOnWriting) {
    ScriptDatPlan plan;
    // The sizes must be zero, since this plan fills no slot and a size that disagrees with its
    // slot is refused.
    Bytes sizes(202, 0);
    Bytes counts(66, 1);
    Bytes ptrs(402, 2);
    plan.extra = {{3, sizes}, {6, counts}, {7, ptrs}};
    const SaveFlex after = SaveFlex::parse(ScriptDat::parse(plan.build()).encode());
    EXPECT_EQ(after.entries[3].data.size(), 200u);
    EXPECT_EQ(after.entries[6].data, Bytes(64, 1));
    EXPECT_EQ(after.entries[7].data, Bytes(400, 2));
}

// `encode()` works from the slots alone: a stale `sizes` table has no effect, and where two slots
// share an index the later one is written.
TEST(ScriptDatTest, EncodingRecomputesTheSizeTableAndTakesTheLaterOfTwoSlots) {
    ScriptDat dat = ScriptDat::parse(ScriptDatPlan{}.build());
    dat.slots.push_back(Slot{4, Bytes(10, 1), {2}, std::nullopt});
    dat.slots.push_back(Slot{4, Bytes(12, 3), {4}, std::nullopt});
    dat.slots.push_back(Slot{100, Bytes(5, 5), {}, std::nullopt});  // no such slot: not written
    dat.sizes.assign(100, 9);                                        // stale: not used
    // 0x12345 keeps its low 16 bits and reads back as 0x2345.
    dat.activeList = {0x12345};                                      // cut to 16 bits
    const ScriptDat back = ScriptDat::parse(dat.encode());
    ASSERT_EQ(back.slots.size(), 1u);
    EXPECT_EQ(back.slots[0], (Slot{4, Bytes(12, 3), {4}, std::nullopt}));
    EXPECT_EQ(back.sizes[4], 12);
    EXPECT_EQ(back.sizes[0], 0);
    EXPECT_EQ(back.activeList, (std::vector<int64_t>{0x2345}));
}

// Each case breaks one thing in an otherwise valid file, so the message tells which check refused
// it.
TEST(ScriptDatTest, BrokenFilesAreRefusedWithTheirMessage) {
    // Puts `data` in place of one entry of a default plan and leaves the rest as it was.
    const auto withEntry = [](size_t entry, Bytes data) {
        ScriptDatPlan plan;
        plan.extra[int(entry)] = std::move(data);
        return plan.build();
    };
    ScriptDatPlan sizeMismatch;
    // The record has 68 bytes while the table is made to say 70.
    sizeMismatch.slots = {{7, Bytes(68, 1), {}}};
    sizeMismatch.sizeOverride = {{7, 70}};
    ScriptDatPlan claimedFree;
    claimedFree.sizeOverride = {{3, 4}};  // the table says 4 bytes, the slot is empty
    ScriptDatPlan tooMany;
    tooMany.entries = 211;
    ScriptDatPlan tooFew;
    tooFew.entries = 209;
    test::SaveFlexPlan wideRecords;
    wideRecords.esz = 9;
    // The entry count is right, so only the record size can be the cause of the refusal.
    wideRecords.data.resize(210);

    // The tables are read word by word, and the message names the first word that does not fit. In
    // 199 bytes, 99 words fit, and the hundredth, at 198, would need a byte past the end.
    const struct {
        const char* what;
        Bytes file;
        std::string message;
    } cases[] = {
        {"211 entries", tooMany.build(), "unexpected SCRIPT.DAT geometry"},
        {"209 entries", tooFew.build(), "unexpected SCRIPT.DAT geometry"},
        {"9-byte records", wideRecords.build(), "unexpected SCRIPT.DAT geometry"},
        {"not an archive", Bytes(300, 0), "not a Flex archive (magic)"},
        {"short size table", withEntry(3, Bytes(199, 0)), "read of 2 bytes at 198 outside 199-byte buffer"},
        {"no size table", withEntry(3, {}), "read of 2 bytes at 0 outside 0-byte buffer"},
        {"short class counts", withEntry(6, Bytes(63, 0)), "read of 2 bytes at 62 outside 63-byte buffer"},
        {"short name pointers", withEntry(7, Bytes(399, 0)), "read of 2 bytes at 398 outside 399-byte buffer"},
        {"size table disagrees", sizeMismatch.build(), "slot 7: size table 70 != object 68"},
        {"free slot with a size", claimedFree.build(), "slot 3: size table 4 != object 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::formatFailureOf([&] { ScriptDat::parse(c.file); }), c.message) << c.what;
    }
    // The archive form: at least 210 entries, the rest ignored.
    SaveFlex flex = SaveFlex::parse(ScriptDatPlan{}.build());
    // `parse` refuses 211 entries, but `fromFlex` takes them; 209 are too few for both.
    flex.entries.push_back(SaveFlexEntry{{1}, {}});
    EXPECT_EQ(ScriptDat::fromFlex(flex).slots.size(), 0u);
    flex.entries.resize(209);
    EXPECT_EQ(test::formatFailureOf([&] { ScriptDat::fromFlex(flex); }), "unexpected SCRIPT.DAT geometry");
}

// The accessors read fixed places in part a, and give 0 where the record is too short to hold the
// field. The kind and the note follow from the class found by the vtable value.
TEST(ScriptDatTest, SlotHeaderAccessorsAndClasses) {
    // In the one-byte record no field fits, so all four are 0. The serial 0xDEADBEEF must come
    // back positive, as an unsigned 32-bit value.
    const struct {
        Bytes a;
        int64_t vtable, group, type, serial;
        SlotKind kind;
        std::string note;
    } cases[] = {
        {{7}, 0, 0, 0, 0, SlotKind::unknown, "unknown class 0x0"},
        {taskRecord(0x9AA6, 72, 0, 0, 0x100, 1, 5), 0x9AA6, 0, 0x100, 5, SlotKind::handler,
         "StdIntHandler (FUN_1240_099f, 72 bytes)"},
        {taskRecord(0x6677, 68, 7, 2, 0x102, 5, 900), 0x6677, 2, 0x102, 900, SlotKind::task,
         "Wait task (68 bytes, type 0x102); owner = awaited task"},
        {taskRecord(0x307F, 80, 9, 3, 0x10A, 8, 0xDEADBEEF), 0x307F, 3, 0x10A, 0xDEADBEEF, SlotKind::proc,
         "script process subclass (3754 bytes, type 0x10a)"},
        {taskRecord(0xBEEF, 58, 9, 4, 6, 8, 1), 0xBEEF, 4, 6, 0, SlotKind::unknown, "unknown class 0xbeef"},
    };
    for (const auto& c : cases) {
        const Slot slot{1, c.a, {}, std::nullopt};
        EXPECT_EQ(slot.vtable(), c.vtable) << c.note;
        EXPECT_EQ(slot.group(), c.group) << c.note;
        EXPECT_EQ(slot.type(), c.type) << c.note;
        EXPECT_EQ(slot.serial(), c.serial) << c.note;  // 58 bytes hold no serial
        EXPECT_EQ(slot.kind(), c.kind) << c.note;
        EXPECT_EQ(slot.note(), c.note);
    }
    EXPECT_EQ(slotClasses().size(), 12u);
    for (SlotKind kind : {SlotKind::handler, SlotKind::task, SlotKind::proc, SlotKind::unknown}) {
        EXPECT_EQ(slotKindFrom(slotKindName(kind)), kind);
    }
    EXPECT_EQ(slotKindName(SlotKind::proc), "proc");
    // Names must match exactly; a capital letter is enough to miss.
    EXPECT_FALSE(slotKindFrom("Task"));
    EXPECT_FALSE(slotKindFrom(""));
}

// Kernel fields are 16-bit words at fixed offsets in the block, and `defines()` works from the
// current `ident` at each call, so the test can change both in place.
TEST(ScriptDatTest, KernelFieldsAndDefines) {
    ScriptDat dat = ScriptDat::parse(ScriptDatPlan{}.build());
    dat.kernel = Bytes(70, 0);
    for (auto [at, value] : {std::pair{14, 100}, {16, 9}, {18, 3}, {58, 0x1234}, {60, 77}, {66, 2}}) {
        test::putLE16(dat.kernel, size_t(at), value);
    }
    EXPECT_EQ(dat.kernelFields(), (std::map<std::string, int64_t>{{"slot_count", 100},
                                                                   {"live_tasks", 9},
                                                                   {"scan_cursor", 3},
                                                                   {"pit_divisor", 0x1234},
                                                                   {"tick_accum", 77},
                                                                   {"active_list_count", 2}}));
    // With 60 bytes left, the word at 58 still fits and is read; those at 60 and 66 are gone and
    // read as 0.
    dat.kernel.resize(60);
    EXPECT_EQ(dat.kernelFields().at("tick_accum"), 0);
    EXPECT_EQ(dat.kernelFields().at("active_list_count"), 0);
    EXPECT_EQ(dat.kernelFields().at("pit_divisor"), 0x1234);

    // The number is hexadecimal with an optional sign, and the id is everything after the first "
    // Id=", even another "Id=". No digits, a 0x prefix, a missing part or a number over 64 bits
    // (twenty F digits are 80) gives no value.
    const struct {
        std::string ident;
        std::optional<std::pair<int64_t, std::string>> defines;
    } cases[] = {
        {"Defines=1F Id=ABC", std::pair<int64_t, std::string>{31, "ABC"}},
        {"Defines=-a Id=", std::pair<int64_t, std::string>{-10, ""}},
        {"Defines=+Ff Id=Q Id=R", std::pair<int64_t, std::string>{255, "Q Id=R"}},
        {"Defines= Id=ABC", std::nullopt},
        {"Defines=1G Id=ABC", std::nullopt},
        {"Defines=0x1F Id=ABC", std::nullopt},
        {"1F Id=ABC", std::nullopt},
        {"Defines=1F", std::nullopt},
        {"Defines=FFFFFFFFFFFFFFFFFFFF Id=A", std::nullopt},
    };
    for (const auto& c : cases) {
        dat.ident = c.ident;
        EXPECT_EQ(dat.defines(), c.defines) << c.ident;
    }
}

// The names are taken only from an image holding "StdIntHandler" at `checkAt`. A pointer is an
// offset from 0xFD800, so 0x40 reads the text at 0xFD840 up to its 0 byte.
TEST(ScriptDatTest, ClassNamesComeFromTheExecutable) {
    constexpr size_t checkAt = 0x107298;
    Bytes exe(checkAt + 40, 0);
    const std::string mark = "StdIntHandler";
    std::copy(mark.begin(), mark.end(), exe.begin() + checkAt);
    const std::string name = "TWaitTask";
    std::copy(name.begin(), name.end(), exe.begin() + 0xFD800 + 0x40);

    const auto names = ClassNames::fromExe(exe);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->name(0x40), "TWaitTask");
    // A pointer may land inside a text: five letters into "TWaitTask" leaves "Task".
    EXPECT_EQ(names->name(0x40 + 5), "Task");
    EXPECT_EQ(names->name(0xFFFF), "");  // past the end

    // Cut just before the mark, the image has nothing to check and gives no names.
    EXPECT_FALSE(ClassNames::fromExe(Bytes(exe.begin(), exe.begin() + checkAt)));
    Bytes wrong = exe;
    wrong[checkAt] = 'X';
    EXPECT_FALSE(ClassNames::fromExe(wrong));

    ScriptDatPlan plan;
    plan.slots = {{3, taskRecord(0x6677, 68, 3, 2, 0x102, 5, 1), {}}};
    // The fourth pair belongs to slot 3, and its first word is the pointer to the class name.
    plan.namePtrs = {{0, 0}, {0, 0}, {0, 0}, {0x40, 0}};
    EXPECT_EQ(ScriptDat::parse(plan.build(), names).slots[0].className, "TWaitTask");
    EXPECT_FALSE(ScriptDat::parse(plan.build()).slots[0].className);

    test::TempDir dir;
    EXPECT_FALSE(ClassNames::fromGame(GameFolder(dir.path())));
    dir.write("quorvane.exe", exe);
    const auto fromGame = ClassNames::fromGame(GameFolder(dir.path()));
    ASSERT_TRUE(fromGame);
    EXPECT_EQ(fromGame->name(0x40), "TWaitTask");
}

}  // namespace
}  // namespace quorvane
