/*
 * Checks how SaveWrite produces object records for a save: it finds template records in level
 * files, then overwrites names, lists, positions and state in them. The tests build input bytes
 * from an ObjRecPlan, pass them through SaveWrite and read the result back with ObjRec, turning to
 * raw bytes where the reader could hide a difference. The figure tests share figurePlan, whose
 * list lengths the size checks count on. References to other objects are given by name and
 * resolved through a map of object ids, so the tests also fix what happens to a name without an
 * id.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/save/ObjRec.h"
#include "core/save/SaveBytes.h"
#include "core/save/SaveWrite.h"
#include "core/text/Text.h"
#include "support/ByteWriter.h"
#include "support/Failure.h"
#include "support/ObjRecWriter.h"
#include "support/SaveWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using SaveWrite::FigureState;
using SaveWrite::ItemState;
using test::ObjRecPlan;

// The values are non-zero so that a field kept from the record can be told from a cleared one. The
// lengths matter as well: three trigger bytes, two cameras and two avoid entries give the 377
// bytes quoted in a failure message below. "CamA" is in mixed case for the camera comparisons.
ObjRecPlan figurePlan(const std::string& tag = "FIGR") {
    ObjRecPlan plan;
    plan.tag = tag;
    plan.name = "GUARD";
    plan.inst = "GUARD1";
    plan.flags = 0xFF;
    plan.inTrig = {1, 2, 3};
    plan.viewCams = {"CamA", "CAMB"};
    plan.motion = "IDLE";
    plan.aiName = "WANDER";
    plan.enemy = 9;
    plan.avoid = {{1, 2}, {3, 4}};
    return plan;
}

// The offsets of the bytes in which two records of equal length differ.
std::vector<size_t> differences(const Bytes& a, const Bytes& b) {
    std::vector<size_t> out;
    // Stops at the shorter length, so extra bytes at the end of one record go unreported; the
    // caller compares the sizes itself.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) out.push_back(i);
    }
    return out;
}

TEST(SaveWriteRecords, TemplatesAreFoundInTheLevelFilesInNameOrder) {
    test::TempDir dir;
    ObjRecPlan ogre = figurePlan();
    ogre.name = "OGRE";
    ObjRecPlan troll = figurePlan();
    troll.name = "Troll";
    ObjRecPlan item;
    item.tag = "ITEM";
    item.name = "AXE";
    // The 13-byte ITEM comes before the one in C.IFF but is no complete record, so the item search
    // has to pass over it and go on to the next file.
    dir.write("b/B.IFF", test::saveLevelFile({{"ITEM", Bytes(13, 1)}, {"FIGR", ogre.build()}, {"FIGR", troll.build()}}));
    dir.write("b/a.iff", test::saveLevelFile({{"CAMR", {1}}}));
    dir.write("b/C.IFF", test::saveLevelFile({{"ITEM", item.build()}}));
    // Parsing this file would fail the way JUNK does below, so the search must leave it out.
    dir.write("b/D.TXT", "not a level");

    EXPECT_EQ(SaveWrite::figureTemplate(dir.path() / "b", "TROLL"), troll.build());
    // No figure is called "bat", so the first one found is returned: OGRE, which stands before
    // Troll in B.IFF.
    EXPECT_EQ(SaveWrite::figureTemplate(dir.path() / "b", "bat"), ogre.build());
    EXPECT_EQ(SaveWrite::itemTemplate(dir.path() / "b"), item.build());

    dir.write("none/A.IFF", test::saveLevelFile({{"CAMR", {1}}}));
    // Finding no record gives an empty result, whereas a malformed level or an absent folder
    // throws.
    EXPECT_FALSE(SaveWrite::figureTemplate(dir.path() / "none", "OGRE"));
    EXPECT_FALSE(SaveWrite::itemTemplate(dir.path() / "none"));

    dir.write("broken/A.IFF", "JUNK");
    EXPECT_EQ(test::formatFailureOf([&] { SaveWrite::itemTemplate(dir.path() / "broken"); }), "not an IFF FORM");
    EXPECT_THROW(SaveWrite::itemTemplate(dir.path() / "absent"), std::system_error);
}

TEST(SaveWriteRecords, NamesAreCutAndPadded) {
    const Bytes record = figurePlan().build();
    // The name field has 9 bytes and the instance name 25, the last of each being a NUL.
    // "tenletters" therefore keeps 8 letters and the thirty n's keep 24, both upper-cased.
    const Bytes out = SaveWrite::fixed("tenletters", record, std::string(30, 'n'));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), (Bytes{'T', 'E', 'N', 'L', 'E', 'T', 'T', 'E', 0}));
    EXPECT_EQ(Bytes(out.begin() + 33, out.begin() + 58), [] {
        Bytes b(24, 'N');
        b.push_back(0);
        return b;
    }());
    // Outside the two name fields no byte may change. The size check that follows covers what
    // differences() cannot see.
    for (size_t i : differences(record, out)) EXPECT_TRUE(i < 9 || (i >= 33 && i < 58)) << i;
    EXPECT_EQ(out.size(), record.size());
}

TEST(SaveWriteRecords, ResizingTheTriggerListMovesTheTail) {
    for (const std::string tag : {"FIGR", "PLAY"}) {
        const Bytes record = figurePlan(tag).build();
        const ObjRec before(tag, record);
        // playerRecord takes no tag because it accepts PLAY records alone; apart from that both
        // calls must give the same result.
        const Bytes out = tag == "PLAY" ? SaveWrite::playerRecord(record, 5) : SaveWrite::resizeInTrig(record, tag, 5);
        ASSERT_EQ(out.size(), record.size() + 2) << tag;
        const ObjRec after(tag, out);
        // The old bytes 1, 2, 3 are not carried over: the resized list is zero throughout.
        EXPECT_EQ(after.inTrig(), Bytes(5, 0));
        EXPECT_EQ(after.viewCams(), before.viewCams());
        EXPECT_EQ(after.aiName(), "WANDER");
        EXPECT_EQ(after.avoid(), before.avoid());
        // Three triggers became five, so a field that starts behind offset 244 moves by two, and
        // one at or before it stays put. A missed shift would make the reader take list bytes for
        // a later field.
        for (const auto& [name, offset] : before.t) {
            EXPECT_EQ(after.t.at(name), offset > 244 ? offset + 2 : offset) << name;  // behind the list
        }
        EXPECT_EQ(SaveWrite::resizeInTrig(record, tag, 0).size(), record.size() - 3);
    }
    EXPECT_EQ(test::formatFailureOf([] { SaveWrite::resizeInTrig(Bytes(200, 0), "FIGR", 1); }),
              "FIGR record of 200 bytes does not match the decoded layout");
    EXPECT_EQ(test::formatFailureOf([] { SaveWrite::playerRecord(figurePlan().build(), 1); }),
              "PLAY record of 377 bytes does not match the decoded layout");
}

TEST(SaveWriteRecords, ANewItemRecordStartsClean) {
    ObjRecPlan plan;
    plan.tag = "ITEM";
    plan.name = "AXE";
    plan.inst = "AXE1";
    plan.flags = 0x17;
    plan.holder = 4;
    plan.hand = "LEFTHAND";
    plan.pos = {5, 6, 7};
    plan.locals = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Name, instance name and the first two locals come from the arguments. Flags, holder and the
    // remaining locals are cleared, while the position stays the template's.
    const Bytes out = SaveWrite::newItemRecord(plan.build(), "ring_of_power", "jewel", {11, -12});
    const ObjRec rec("ITEM", out);
    EXPECT_EQ(rec.name(), "JEWEL");
    EXPECT_EQ(rec.inst(), "RING_OF_POWER");
    EXPECT_EQ(rec.flags(), 0);
    EXPECT_EQ(rec.holder(), 0);
    // Compared as raw bytes, since text left behind a NUL would not show in a string read back.
    EXPECT_EQ(Bytes(out.begin() + 24, out.begin() + 33), Bytes(9, 0));
    EXPECT_EQ(rec.locals(), (std::array<int64_t, 10>{11, -12, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rec.pos(), (std::array<int64_t, 3>{5, 6, 7}));
}

TEST(SaveWriteRecords, AFigureIsPatchedFromItsState) {
    const Bytes record = figurePlan().build();
    FigureState state;
    state.type = "IGNORED";
    // Ties that show the rounding to even: 10.5 becomes 10, 11.5 becomes 12 and -2.5 becomes -2.
    state.pos = {10.5, 11.5, -2.5};
    state.heading = 90;
    state.motion = "walk";
    state.flags = 0x05;
    state.locals = {7, 8};
    state.enemy = "HERO";
    state.hold = -3;
    state.inTrig = Bytes{4, 5, 6};
    state.ai = "GUARDIAN";
    state.vel = std::vector<int64_t>{1, -1, 2};
    state.viewCams = std::vector<std::string>{"CAMA", "CAMB"};  // the record's, apart from case
    state.motionSlot = 12;
    state.aiSlot = 13;
    state.teeter = true;
    state.zCap = -40;
    state.foot = 77;
    // POST and TREE turn into ids 2 and 3, and NOWHERE, which has no id, drops out. Two entries
    // remain, as many as in the record, which is why the length check below can demand equality.
    state.avoid = {{{"POST", 30}, {"NOWHERE", 5}, {"TREE", 60}}};
    const std::map<std::string, int64_t> oids{{"HERO", 4}, {"POST", 2}, {"TREE", 3}};

    const Bytes out = SaveWrite::patchFigure("FIGR", record, state, oids);
    ASSERT_EQ(out.size(), record.size());
    const ObjRec rec("FIGR", out);
    EXPECT_EQ(rec.pos(), (std::array<int64_t, 3>{10, 12, -2}));
    // The record's 0xFF contributes the bits 0xA0 and the state the 0x05, which gives 0xA5. The
    // bits 0x50, set in the record but not in the state, are cleared.
    EXPECT_EQ(rec.flags(), 0xA5);
    EXPECT_EQ(rec.locals()[1], 8);
    EXPECT_EQ(rec.motion(), "walk");
    EXPECT_EQ(rec.enemy(), 4);
    EXPECT_EQ(rec.aiOff(), -3);
    EXPECT_EQ(rec.inTrig(), (Bytes{4, 5, 6}));
    EXPECT_EQ(rec.aiName(), "GUARDIAN");
    EXPECT_EQ(rec.velocity(), (std::array<int64_t, 3>{1, -1, 2}));
    EXPECT_EQ(rec.viewCams(), (std::vector<std::string>{"CamA", "CAMB"}));
    EXPECT_EQ(rec.motionTask(), 12);
    EXPECT_EQ(rec.aiTask(), 13);
    EXPECT_TRUE(rec.teeter());
    EXPECT_EQ(rec.zCap(), -40);
    EXPECT_EQ(rec.foot(), 77);
    EXPECT_EQ(rec.avoid(), (std::vector<ObjRec::Avoid>{{2, 30}, {3, 60}}));
    EXPECT_NEAR(rec.heading(), 90, 0.5);
    EXPECT_EQ(rec.name(), "GUARD");
    EXPECT_EQ(rec.inst(), "GUARD1");

    // What the state leaves out keeps the record's values.
    FigureState bare;
    // An enemy without an object id is written as 0 and replaces the record's 9; it does not count
    // as left out.
    bare.enemy = "STRANGER";
    bare.inTrig = Bytes{1};  // not the record's length: ignored
    const ObjRec kept("FIGR", SaveWrite::patchFigure("FIGR", record, bare, oids));
    EXPECT_EQ(kept.enemy(), 0);
    EXPECT_EQ(kept.flags(), 0xA0);
    EXPECT_EQ(kept.inTrig(), (Bytes{1, 2, 3}));
    EXPECT_EQ(kept.aiName(), "WANDER");
    EXPECT_EQ(kept.avoid(), (std::vector<ObjRec::Avoid>{{1, 2}, {3, 4}}));
    EXPECT_EQ(kept.velocity(), ObjRec("FIGR", record).velocity());

    EXPECT_EQ(test::formatFailureOf([&] { SaveWrite::patchFigure("FIGR", Bytes(191, 0), bare, oids); }),
              "FIGR record of 191 bytes does not match the decoded layout");
}

// A motion or AI name written over a longer one leaves nothing of the old name behind
// its NUL: the field's bytes follow from the name alone, whichever record, fresh from
// the game's level files or already written by an earlier save, was patched.
TEST(SaveWriteRecords, ANameWrittenOverALongerOneLeavesNothingOfIt) {
    ObjRecPlan plan = figurePlan();
    plan.motion = "STANDING";
    plan.aiName = "WANDERING";
    const Bytes record = plan.build();
    FigureState state;
    state.motion = "RUN";
    state.ai = "GO";
    const ObjRec rec("FIGR", SaveWrite::patchFigure("FIGR", record, state, {}));
    // Takes the whole 25-byte field at the offset ObjRec found for it, because a read that ends at
    // the NUL would miss leftovers behind it.
    const auto field = [&](const char* key) {
        const auto at = rec.buf.begin() + rec.t.at(key);
        return Bytes(at, at + 25);
    };
    for (const auto& [key, name] : {std::pair{"motion", "RUN"}, std::pair{"name2", "GO"}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(field(key), padded(latin1Bytes(name), 25));
    }
}

TEST(SaveWriteRecords, ViewCamerasAreReplacedWhenTheyDiffer) {
    const Bytes record = figurePlan().build();
    // {"CAMA", "CAMB"} counts as the record's own list, so the spelling "CamA" survives. {"cama",
    // "camb"} counts as a different list and is written as given. Names are cut to 8 characters.
    const struct {
        std::vector<std::string> cams;
        std::vector<std::string> stored;
    } cases[] = {
        {{"CAMA", "CAMB"}, {"CamA", "CAMB"}},
        {{"cama", "camb"}, {"cama", "camb"}},
        {{"ONE"}, {"ONE"}},
        {{}, {}},
        {{"LONGCAMERANAME", "B", "C"}, {"LONGCAME", "B", "C"}},
    };
    for (const auto& c : cases) {
        FigureState state;
        state.viewCams = c.cams;
        const Bytes out = SaveWrite::patchFigure("FIGR", record, state, {});
        const ObjRec rec("FIGR", out);
        EXPECT_EQ(rec.viewCams(), c.stored);
        // A camera takes 9 bytes, so against the record's two, three cameras add 9 bytes and none
        // removes 18. The casts keep that negative difference from wrapping around.
        EXPECT_EQ(int64_t(out.size()) - int64_t(record.size()), 9 * (int64_t(c.stored.size()) - 2));
        EXPECT_EQ(rec.avoid(), (std::vector<ObjRec::Avoid>{{1, 2}, {3, 4}}));  // moved with the tail
    }
    // PLAY records keep their cameras.
    FigureState state;
    state.viewCams = std::vector<std::string>{"X"};
    state.hookSlot = 44;
    const ObjRec play("PLAY", SaveWrite::patchFigure("PLAY", figurePlan("PLAY").build(), state, {}));
    EXPECT_EQ(play.viewCams().size(), 2u);
    EXPECT_EQ(play.hookTask(), 44);
}

TEST(SaveWriteRecords, AnItemIsPatchedFromItsState) {
    ObjRecPlan plan;
    plan.tag = "ITEM";
    plan.name = "KEY";
    plan.pos = {10, 20, 30};
    plan.holder = 5;
    plan.hand = "RIGHT";
    const Bytes record = plan.build();
    const std::map<std::string, int64_t> oids{{"GUARD1", 7}};
    // A carried item keeps the position in its record, so the 1, 1, 1 given here must not appear
    // in the output.
    const auto carried = [](std::optional<std::string> slot) {
        ItemState s;
        s.owner = "GUARD1";
        s.slot = std::move(slot);
        s.pos = std::array<double, 3>{1, 1, 1};  // not used for a carried item
        return s;
    };
    // An owner with an id sets the holder, and the hand is then empty for the inventory or no
    // slot, or else the slot name cut to 8 characters. An owner without an id leaves holder and
    // hand as they were. With no owner both are cleared and the position is written, rounded.
    const struct {
        const char* what;
        ItemState state;
        std::map<std::string, int64_t> oids;
        int64_t holder;
        std::string hand;
        std::array<int64_t, 3> pos;
    } cases[] = {
        {"in the inventory", carried("INVENTORY"), oids, 7, "", {10, 20, 30}},
        {"no slot", carried(std::nullopt), oids, 7, "", {10, 20, 30}},
        {"in a hand", carried("LEFTHANDLE"), oids, 7, "LEFTHAND", {10, 20, 30}},
        {"owner without an id", carried("HAND"), {{"OTHER", 1}}, 5, "RIGHT", {10, 20, 30}},
        {"no ids at all", carried("HAND"), {}, 5, "RIGHT", {10, 20, 30}},
        {"free", ItemState{std::nullopt, std::nullopt, std::array<double, 3>{0.5, 1.5, -0.5}, std::nullopt}, oids, 0,
         "", {0, 2, 0}},
    };
    for (const auto& c : cases) {
        const ObjRec rec("ITEM", SaveWrite::patchItem(record, c.state, c.oids));
        EXPECT_EQ(rec.holder(), c.holder) << c.what;
        EXPECT_EQ(rec.hand(), c.hand) << c.what;
        EXPECT_EQ(rec.pos(), c.pos) << c.what;
    }

    // A free item whose place and matrix already match leaves the record as it is.
    ObjRecPlan free = plan;
    free.holder = 0;
    free.hand = "";
    const Bytes freeRecord = free.build();
    ItemState same;
    same.pos = std::array<double, 3>{10, 20, 30};
    same.matrix = std::vector<std::vector<double>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(SaveWrite::patchItem(freeRecord, same, oids), freeRecord);
    // Matrix entries are stored in 256ths: -1 becomes -256 and 0.5 becomes 128.
    same.matrix = std::vector<std::vector<double>>{{0, -1, 0}, {1, 0, 0}, {0, 0, 0.5}};
    EXPECT_EQ(ObjRec("ITEM", SaveWrite::patchItem(freeRecord, same, oids)).matrix(),
              (std::array<std::array<int64_t, 3>, 3>{{{0, -256, 0}, {256, 0, 0}, {0, 0, 128}}}));
}

TEST(SaveWriteRecords, RoundingIsHalfToEven) {
    // NaN and infinity give 0, and finite values beyond the integer range stop at its ends. Ties
    // go to the even neighbour, so 1.5 and 2.5 both give 2.
    const struct {
        double value;
        int64_t rounded;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {-7.6, -8},
                 {NAN, 0}, {INFINITY, 0}, {1e300, INT64_MAX}, {-1e300, INT64_MIN}};
    for (const auto& c : cases) EXPECT_EQ(SaveWrite::roundHalfEven(c.value), c.rounded) << c.value;
}

}  // namespace
}  // namespace quorvane
