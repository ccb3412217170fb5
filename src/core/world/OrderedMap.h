// OrderedMap: a map from text keys to values that remembers the order in which keys
// were first written. The world keeps its figures, items and log entries in it, so
// every walk over them goes in creation order, never in hash or sort order.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quorvane {

template <typename T>
class OrderedMap {
public:
    // Keys in insertion order; each key of `dict` once.
    const std::vector<std::string>& keys() const { return keys_; }
    const std::map<std::string, T>& dict() const { return dict_; }

    size_t size() const { return dict_.size(); }
    bool empty() const { return dict_.empty(); }
    bool contains(const std::string& key) const { return dict_.count(key) != 0; }

    // The value under `key`, or null.
    const T* find(const std::string& key) const {
        const auto it = dict_.find(key);
        return it == dict_.end() ? nullptr : &it->second;
    }
    T* find(const std::string& key) {
        const auto it = dict_.find(key);
        return it == dict_.end() ? nullptr : &it->second;
    }

    // Writes a value: a new key goes to the end, an existing key keeps its place.
    void set(const std::string& key, T value) {
        const auto [it, inserted] = dict_.insert_or_assign(key, std::move(value));
        (void)it;
        if (inserted) keys_.push_back(key);
    }

    // Writes "none": the key leaves the map and every occurrence of it leaves the key
    // order, the other keys keeping theirs. A key that is not there changes nothing.
    void remove(const std::string& key) {
        if (dict_.erase(key) == 0) return;
        keys_.erase(std::remove(keys_.begin(), keys_.end(), key), keys_.end());
    }

    // The values in key order.
    std::vector<T> values() const {
        std::vector<T> out;
        out.reserve(keys_.size());
        for (const std::string& key : keys_) {
            const auto it = dict_.find(key);
            if (it != dict_.end()) out.push_back(it->second);
        }
        return out;
    }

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

    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<std::string> keys_;
    std::map<std::string, T> dict_;
};

}  // namespace quorvane
