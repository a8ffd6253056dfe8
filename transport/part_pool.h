// Memory for the parts of one calculation: blocks of a few sizes, kept on
// free lists and handed out again, carved from 64 KB chunks that go when
// the pool goes.  A search makes and drops hundreds of thousands of parts,
// which the general allocator serves far slower.  One thread only; the
// pool must outlive every part made from it (the calculation drops all its
// parts before it returns).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace NorvRouter {

class PartPool {
public:
    PartPool() = default;
    PartPool(const PartPool&) = delete;
    PartPool& operator=(const PartPool&) = delete;

    void* Allocate(std::size_t size) {
        const std::size_t c = (size + kGrain - 1) / kGrain;
        if (c >= kClasses) {
            large_ += size;
            return ::operator new(size);
        }
        if (Free* f = free_[c]) {
            free_[c] = f->next;
            // The next block of the list is read by the next allocation of
            // this size: fetched now, it is at hand then.
            __builtin_prefetch(f->next, 1);
            return f;
        }
        const std::size_t bytes = c * kGrain;
        if (left_ < bytes) {
            chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunk));
            cur_ = chunks_.back().get();
            left_ = kChunk;
        }
        void* p = cur_;
        cur_ += bytes;
        left_ -= bytes;
        return p;
    }
    // Bytes taken from the general heap so far.
    std::size_t reserved() const { return chunks_.size() * kChunk + large_; }

    void Deallocate(void* p, std::size_t size) {
        const std::size_t c = (size + kGrain - 1) / kGrain;
        if (c >= kClasses) {
            large_ -= size;
            ::operator delete(p);
            return;
        }
        Free* f = static_cast<Free*>(p);
        f->next = free_[c];
        free_[c] = f;
    }

private:
    static constexpr std::size_t kGrain = 16;     // block sizes are multiples of this
    static constexpr std::size_t kClasses = 40;   // blocks up to 624 bytes
    static constexpr std::size_t kChunk = 65536;  // bytes carved at a time
    struct Free {
        Free* next;
    };
    Free* free_[kClasses] = {};
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* cur_ = nullptr;
    std::size_t left_ = 0;
    std::size_t large_ = 0;
};

}  // namespace NorvRouter
