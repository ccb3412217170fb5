#include "core/formats/LRUCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// The keys a cache holds, looked up in the order given (which makes each the most
// recently used in turn).
std::vector<std::string> held(LRUCache<std::string, int>& cache, const std::vector<std::string>& keys) {
    std::vector<std::string> found;
    for (const std::string& key : keys) {
        if (cache.find(key)) found.push_back(key);
    }
    return found;
}

TEST(LRUCache, DropsTheLeastRecentlyUsedEntriesUntilTheRestFits) {
    LRUCache<std::string, int> cache(100);
    EXPECT_TRUE(cache.insert("a", 1, 40));
    EXPECT_TRUE(cache.insert("b", 2, 40));
    ASSERT_NE(cache.find("a"), nullptr);  // "a" is now more recent than "b"
    EXPECT_EQ(*cache.find("a"), 1);
    EXPECT_TRUE(cache.insert("c", 3, 40));  // 120 bytes: "b" goes
    EXPECT_EQ(held(cache, {"a", "b", "c"}), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(cache.bytes(), 80);
    // One entry may push out several: "a" and "c" were used in that order.
    EXPECT_TRUE(cache.insert("d", 4, 90));
    EXPECT_EQ(held(cache, {"a", "b", "c", "d"}), (std::vector<std::string>{"d"}));
    EXPECT_EQ(cache.bytes(), 90);
    // An entry exactly as large as the budget fits.
    EXPECT_TRUE(cache.insert("e", 5, 100));
    EXPECT_EQ(held(cache, {"d", "e"}), (std::vector<std::string>{"e"}));
}

TEST(LRUCache, StoringAKeyAgainReplacesItsEntryAndItsBytes) {
    LRUCache<std::string, int> cache(100);
    cache.insert("a", 1, 60);
    cache.insert("b", 2, 30);
    cache.insert("a", 7, 10);  // the new size counts, not the sum
    EXPECT_EQ(cache.bytes(), 40);
    EXPECT_EQ(*cache.find("a"), 7);
    EXPECT_EQ(cache.size(), 2u);
    cache.insert("c", 3, 60);  // 100 bytes: everything stays
    EXPECT_EQ(held(cache, {"a", "b", "c"}), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LRUCache, AnEntryLargerThanTheBudgetIsNotStoredAndDropsNothing) {
    LRUCache<std::string, std::shared_ptr<int>> cache(100);
    cache.insert("small", std::make_shared<int>(1), 50);
    const auto big = std::make_shared<int>(2);
    EXPECT_FALSE(cache.insert("big", big, 101));
    EXPECT_EQ(cache.find("big"), nullptr);
    EXPECT_NE(cache.find("small"), nullptr);
    EXPECT_EQ(cache.bytes(), 50);
    EXPECT_EQ(big.use_count(), 1);  // the cache kept no share of it
    // Storing a key again with a size over the budget drops its old entry: what is
    // found is never stale.
    EXPECT_FALSE(cache.insert("small", std::make_shared<int>(3), 500));
    EXPECT_EQ(cache.find("small"), nullptr);
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(LRUCache, ADroppedValueLivesOnWithItsHolders) {
    LRUCache<std::string, std::shared_ptr<std::vector<int>>> cache(10);
    const auto shown = std::make_shared<std::vector<int>>(3, 9);
    cache.insert("room", shown, 10);
    cache.insert("next", std::make_shared<std::vector<int>>(), 10);
    EXPECT_EQ(cache.find("room"), nullptr);
    EXPECT_EQ(shown.use_count(), 1);
    EXPECT_EQ(*shown, std::vector<int>(3, 9));
}

}  // namespace
}  // namespace quorvane
