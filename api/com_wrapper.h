// The two sides of a public COM object that wraps an internal object of the
// program (a ribbon tab, a group, a map object).
//
// The internal object (WrapperContentBase) makes its COM object on the first
// request and keeps one reference to it, so that every request gets the same
// object.  When the internal object goes, it detaches the COM object: the
// COM object's content pointer is cleared and from then on its methods
// answer E_FAIL; the COM object itself lives on until its last reference is
// released.  One thread (the window's) uses both sides.
#pragma once

#include <functional>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace NorvPrivate {

// The private interface through which the internal side sets or clears the
// COM object's content pointer.
struct ICOMWrapper : IUnknown {
    static constexpr IID iid = make_guid("{9A7C2E41-53B8-4F0D-8E6A-1C2D3B4A5F60}");
    using base = IUnknown;
    virtual void SetContent(void* content) = 0;
};

}  // namespace NorvPrivate

// The COM side: the pointer to the internal object, null once it is gone.
// A COM object lists NorvPrivate::ICOMWrapper among its interfaces and
// answers SetContent with SetContentPointer.
template <class Content>
class WrapperCOMBase {
public:
    Content* GetContent() const { return content_; }

protected:
    explicit WrapperCOMBase(Content* content) : content_(content) {}
    void SetContentPointer(void* content) { content_ = static_cast<Content*>(content); }
    Content* content_;
};

// The internal side.
class WrapperContentBase {
public:
    WrapperContentBase() = default;
    WrapperContentBase(const WrapperContentBase&) = delete;
    WrapperContentBase& operator=(const WrapperContentBase&) = delete;
    virtual ~WrapperContentBase() { DetachWrapper(); }

    // The COM object, made by `make` (a new object with one reference) on
    // the first call; the result has a new reference for the caller.  Null
    // when `make` gives null.
    IUnknown* GetWrapper(const std::function<NorvPrivate::ICOMWrapper*()>& make) {
        if (!wrapper_) wrapper_ = make();
        if (wrapper_) wrapper_->AddRef();
        return wrapper_;
    }
    bool HasWrapper() const { return wrapper_ != nullptr; }

    // Clears the COM object's content pointer and lets go of it.
    void DetachWrapper() {
        if (!wrapper_) return;
        NorvPrivate::ICOMWrapper* w = wrapper_;
        wrapper_ = nullptr;
        w->SetContent(nullptr);
        w->Release();
    }

private:
    NorvPrivate::ICOMWrapper* wrapper_ = nullptr;
};
