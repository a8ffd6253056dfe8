// actual_singleton<Derived, Interfaces...>: a COM object of which at most one
// lives in the process.  A creation request hands out the live object, or
// makes and finally constructs a new one; the object goes with its last
// reference, and the next request makes a fresh one.
//
// A request hands its pointer out as a *pending* reference: counted in the
// object, but not yet by AddRef.  The requester's first AddRef (normally the
// one of QueryInterface) turns it into a real reference, so an object being
// handed to one thread cannot be destroyed by another thread's last Release
// in between.  Creation and every count change are serialised by one lock
// per class (recursive, so that final construction may AddRef and Release
// itself).
//
// Derived provides `HRESULT final_construct()`, run once with one temporary
// reference; a failure destroys the object.
#pragma once

#include <mutex>
#include <new>

#include "platform/com/com_object.h"
#include "platform/com/hresult.h"

template <class Derived, class... Interfaces>
class actual_singleton : public com_object<Derived, Interfaces...> {
public:
    // The live object with one pending reference for the caller, made when
    // none lives.  E_OUTOFMEMORY, or final_construct's failure.
    static HRESULT create_pending(Derived** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::lock_guard guard(lock());
        if (Derived* live = instance()) {
            ++live->pending_;
            *out = live;
            return S_OK;
        }
        Derived* made = new (std::nothrow) Derived();
        if (!made) return E_OUTOFMEMORY;
        made->count_ = 1;  // the temporary reference of final construction
        HRESULT hr;
        try {
            hr = made->final_construct();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            hr = E_FAIL;
        }
        made->count_ -= 1;
        if (FAILED(hr)) {
            delete made;
            return hr;
        }
        instance() = made;
        made->pending_ = 1;
        *out = made;
        return S_OK;
    }

    // The class factory's CreateInstance: no aggregation; the object asked
    // for as iid, the pending reference taken back when it does not answer.
    static HRESULT create_instance(IUnknown* outer, REFIID iid, void** out) {
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!out) return E_POINTER;
        *out = nullptr;
        Derived* made = nullptr;
        HRESULT hr = create_pending(&made);
        if (FAILED(hr)) return hr;
        hr = made->QueryInterface(iid, out);
        if (FAILED(hr)) {
            made->AddRef();
            made->Release();
        }
        return hr;
    }

    ULONG AddRef() override {
        std::lock_guard guard(lock());
        if (pending_ > 0) --pending_;
        ++count_;
        return count_ + pending_;
    }

    ULONG Release() override {
        ULONG left;
        bool destroy = false;
        {
            std::lock_guard guard(lock());
            if (count_ > 0) --count_;
            left = count_ + pending_;
            if (left == 0) {
                if (instance() == this) instance() = nullptr;
                destroy = true;
            }
        }
        // Outside the lock: the object's members may release objects that
        // ask for this class again.
        if (destroy) delete static_cast<Derived*>(this);
        return left;
    }

    // Whether an object lives now (for tests and diagnostics).
    static bool alive() {
        std::lock_guard guard(lock());
        return instance() != nullptr;
    }
    // The live object without a reference (null when none lives): for code
    // of the owning thread that knows the object is held meanwhile.
    static Derived* live_instance() {
        std::lock_guard guard(lock());
        return instance();
    }

protected:
    actual_singleton() = default;

private:
    static std::recursive_mutex& lock() {
        static std::recursive_mutex m;
        return m;
    }
    static Derived*& instance() {
        static Derived* live = nullptr;
        return live;
    }

    ULONG count_ = 0;
    ULONG pending_ = 0;
};
