// Memory for the parts of one calculation: blocks of a few sizes, kept on
// free lists and handed out again, carved from 64 KB chunks that go when
// the pool goes.  Chunks are aligned to their size and begin with the
// pool's address, so a block names its pool without keeping it (Of).  A search makes and drops hundreds of thousands of parts,
// which the general allocator serves far slower.  One thread only; the
// pool must outlive every part made from it (the calculation drops all its
// parts before it returns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace NorvRouter {

class PartPool {
public:
    // Blocks of at most this many bytes come from the chunks.
    static constexpr std::size_t kLargest = 624;

    PartPool() = default;
    PartPool(const PartPool&) = delete;
    PartPool& operator=(const PartPool&) = delete;
    ~PartPool() {
        for (void* c : chunks_) ::operator delete(c, std::align_val_t(kChunk));
    }

    // The pool a block of at most kLargest bytes was allocated from.
    static PartPool* Of(const void* block) {
        const auto chunk = reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kChunk - 1);
        return *reinterpret_cast<PartPool* const*>(chunk);
    }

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
            chunks_.reserve(chunks_.size() + 1);
            void* chunk = ::operator new(kChunk, std::align_val_t(kChunk));
            chunks_.push_back(chunk);
            *static_cast<PartPool**>(chunk) = this;
            cur_ = static_cast<std::byte*>(chunk) + kHeader;
            left_ = kChunk - kHeader;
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
    static constexpr std::size_t kClasses = kLargest / kGrain + 1;
    static constexpr std::size_t kChunk = 65536;  // bytes carved at a time
    static constexpr std::size_t kHeader = kGrain;  // the pool's address
    struct Free {
        Free* next;
    };
    Free* free_[kClasses] = {};
    std::vector<void*> chunks_;
    std::byte* cur_ = nullptr;
    std::size_t left_ = 0;
    std::size_t large_ = 0;
};

}  // namespace NorvRouter
