// Items across level changes: unique keys, the level's items made from its ITEM
// records, parking them with their script records and bringing them back.
#include <gtest/gtest.h>

#include "core/world/World.h"
#include "support/ObjRecWriter.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::LevelWriter;
using test::ObjRecPlan;
using test::SyntheticGame;

ScriptValue I(int64_t v) { return ScriptValue(v); }

// Builds the bytes of one ITEM record. The holder is an object id from the numbering below, with 0
// for an item nobody holds. An item held by a figure but given no hand ends up in the slot
// INVENTORY, as LUCKY_COIN shows.
Bytes item(const char* type, const char* inst, uint16_t holder, const char* hand = "") {
    ObjRecPlan plan;
    plan.tag = "ITEM";
    plan.name = type;
    plan.inst = inst;
    plan.holder = holder;
    plan.hand = hand;
    return plan.build();
}

// TITLE's records are, by object id: 1 HALL, 2 Yard, 3 FLOOR, 4 TOYARD, 5 DOOR, 6 the
// guard; then the items below and, at 14, a figure record without an own name.
void addItems(SyntheticGame& game) {
    ObjRecPlan key;
    key.tag = "ITEM";
    key.name = "key";
    key.pos = {10, 20, 30};
    // The first-visit test expects the item made from this record to be hidden.
    key.flags = 4;
    // Distinct values at both ends of the ten, so a shifted or shortened copy is noticed.
    key.locals = {5, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Matrix entries are in 1/256: the first row 0, -256, 0 reads back as (0, -1, 0), and the 128
    // that starts the second row as 0.5.
    key.matrix = {0, -256, 0, 128, 0, 0, 0, 0, 256};
    Bytes tooLong = item("LONG", "", 0);
    // One byte past the end of a well-formed record; no item LONG may come out of it.
    tooLong.push_back(0);
    test::LevelRecords::Figure nameless;
    nameless.type = "dummy";
    // Object ids follow from the order of these calls, so a record inserted in the middle shifts
    // the holder numbers 6 and 14 used by the later items.
    game.level("TITLE", SyntheticGame::titleLevel()
                            .add("ITEM", key.build())                        // 7
                            .add("ITEM", item("sword", "", 6, "rthand"))     // 8
                            .add("ITEM", item("COIN", "lucky_coin", 6))      // 9
                            .add("ITEM", item("BAD", "", 5))                 // 10: held by a way point
                            .add("ITEM", item("FAR", "", 99))                // 11: no such object
                            .add("ITEM", tooLong)                            // 12
                            .add("ITEM", item("KEY", "", 0))                 // 13
                            .figure(nameless)                                // 14
                            .add("ITEM", item("BLOB", "", 14)));             // 15
    // CELLAR has no ITEM records, so any item found there must have travelled with the move.
    game.level("CELLAR", LevelWriter().add("WAYP", test::LevelRecords::wayp("ENTRY", {0, 0, 0})));
}

// Answers null for an unknown key. The pointer shares the world's own item, so changes made
// through it are changes to the world.
std::shared_ptr<Item> at(const World& w, const std::string& key) {
    const auto* found = w.items.find(key);
    return found ? *found : nullptr;
}

TEST(WorldItems, KeysAreMadeUnique) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    // The suffix counts from the second item on: the first keeps the bare name, and the next two
    // get #2 and #3. Only the key is altered, not the name.
    for (int i = 0; i < 3; ++i) w->addItem(std::make_shared<Item>("ROPE", "ROPE", std::nullopt));
    EXPECT_EQ(w->items.keys(), (std::vector<std::string>{"ROPE", "ROPE#2", "ROPE#3"}));
    EXPECT_EQ(at(*w, "ROPE#3")->name, "ROPE");
    EXPECT_EQ(at(*w, "ROPE#3")->key, "ROPE#3");
}

TEST(WorldItems, TheFirstVisitMakesTheLevelsItems) {
    SyntheticGame game;
    // The records must be in place before the world is made, because making it already reads the
    // items of TITLE.
    addItems(game);
    const auto w = test::makeWorld(game);
    // BAD, FAR and LONG are missing: a way point cannot hold an item, object 99 does not exist,
    // and the third record has the wrong length. The rest keep the order of their records.
    EXPECT_EQ(w->items.keys(), (std::vector<std::string>{"KEY", "SWORD", "LUCKY_COIN", "KEY#2", "BLOB"}));

    const auto key = at(*w, "KEY");
    EXPECT_EQ(key->type, "KEY");
    EXPECT_FALSE(key->owner);
    EXPECT_FALSE(key->slot);
    EXPECT_EQ(key->pos, (Vec3{10, 20, 30}));
    ASSERT_TRUE(key->matrix);
    EXPECT_EQ(key->matrix->r[0], (Vec3{0, -1, 0}));
    EXPECT_EQ(key->matrix->r[1], (Vec3{0.5, 0, 0}));
    EXPECT_TRUE(key->hidden);

    const auto sword = at(*w, "SWORD");
    EXPECT_EQ(sword->owner, "GUARD");
    EXPECT_EQ(sword->slot, "RTHAND");
    // A carried item has neither position nor matrix of its own.
    EXPECT_FALSE(sword->pos);
    EXPECT_FALSE(sword->matrix);
    EXPECT_EQ(at(*w, "LUCKY_COIN")->type, "COIN");
    EXPECT_EQ(at(*w, "LUCKY_COIN")->slot, "INVENTORY");
    EXPECT_EQ(at(*w, "BLOB")->owner, "DUMMY");  // its holder has no own name

    const std::vector<ScriptValue> keyValues = {I(5), I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(1)};
    EXPECT_EQ(w->data.recordLocals.at("KEY"), keyValues);
    EXPECT_EQ(w->data.recordLocals.at("KEY#2"), std::vector<ScriptValue>(10, I(0)));
    // Attaching the machine hands it the values read from the level, which scripts then see under
    // the item's key.
    const auto machine = test::attachMachine(w);
    EXPECT_EQ(machine->objects.at("KEY")[9], I(1));
}

