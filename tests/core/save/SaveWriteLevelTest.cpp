/*
 * Checks the two steps that write a level file: SaveWrite::levelLayout reads the level from a
 * folder and settles which records stay, go, move or are added, and SaveWrite::encodeLevel turns
 * that layout into bytes, patching positions and states on the way. The fixture writes two small
 * levels laid out by hand, and each test fills an Args with what the world holds and compares
 * record names, object numbers or whole files. The layout's changed flag links the steps: an
 * unchanged level keeps its pad bytes as read, a changed one gets new ones.
 */
#include <gtest/gtest.h>

#include "core/save/LevelIff.h"
#include "core/save/ObjRec.h"
#include "core/save/SaveWrite.h"
#include "support/ByteWriter.h"
#include "support/ObjRecWriter.h"
#include "support/SaveWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using SaveWrite::FigureState;
using SaveWrite::ItemState;
using test::ObjRecPlan;
using test::SaveLevelChunk;

// With size 0 the bytes are the string alone. Any other size fills up with zeros, so text("BOX1",
// 5) is a name with its terminator and also an odd-sized chunk, which needs a pad byte.
Bytes text(const std::string& s, size_t size = 0) {
    Bytes b(s.begin(), s.end());
    if (size) b.resize(size, 0);
    return b;
}

Bytes figureRec(const std::string& type, const std::string& inst, size_t triggers = 0,
                const std::string& tag = "FIGR") {
    ObjRecPlan plan;
    plan.tag = tag;
    plan.name = type;
    plan.inst = inst;
    // One byte for each trigger box, all set to 1, so a record that is given fresh zeros can be
    // told from one that was kept.
    plan.inTrig = Bytes(triggers, 1);
    plan.flags = 0xFF;
    return plan.build();
}

Bytes itemRec(const std::string& type, const std::string& inst) {
    ObjRecPlan plan;
    plan.tag = "ITEM";
    plan.name = type;
    plan.inst = inst;
    plan.pos = {10, 20, 30};
    return plan.build();
}

// A level file laid out by hand: chunks padded with `padByte`, and with `shortPad` the
// last pad byte left out while the FORM size still counts it.
Bytes levelFile(const std::vector<SaveLevelChunk>& chunks, bool shortPad = false, uint8_t padByte = 0) {
    // The form type belongs to the body, so its four bytes count in the FORM size.
    Bytes body = text("LEVL");
    for (const auto& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        // The chunk size is that of the data alone. A pad byte after odd data is not counted here,
        // though it does count in the FORM size.
        test::appendBE32(body, uint32_t(chunk.data.size()));
        body.insert(body.end(), chunk.data.begin(), chunk.data.end());
        if (chunk.data.size() % 2) body.push_back(padByte);
    }
    Bytes out = text("FORM");
    test::appendBE32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // Taken off after the size was written, so the file is one byte shorter than it claims. The
    // last chunk must be odd, or this would cut data instead of a pad.
    if (shortPad) out.pop_back();
    return out;
}

// Ten chunks, nine of them objects. BOX1 appears twice to test duplicate names, RAT has no
// instance name and so goes by its type, and the 13-byte ITEM DOOR is far shorter than a built
// item record and stays in place whatever the item list says.
std::vector<SaveLevelChunk> hallChunks() {
    return {{"VERS", {0, 1}},
            {"IMAG", text("BOX1")},
            {"IMAG", text("BOX1", 5)},
            {"FIGR", figureRec("GUARD", "GUARD1", 2)},
            {"FIGR", figureRec("RAT", "")},
            {"PLAY", figureRec("HERO", "HERO", 2, "PLAY")},
            {"ITEM", itemRec("KEY", "KEY")},
            {"CAMR", text("CAM1", 5)},
            {"ITEM", itemRec("SWORD", "SWORD")},
            {"ITEM", text("DOOR", 13)}};
}

