// ObjectRecords: the script slots of every object, by object key: a std::map that stamps
// every removal. A record is a node of the map and stays where it is until it is removed,
// so the engine may keep a pointer to a record it found (the world does, for each figure,
// so that its tick looks no names up) and tell in one comparison that the pointer is
// still good: the stamp it saw is still the map's. Stamps come from one counter for the
// whole process, so no other map, nor this one after a removal, ever shows the same stamp.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "core/script/ScriptProcess.h"

namespace quorvane {

class ObjectRecords {
public:
    using Map = std::map<std::string, ScriptRecord>;
    using key_type = Map::key_type;
    using mapped_type = Map::mapped_type;
    using value_type = Map::value_type;
    using size_type = Map::size_type;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    ObjectRecords() = default;
    ObjectRecords(std::initializer_list<value_type> records) : map_(records) {}
    // A copy is a map of its own, with a stamp of its own.
    ObjectRecords(const ObjectRecords& other) : map_(other.map_) {}
    ObjectRecords(ObjectRecords&& other) noexcept : map_(std::move(other.map_)) {
        other.map_.clear();
        other.restamp();
    }
    ObjectRecords& operator=(const ObjectRecords& other) {
        if (this != &other) {
            map_ = other.map_;
            restamp();
        }
        return *this;
    }
    ObjectRecords& operator=(ObjectRecords&& other) noexcept {
        if (this != &other) {
            map_ = std::move(other.map_);
            other.map_.clear();
            restamp();
            other.restamp();
        }
        return *this;
    }

    // A number that changes whenever a record leaves the map, and that no other map shows.
    uint64_t stamp() const { return stamp_; }

    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    size_type size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

    iterator find(const std::string& key) { return map_.find(key); }
    const_iterator find(const std::string& key) const { return map_.find(key); }
    size_type count(const std::string& key) const { return map_.count(key); }
    bool contains(const std::string& key) const { return map_.contains(key); }
    ScriptRecord& at(const std::string& key) { return map_.at(key); }
    const ScriptRecord& at(const std::string& key) const { return map_.at(key); }

    // Adding and writing records leaves every other record where it is.
    ScriptRecord& operator[](const std::string& key) { return map_[key]; }
    ScriptRecord& operator[](std::string&& key) { return map_[std::move(key)]; }
    template <typename... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        return map_.emplace(std::forward<Args>(args)...);
    }
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(const std::string& key, Args&&... args) {
        return map_.try_emplace(key, std::forward<Args>(args)...);
    }
    template <typename Value>
    std::pair<iterator, bool> insert_or_assign(const std::string& key, Value&& value) {
        return map_.insert_or_assign(key, std::forward<Value>(value));
    }

    // Removals stamp the map anew.
    size_type erase(const std::string& key) {
        const size_type removed = map_.erase(key);
        if (removed != 0) restamp();
        return removed;
    }
    iterator erase(const_iterator at) {
        restamp();
        return map_.erase(at);
    }
    iterator erase(iterator at) {
        restamp();
        return map_.erase(at);
    }
    void clear() {
        map_.clear();
        restamp();
    }

    friend bool operator==(const ObjectRecords& a, const ObjectRecords& b) { return a.map_ == b.map_; }

private:
    static uint64_t nextStamp() {
        static std::atomic<uint64_t> last{0};
        return ++last;
    }
    void restamp() { stamp_ = nextStamp(); }

    Map map_;
    uint64_t stamp_ = nextStamp();
};

}  // namespace quorvane
