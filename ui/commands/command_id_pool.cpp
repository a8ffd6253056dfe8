/*
 * Hands out 16-bit ids from a free list threaded through one vector, so taking or returning an id
 * needs no search. The two shared pools are built on first use, and the free functions below lock
 * the control-id pool around each call.
 */
#include "ui/commands/command_id_pool.h"

#include <stdexcept>

namespace NorvUtil {

CommandIdPool::CommandIdPool(uint16_t first, uint16_t last) : first_(first), head_(first) {
    if (!(0 < first && first < last && last < kEnd))
        throw std::invalid_argument("invalid command id range");
    links_.resize(size_t(last) - first + 1);
    // In a fresh pool from 0x8900, slot 0 holds 0x8901, the id that becomes the head after the
    // first Allocate.
    for (size_t i = 0; i + 1 < links_.size(); ++i) links_[i] = static_cast<uint16_t>(first + i + 1);
    links_.back() = kEnd;
}

uint16_t CommandIdPool::Allocate() {
    if (head_ == kEnd) throw std::runtime_error("no more command ids");
    uint16_t id = head_;
    uint16_t& link = links_[id - first_];
    head_ = link;
    // 0 can mark a taken id because the constructor refuses a range that starts at 0.
    link = 0;
    return id;
}

bool CommandIdPool::IsAllocated(uint16_t id) const {
    return id >= first_ && size_t(id - first_) < links_.size() && links_[id - first_] == 0;
}

bool CommandIdPool::Release(uint16_t id) {
    if (!IsAllocated(id)) return false;
    links_[id - first_] = head_;
    head_ = id;
    return true;
}

SharedIdPool& CommandIds() {
    static SharedIdPool* pool =
        new SharedIdPool{{}, CommandIdPool(kFirstCommandId, kLastCommandId)};
    return *pool;
}

SharedIdPool& ControlIds() {
    static SharedIdPool* pool =
        new SharedIdPool{{}, CommandIdPool(kFirstControlId, kLastControlId)};
    return *pool;
}

uint16_t AllocateCommandId() {
    SharedIdPool& p = ControlIds();
    std::lock_guard lock(p.mutex);
    return p.pool.Allocate();
}

bool ReleaseCommandId(uint16_t id) {
    SharedIdPool& p = ControlIds();
    std::lock_guard lock(p.mutex);
    return p.pool.Release(id);
}

}  // namespace NorvUtil