// OGRE1 has no trigger byte and TROLL1 has one, so the level counts one box. A record copied from
// the ogre must therefore grow by a byte to fit.
std::vector<SaveLevelChunk> cellarChunks() {
    return {{"VERS", {0, 1}},
            {"IMAG", text("BOX9")},
            {"FIGR", figureRec("OGRE", "OGRE1", 0)},
            {"FIGR", figureRec("troll", "TROLL1", 1)},
            {"ITEM", itemRec("AXE", "AXE")}};
}

struct Args {
    std::set<std::string> killed;
    std::optional<std::string> player;
    SaveWrite::FigureStates figures;
    std::vector<std::string> figureOrder;
    std::optional<Bytes> playerTemplate;
    // Absent and empty differ: with no map the item records are left alone, with an empty one they
    // are all removed.
    std::optional<SaveWrite::ItemStates> items;
    std::vector<std::string> itemOrder;
    SaveWrite::ItemExtras extra;
};

class LevelWriterTest : public ::testing::Test {
protected:
    LevelWriterTest() {
        hall = levelFile(hallChunks());
        dir.write("levels/HALL.IFF", hall);
        dir.write("levels/CELLAR.IFF", levelFile(cellarChunks()));
        // A file that is not a level lies in the folder too and must not disturb the search for
        // levels or templates.
        dir.write("levels/notes.txt", "not a level");
    }

    SaveWrite::LevelLayout layout(const std::string& level, const Args& a) const {
        // The level is read from disk on each call, so a test that rewrites HALL.IFF must do so
        // before it asks for the layout.
        return SaveWrite::levelLayout(dir.path() / "levels", level, a.killed, a.player, a.figures, a.figureOrder,
                                      a.playerTemplate, a.items, a.itemOrder, a.extra, true);
    }

    // Gives each object as its chunk id and name, in layout order, so that one comparison covers
    // presence, kind and order.
    static std::vector<std::string> names(const SaveWrite::LevelLayout& l) {
        std::vector<std::string> out;
        for (const auto& r : l.objects) out.push_back(r.id + " " + SaveWrite::recName(r.id, r.data));
        return out;
    }

    // Only the type is set; a test adds a position, locals or cameras where it wants them patched.
    static FigureState figure(const std::string& type) {
        FigureState state;
        state.type = type;
        return state;
    }

    test::TempDir dir;
    Bytes hall;
};

// The objects in file order, without VERS. An entry's index plus one is its object number.
const std::vector<std::string> hallNames{"IMAG BOX1", "IMAG BOX1", "FIGR GUARD1", "FIGR RAT",  "PLAY HERO",
                                         "ITEM KEY",  "CAMR CAM1", "ITEM SWORD",  "ITEM DOOR"};

TEST_F(LevelWriterTest, ReadsTheLevelAndNumbersItsObjects) {
    const auto l = layout("HALL", {});
    EXPECT_EQ(names(l), hallNames);
    EXPECT_EQ(l.triggers, 2);
    EXPECT_FALSE(l.changed);
    // One more than the objects, because the chunk list still includes VERS.
    EXPECT_EQ(l.iff.chunks.size(), 10u);
    // Duplicate names keep the first position; the PLAY record is known by its type too.
    EXPECT_EQ(l.oids, (std::map<std::string, int64_t>{{"BOX1", 1},
                                                      {"GUARD1", 3},
                                                      {"RAT", 4},
                                                      {"HERO", 5},
                                                      {"KEY", 6},
                                                      {"CAM1", 7},
                                                      {"SWORD", 8},
                                                      {"DOOR", 9}}));
    // PLAYER is entered only when a player is named. Hero finds the fifth object regardless of
    // case; a name with no PLAY record gives 0, which no object has, since numbering starts at 1.
    Args withPlayer;
    withPlayer.player = "Hero";
    EXPECT_EQ(layout("HALL", withPlayer).oids.at("PLAYER"), 5);
    withPlayer.player = "Nobody";
    EXPECT_EQ(layout("HALL", withPlayer).oids.at("PLAYER"), 0);
}

