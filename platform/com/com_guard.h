// The boundary of a public COM method: exceptions never cross it, and an
// object whose internal content (or window) is gone answers E_FAIL instead
// of touching it.
//
//   HRESULT Thing::get_Name(BSTR* out) {
//       if (!out) return E_POINTER;
//       *out = nullptr;
//       return call_on(content_, [&](internal& c) { *out = bstr_from(c.name()); return S_OK; });
//   }
#pragma once

#include <exception>
#include <memory>
#include <new>

#include "platform/com/com_error.h"
#include "platform/com/hresult.h"

// Runs body (returning an HRESULT); _com_error gives its own code, out of
// memory E_OUTOFMEMORY, any other exception E_FAIL.
template <class Fn>
HRESULT com_guarded(Fn&& body) noexcept {
    try {
        return body();
    } catch (const _com_error& e) {
        return e.Error();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Runs body(content&) while the content lives; E_FAIL once it is gone.
template <class T, class Fn>
HRESULT call_on(const std::weak_ptr<T>& content, Fn&& body) noexcept {
    return com_guarded([&]() -> HRESULT {
        std::shared_ptr<T> alive = content.lock();
        if (!alive) return E_FAIL;
        return body(*alive);
    });
}
