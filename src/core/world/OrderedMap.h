// OrderedMap: a map from text keys to values that remembers the order in which keys
// were first written. The world keeps its figures, items and log entries in it, so
// every walk over them goes in creation order, never in hash or sort order. The map
// keeps its entries in that order beside the keys, so that a walk over the values looks
// nothing up, and a version number that tells a walk whether anything was written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvane {

template <typename T>
class OrderedMap {
public:
    OrderedMap() = default;
    OrderedMap(const OrderedMap& other) : keys_(other.keys_), dict_(other.dict_) { relink(); }
    // A moved map keeps its nodes, so the entries in `order_` stay valid.
    OrderedMap(OrderedMap&& other) noexcept
        : keys_(std::move(other.keys_)), dict_(std::move(other.dict_)), order_(std::move(other.order_)) {
        other.clear();
    }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this == &other) return *this;
        keys_ = other.keys_;
        dict_ = other.dict_;
        relink();
        ++version_;
        return *this;
    }
    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this == &other) return *this;
        keys_ = std::move(other.keys_);
        dict_ = std::move(other.dict_);
        order_ = std::move(other.order_);
        ++version_;
        other.clear();
        return *this;
    }

    // Keys in insertion order; each key of `dict` once.
    const std::vector<std::string>& keys() const { return keys_; }
    const std::map<std::string, T>& dict() const { return dict_; }

    size_t size() const { return dict_.size(); }
    bool empty() const { return dict_.empty(); }
    bool contains(const std::string& key) const { return dict_.count(key) != 0; }

    // The value under `key`, or null. Values change only through `set`.
    const T* find(const std::string& key) const {
        const auto it = dict_.find(key);
        return it == dict_.end() ? nullptr : &it->second;
    }

    // Writes a value: a new key goes to the end, an existing key keeps its place.
    void set(const std::string& key, T value) {
        const auto [it, inserted] = dict_.insert_or_assign(key, std::move(value));
        if (inserted) {
            keys_.push_back(key);
            order_.push_back(it);
        }
        ++version_;
    }

    // Writes "none": the key leaves the map and every occurrence of it leaves the key
    // order, the other keys keeping theirs. A key that is not there changes nothing.
    void remove(const std::string& key) {
        const auto it = dict_.find(key);
        if (it == dict_.end()) return;
        order_.erase(std::remove(order_.begin(), order_.end(), it), order_.end());
        dict_.erase(it);
        keys_.erase(std::remove(keys_.begin(), keys_.end(), key), keys_.end());
        ++version_;
    }

    // The value at place i (below size()) in key order, read in place: for a walk that
    // writes nothing to the map.
    const T& valueAt(size_t i) const { return order_[i]->second; }

    // The values in key order.
    std::vector<T> values() const {
        std::vector<T> out;
        out.reserve(order_.size());
        for (const auto& it : order_) out.push_back(it->second);
        return out;
    }

    // A number that changes whenever a key or a value is written or removed (or the
    // whole map is assigned), so that a walk over a copy of `values` can tell in one
    // comparison that every value it holds is still the one under its key.
    uint64_t version() const { return version_; }

    // A copy in which `from` is replaced by `to` at the same place. When `to` is already
    // the key of another entry, the two become one entry at the earlier of their places,
    // holding the value of the one that comes later in key order. A `from` that is not a
    // key gives an unchanged copy.
    OrderedMap renaming(const std::string& from, const std::string& to) const {
        OrderedMap out;
        for (const std::string& key : keys_) {
            const auto it = dict_.find(key);
            if (it == dict_.end()) continue;
            out.set(key == from ? to : key, it->second);
        }
        return out;
    }

    // Same keys in the same order with equal values.
    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.keys_ == b.keys_ && a.dict_ == b.dict_; }

private:
    using Entry = typename std::map<std::string, T>::iterator;

    // Points `order_` at the entries of `dict_` in key order.
    void relink() {
        order_.clear();
        order_.reserve(keys_.size());
        for (const std::string& key : keys_) {
            if (const auto it = dict_.find(key); it != dict_.end()) order_.push_back(it);
        }
    }
    void clear() {
        keys_.clear();
        dict_.clear();
        order_.clear();
        ++version_;
    }

    std::vector<std::string> keys_;
    std::map<std::string, T> dict_;
    // The entries of `dict_` in key order, so that a walk over the values looks nothing up.
    std::vector<Entry> order_;
    uint64_t version_ = 0;
};

}  // namespace quorvane
