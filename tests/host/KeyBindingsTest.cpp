// Keyboard bindings: the table, binding with key stealing and refusals, lookups, the
// stored form read back, the monitor table, and loading with the one-time conversion.
#include "host/KeyBindings.h"

#include <gtest/gtest.h>

#include "host/LinuxKeyCodes.h"

namespace quorvane {
namespace {

using Slots = KeyBindings::Slots;
// Stands for an empty slot in the expected values, and clears a slot when passed to bind.
constexpr std::optional<uint16_t> none;

TEST(KeyBindings, DefaultsFollowTheTable) {
    const KeyBindings b;
    // ASSERT rather than EXPECT: with an empty table, front() and back() below would be undefined.
    ASSERT_EQ(KeyBindings::controls().size(), 27u);
    EXPECT_EQ(KeyBindings::controls().front().id, "forward");
    EXPECT_EQ(KeyBindings::controls().back().id, "gammaUp");
    EXPECT_EQ(b.keys().size(), 27u);
    EXPECT_EQ(b.keys().at("forward"), (Slots{82, 96}));
    EXPECT_EQ(b.keys().at("use"), (Slots{44, none}));
    EXPECT_EQ(b.keys().at("kick"), (Slots{4, 224}));
    // Every default key is distinct and bindable.
    std::set<uint16_t> seen;
    for (const auto& c : KeyBindings::controls())
        for (uint16_t usage : c.defaults) {
            // insert reports false for a key already seen, so one key given to two controls fails
            // here. The lookup from a key to its control relies on that uniqueness.
            EXPECT_TRUE(seen.insert(usage).second) << usage;
            EXPECT_FALSE(KeyBindings::reserved().count(usage)) << usage;
        }
    const auto* run = KeyBindings::control(std::string("run"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->title, "Run (Shift)");
    EXPECT_EQ(run->output, KeyBindings::Control::Output::modifier(12));
    EXPECT_EQ(KeyBindings::control(std::string("jump")), nullptr);
}

TEST(KeyBindings, BindingTakesTheKeyFromEveryOtherSlot) {
    KeyBindings b;
    // Usage 4 is kick's default first key. Binding it empties that slot, and forward's old second
    // key, 96, is dropped rather than moved elsewhere.
    b.bind(4, "forward", 1);
    EXPECT_EQ(b.keys().at("forward"), (Slots{82, 4}));
    EXPECT_EQ(b.keys().at("kick"), (Slots{none, 224}));
    // Modifier bits and scan codes follow the control, not the key. A now acts as forward, so it
    // gives no bits and the same 72 as Up Arrow.
    EXPECT_EQ(b.mods({4}), 0);
    ASSERT_NE(b.control(uint16_t(4)), nullptr);
    EXPECT_EQ(b.control(uint16_t(4))->id, "forward");
    EXPECT_EQ(b.scan(4), 72);

    // The same control's other slot too.
    b.bind(82, "forward", 1);
    // 82 moves from slot 0 to slot 1 of the same control, replacing the 4 put there above, so slot
    // 0 is left empty.
    EXPECT_EQ(b.keys().at("forward"), (Slots{none, 82}));
    // None empties a slot.
    b.bind(none, "forward", 1);
    EXPECT_EQ(b.keys().at("forward"), (Slots{none, none}));
    EXPECT_EQ(b.control(uint16_t(82)), nullptr);
}

TEST(KeyBindings, RefusedBindingsChangeNothing) {
    const KeyBindings defaults;
    // Escape, Caps Lock, both Meta keys, usage 0, an unknown control, a third slot.
    for (auto [usage, id, slot] : std::vector<std::tuple<uint16_t, const char*, int>>{
             {41, "use", 0}, {57, "use", 0}, {227, "use", 1}, {231, "use", 0}, {0, "use", 0},
             {4, "jump", 0}, {4, "use", 2}, {4, "use", -1}}) {
        KeyBindings b;
        b.bind(usage, id, slot);
        // Comparing the whole table also catches a refusal made too late: 4 belongs to kick, so
        // taking it before rejecting "jump" or slot 2 would leave kick changed.
        EXPECT_EQ(b, defaults) << usage << " " << id << " " << slot;
    }
    KeyBindings b;
    // Clearing obeys the slot range as well: none with slot 2 is refused like a real key.
    b.bind(none, "use", 2);
    EXPECT_EQ(b, defaults);
}

TEST(KeyBindings, Lookups) {
    const KeyBindings b;
    EXPECT_EQ(b.key("forward", 1), 96);
    // An empty slot, an unknown id and a slot out of range give the same empty result, so a caller
    // cannot tell them apart.
    EXPECT_EQ(b.key("use", 1), none);
    EXPECT_EQ(b.key("jump", 0), none);
    EXPECT_EQ(b.key("forward", 2), none);
    // The masks of the held keys are combined with OR: 12 | 192 is 204. In the next line both
    // Shift keys still give 12 once, and forward's key adds nothing.
    EXPECT_EQ(b.mods({225, 230}), 12 | 192);
    EXPECT_EQ(b.mods({225, 229, 82, 4}), 12 | 48);
    EXPECT_EQ(b.scan(225), std::nullopt);
    EXPECT_TRUE(b.isModifier(225));
    EXPECT_FALSE(b.isModifier(82));
    // Usage 58 is neither a modifier nor a source of a scan code, so a false isModifier does not
    // promise that scan has a value.
    EXPECT_FALSE(b.isModifier(58));
    EXPECT_EQ(b.scan(58), std::nullopt);
    // Escape cannot be bound, yet it has a captured scan code, 1. Modifier keys have none here
    // either.
    EXPECT_EQ(b.capturedScan(41), 1);
    EXPECT_EQ(b.capturedScan(82), 72);
    EXPECT_EQ(b.capturedScan(225), std::nullopt);
}

TEST(KeyBindings, StoredFormReadsBackEqual) {
    KeyBindings b;
    b.bind(4, "forward", 1);
    b.bind(62, "load", 0);
    b.bind(none, "gammaUp", 1);
    const auto list = b.propertyList();
    EXPECT_EQ(list.size(), 27u);
    // An empty slot is stored as -1 so that the other key keeps its position: kick lost slot 0 to
    // forward and still has 224 in slot 1.
    EXPECT_EQ(list.at("forward"), (std::vector<int64_t>{82, 4}));
    EXPECT_EQ(list.at("kick"), (std::vector<int64_t>{-1, 224}));
    EXPECT_EQ(KeyBindings(list), b);
    EXPECT_EQ(KeyBindings(KeyBindings().propertyList()), KeyBindings());
}

TEST(KeyBindings, StoredEntriesReplaceDefaultsAndTakeTheirKeys) {
    struct Case {
        KeyBindings::PropertyList stored;
        std::map<std::string, Slots> expected;  // every other control keeps its defaults
    };
    // A stored -1 means empty, not "keep the default": in the first case forward loses 96. In the
    // third, 70000 does not fit a 16-bit usage, and shoot's 9 is taken from diagnostics, which
    // keeps its 7.
    const std::vector<Case> cases{
        {{{"forward", {4, -1}}}, {{"forward", {4, none}}, {"kick", {none, 224}}}},
        // Up Arrow taken from forward; Num Lock is bindable.
        {{{"kick", {82, 83}}}, {{"kick", {82, 83}}, {"forward", {none, 96}}}},
        // Escape, 0, out of range and missing values leave slots empty; extra values
        // and unknown ids are ignored.
        {{{"use", {41, 0}}, {"pickup", {70000}}, {"shoot", {-5, 9, 10}}, {"jump", {44}}},
         {{"use", {none, none}}, {"pickup", {none, none}}, {"shoot", {none, 9}}, {"diagnostics", {7, none}}}},
        // Table order: forward takes A first, kick (later) takes it back.
        {{{"forward", {4, 82}}, {"kick", {4, -1}}}, {{"forward", {none, 82}}, {"kick", {4, none}}}},
        {{}, {}},
    };
    const KeyBindings defaults;
    for (const auto& c : cases) {
        const KeyBindings b(c.stored);
        for (const auto& [id, slots] : b.keys()) {
            const auto expected = c.expected.count(id) ? c.expected.at(id) : defaults.keys().at(id);
            EXPECT_EQ(slots, expected) << id;
        }
    }
}

TEST(MonitorKeys, FixedTable) {
    int mapped = 0;
    // The counter is an int because a uint16_t would wrap from 65535 to 0 and the loop would never
    // end.
    for (int usage = 0; usage < 65536; ++usage)
        if (MonitorKeys::scan(uint16_t(usage))) ++mapped;
    EXPECT_EQ(mapped, 58);
    // The table is not one to one: Return (40) and keypad Enter (88) both give 28, so a scan code
    // does not identify a single key.
    for (auto [usage, scan] : std::vector<std::pair<uint16_t, int>>{
             {43, 15}, {40, 28}, {88, 28}, {44, 57}, {41, 1}, {82, 72}, {93, 76}, {20, 16}, {4, 30}, {16, 50},
             {30, 2}, {39, 11}})
        EXPECT_EQ(MonitorKeys::scan(usage), scan) << usage;
    EXPECT_EQ(MonitorKeys::scan(98), std::nullopt);  // keypad 0
    EXPECT_EQ(MonitorKeys::scan(225), std::nullopt);
}

// The settings store as a plain map that counts its writes.
class MapStore final : public SettingsStore {
public:
    // Tests fill this map directly, which leaves the write count untouched.
    std::map<std::string, SettingsValue> values;
    int writes = 0;

    std::optional<SettingsValue> object(const std::string& key) const override {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<SettingsValue>(it->second);
    }
    // Fixed answers that ignore the map: an integer, boolean or string placed in values can be
    // read back through object only.
    int64_t integer(const std::string&) const override { return 0; }
    bool boolean(const std::string&) const override { return false; }
    std::optional<std::string> string(const std::string&) const override { return std::nullopt; }
    std::optional<SettingsValue::Dictionary> dictionary(const std::string& key) const override {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        // get_if gives null for another type, so an entry that is not a dictionary reads as
        // missing.
        if (const auto* d = std::get_if<SettingsValue::Dictionary>(&it->second.value)) return *d;
        return std::nullopt;
    }
    void set(const std::optional<SettingsValue>& value, const std::string& key) override {
        // Counts erasures as well as stored values, so zero writes means set was never called.
        ++writes;
        if (value)
            values.insert_or_assign(key, *value);
        else
            values.erase(key);
    }
};

SettingsValue stored(const KeyBindings::PropertyList& list) {
    SettingsValue::Dictionary d;
    for (const auto& [id, values] : list) {
        SettingsValue::List items;
        for (int64_t v : values) items.emplace_back(v);
        d.emplace(id, std::move(items));
    }
    return d;
}

TEST(BindingsMigration, ConvertsTheOlderEntryOnce) {
    MapStore store;
    // Space (evdev 57) for use; 600 is no key code.
    const auto space = LinuxKeyCodes::keyCode(44);
    ASSERT_TRUE(space);
    store.values.emplace("KeyBindings", stored({{"use", {*space, 600}}}));
    const KeyBindings first = BindingsMigration::load(store);
    // 57 is converted to usage 44. Taken unconverted it would mean Caps Lock, which is reserved,
    // and the slot would be empty.
    EXPECT_EQ(first.keys().at("use"), (Slots{44, none}));
    EXPECT_EQ(store.writes, 1);
    ASSERT_TRUE(store.values.count("KeyBindingsHID"));
    // The saved entry is the complete table of 27 controls, not just the converted "use".
    EXPECT_EQ(store.values.at("KeyBindingsHID"), stored(first.propertyList()));
    EXPECT_TRUE(store.values.count("KeyBindings"));  // the older entry stays

    // The current entry now wins; a later change to it is what loads.
    const KeyBindings second = BindingsMigration::load(store);
    EXPECT_EQ(second, first);
    EXPECT_EQ(store.writes, 1);
    store.values.insert_or_assign("KeyBindingsHID", stored({{"use", {9, -1}}}));
    // 9 is used as it stands, the usage of F. Converted as an evdev code it would be the digit 8,
    // usage 37.
    EXPECT_EQ(BindingsMigration::load(store).keys().at("use"), (Slots{9, none}));
    EXPECT_EQ(store.writes, 1);
}

TEST(BindingsMigration, MalformedOrMissingEntriesGiveTheDefaults) {
    const std::vector<std::pair<const char*, SettingsValue>> entries{
        {"KeyBindingsHID", SettingsValue(int64_t(3))},
        {"KeyBindingsHID", SettingsValue(SettingsValue::Dictionary{{"use", SettingsValue("44")}})},
        {"KeyBindingsHID", SettingsValue(SettingsValue::Dictionary{{"use", SettingsValue::List{1.5}}})},
        {"KeyBindings", SettingsValue(SettingsValue::Dictionary{{"use", SettingsValue::List{true}}})},
        {"Other", stored({{"use", {9, -1}}})},
    };
    for (const auto& [key, value] : entries) {
        MapStore store;
        store.values.emplace(key, value);
        // An element of the wrong type rejects the whole entry, so use keeps Space. An integer out
        // of range would only have emptied its slot.
        EXPECT_EQ(BindingsMigration::load(store), KeyBindings()) << key;
        // Falling back to the defaults does not store them.
        EXPECT_EQ(store.writes, 0) << key;
    }
    // A malformed current entry falls back to a good older one.
    MapStore store;
    store.values.emplace("KeyBindingsHID", SettingsValue(false));
    store.values.emplace("KeyBindings", stored({{"use", {int64_t(*LinuxKeyCodes::keyCode(9)), -1}}}));
    // The older entry holds F as evdev code 33, which converts back to usage 9.
    EXPECT_EQ(BindingsMigration::load(store).keys().at("use"), (Slots{9, none}));
}

TEST(BindingsMigration, UsagesFromPlatformCodes) {
    const auto converted = BindingsMigration::usagesFromPlatform(
        {{"use", {57, 600}}, {"kick", {-1, 30, 65536}}, {"jump", {}}});
    // Values are converted in place and lists keep their length: what has no usage becomes -1, a
    // third value stays, and the unknown id "jump" passes through. Dropping extras and unknown ids
    // is left to the KeyBindings constructor.
    EXPECT_EQ(converted, (KeyBindings::PropertyList{{"use", {44, -1}}, {"kick", {-1, 4, -1}}, {"jump", {}}}));
}

}  // namespace
}  // namespace quorvane
