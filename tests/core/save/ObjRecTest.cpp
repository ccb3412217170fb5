/*
 * Tests object records, which share a 191-byte head; figures and players add a tail whose length
 * depends on a trigger list and a camera list. ObjRecPlan builds the input bytes, the ObjRec
 * constructor checks them against the layout of the tag, and the accessors then read and write in
 * the record's own buffer. The map t holds the tail's offsets, so tests look positions up there
 * after construction. Setters never change the record's length, which several tests check along
 * with the bytes around a written field.
 */
#include "core/save/ObjRec.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/formats/FormatError.h"
#include "support/Failure.h"
#include "support/Fuzz.h"
#include "support/ObjRecWriter.h"
#include "support/Python.h"

namespace quorvane {
namespace {

using test::ObjRecPlan;

// A figure with a distinct value in most fields, so that a read from a wrong offset shows. Its
// three triggers and two cameras shift the later tail offsets; a default plan has neither list and
// leaves them at their lowest positions.
ObjRecPlan figurePlan() {
    ObjRecPlan plan;
    plan.name = "GUARD";
    plan.pos = {100, -200, 300};
    plan.flags = ObjRec::flagGravity | ObjRec::flagCombat;
    plan.holder = 7;
    plan.hand = "rthand";
    plan.inst = "GUARD_OF_THE_NORTH_DOOR";
    plan.velocity = {-1, 2, -3};
    plan.locals = {25, -1, 2, 3, 4, 5, 6, 7, 8, 2147483647};
    plan.matrix = {0, -256, 0, 256, 0, 0, 0, 0, 256};
    plan.enemy = 4;
    plan.motionTask = 11;
    plan.aiTask = 12;
    plan.teeter = true;
    plan.motion = "walk";
    plan.inTrig = {1, 0, 1};
    plan.aiName = "guard_1";
    plan.zCap = -4096;
    plan.viewCams = {"HALL", "YARD"};
    plan.aiOff = -2;
    plan.avoid = {{3, 100}, {5, 200}};
    plan.foot = -77;
    return plan;
}

// Builds the record only for its failure; formatFailureOf gives the message, or "no failure" when
// the constructor accepts the bytes.
std::string failureOf(const std::string& tag, const Bytes& bytes) {
    return test::formatFailureOf([&] { ObjRec(tag, bytes); });
}

TEST(ObjRec, AcceptsOnlyTheLayoutOfItsTag) {
    ObjRecPlan play = figurePlan();
    play.tag = "PLAY";
    ObjRecPlan item;
    item.tag = "ITEM";
    const Bytes figure = ObjRecPlan{}.build();
    const Bytes player = [] {
        ObjRecPlan p;
        p.tag = "PLAY";
        return p.build();
    }();
    // Without lists a figure is 277 + 79 = 356 bytes. A player has eight more at the end, 364, and
    // the tag alone tells which of the two lengths is accepted.
    ASSERT_EQ(figure.size(), 356u);
    ASSERT_EQ(player.size(), 364u);

    const auto grown = [](Bytes bytes, size_t extra) {
        bytes.resize(bytes.size() + extra, 0);
        return bytes;
    };
    const auto cut = [](Bytes bytes, size_t less) {
        bytes.resize(bytes.size() - less);
        return bytes;
    };
    const auto with = [](Bytes bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // The avoidance list has room for eight entries. Eight is accepted and nine is refused, though
    // the plan can write either count.
    ObjRecPlan nineAvoid;
    nineAvoid.avoid.assign(9, {1, 1});
    ObjRecPlan eightAvoid;
    eightAvoid.avoid.assign(8, {1, 1});

    struct Case {
        const char* what;
        std::string tag;
        Bytes bytes;
        bool ok;
    };
    // Offsets such as 244 and 333 hold for a figure without triggers or cameras only, so the cases
    // that break a byte all start from the default figure. Each changes a single thing, which ties
    // a refusal to that change.
    const Case cases[] = {
        {"figure, no lists", "FIGR", figure, true},
        {"player, no lists", "PLAY", player, true},
        {"figure with triggers and cameras", "FIGR", figurePlan().build(), true},
        {"player with triggers and cameras", "PLAY", play.build(), true},
        {"item", "ITEM", item.build(), true},
        {"another tag is laid out as a figure", "XXXX", figure, true},
        {"figure one byte short", "FIGR", cut(figure, 1), false},
        {"figure one byte long", "FIGR", grown(figure, 1), false},
        {"player one byte short", "PLAY", cut(player, 1), false},
        {"player without its eight bytes", "PLAY", figure, false},
        {"figure with eight bytes more", "FIGR", player, false},
        {"item of 192 bytes", "ITEM", grown(item.build(), 1), false},
        {"item of 190 bytes", "ITEM", cut(item.build(), 1), false},
        {"figure of 190 bytes", "FIGR", Bytes(190, 0), false},
        {"player of 190 bytes", "PLAY", Bytes(190, 0), false},
        {"head alone as a figure", "FIGR", item.build(), false},
        {"first marker broken", "FIGR", with(figure, 192, 0x74), false},
        {"marker at 210 reads F9 74", "FIGR", with(figure, 211, 0x74), false},
        {"marker after the triggers broken", "FIGR", with(figure, 244, 0), false},
        {"last marker broken", "FIGR", with(figure, 333, 0), false},
        {"eight avoidance entries", "FIGR", eightAvoid.build(), true},
        {"nine avoidance entries", "FIGR", nineAvoid.build(), false},
        // A trigger count that sends the layout past the end.
        {"trigger count too large", "FIGR", with(figure, 243, 0xFF), false},
    };
    for (const Case& c : cases) {
        // Every refusal has the same message, made from the tag and the actual length, whatever
        // part of the layout did not fit. The label in c.what is therefore needed to tell failing
        // cases apart.
        const std::string message =
            c.ok ? "no failure"
                 : c.tag + " record of " + std::to_string(c.bytes.size()) + " bytes does not match the decoded layout";
        EXPECT_EQ(failureOf(c.tag, c.bytes), message) << c.what;
    }
}

TEST(ObjRec, DamagedRecordsFailOrBuild) {
    for (const std::string tag : {"FIGR", "PLAY", "ITEM"}) {
        ObjRecPlan plan = figurePlan();
        plan.tag = tag;
        const Bytes valid = plan.build();
        // The constructor may refuse damaged bytes, but some damage leaves a layout that still
        // fits. The accessors that follow lists and tail offsets are then called on it, for items
        // too, where there is no tail.
        const auto reader = [&](ByteView bytes) {
            const ObjRec record(tag, Bytes(bytes.begin(), bytes.end()));
            // Every accessor stays inside the record.
            (void)record.viewCams();
            (void)record.avoid();
            (void)record.inTrig();
            (void)record.aiName();
            (void)record.playerClock();
        };
        test::checkTruncations(valid, reader);
        test::checkRandomBytes(valid, reader, 100, 400);
    }
}

TEST(ObjRec, ReadsTheHeadAndTheFigureTail) {
    ObjRecPlan plan = figurePlan();
    plan.tag = "PLAY";
    plan.hookTask = 9;
    // With the top bit set, this value shows that the clock is read as unsigned; as a signed
    // number it would come back as -16. The target 65535 does the same for 16 bits.
    plan.playerClock = 0xFFFFFFF0u;
    plan.playerTarget = 65535;
    const ObjRec r("PLAY", plan.build());
    EXPECT_EQ(r.encode(), plan.build());
    EXPECT_EQ(r.name(), "GUARD");
    EXPECT_EQ(r.inst(), "GUARD_OF_THE_NORTH_DOOR");
    EXPECT_EQ(r.hand(), "rthand");
    EXPECT_EQ(r.pos(), (std::array<int64_t, 3>{100, -200, 300}));
    // Gravity is 1 and combat is 64, which together give 65.
    EXPECT_EQ(r.flags(), 65);
    EXPECT_EQ(r.holder(), 7);
    EXPECT_EQ(r.velocity(), (std::array<int64_t, 3>{-1, 2, -3}));
    EXPECT_EQ(r.locals(), (std::array<int64_t, 10>{25, -1, 2, 3, 4, 5, 6, 7, 8, 2147483647}));
    // Hit points are not a field of their own: they are the first of the ten locals.
    EXPECT_EQ(r.hp(), 25);
    EXPECT_EQ(r.matrix()[1], (std::array<int64_t, 3>{256, 0, 0}));
    // The first column of the matrix holds cosine and sine times 256. Here it is 0 and 256, which
    // is a heading of 90 degrees.
    EXPECT_DOUBLE_EQ(r.heading(), 90.0);

    EXPECT_EQ(r.enemy(), 4);
    EXPECT_EQ(r.motionTask(), 11);
    EXPECT_EQ(r.aiTask(), 12);
    EXPECT_TRUE(r.teeter());
    EXPECT_EQ(r.motion(), "walk");
    EXPECT_EQ(r.inTrig(), (Bytes{1, 0, 1}));
    // The plan stores guard_1 in lower case. Only the AI name is raised to upper case on reading;
    // the motion above comes back as the stored "walk".
    EXPECT_EQ(r.aiName(), "GUARD_1");
    EXPECT_EQ(r.zCap(), -4096);
    EXPECT_EQ(r.viewCams(), (std::vector<std::string>{"HALL", "YARD"}));
    EXPECT_EQ(r.aiOff(), -2);
    EXPECT_EQ(r.avoid(), (std::vector<ObjRec::Avoid>{{3, 100}, {5, 200}}));
    EXPECT_EQ(r.foot(), -77);
    EXPECT_EQ(r.hookTask(), 9);
    EXPECT_EQ(r.playerClock(), 0xFFFFFFF0);
    EXPECT_EQ(r.playerTarget(), 65535);
    // Offsets move with the trigger list (L = 3) and the camera count (N = 2).
    EXPECT_EQ(r.t.at("name2"), 3 + 246);
    // Each camera name takes nine bytes, so two of them move what follows by 18. The three
    // triggers add 3 more.
    EXPECT_EQ(r.t.at("u229"), 3 + 277 + 18);
    EXPECT_EQ(r.t.at("play"), 3 + 277 + 18 + 79);

    // An item has no tail: its tail accessors read 0 or nothing, and writing them
    // changes nothing.
    ObjRecPlan itemPlan = figurePlan();
    itemPlan.tag = "ITEM";
    ObjRec item("ITEM", itemPlan.build());
    // With an empty map, looking up a tail offset by at() would throw. The tail accessors and
    // setters must therefore notice the missing tail themselves before they use an offset.
    EXPECT_TRUE(item.t.empty());
    EXPECT_EQ(item.hp(), 25);
    item.setMotion("RUN");
    item.setAIOff(5);
    item.setAvoid({{1, 1}});
    EXPECT_EQ(item.encode(), itemPlan.build());
    EXPECT_EQ(item.motion(), "");
    EXPECT_EQ(item.aiOff(), 0);
    EXPECT_TRUE(item.viewCams().empty());
    EXPECT_TRUE(item.avoid().empty());
    EXPECT_EQ(item.hookTask(), 0);
}

// A blank, a hyphen or a byte above ASCII makes the whole name read as empty; it is not cut at the
// bad character. Digits and underscores are allowed.
TEST(ObjRec, AINameIsUpperCasedOnlyWhenMadeOfNameCharacters) {
    const struct {
        std::string stored;
        std::string read;
    } cases[] = {
        {"guard_1", "GUARD_1"}, {"Z9_", "Z9_"}, {"", ""}, {"two words", ""}, {"caf\xc3\xa9", ""}, {"a-b", ""},
    };
    for (const auto& c : cases) {
        ObjRecPlan plan;
        plan.aiName = c.stored;
        EXPECT_EQ(ObjRec("FIGR", plan.build()).aiName(), c.read) << c.stored;
    }
}

TEST(ObjRec, WritesFieldsInPlace) {
    ObjRec r("FIGR", figurePlan().build());
    const Bytes before = r.buf;

    r.setPos({1, 2});  // fewer than three: only those
    EXPECT_EQ(r.pos(), (std::array<int64_t, 3>{1, 2, 300}));
    // A fourth value is ignored, so a vector that is too long cannot run into the field behind.
    r.setVelocity({4, 5, 6, 7});
    EXPECT_EQ(r.velocity(), (std::array<int64_t, 3>{4, 5, 6}));
    // Unlike setPos, which leaves the missing coordinate alone, setLocals clears the locals that
    // are not given. The last one was 2147483647 and is now 0.
    r.setLocals({9, 8});
    EXPECT_EQ(r.locals(), (std::array<int64_t, 10>{9, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
    r.setHolder(0x12345);  // low 16 bits
    EXPECT_EQ(r.holder(), 0x2345);
    r.setFlags(ObjRec::flagHidden);
    EXPECT_EQ(r.flags(), 4);
    r.setEnemy(0x10002);
    EXPECT_EQ(r.enemy(), 2);
    r.setMotionTask(3);
    r.setAITask(4);
    EXPECT_EQ(r.motionTask(), 3);
    EXPECT_EQ(r.aiTask(), 4);
    r.setAIOff(-300);
    EXPECT_EQ(r.aiOff(), -300);
    r.setZCap(int64_t(1) << 32 | 5);  // low 32 bits
    EXPECT_EQ(r.zCap(), 5);
    r.setFoot(-1);
    EXPECT_EQ(r.foot(), -1);
    r.setTeeter(false);
    EXPECT_FALSE(r.teeter());
    // The flag fills four bytes. Checking all of them shows that clearing and setting write the
    // full little-endian number and not just its first byte.
    EXPECT_EQ(slice(r.buf, r.t.at("b146"), r.t.at("b146") + 4), (Bytes{0, 0, 0, 0}));
    r.setTeeter(true);
    EXPECT_EQ(slice(r.buf, r.t.at("b146"), r.t.at("b146") + 4), (Bytes{1, 0, 0, 0}));

    // The record keeps its length and every byte outside the written fields.
    ASSERT_EQ(r.buf.size(), before.size());
    EXPECT_EQ(r.name(), "GUARD");
    EXPECT_EQ(r.viewCams(), (std::vector<std::string>{"HALL", "YARD"}));
    EXPECT_EQ(slice(r.buf, 70, 106), slice(before, 70, 106));
}

TEST(ObjRec, TextFieldsKeepTheBytesBehindTheNewEnd) {
    ObjRecPlan plan;
    plan.motion = "STANDING";
    ObjRec r("FIGR", plan.build());
    r.setMotion("RUN");
    const int64_t at = r.t.at("motion");
    // STANDING is eight letters. RUN and its NUL cover the first four, STAN, and DING with the old
    // NUL stays behind them, unseen by motion(), which stops at the first NUL.
    EXPECT_EQ(slice(r.buf, at, at + 9), (Bytes{'R', 'U', 'N', 0, 'D', 'I', 'N', 'G', 0}));
    EXPECT_EQ(r.motion(), "RUN");

    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    r.setMotion(thirty);
    // Both the motion and the AI name keep at most 24 characters, so the last six of these thirty
    // are dropped.
    EXPECT_EQ(r.motion(), thirty.substr(0, 24));
    r.setAIName(thirty);
    EXPECT_EQ(r.aiName(), thirty.substr(0, 24));
    EXPECT_EQ(r.buf.size(), 356u);
}

TEST(ObjRec, ListFieldsKeepTheirSlots) {
    ObjRec r("FIGR", figurePlan().build());
    const Bytes before = r.buf;
    // The trigger list's length decides where the rest of the tail lies. A list of another length
    // is refused as a whole, without writing the part that would fit.
    r.setInTrig({1, 1});  // L is 3: refused
    EXPECT_EQ(r.buf, before);
    r.setInTrig({0, 1, 1});
    EXPECT_EQ(r.inTrig(), (Bytes{0, 1, 1}));

    std::vector<ObjRec::Avoid> ten;
    for (int64_t i = 1; i <= 10; ++i) ten.push_back({i, 10 * i});
    r.setAvoid(ten);
    // Two of the ten pairs find no slot and are dropped without a failure.
    EXPECT_EQ(r.avoid(), std::vector<ObjRec::Avoid>(ten.begin(), ten.begin() + 8));
    r.setAvoid({{7, 70}});
    EXPECT_EQ(r.avoid(), (std::vector<ObjRec::Avoid>{{7, 70}}));
    // Slots past the count are zero.
    const int64_t slots = r.t.at("avoid");
    // A slot is four bytes and there are eight, 32 bytes in all. After one pair is written, the 28
    // bytes from the second slot on must have lost the pairs of the earlier call.
    EXPECT_EQ(slice(r.buf, slots + 4, slots + 32), Bytes(28, 0));
    EXPECT_EQ(r.buf.size(), before.size());
}

TEST(ObjRec, HeadingMatrixRoundsLikePython) {
    ObjRec r("FIGR", ObjRecPlan{}.build());
    r.setHeading(90);
    EXPECT_EQ(r.matrix(), (std::array<std::array<int64_t, 3>, 3>{{{0, -256, 0}, {256, 0, 0}, {0, 0, 256}}}));
    EXPECT_DOUBLE_EQ(r.heading(), 90.0);
    r.setHeading(30);
    // The cosine of 30 degrees times 256 is 221.7, stored as 222, and the sine gives 128. Because
    // of that rounding, reading the heading back gives 29.9667 and not 30.
    EXPECT_EQ(r.matrix()[0], (std::array<int64_t, 3>{222, -128, 0}));
    EXPECT_NEAR(r.heading(), 29.9667, 1e-4);
    r.setHeading(std::nan(""));
    // A heading that is not a number gives the matrix of heading 0, with sine 0 and cosine 256 in
    // this row.
    EXPECT_EQ(r.matrix()[1], (std::array<int64_t, 3>{0, 256, 0}));

    // Against Python's round(), which takes halves to even, over many headings
    // (quarter degrees hit exact halves, 60 degrees for one).
    std::ostringstream ours;
    std::ostringstream script;
    script << "import math\nfor h in [";
    // Quarter degrees from -360 to 360. Such values have at most five digits, so the stream prints
    // them exactly and Python works on the same headings.
    for (int q = -1440; q <= 1440; q += 1) {
        const double h = q * 0.25;
        script << h << ",";
        r.setHeading(h);
        const auto m = r.matrix();
        // The order must match the script's print: cosine, minus sine, sine, cosine. The script
        // rounds the sine to an integer before negating it, so a zero prints as 0 and not as -0.
        ours << m[0][0] << " " << m[0][1] << " " << m[1][0] << " " << m[1][1] << "\n";
    }
    script << "]:\n"
              "    d = h * 0.017453292519943295\n"
              "    c = round(math.cos(d) * 256)\n"
              "    s = round(math.sin(d) * 256)\n"
              "    print(c, -s, s, c)\n";
    EXPECT_EQ(ours.str(), test::runPython(script.str()));
}

}  // namespace
}  // namespace quorvane
