// Script processes and the process table.
#include "core/script/ScriptProcess.h"

#include <algorithm>

namespace quorvane {

ScriptProcess::ScriptProcess(std::weak_ptr<ScriptVM> vm, int64_t handle, ScriptBlockPtr block, ScriptCodePtr code,
                             int64_t wake)
    : vm(std::move(vm)), handle(handle), block(std::move(block)), code(std::move(code)), wake(wake) {}

ScriptProcess::~ScriptProcess() {
    // Freeing a process may free the processes it held, and each of those the ones it
    // held: a chain of waiters or CALL children can be long. Take the links of every
    // process about to be freed out of it first, so that no destructor recurses.
    std::vector<ScriptProcessPtr> work;
    const auto take = [&work](ScriptProcess& p) {
        if (p.waitOn) work.push_back(std::move(p.waitOn));
        for (auto& waiter : p.waiters) work.push_back(std::move(waiter));
        p.waiters.clear();
        for (auto& [id, child] : p.pending) work.push_back(std::move(child));
        p.pending.clear();
    };
    take(*this);
    while (!work.empty()) {
        ScriptProcessPtr next = std::move(work.back());
        work.pop_back();
        if (next && next.use_count() == 1) take(*next);
        // `next` is freed here, holding no processes any more when it was the last owner.
    }
}

void ProcessTable::add(ScriptProcessPtr process) {
    const int64_t handle = process->handle;
    const auto it = map_.find(handle);
    if (it != map_.end()) {
        order_[it->second.rank] = process;
        it->second.process = std::move(process);
        return;
    }
    const uint64_t rank = nextRank_++;
    order_.emplace(rank, process);
    map_.emplace(handle, Entry{std::move(process), rank});
}

void ProcessTable::addInHandleOrder(ScriptProcessPtr process) {
    const int64_t handle = process->handle;
    std::optional<uint64_t> place;
    for (auto it = map_.upper_bound(handle); it != map_.end(); ++it) {
        place = std::min(place.value_or(it->second.rank), it->second.rank);
    }
    if (!place || map_.count(handle) != 0) {
        add(std::move(process));
        return;
    }
    // The ranks from that place on move one up, to make room.
    std::map<uint64_t, ScriptProcessPtr> order;
    for (auto& [rank, held] : order_) {
        const uint64_t moved = rank >= *place ? rank + 1 : rank;
        map_.at(held->handle).rank = moved;
        order.emplace(moved, std::move(held));
    }
    order_ = std::move(order);
    order_.emplace(*place, process);
    map_.emplace(handle, Entry{std::move(process), *place});
    ++nextRank_;
}

void ProcessTable::remove(int64_t handle) {
    const auto it = map_.find(handle);
    if (it == map_.end()) return;
    order_.erase(it->second.rank);
    map_.erase(it);
}

ScriptProcessPtr ProcessTable::find(int64_t handle) const {
    const auto it = map_.find(handle);
    return it == map_.end() ? nullptr : it->second.process;
}

std::vector<ScriptProcessPtr> ProcessTable::values() const {
    std::vector<ScriptProcessPtr> out;
    out.reserve(order_.size());
    for (const auto& [rank, process] : order_) out.push_back(process);
    return out;
}

}  // namespace quorvane