TEST_F(LevelWriterTest, KilledNamesRemoveOnlyFigureRecords) {
    Args a;
    // Names match in any case, but the chunk id decides: rat removes the FIGR, while Hero is a
    // PLAY, key an ITEM and BOX1 an IMAG, and those stay.
    a.killed = {"rat", "Hero", "key", "BOX1"};
    const auto l = layout("HALL", a);
    EXPECT_TRUE(l.changed);
    EXPECT_EQ(names(l), (std::vector<std::string>{"IMAG BOX1", "IMAG BOX1", "FIGR GUARD1", "PLAY HERO", "ITEM KEY",
                                                  "CAMR CAM1", "ITEM SWORD", "ITEM DOOR"}));
    EXPECT_EQ(l.iff.chunks.size(), 9u);
}

TEST_F(LevelWriterTest, ItemRecordsFollowTheItemList) {
    // A position is what entitles an item without an owner to a new record, as GEM needs below.
    const auto placed = [] {
        ItemState s;
        s.pos = std::array<double, 3>{1, 2, 3};
        return s;
    }();
    // These records come before the first item and keep their places in every row.
    const std::vector<std::string> head{"IMAG BOX1", "IMAG BOX1", "FIGR GUARD1", "FIGR RAT", "PLAY HERO"};
    const auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // Item records stay where they are as long as the list keeps their order and new items come
    // last. Otherwise all are taken out and put at the end in list order: KEY, GEM, SWORD leaves
    // CAM1 and DOOR to close up and follows them with the three items. An item needs both a place
    // in the list and a state to be kept.
    const struct {
        const char* what;
        std::vector<std::string> order;
        std::optional<std::vector<std::string>> states;  // names with a state
        std::vector<std::string> expected;
        bool changed;
    } cases[] = {
        {"the level's items in its order", {"KEY", "SWORD"}, std::vector<std::string>{"KEY", "SWORD"},
         hallNames, false},
        {"no order: names in ascending order", {}, std::vector<std::string>{"SWORD", "KEY"}, hallNames, false},
        {"a new item last is appended", {"KEY", "SWORD", "GEM"}, std::vector<std::string>{"KEY", "SWORD", "GEM"},
         with({"ITEM KEY", "CAMR CAM1", "ITEM SWORD", "ITEM DOOR", "ITEM GEM"}), true},
        {"a new item between moves all", {"KEY", "GEM", "SWORD"}, std::vector<std::string>{"KEY", "SWORD", "GEM"},
         with({"CAMR CAM1", "ITEM DOOR", "ITEM KEY", "ITEM GEM", "ITEM SWORD"}), true},
        {"swapped items move all", {"SWORD", "KEY"}, std::vector<std::string>{"KEY", "SWORD"},
         with({"CAMR CAM1", "ITEM DOOR", "ITEM SWORD", "ITEM KEY"}), true},
        {"an item the list lacks goes", {"KEY"}, std::vector<std::string>{"KEY", "SWORD"},
         with({"ITEM KEY", "CAMR CAM1", "ITEM DOOR"}), true},
        {"an item without a state goes", {"KEY", "SWORD"}, std::vector<std::string>{"KEY"},
         with({"ITEM KEY", "CAMR CAM1", "ITEM DOOR"}), true},
        {"an empty map removes every item record", {}, std::vector<std::string>{},
         with({"CAMR CAM1", "ITEM DOOR"}), true},
        {"no map leaves them", {"SWORD"}, std::nullopt, hallNames, false},
    };
    for (const auto& c : cases) {
        Args a;
        a.itemOrder = c.order;
        a.extra = {{"GEM", {"jewel", {4, 5}}}};
        if (c.states) {
            // Makes the map exist even when no name follows, which is what separates the empty-map
            // row from the one without a map.
            a.items.emplace();
            for (const auto& name : *c.states) (*a.items)[name] = placed;
        }
        const auto l = layout("HALL", a);
        EXPECT_EQ(names(l), c.expected) << c.what;
        EXPECT_EQ(l.changed, c.changed) << c.what;
    }
}

