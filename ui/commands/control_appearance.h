// The appearance part of a command: tag, caption, description and icon.
//
// After either setter the caption is never null (an absent caption becomes
// the empty text) and an absent description is the caption itself (the same
// shared string).  Absent means null: a present but empty text stays empty.
// A default-constructed object holds nothing and its getters hand out null.
#pragma once

#include <cstdint>

#include "api/commands.h"
#include "platform/com/bstr_t.h"

namespace NorvUtil {

class ControlAppearanceImpl : public NorvCore::IControlAppearance {
public:
    HRESULT get_Tag(BSTR* out) override;
    HRESULT get_Caption(BSTR* out) override;
    HRESULT get_Description(BSTR* out) override;
    // The icon with one added reference, or null; S_OK.
    HRESULT get_Icon(IUnknown** out) override;

    // A null _bstr_t is an absent text.  The new icon is referenced before
    // the old one is released.
    void SetAppearance(const _bstr_t& tag, const _bstr_t& caption, const _bstr_t& description,
                       IUnknown* icon);
    // Ids of the program's string table; 0 is absent, an id without an entry
    // gives the empty text (present).
    void SetAppearanceFromResource(const _bstr_t& tag, uint32_t caption_id, uint32_t description_id,
                                   IUnknown* icon);

    const _bstr_t& tag() const { return tag_; }
    const _bstr_t& caption() const { return caption_; }
    const _bstr_t& description() const { return description_; }

protected:
    ControlAppearanceImpl() = default;
    ~ControlAppearanceImpl() = default;

private:
    _bstr_t tag_;
    _bstr_t caption_;
    _bstr_t description_;
    _com_ptr_t<IUnknown> icon_;
};

// A string-table text as a present text (empty when the id has no entry),
// or absent for id 0.
_bstr_t ResourceText(uint32_t id);

}  // namespace NorvUtil
