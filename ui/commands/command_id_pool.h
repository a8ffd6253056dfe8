// Pools of 16-bit command ids.
//
// Two pools serve the whole process, each behind a mutex of its own: the
// command ids 0x8900..0xD7FF that action containers give to registered
// commands, and the control ids 0xD800..0xDFFF of the program's own toolkit
// controls, ribbon tabs and groups (AllocateCommandId / ReleaseCommandId).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace NorvUtil {

constexpr uint16_t kFirstCommandId = 0x8900;
constexpr uint16_t kLastCommandId = 0xD7FF;
constexpr uint16_t kFirstControlId = 0xD800;
constexpr uint16_t kLastControlId = 0xDFFF;

inline bool IsCommandId(uint32_t id) {
    return id >= kFirstCommandId && id <= kLastCommandId;
}

// A free list of the ids first..last.  The link of a free id names the next
// free id (0xFFFF after the last one); the link of an allocated id is 0, so
// releasing an id that is not allocated is recognised and refused.  Not
// thread-safe by itself.
class CommandIdPool {
public:
    // Requires 0 < first < last < 0xFFFF; throws std::invalid_argument
    // "invalid command id range" otherwise.
    CommandIdPool(uint16_t first, uint16_t last);

    // The lowest free id once the pool is fresh; the id released last after
    // a release.  Throws std::runtime_error "no more command ids" when none
    // is free.
    uint16_t Allocate();
    // Puts the id back in front of the free list.  An id outside the pool or
    // one that is not allocated is refused (false) and changes nothing.
    bool Release(uint16_t id);
    bool IsAllocated(uint16_t id) const;

    uint16_t first() const { return first_; }
    size_t size() const { return links_.size(); }

private:
    static constexpr uint16_t kEnd = 0xFFFF;
    uint16_t first_;
    std::vector<uint16_t> links_;
    uint16_t head_;
};

// A process-wide pool with its mutex; hold the mutex around every call.
struct SharedIdPool {
    std::mutex mutex;
    CommandIdPool pool;
};

SharedIdPool& CommandIds();  // 0x8900..0xD7FF
SharedIdPool& ControlIds();  // 0xD800..0xDFFF

// A control id of the program's own toolkit controls, taken from and given
// back to the control-id pool under its mutex.  Allocation throws "no more
// command ids" when the pool is exhausted; releasing an id that is not taken
// is refused (false).
uint16_t AllocateCommandId();
bool ReleaseCommandId(uint16_t id);

}  // namespace NorvUtil
