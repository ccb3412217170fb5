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

}  // namespace
}  // namespace quorvane
