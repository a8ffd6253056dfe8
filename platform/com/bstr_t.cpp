/*
 * Manages a BSTR through a reference-counted holder. Changing the text means switching to a new
 * holder, so objects that share the old one keep their text.
 */
#include "platform/com/bstr_t.h"

#include "util/utf8.h"

static std::shared_ptr<void> no_op;

_bstr_t::_bstr_t(std::u16string_view text) : holder_(std::make_shared<holder>()) {
    holder_->text = bstr_from(text);
    if (!holder_->text) _com_issue_error(E_OUTOFMEMORY);
}

_bstr_t::_bstr_t(const char* utf8) {
    if (!utf8) return;
    *this = _bstr_t(std::u16string_view(unicore::from_utf8(utf8)));
}

// Without copy the object takes over the caller's pointer.
_bstr_t::_bstr_t(BSTR text, bool copy) {
    if (!copy) {
        Attach(text);
        return;
    }
    if (text) *this = _bstr_t(bstr_view(text));
}

// The joined text is complete before the assignment, so appending an object to itself works.
_bstr_t& _bstr_t::operator+=(const _bstr_t& o) {
    std::u16string joined(view());
    joined += o.view();
    return *this = _bstr_t(std::u16string_view(joined));
}

std::string _bstr_t::utf8() const {
    return unicore::to_utf8(view());
}

BSTR _bstr_t::copy() const {
    BSTR r = raw();
    if (!r) return nullptr;
    BSTR c = SysAllocStringLen(r, SysStringLen(r));
    if (!c) _com_issue_error(E_OUTOFMEMORY);
    return c;
}

BSTR _bstr_t::Detach() {
    if (!holder_) return nullptr;
    BSTR r;
    // A sole owner hands out its pointer and clears the field; a shared text must stay with the
    // others, so the caller gets a copy.
    if (holder_.use_count() == 1) {
        r = holder_->text;
        holder_->text = nullptr;
    } else {
        r = copy();
    }
    holder_.reset();
    return r;
}

void _bstr_t::Attach(BSTR text) {
    holder_ = std::make_shared<holder>();
    holder_->text = text;
}

// Drops the current text first and returns an empty slot for the caller to fill.
BSTR* _bstr_t::GetAddress() {
    Attach(nullptr);
    return &holder_->text;
}