TEST_F(LevelWriterTest, NewItemsNeedAPresentOwnerOrAPlace) {
    Args a;
    a.player = "Hero";
    a.items.emplace();
    const auto owned = [](const std::string& owner) {
        ItemState s;
        s.owner = owner;
        return s;
    };
    (*a.items)["ghostly"] = owned("GHOST");  // a figure of another level
    (*a.items)["lost"] = ItemState{};        // neither owner nor place
    (*a.items)["ring"] = owned("PLAYER");
    (*a.items)["staff"] = owned("guard1");
    (*a.items)["plain"] = owned("GUARD1");  // no extras: no record
    // The item names are lower case and the extras' keys upper case, so the lookup has to convert
    // the name. The plain item is left out here on purpose.
    for (const std::string name : {"GHOSTLY", "LOST", "RING", "STAFF"}) a.extra[name] = {"thing", {}};
    a.itemOrder = {"ghostly", "lost", "ring", "staff", "plain"};
    const auto l = layout("HALL", a);
    // KEY and SWORD are not in the list and go; of the five new items only the two with a present
    // owner and extras get a record.
    EXPECT_EQ(names(l), (std::vector<std::string>{"IMAG BOX1", "IMAG BOX1", "FIGR GUARD1", "FIGR RAT", "PLAY HERO",
                                                  "CAMR CAM1", "ITEM DOOR", "ITEM RING", "ITEM STAFF"}));
    // Index 7 is the first record after the seven that remain. It holds the type at offset 0 and
    // the instance name at 33, both turned to upper case.
    const Bytes& ring = l.objects[7].data;
    EXPECT_EQ(ring.size(), 191u);
    EXPECT_EQ(cString(ring, 0, 9), "THING");
    EXPECT_EQ(cString(ring, 33, 58), "RING");

    // The ghostly, lost and plain items got no record either, yet they are not reported; leftOut
    // is for items that qualified and had no record to copy.
    EXPECT_EQ(l.leftOut, std::vector<std::string>{});

    // Without a player the ring's owner is absent; a folder without item records makes
    // none, and names the placed item it could not keep.
    a.player.reset();
    EXPECT_EQ(names(layout("HALL", a)).back(), "ITEM STAFF");
    // One fewer than the nine above: the ring went with its owner, while the staff still has
    // GUARD1.
    EXPECT_EQ(names(layout("HALL", a)).size(), 8u);
    test::TempDir bare;
    // GUARD1 is present, so the staff qualifies and fails only for want of an item record to copy.
    bare.write("HALL.IFF", levelFile({{"FIGR", figureRec("GUARD", "GUARD1")}}));
    const auto none = SaveWrite::levelLayout(bare.path(), "HALL", {}, std::nullopt, {}, {}, std::nullopt, a.items,
                                             a.itemOrder, a.extra, true);
    EXPECT_EQ(none.objects.size(), 1u);
    EXPECT_EQ(none.leftOut, std::vector<std::string>{"item STAFF"});
}

