// The script objects' records: every way a record can leave the map gives it a new
// stamp, the ways that only add or write records keep it, and no two maps share one.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/script/ObjectRecords.h"

namespace quorvane {
namespace {

ScriptRecord record(int64_t first) { return ScriptRecord{ScriptValue(first)}; }

TEST(ObjectRecords, RemovalsAndReplacementsStampTheMapAnew) {
    struct Case {
        const char* what;
        std::function<void(ObjectRecords&)> change;
        bool restamped;
    };
    const std::vector<Case> cases{
        {"writing a record", [](ObjectRecords& m) { m["A"][0] = ScriptValue(int64_t(5)); }, false},
        {"adding a record", [](ObjectRecords& m) { m["C"] = record(3); }, false},
        {"emplacing", [](ObjectRecords& m) { m.emplace("C", record(3)); }, false},
        {"insert or assign", [](ObjectRecords& m) { m.insert_or_assign("A", record(4)); }, false},
        {"erasing a missing key", [](ObjectRecords& m) { m.erase("NOBODY"); }, false},
        {"erasing a key", [](ObjectRecords& m) { m.erase("A"); }, true},
        {"erasing at a place", [](ObjectRecords& m) { m.erase(m.find("B")); }, true},
        {"clearing", [](ObjectRecords& m) { m.clear(); }, true},
        {"copied over", [](ObjectRecords& m) { m = ObjectRecords{{"A", record(1)}}; }, true},
        {"moved over", [](ObjectRecords& m) {
             ObjectRecords other{{"A", record(1)}};
             m = std::move(other);
         }, true},
    };
    for (const Case& c : cases) {
        ObjectRecords map{{"A", record(1)}, {"B", record(2)}};
        const ScriptRecord* b = &map.at("B");
        const uint64_t before = map.stamp();
        c.change(map);
        EXPECT_EQ(map.stamp() != before, c.restamped) << c.what;
        // Without a new stamp every record is where it was.
        if (!c.restamped) {
            EXPECT_EQ(&map.at("B"), b) << c.what;
        }
    }
}

TEST(ObjectRecords, NoTwoMapsShowTheSameStamp) {
    ObjectRecords first{{"A", record(1)}};
    ObjectRecords copy(first);
    ObjectRecords moved(std::move(copy));
    std::set<uint64_t> stamps{first.stamp(), copy.stamp(), moved.stamp(), ObjectRecords{}.stamp()};
    EXPECT_EQ(stamps.size(), 4u);
    EXPECT_EQ(moved, first);
    EXPECT_TRUE(copy.empty());  // a moved-from map holds no records
}

}  // namespace
}  // namespace quorvane