TEST(WorldItems, ItemsLeftBehindComeBackWithTheirRecords) {
    SyntheticGame game;
    addItems(game);
    const auto w = test::makeWorld(game);
    w->figure(std::optional<std::string>("PLAYER"));
    // The owner is given in lower case and must still be recognised as the figure PLAYER.
    w->addItem(std::make_shared<Item>("TORCH", "TORCH", "player"));
    const auto machine = test::attachMachine(w);
    // 77 differs from the 5 in the record, so finding it later proves that the value was kept and
    // not read again. The changed position below serves the same purpose.
    machine->objects["KEY"][0] = I(77);
    const auto key = at(*w, "KEY");
    key->pos = Vec3{1, 2, 3};

    // The lists name the figures and the item keys that come along. Figure names are matched
    // without regard to case.
    w->loadObjects("CELLAR", {"guard"}, {"KEY#2"});
    // The guard's items travel with it, the carried key and the player's torch stay.
    EXPECT_EQ(w->items.keys(), (std::vector<std::string>{"SWORD", "LUCKY_COIN", "KEY#2", "TORCH"}));
    // A reference into the map: it must not be used after the return to TITLE, which removes this
    // entry.
    const std::vector<World::ParkedItem>& parked = w->levelItems.at("TITLE");
    ASSERT_EQ(parked.size(), 2u);
    EXPECT_EQ(parked[0].item, key);
    EXPECT_EQ(parked[0].locals[0], I(77));
    EXPECT_EQ(parked[1].item->key, "BLOB");
    EXPECT_EQ(machine->objects.count("KEY"), 0u);  // taken out of the machine
    EXPECT_EQ(machine->objects.count("KEY#2"), 1u);

    // The player picks up another key meanwhile: the old one comes back under a new key.
    w->addItem(std::make_shared<Item>("KEY", "KEY", "PLAYER"));
    w->loadObjects("TITLE", {"GUARD"}, {"KEY#2"});
    // Items already in the world keep their places; the parked ones follow in the order in which
    // they were parked.
    EXPECT_EQ(w->items.keys(),
              (std::vector<std::string>{"SWORD", "LUCKY_COIN", "KEY#2", "TORCH", "KEY", "KEY#3", "BLOB"}));
    EXPECT_EQ(at(*w, "KEY#3"), key);
    EXPECT_EQ(key->pos, (Vec3{1, 2, 3}));
    // The script record moves to the new key together with its item.
    EXPECT_EQ(machine->objects.at("KEY#3")[0], I(77));
    EXPECT_EQ(w->levelItems.count("TITLE"), 0u);
}

TEST(WorldItems, WithoutAMachineTheRecordsStayInTheLevelData) {
    SyntheticGame game;
    addItems(game);
    const auto w = test::makeWorld(game);
    // No machine is attached, so the level data is the one place where the current values can
    // live.
    w->data.recordLocals["KEY"][0] = I(42);
    w->data.recordLocals.erase("BLOB");
    // With both lists empty nothing travels, and the items held by the guard are parked as well.
    w->loadObjects("CELLAR", {}, {});
    const std::vector<World::ParkedItem>& parked = w->levelItems.at("TITLE");
    ASSERT_EQ(parked.size(), 5u);
    EXPECT_EQ(parked[0].locals[0], I(42));
    EXPECT_EQ(parked[4].locals, std::vector<ScriptValue>(10, I(0)));  // none stored: zeros
    EXPECT_TRUE(w->items.empty());

    w->loadObjects("TITLE", {}, {});
    EXPECT_EQ(w->items.keys(), (std::vector<std::string>{"KEY", "SWORD", "LUCKY_COIN", "KEY#2", "BLOB"}));
    EXPECT_EQ(w->data.recordLocals.at("KEY")[0], I(42));
    // The erased record is back as ten zeros, so a machine attached later finds one for this item.
    EXPECT_EQ(w->data.recordLocals.at("BLOB"), std::vector<ScriptValue>(10, I(0)));
}

TEST(WorldItems, ALevelLeftEmptyStaysEmpty) {
    SyntheticGame game;
    addItems(game);
    const auto w = test::makeWorld(game);
    w->figure(std::optional<std::string>("PLAYER"));
    // Giving everything to the player makes all items travel, so nothing is left to park.
    for (const auto& i : w->items.values()) i->owner = "PLAYER";
    w->loadObjects("CELLAR", {}, {});
    // The entry exists but is empty. That is how a level that was visited and emptied differs from
    // one never visited, whose items are still to be made from its records.
    EXPECT_TRUE(w->levelItems.at("TITLE").empty());
    // Drops the travelling items, so that anything present after the return must have come from
    // TITLE.
    w->items = {};
    w->loadObjects("TITLE", {}, {});
    EXPECT_TRUE(w->items.empty());  // the ITEM records are not read again
}

}  // namespace
}  // namespace quorvane
