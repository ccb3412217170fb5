// The shared pose cache: a locked LRUCache of posed vertices by owner and key.
#include "core/world/PoseCache.h"

#include <atomic>

namespace quorvane {

uint64_t PoseCache::newOwner() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

PoseCache::Pose PoseCache::find(uint64_t owner, const std::string& key) {
    const std::lock_guard guard(lock_);
    const Pose* found = entries_.find({owner, key});
    return found ? *found : nullptr;
}

void PoseCache::store(uint64_t owner, const std::string& key, Pose pose) {
    const int64_t bytes = entryBytes(key, pose ? pose->size() : 0);
    const std::lock_guard guard(lock_);
    entries_.insert({owner, key}, std::move(pose), bytes);
}

int64_t PoseCache::entryBytes(const std::string& key, size_t vertices) {
    // The list and map nodes with the key twice, the shared vector's control block and
    // header, and the vertices.
    return 192 + 2 * int64_t(key.size()) + int64_t(vertices * sizeof(Vec3));
}

int64_t PoseCache::heldBytes() {
    const std::lock_guard guard(lock_);
    return entries_.bytes();
}

size_t PoseCache::size() {
    const std::lock_guard guard(lock_);
    return entries_.size();
}

}  // namespace quorvane