TEST_F(LevelWriterTest, ThePlayerAndNewFiguresComeFromTemplates) {
    ObjRecPlan playPlan;
    playPlan.tag = "PLAY";
    playPlan.name = "OLDTYPE";
    // Three trigger bytes and an outdated type, both of which must be replaced when the template
    // is used in the cellar.
    playPlan.inTrig = {9, 9, 9};
    Args a;
    a.player = "Hero";
    a.playerTemplate = playPlan.build();
    a.figures = {{"HERO", figure("hero_type_long")},
                 {"TROLL2", figure("TROLL")},
                 {"BAT1", figure("bat")},
                 {"OGRE1", figure("OGRE")}};  // already in the level
    // The new records follow this order after the existing ones. HERO is the player and becomes a
    // PLAY record, OGRE1 is there already and is not doubled, and NOSTATE has no state and is
    // passed over.
    a.figureOrder = {"HERO", "TROLL2", "BAT1", "OGRE1", "NOSTATE"};
    const auto l = layout("CELLAR", a);
    EXPECT_TRUE(l.changed);
    EXPECT_EQ(names(l), (std::vector<std::string>{"IMAG BOX9", "FIGR OGRE1", "FIGR TROLL1", "ITEM AXE", "PLAY HERO",
                                                  "FIGR TROLL2", "FIGR BAT1"}));
    const ObjRec play("PLAY", l.objects[4].data);
    // The type is turned to upper case and cut to eight characters: hero_type_long gives HERO_TYP.
    EXPECT_EQ(play.name(), "HERO_TYP");
    EXPECT_EQ(play.inTrig(), Bytes{0});  // one trigger box in the cellar
    // Four objects come before the new record, so it is number 5, known both by its type and as
    // PLAYER.
    EXPECT_EQ(l.oids.at("HERO_TYP"), 5);
    EXPECT_EQ(l.oids.at("PLAYER"), 5);
    const ObjRec troll("FIGR", l.objects[5].data);
    EXPECT_EQ(troll.name(), "TROLL");
    EXPECT_EQ(troll.inTrig(), Bytes{0});
    const ObjRec bat("FIGR", l.objects[6].data);
    EXPECT_EQ(bat.name(), "BAT");  // from the first figure record met, the ogre's
    EXPECT_EQ(bat.inst(), "BAT1");

    EXPECT_EQ(l.leftOut, std::vector<std::string>{});

    // No template: no player record, and the player is named as left out; a figure
    // named like the player is no FIGR.
    a.playerTemplate.reset();
    EXPECT_EQ(names(layout("CELLAR", a)).size(), 6u);
    EXPECT_EQ(layout("CELLAR", a).oids.at("PLAYER"), 0);
    EXPECT_EQ(layout("CELLAR", a).leftOut, std::vector<std::string>{"player HERO"});

    // A folder without figure records has none to copy for a figure that came in.
    test::TempDir bare;
    bare.write("CELLAR.IFF", levelFile({{"ITEM", itemRec("AXE", "AXE")}}));
    // No player is named here, so HERO counts as an ordinary figure, and OGRE1 is not in this
    // level file. All four figures with a state are reported, in figureOrder.
    const auto none = SaveWrite::levelLayout(bare.path(), "CELLAR", {}, std::nullopt, a.figures, a.figureOrder,
                                             std::nullopt, std::nullopt, {}, {}, true);
    EXPECT_EQ(none.leftOut, (std::vector<std::string>{"figure HERO", "figure TROLL2", "figure BAT1", "figure OGRE1"}));
}

