#include "core/world/OrderedMap.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Keys = std::vector<std::string>;

OrderedMap<int> abc() {
    OrderedMap<int> map;
    map.set("A", 1);
    map.set("B", 2);
    map.set("C", 3);
    return map;
}

TEST(OrderedMap, WritingKeepsFirstPlaceAndRemovingKeepsTheOthersInOrder) {
    OrderedMap<int> map = abc();
    map.set("A", 10);  // an existing key keeps its place
    EXPECT_EQ(map.keys(), (Keys{"A", "B", "C"}));
    EXPECT_EQ(map.values(), (std::vector<int>{10, 2, 3}));

    map.remove("B");
    EXPECT_EQ(map.keys(), (Keys{"A", "C"}));
    EXPECT_EQ(map.find("B"), nullptr);
    map.remove("Z");  // a missing key changes nothing
    EXPECT_EQ(map.keys(), (Keys{"A", "C"}));

    map.set("B", 20);  // a key written again after removal goes to the end
    EXPECT_EQ(map.keys(), (Keys{"A", "C", "B"}));
    ASSERT_NE(map.find("B"), nullptr);
    EXPECT_EQ(*map.find("B"), 20);
    EXPECT_EQ(map.size(), 3u);
}

TEST(OrderedMap, Renaming) {
    struct Case {
        const char* what;
        std::string from, to;
        Keys keys;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"in place", "B", "D", {"A", "D", "C"}, {1, 2, 3}},
        {"onto a later key: earlier place, later value", "A", "C", {"C", "B"}, {3, 2}},
        {"onto an earlier key: earlier place, later value", "C", "A", {"A", "B"}, {3, 2}},
        {"a missing key", "Z", "D", {"A", "B", "C"}, {1, 2, 3}},
        {"to itself", "B", "B", {"A", "B", "C"}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OrderedMap<int> original = abc();
        const OrderedMap<int> renamed = original.renaming(c.from, c.to);
        EXPECT_EQ(renamed.keys(), c.keys);
        EXPECT_EQ(renamed.values(), c.values);
        EXPECT_EQ(renamed.dict().size(), c.keys.size());
        EXPECT_EQ(original, abc());  // the original stays as it was
    }
}

// Copies and moves walk their own entries in order: a copy that is written leaves the
// original alone, and a moved-from map is empty.
TEST(OrderedMap, CopiesAndMovesKeepTheOrderOfTheirOwnEntries) {
    OrderedMap<int> original = abc();
    OrderedMap<int> copy(original);
    copy.set("B", 20);
    copy.remove("A");
    EXPECT_EQ(original.values(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(copy.values(), (std::vector<int>{20, 3}));

    OrderedMap<int> assigned;
    assigned.set("Z", 9);
    assigned = copy;
    copy.set("C", 30);
    EXPECT_EQ(assigned.keys(), (Keys{"B", "C"}));
    EXPECT_EQ(assigned.values(), (std::vector<int>{20, 3}));

    OrderedMap<int> moved(std::move(original));
    EXPECT_EQ(moved.values(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(original.values().empty());  // a moved-from map is left empty
    moved.remove("B");
    EXPECT_EQ(moved.values(), (std::vector<int>{1, 3}));

    assigned = std::move(moved);
    assigned.set("D", 4);
    EXPECT_EQ(assigned.keys(), (Keys{"A", "C", "D"}));
    EXPECT_EQ(assigned.values(), (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(moved.values().empty());
}

// A walk over the values trusts them while the version stands still, so every write
// must move it, and reading must not.
TEST(OrderedMap, EveryWriteChangesTheVersion) {
    OrderedMap<int> map = abc();
    const auto changes = [&](const char* what, const auto& write) {
        const uint64_t before = map.version();
        write();
        EXPECT_NE(map.version(), before) << what;
    };
    changes("a new key", [&] { map.set("D", 4); });
    changes("an existing key", [&] { map.set("A", 10); });
    changes("the same value again", [&] { map.set("A", 10); });
    changes("a removal", [&] { map.remove("B"); });
    changes("an assignment", [&] { map = abc(); });
    changes("a copy assignment", [&] {
        const OrderedMap<int> other = abc();
        map = other;
    });
    const uint64_t before = map.version();
    map.remove("Z");  // nothing there: nothing written
    (void)map.values();
    (void)map.find("A");
    EXPECT_EQ(map.version(), before);
}

}  // namespace
}  // namespace quorvane
