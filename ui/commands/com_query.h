// Queries of command objects as the container, menus and shortcuts make
// them: an interface that may be missing, and the answers of state getters.
#pragma once

#include "api/commands.h"
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"

namespace NorvUtil {

// The interface I of an object, or null when it has none (E_NOINTERFACE,
// or a success with a null pointer); any other failed query is raised as
// _com_error.
template <class I>
_com_ptr_t<I> OptionalInterface(IUnknown* object) {
    I* p = nullptr;
    HRESULT hr = object->QueryInterface(uuid_of<I>(), reinterpret_cast<void**>(&p));
    if (hr == E_NOINTERFACE) return nullptr;
    check_hresult(hr);
    return _com_ptr_t<I>(p, false);
}

// The answer of a VARIANT_BOOL getter of a state interface; a failing one
// is raised as _com_error.
template <class State, class Getter>
bool AnswersTrue(Getter get, State* state) {
    VARIANT_BOOL b = VARIANT_FALSE;
    check_hresult((state->*get)(&b));
    return b != VARIANT_FALSE;
}

}  // namespace NorvUtil
