// LRUCache: a map from keys to values that holds at most a budget of bytes. Each entry
// is stored with the bytes its owner says it takes; storing past the budget drops the
// entries used least recently until the rest fits. The engine's caches of decoded data
// (room pictures, pointer images) use it so that what they hold over a whole run stays
// bounded however many entries, or however large ones, the game's files make.
//
// Not locked: an owner that is reached from several threads guards it with its own lock.
// Dropping an entry only releases the cache's share of the value; a caller still holding
// a shared value keeps it alive.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <utility>

namespace quorvane {

template <class Key, class Value>
class LRUCache {
public:
    explicit LRUCache(int64_t budget) : budget_(budget) {}

    // The value stored under `key`, which becomes the most recently used; null when
    // there is none. The pointer holds until the next call that stores or drops.
    const Value* find(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, found->second);
        return &found->second->value;
    }

    // Stores `value` under `key` (replacing what was there) as the most recently used
    // entry, taking `bytes`, then drops least recently used entries until the total is
    // within the budget. An entry larger than the whole budget is not stored at all
    // (the cache would only empty itself for it): answers whether it was stored.
    bool insert(const Key& key, Value value, int64_t bytes) {
        erase(key);
        if (bytes > budget_) return false;
        order_.push_front(Entry{key, std::move(value), bytes});
        index_.emplace(key, order_.begin());
        total_ += bytes;
        while (total_ > budget_) erase(order_.back().key);
        return true;
    }

    void erase(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return;
        total_ -= found->second->bytes;
        order_.erase(found->second);
        index_.erase(found);
    }

    // Whether `key` is stored; unlike find, the entry's place in the order stays.
    bool contains(const Key& key) const { return index_.count(key) != 0; }
    // The key of the least recently used entry; null when the cache is empty. The
    // pointer holds until the next call that stores or drops.
    const Key* leastRecent() const { return order_.empty() ? nullptr : &order_.back().key; }

    // The bytes of every stored entry together; never above the budget.
    int64_t bytes() const { return total_; }
    int64_t budget() const { return budget_; }
    size_t size() const { return index_.size(); }

private:
    struct Entry {
        Key key;
        Value value;
        int64_t bytes;
    };

    int64_t budget_;
    int64_t total_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::map<Key, typename std::list<Entry>::iterator> index_;
};

}  // namespace quorvane
