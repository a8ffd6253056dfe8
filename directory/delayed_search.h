// The delayed search of a city window.  A search is never run inside the
// key press or click that asks for it: the asker (a search group of the
// ribbon) posts itself to the window's slot, which the frame runs from its
// next idle pass; a later post before then replaces the earlier one, so
// several quick requests give one search.
//
// The slot holds the search weakly: a search whose asker has gone before
// the idle pass does nothing, and a slot whose window has gone is never
// run.  One slot serves every search group of the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "ui/commands/delayed_action.h"

namespace NorvDirectory {

class DelayedSearch {
public:
    virtual ~DelayedSearch() = default;
    virtual void RunSearch() = 0;
};

class DelayedSearchSlot : public NorvUtil::DelayedAction {
public:
    // post hands the slot to the frame's delayed-action slot.
    explicit DelayedSearchSlot(std::function<void(NorvUtil::DelayedAction*)> post)
        : post_(std::move(post)) {}

    void Post(std::weak_ptr<DelayedSearch> search) {
        pending_ = std::move(search);
        if (post_) post_(this);
    }
    // Forgets what waits (the window is closing).
    void Clear() {
        pending_.reset();
        post_ = nullptr;
    }
    bool IsPending() const { return !pending_.expired(); }
    void Run(int32_t) override {
        std::shared_ptr<DelayedSearch> search = std::exchange(pending_, {}).lock();
        if (search) search->RunSearch();
    }

private:
    std::function<void(NorvUtil::DelayedAction*)> post_;
    std::weak_ptr<DelayedSearch> pending_;
};

}  // namespace NorvDirectory
