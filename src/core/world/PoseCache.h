// PoseCache: the posed mesh vertices of figure frames, kept for every figure type of a
// game folder within one budget of bytes, the least recently used dropped (a pose
// dropped is made again, the same, when it is next drawn). The picture poses figures
// on several threads at once: the lock is held only to find or store a shared pose,
// never while posing or copying one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/LRUCache.h"
#include "core/formats/Mat3.h"

namespace quorvane {

class PoseCache final {
public:
    using Pose = std::shared_ptr<const std::vector<Vec3>>;

    // Room for a few thousand poses of a figure of a few hundred vertices: every frame of
    // the motions a level's figures play, while a motion of tens of thousands of frames
    // only cycles through the cache.
    static constexpr int64_t defaultBudget = int64_t(8) << 20;

    explicit PoseCache(int64_t budget = defaultBudget) : entries_(budget) {}
    PoseCache(const PoseCache&) = delete;
    PoseCache& operator=(const PoseCache&) = delete;

    // A number for each user of the cache (one figure type's assets) that no other user
    // of the process gets, so that users never find each other's poses.
    static uint64_t newOwner();

    // The pose stored by `owner` under `key`, or null.
    Pose find(uint64_t owner, const std::string& key);
    // Stores a pose (replacing what was there); older poses are dropped past the budget.
    void store(uint64_t owner, const std::string& key, Pose pose);

    // What a stored pose counts: its vertices, its key and the bookkeeping around them.
    static int64_t entryBytes(const std::string& key, size_t vertices);

    int64_t heldBytes();
    size_t size();
    int64_t budget() const { return entries_.budget(); }

private:
    std::mutex lock_;
    LRUCache<std::pair<uint64_t, std::string>, Pose> entries_;
};

}  // namespace quorvane
