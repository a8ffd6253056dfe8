// com_object<Derived, Interfaces...>: reference counting and QueryInterface
// for a class that implements the listed interfaces (each derived from
// IUnknown).  The object starts with a count of 0; `create` hands out the
// first reference.  Counting is atomic, so objects may be released on any
// thread; QueryInterface answers IUnknown and every listed interface and its
// declared bases (`using base = ...` in the interface, down to IUnknown).
#pragma once

#include <atomic>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/unknown.h"

namespace com_detail {

template <class I, class = void>
struct interface_base {
    using type = void;
};
template <class I>
struct interface_base<I, std::void_t<typename I::base>> {
    using type = typename I::base;
};

// True when iid names I or one of I's declared bases.
template <class I>
bool answers(REFIID iid) {
    if (iid == uuid_of<I>()) return true;
    using B = typename interface_base<I>::type;
    if constexpr (!std::is_void_v<B>)
        return answers<B>(iid);
    else
        return false;
}

}  // namespace com_detail

template <class Derived, class... Interfaces>
class com_object : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "a COM object implements an interface");
    using first = std::tuple_element_t<0, std::tuple<Interfaces...>>;

public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IUnknown::iid) {
            *object = static_cast<IUnknown*>(static_cast<first*>(this));
        } else if (!(find<Interfaces>(riid, object) || ...)) {
            if (!static_cast<Derived*>(this)->query_extra(riid, object)) return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0) delete static_cast<Derived*>(this);
        return n;
    }

    // A new object holding one reference for the caller, as interface I.
    template <class I = first, class... Args>
    static I* create(Args&&... args) {
        Derived* d = new Derived(std::forward<Args>(args)...);
        d->refs_ = 1;
        return static_cast<I*>(d);
    }

    ULONG ref_count() const { return refs_.load(); }

protected:
    com_object() = default;
    virtual ~com_object() = default;
    com_object(const com_object&) = delete;
    com_object& operator=(const com_object&) = delete;

    // Derived classes may answer more IIDs (private interfaces); false = none.
    bool query_extra(REFIID, void**) { return false; }

private:
    template <class I>
    bool find(REFIID riid, void** object) {
        if (!com_detail::answers<I>(riid)) return false;
        *object = static_cast<I*>(this);
        return true;
    }

    std::atomic<ULONG> refs_{0};
};