TEST_F(LevelWriterTest, AnUnchangedLevelIsWrittenAsReadApartFromPatchedFields) {
    std::vector<SaveLevelChunk> chunks = hallChunks();
    chunks.push_back({"CAMR", text("LAST", 7)});  // odd: the file lacks its last pad byte
    // Pads of 0x55 cannot be mistaken for freshly written zeros, so the comparisons below show
    // whether they were kept.
    const Bytes file = levelFile(chunks, true, 0x55);
    dir.write("levels/HALL.IFF", file);
    EXPECT_TRUE(LevelIff::parse(file).shortPad);

    Args a;
    // No item order is given, so the names are taken in ascending order, which is the file's own.
    // SWORD keeps an empty state and its record must come out untouched.
    a.items = SaveWrite::ItemStates{{"KEY", ItemState{}}, {"SWORD", ItemState{}}};
    (*a.items)["KEY"].pos = std::array<double, 3>{2.5, -7.5, 100.4};
    FigureState guard = figure("GUARD");
    guard.pos = {1, 2, 3};
    guard.locals = {50};
    a.figures = {{"GUARD1", guard}};
    const auto l = layout("HALL", a);
    ASSERT_FALSE(l.changed);

    // With nothing to patch, the output equals the input byte for byte, odd pads and the absent
    // last one included.
    EXPECT_EQ(SaveWrite::encodeLevel(l, {}, {}, std::nullopt, {}, {}), file);

    const SaveWrite::ItemExtras extra{{"KEY", {"KEY", {7}}}};
    const std::map<std::string, SaveWrite::MissileExtra> missiles{{"KEY", {{5, 6, 7, 8}, 0x41}}};
    // HERO has no figure state and takes its position from the first map. GUARD1 is in both, and
    // its figure state wins over the zeros given here.
    const Bytes out = SaveWrite::encodeLevel(l, {{"HERO", {9, 8, 7}}, {"GUARD1", {0, 0, 0}}}, a.figures, a.items,
                                             extra, missiles);
    // The same file with those records patched.
    chunks[3].data = SaveWrite::patchFigure("FIGR", chunks[3].data, guard, l.oids);
    // The position is three little-endian 32-bit values from offset 9: 9, 8 and 7 at 9, 13 and 17.
    for (int k = 0; k < 3; ++k) test::putLE32(chunks[5].data, size_t(9 + 4 * k), uint32_t(9 - k));
    Bytes& key = chunks[6].data;
    // Pairs of offset and value. The position 2.5, -7.5, 100.4 is stored as 2, -8, 100, so halves
    // are neither cut toward zero (-7) nor rounded away from it (3). Offset 106 takes the extra's
    // 7, and 58 to 66 the first three missile values; the fourth, 8, leaves no trace in this
    // record.
    for (auto [at, v] : {std::pair{9, 2}, {13, -8}, {17, 100}, {106, 7}, {58, 5}, {62, 6}, {66, 7}}) {
        test::putLE32(key, size_t(at), uint32_t(v));
    }
    key[21] = 0x41;
    EXPECT_EQ(out, levelFile(chunks, true, 0x55));
}

TEST_F(LevelWriterTest, AChangedLevelGetsFreshPadsAndTheFirstVersion) {
    std::vector<SaveLevelChunk> chunks = hallChunks();
    // A second VERS at the end, which must vanish: a changed level is written with the first one
    // only.
    chunks.push_back({"VERS", {7}});
    dir.write("levels/HALL.IFF", levelFile(chunks, false, 0x55));
    Args a;
    a.killed = {"RAT"};
    const auto l = layout("HALL", a);
    const LevelIff out = LevelIff::parse(SaveWrite::encodeLevel(l, {}, {}, std::nullopt, {}, {}));
    std::vector<std::string> ids;
    // The loop must go by reference, because the check below finds the last chunk by its address.
    // Odd chunks before it have one zero pad; even ones and the last have none.
    for (const auto& chunk : out.chunks) {
        ids.push_back(chunk.id);
        EXPECT_EQ(chunk.pad, chunk.data.size() % 2 && &chunk != &out.chunks.back() ? Bytes{0} : Bytes{}) << chunk.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"VERS", "IMAG", "IMAG", "FIGR", "PLAY", "ITEM", "CAMR", "ITEM", "ITEM"}));
    EXPECT_EQ(out.chunks[0].data, (Bytes{0, 1}));
    EXPECT_TRUE(out.shortPad);  // the last record, DOOR, is odd

    // A record whose length changes parity makes the file count as changed.
    dir.write("levels/HALL.IFF", levelFile(hallChunks(), false, 0x55));
    Args cams;
    FigureState guard = figure("GUARD");
    guard.viewCams = std::vector<std::string>{"CAM1"};
    cams.figures = {{"GUARD1", guard}};
    // The layout compares only which records there are and their order, so a longer guard record
    // does not set changed. The new length shows only while encoding, and that is when the pads
    // are renewed.
    const auto unchanged = layout("HALL", cams);
    ASSERT_FALSE(unchanged.changed);
    const LevelIff patched = LevelIff::parse(SaveWrite::encodeLevel(unchanged, {}, cams.figures, std::nullopt, {}, {}));
    EXPECT_EQ(patched.chunks[2].pad, Bytes{0});  // was 0x55
    // The file on disk had its last pad byte; once the pads are written afresh it is left out.
    EXPECT_TRUE(patched.shortPad);
}

}  // namespace
}  // namespace quorvane
