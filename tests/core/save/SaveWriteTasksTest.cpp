/*
 * Checks how SaveWrite turns TaskStates into the task kernel of a SCRIPT.DAT. The fixture writes a
 * synthetic game with its starting save set, and its write() runs taskScriptDat and parses the
 * bytes again, so the tests look at what a reader would get. Slots 0 to 5 belong to the system;
 * tasks follow from slot 6 in the order given, a wait task sits behind its process, and motion
 * tasks come last. Handles become serials, and generated tasks take the numbers after them. Tests
 * without the fixture cover missing templates, block nesting and list headers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/formats/GameFolder.h"
#include "core/save/Proc.h"
#include "core/save/SaveWrite.h"
#include "core/save/ScriptDat.h"
#include "support/ByteWriter.h"
#include "support/Failure.h"
#include "support/TaskKernelWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using SaveWrite::TaskState;

// Block 1 opens with a brace and block 2 with a bracket. The closing braces inside the string and
// the comment must not be counted, or "z;" would come out one level too shallow.
const std::string townScript = "{ MAIN x; if {\n y; \"}\" // }\n z; } w;\n[ TIMER {\n q;\n";

// The first match counts, and the part has to occur in the text: a failed find would become a pc
// of -1 in the casts below.
size_t at(const std::string& text, const std::string& part) { return text.find(part); }

// Widened to a signed type so that the results compare with plain int literals without mixing
// signedness.
int64_t u16At(const Bytes& a, size_t offset) { return int64_t(u16(a, int64_t(offset))); }
int64_t u32At(const Bytes& a, size_t offset) { return int64_t(u32(a, int64_t(offset))); }

// A synthetic game with its starting save set, and the snapshot a save starts from.
class TaskWriterTest : public ::testing::Test {
protected:
    // The initializers depend on the member order below: dir must exist before the game is written
    // into it, and the game must be written before GameFolder opens it.
    TaskWriterTest()
        : plan(test::writeTaskGame(dir.path() / "GAME", {{"TOWN.SCR", Bytes(townScript.begin(), townScript.end())}})),
          game(dir.path() / "GAME"),
          templateDat(ScriptDat::parse(plan.build())) {}

    // Writes the tasks and reads the result back.
    ScriptDat write(const std::vector<TaskState>& tasks, const std::map<std::string, int64_t>& oids = {},
                    const std::map<std::string, std::string>& motions = {}) {
        // Kept in the fixture because serials, motion slots and the next serial are returned
        // beside the bytes. A further call replaces them.
        result = SaveWrite::taskScriptDat(templateDat, game, tasks, oids, motions);
        return ScriptDat::parse(result.bytes);
    }

    // A process at the first statement of block 1. The script name is in lower case although the
    // file is TOWN.SCR; the record holds it upper-cased.
    static TaskState process(int64_t handle) {
        TaskState task(handle);
        task.script = "town.scr";
        task.block = 1;
        task.pc = int64_t(at(townScript, "x;"));
        return task;
    }

    test::TempDir dir;
    test::ScriptDatPlan plan;
    GameFolder game;
    ScriptDat templateDat;
    SaveWrite::TaskScriptDat result;
};

TEST_F(TaskWriterTest, NoTasksLeaveTheSystemSlotsAlone) {
    // With no tasks the kernel consists of the six system slots, and the first free serial is 1.
    const ScriptDat dat = write({});
    ASSERT_EQ(dat.slots.size(), 6u);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(dat.slots[k], templateDat.slots[k]);
    EXPECT_TRUE(result.serials.empty());
    EXPECT_TRUE(result.motionSlots.empty());
    EXPECT_EQ(result.nextSerial, 1);
    EXPECT_EQ(dat.kernelFields().at("live_tasks"), 6);
    EXPECT_EQ(dat.classCounts[1], 6);
    EXPECT_EQ(dat.classCounts[4], 0);
    EXPECT_EQ(dat.bitmap[0], 1);  // group 0 only
    EXPECT_EQ(dat.ident, templateDat.ident);
    EXPECT_EQ(dat.activeList, templateDat.activeList);
    EXPECT_EQ(dat.idFlags, templateDat.idFlags);
    EXPECT_EQ(dat.namePtrs, templateDat.namePtrs);

    // Gives the same slots and counts as a save without tasks, but passes the template's bitmap
    // through where taskScriptDat works it out anew.
    const ScriptDat system = ScriptDat::parse(SaveWrite::systemScriptDat(templateDat));
    EXPECT_EQ(system.slots, dat.slots);
    EXPECT_EQ(system.kernelFields().at("live_tasks"), 6);
    EXPECT_EQ(system.classCounts, dat.classCounts);
    EXPECT_EQ(system.bitmap, templateDat.bitmap);  // kept as it was
}

TEST_F(TaskWriterTest, AProcessWaitingOnTimeGetsItsWaitTaskInTheNextSlot) {
    TaskState task = process(5);
    task.wait = 40;
    task.locals = {3, -1};
    task.cur = "DOOR";
    task.cameras = {"CAM1", "NOCAM", "CAM2"};
    task.figIndex = 0x10002;
    task.suspended = true;
    // NOCAM has no id here, so the process ends up with two camera objects, 30 and 31, instead of
    // three.
    const ScriptDat dat = write({task}, {{"DOOR", 12}, {"CAM1", 30}, {"CAM2", 31}});

    ASSERT_EQ(dat.slots.size(), 8u);
    EXPECT_EQ(result.nextSerial, 7);
    // Slot 6 holds the process, with its handle 5 as serial. The wait task in slot 7 takes the
    // next number, 6, which leaves 7 as the next serial.
    EXPECT_EQ(result.serials, (std::map<int64_t, int64_t>{{6, 5}, {7, 6}}));

    const Slot& proc = *dat.slot(6);
    EXPECT_EQ(proc.vtable(), 0x3031);
    EXPECT_EQ(proc.a.size(), 3746u);
    // Both lists of the process name slot 7, the second with 0x2000 added. The wait task points
    // back with 6 + 0x4000, so the two sides must agree on the slot numbers.
    EXPECT_EQ(proc.task(), (TaskLinks{{7, 0x408}, {7 + 0x2000, 0x408}, 0}));
    // Offset, width and expected value of single fields in the process record. The 0xEE bytes at
    // 9, 22 and 3707 come from the template record and show that the writer leaves those places
    // alone.
    const struct {
        size_t offset;
        int width;
        int64_t value;
    } fields[] = {{2, 2, 6},   {14, 2, 0x8003}, {22, 2, 0xEEEE}, {24, 2, 2},   {26, 2, 0},    {28, 2, 0},
                  {30, 2, 1},  {34, 2, 2},      {40, 2, 1},      {56, 4, 5},   {60, 4, 0},    {64, 1, 0xFF},
                  {65, 1, 1},  {66, 2, 2},      {68, 2, 0},      {70, 1, 0},   {71, 4, 0},    {108, 4, 1},
                  {112, 1, 2}, {113, 2, 0},     {115, 2, 0},     {117, 1, 0},  {3706, 1, 0},  {3707, 1, 0xEE},
                  {9, 1, 0xEE}};
    for (const auto& f : fields) {
        const int64_t got = f.width == 1 ? proc.a[f.offset] : f.width == 2 ? u16At(proc.a, f.offset) : u32At(proc.a, f.offset);
        EXPECT_EQ(got, f.value) << "byte " << f.offset;
    }
    const Proc record = *proc.proc();
    EXPECT_EQ(record.objA, 12);
    EXPECT_EQ(record.curObj, 12);
    EXPECT_EQ(record.block, 1);
    EXPECT_EQ(record.scriptRaw, (Bytes{'T', 'O', 'W', 'N', '.', 'S', 'C', 'R', 0, 0, 0, 0, 0}));
    EXPECT_EQ(record.fileIdx, 1000);
    EXPECT_EQ(record.pc, int64_t(at(townScript, "x;")));
    // Locals are read back as unsigned 32-bit values, so -1 appears as 0xFFFFFFFF.
    EXPECT_EQ(record.locals, (std::vector<int64_t>{3, 0xFFFFFFFF}));
    EXPECT_EQ(record.objs, (std::vector<int64_t>{30, 31}));

    const Slot& wait = *dat.slot(7);
    EXPECT_EQ(wait.vtable(), 0x6677);
    EXPECT_EQ(wait.serial(), 6);
    EXPECT_EQ(wait.task(), (TaskLinks{{}, {6 + 0x4000, 0x408}, 6}));
    EXPECT_EQ(u16At(wait.a, 62), 1);
    EXPECT_EQ(u16At(wait.a, 64), 40);
    EXPECT_EQ(u16At(wait.a, 66), 40);
    // Three 16-bit words: two for the one list entry and one for the process's slot number.
    EXPECT_EQ(wait.b.size(), 6u);

    // Name pointers of the classes' last records in the starting save set.
    EXPECT_EQ(dat.namePtrs[6], (std::array<int64_t, 2>{0x209, 0x20}));
    EXPECT_EQ(dat.namePtrs[7], (std::array<int64_t, 2>{0x207, 0x20}));
    EXPECT_EQ(dat.namePtrs[8], templateDat.namePtrs[8]);  // not built: kept
    EXPECT_EQ(dat.kernelFields().at("live_tasks"), 8);
    EXPECT_EQ(dat.classCounts[4], 1);
    EXPECT_EQ(dat.classCounts[5], 1);
    EXPECT_EQ(dat.bitmap[0], 0b1101);  // groups 0, 2 and 3
}

TEST_F(TaskWriterTest, EachKindOfTaskGetsItsRecord) {
    TaskState timed(10);
    // Too large for the 16-bit fields, so both are written as 65535 instead of wrapping round.
    timed.timed = 100000;
    TaskState ramp(11);
    ramp.ramp = TaskState::Ramp{-5, 2, 90, 10, 3, 1};
    TaskState missile(12);
    missile.missile = TaskState::Missile{"arrow", std::string("guard"), 700, {1, -2, 3}};
    TaskState lone(13);
    lone.missile = TaskState::Missile{"bolt", std::nullopt, 5, {}};
    // Ids are keyed in upper case, yet "arrow" and "guard" must find theirs. BOLT has none. Of the
    // three motions only GUARD's figure has an id, so the other two get no task.
    const ScriptDat dat = write({timed, ramp, missile, lone}, {{"ARROW", 40}, {"GUARD", 7}, {"", 0}},
                                {{"GUARD", "Walk_Slowly_Around_The_Courtyard"}, {"ALPHA", "RUN"}, {"NOBODY", "X"}});

    const Slot& t = *dat.slot(6);
    EXPECT_EQ(t.vtable(), 0x6677);
    EXPECT_EQ(t.serial(), 10);
    // 0 for a timer of its own; the wait task of a process has 1 here.
    EXPECT_EQ(u16At(t.a, 62), 0);
    EXPECT_EQ(u16At(t.a, 64), 65535);
    EXPECT_EQ(u16At(t.a, 66), 65535);
    EXPECT_EQ(t.task(), (TaskLinks{{}, {}, 0}));

    const Slot& r = *dat.slot(7);
    EXPECT_EQ(r.vtable(), 0x2EA0);
    EXPECT_EQ(r.task(), (TaskLinks{{}, {}, 0}));
    EXPECT_EQ(r.b, (Bytes{0, 0}));
    EXPECT_EQ(int32_t(u32At(r.a, 69)), -5);
    for (auto [offset, value] : {std::pair{73, 2}, {75, 90}, {77, 10}, {79, 3}, {81, 1}}) {
        EXPECT_EQ(u16At(r.a, size_t(offset)), value) << offset;
    }

    const Slot& m = *dat.slot(8);
    // A missile is built on the motion task's record, which is why the byte at 9 and the name
    // pointer below are that record's.
    EXPECT_EQ(m.a.size(), 86u);
    EXPECT_EQ(m.vtable(), 0x47A9);
    EXPECT_EQ(m.type(), 0x10C);
    EXPECT_EQ(m.a[9], 0xEE);  // from the motion task's record
    EXPECT_EQ(m.serial(), 12);
    for (auto [offset, value] : {std::pair{60, 0}, {64, 0}, {68, 1}, {72, 700}, {82, 1}}) {
        EXPECT_EQ(u32At(m.a, size_t(offset)), value) << offset;
    }
    EXPECT_EQ(u16At(m.a, 76), 1);
    EXPECT_EQ(u16At(m.a, 78), 0xFFFE);
    EXPECT_EQ(u16At(m.a, 80), 3);
    // Little-endian words: a zero, then GUARD's 7 and ARROW's 40.
    EXPECT_EQ(m.b, (Bytes{0, 0, 7, 0, 40, 0}));
    EXPECT_EQ(dat.namePtrs[8], (std::array<int64_t, 2>{0x20A, 0x20}));  // the motion task's

    const Slot& l = *dat.slot(9);
    // Without a second name, and with BOLT lacking an id, the missile's references are written as
    // zeros instead of failing.
    EXPECT_EQ(u32At(l.a, 68), 0);
    EXPECT_EQ(u32At(l.a, 82), 0);
    EXPECT_EQ(l.b, (Bytes{0, 0, 0, 0, 0, 0}));

    // Motion tasks after the tasks, by figure name, for figures with an object id.
    EXPECT_EQ(result.motionSlots, (std::map<std::string, int64_t>{{"GUARD", 10}}));
    const Slot& motion = *dat.slot(10);
    EXPECT_EQ(motion.vtable(), 0x46F5);
    EXPECT_EQ(result.serials.at(10), 14);  // its name covers the serial's bytes in the record
    // Lower-cased and cut to 24 characters, with the NUL at byte 74. The field starts at 50 and so
    // runs across byte 56, where a process keeps its serial; the serial is available from
    // result.serials alone.
    EXPECT_EQ(cString(motion.a, 50, 75), "walk_slowly_around_the_c");
    EXPECT_EQ(motion.a[74], 0);
    EXPECT_EQ(motion.a[75], 1);
    EXPECT_EQ(motion.a[76], 0);
    EXPECT_EQ(motion.b, (Bytes{7, 0}));
    EXPECT_EQ(result.nextSerial, 15);
    EXPECT_EQ(dat.slots.size(), 11u);
}

TEST_F(TaskWriterTest, WaitsAndCallsLinkTheSlots) {
    TaskState caller = process(20);
    // Handle 21 is the task in slot 7. No task has handle 99, so that call links to nothing.
    caller.calls = {21, 99};
    caller.blockers = {21, 98};  // 98 is not a task: no entry for it
    TaskState called = process(21);
    called.block = 2;  // the timeline block
    called.pc = int64_t(at(townScript, "q;"));
    TaskState second = process(22);
    // A called process has room for one caller slot, so the first caller in task order keeps it.
    second.calls = {21};  // claimed already by the first caller
    const ScriptDat dat = write({caller, called, second});

    EXPECT_EQ(dat.slot(6)->task(), (TaskLinks{{7, 0x408}, {7 + 0x2000, 0x408}, 0}));
    EXPECT_EQ(dat.slot(7)->task(), (TaskLinks{{}, {6 + 0x4000, 0x408}, 0}));
    // Both callers are marked at byte 70, including the second one, whose call was claimed by the
    // first. The called process has 0 there and holds its caller's slot, 6, at byte 113.
    EXPECT_EQ(dat.slot(6)->a[70], 1);
    EXPECT_EQ(dat.slot(8)->a[70], 1);
    EXPECT_EQ(dat.slot(7)->a[70], 0);
    EXPECT_EQ(u16At(dat.slot(7)->a, 113), 6);
    EXPECT_EQ(dat.slot(7)->proc()->waitSlot, 6);
    EXPECT_EQ(u16At(dat.slot(6)->a, 113), 0);
    // The timeline block's process is of the subclass, two braces deep.
    EXPECT_EQ(dat.slot(7)->vtable(), 0x307F);
    // Eight bytes more than the 3746 of an ordinary process record.
    EXPECT_EQ(dat.slot(7)->a.size(), 3754u);
    EXPECT_EQ(dat.slot(7)->a[65], 2);
    EXPECT_EQ(dat.slot(6)->vtable(), 0x3031);
    EXPECT_EQ(dat.classCounts[8], 1);
}

TEST_F(TaskWriterTest, LocalsFollowTheirCountAndNamesAreCut) {
    // A given count wins over the length of the list: 3 pads {5, 7} with a zero, 1 cuts it to {5},
    // and 300 is held at 255. Without a count the list's own length is used.
    const struct {
        std::vector<int64_t> locals;
        std::optional<int64_t> nlocals;
        std::vector<int64_t> written;
    } cases[] = {
        {{5, 7}, 3, {5, 7, 0}},
        {{5, 7}, 1, {5}},
        {{5, 7}, std::nullopt, {5, 7}},
        {{}, std::nullopt, {}},
        {{1}, 300, std::vector<int64_t>(255, 0)},  // one byte holds the count
    };
    for (const auto& c : cases) {
        TaskState task = process(1);
        task.locals = c.locals;
        task.nlocals = c.nlocals;
        task.script = "averyveryverylongname.scr";
        const ScriptDat dat = write({task});
        const Proc record = *dat.slot(6)->proc();
        std::vector<int64_t> expected = c.written;
        // The 255-entry case is listed as plain zeros, so its first local, 1, is filled in here.
        // For the other cases this changes nothing.
        if (!expected.empty() && !c.locals.empty()) expected[0] = c.locals[0];
        EXPECT_EQ(record.locals, expected);
        EXPECT_EQ(size_t(dat.slot(6)->a[112]), expected.size());
        EXPECT_EQ(u32At(dat.slot(6)->a, 108), expected.empty() ? 0 : 1);
        // 12 characters and a NUL fill the 13-byte script name field.
        EXPECT_EQ(record.script(), "AVERYVERYVER");
        EXPECT_EQ(record.scriptRaw.size(), 13u);
    }
}

TEST_F(TaskWriterTest, TheKernelHasNinetyFourSlotsForTasks) {
    std::vector<TaskState> tasks;
    // The kernel has 100 slots and the system takes six, so 94 tasks fill it up to slot 99.
    for (int64_t h = 1; h <= 94; ++h) tasks.push_back(process(h));
    const ScriptDat full = write(tasks);
    EXPECT_EQ(full.slots.size(), 100u);
    EXPECT_EQ(full.slot(99)->serial(), 94);
    EXPECT_EQ(full.kernelFields().at("live_tasks"), 100);

    const std::string tooMany = "more tasks than kernel slots";
    auto more = tasks;
    more.push_back(process(95));
    EXPECT_EQ(test::formatFailureOf([&] { write(more); }), tooMany);
    // Generated tasks count against the limit too: a single wait or motion task on top of 94
    // processes already fails.
    auto waiting = tasks;
    waiting.back().wait = 3;  // its wait would need slot 100
    EXPECT_EQ(test::formatFailureOf([&] { write(waiting); }), tooMany);
    EXPECT_EQ(test::formatFailureOf([&] { write(tasks, {{"A", 1}}, {{"A", "RUN"}}); }), tooMany);
}

TEST(TaskWriterTemplates, MissingRecordsAndGamedatFailWithTheirMessage) {
    test::TempDir dir;
    const GameFolder game(dir.path() / "GAME");
    std::filesystem::create_directories(game.url);
    // The template is parsed from a plan in memory, so the failure below is about the GAMEDAT
    // folder and occurs even though there are no tasks to build.
    const ScriptDat templateDat = ScriptDat::parse(test::ScriptDatPlan{}.build());
    EXPECT_EQ(test::formatFailureOf([&] { SaveWrite::taskScriptDat(templateDat, game, {}, {}, {}); }),
              "the starting save set every save is built from is missing: GAMEDAT not found next to " + game.displayPath());

    // Take the ramp record out of the starting save set.
    auto plan = test::writeTaskGame(game.url);
    // A missing record matters only once a task needs it: the ramp fails with its class number,
    // while the plain task after it is written from the same save set.
    std::erase_if(plan.slots, [](const test::KernelSlot& s) { return s.index == 8; });
    dir.write("GAMEDAT/SCRIPT.DAT", plan.build());
    TaskState ramp(1);
    ramp.ramp = TaskState::Ramp{};
    EXPECT_EQ(test::formatFailureOf([&] { SaveWrite::taskScriptDat(templateDat, game, {ramp}, {}, {}); }),
              "the shipped GAMEDAT has no task of class 0x2ea0");
    EXPECT_EQ(test::formatFailureOf([&] { SaveWrite::taskScriptDat(templateDat, game, {TaskState(2)}, {}, {}); }),
              "no failure");

    // A process record that already has list entries is not taken as a template, so slot 9 is
    // chosen over slot 6. Name pointers are collected for system classes as well, although their
    // slots are not.
    const auto templates = SaveWrite::taskTemplates(game);
    EXPECT_EQ(templates.slots.at(0x3031).index, 9);  // slot 6's process has a list
    EXPECT_EQ(templates.ptrs.at(0x3031), (std::array<int64_t, 2>{0x209, 0x20}));
    EXPECT_EQ(templates.ptrs.at(0x9AA6), (std::array<int64_t, 2>{0x100, 0x10}));
    EXPECT_FALSE(templates.slots.count(0x9AA6));  // system slots are no templates
}

TEST(TaskWriterNesting, DepthCountsBracesOutsideLiteralsAndComments) {
    test::TempDir dir;
    dir.write("GAME/SCRIPT/TOWN.SCR", townScript);
    const GameFolder game(dir.path() / "GAME");
    // The pc is an offset into the whole file, and the opening brace or bracket of the block
    // counts as level 1, so "q;" behind "[ TIMER {" is at 2. A pc past the end gives the depth
    // reached there. An unknown block or file falls back to depth 1 and no timeline; blocks count
    // from 1.
    const struct {
        const char* what;
        std::string script;
        int64_t block;
        int64_t pc;
        SaveWrite::BlockNesting nesting;
    } cases[] = {
        {"first statement", "TOWN.SCR", 1, int64_t(at(townScript, "x;")), {1, false}},
        {"inside a nested brace", "TOWN.SCR", 1, int64_t(at(townScript, "z;")), {2, false}},
        {"after it closes", "TOWN.SCR", 1, int64_t(at(townScript, "w;")), {1, false}},
        {"at the header", "TOWN.SCR", 1, 0, {1, false}},
        {"timeline block", "TOWN.SCR", 2, int64_t(at(townScript, "q;")), {2, true}},
        {"past the end", "TOWN.SCR", 2, 100000, {2, true}},
        {"no such block", "TOWN.SCR", 3, 5, {1, false}},
        {"block 0", "TOWN.SCR", 0, 5, {1, false}},
        {"no such file", "NONE.SCR", 1, 5, {1, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SaveWrite::blockNesting(game, c.script, c.block, c.pc), c.nesting) << c.what;
    }
}

TEST(TaskWriterLists, ListHeadersAreWrittenInPlace) {
    // The 0xAB filling shows which bytes are left alone: 22 and 23, and the pair at 32 between the
    // two headers. The first header starts at 24 with the number of values, 2, and has 1 at byte
    // 30 because the list is not empty. An empty list gives zeros.
    Bytes a(44, 0xAB);
    SaveWrite::setLists(a, {7, 0x408}, {});
    EXPECT_EQ(Bytes(a.begin() + 22, a.begin() + 42),
              (Bytes{0xAB, 0xAB, 2, 0, 0, 0, 0, 0, 1, 0, 0xAB, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A record too short for the headers is extended to 42 bytes, where the second one ends.
    Bytes shortA(10, 1);
    SaveWrite::setLists(shortA, {}, {1});
    EXPECT_EQ(shortA.size(), 42u);
    EXPECT_EQ(u16At(shortA, 34), 1);
    EXPECT_EQ(u16At(shortA, 40), 1);
}

}  // namespace
}  // namespace quorvane
