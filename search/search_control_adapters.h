// The toolkit controls of a plug-in search group: each is also an
// INorvSearchControl that passes the group's questions on to the plug-in's
// ISearchGroupControl, so that the group searches with the plug-in's
// controls as with its own fields.  A control whose plug-in fails (a failing
// answer or an exception) counts as not enabled and not filled; the other
// controls of the group still take part.  The toolkit's copies of these
// controls do not get the plug-in's control and are inert as search controls.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/toolkit/control.h"
#include "search/search_control.h"
#include "search/search_group_control.h"
#include "ui/ribbon/ribbon_control_ex.h"

namespace NorvSearch {

template <class T>
class NorvSearchControl : public INorvSearchControl, public T {
public:
    template <class... Args>
    explicit NorvSearchControl(Args&&... args) : T(std::forward<Args>(args)...) {}

    void SetSearchGroupControl(NorvCore::ISearchGroupControl* control) {
        control_ = NorvCore::ISearchGroupControlPtr(control);
    }
    NorvCore::ISearchGroupControl* GetSearchGroupControl() const {
        return control_.GetInterfacePtr();
    }

    bool IsClearEnabled() override {
        return boolean([this](VARIANT_BOOL* v) { return control_->get_ClearEnabled(v); });
    }
    void Clear() override {
        if (!control_) return;
        try {
            control_->Clear();
        } catch (...) {
        }
    }
    bool IsSearchEnabled() override {
        return boolean([this](VARIANT_BOOL* v) { return control_->get_SearchEnabled(v); });
    }
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override {
        if (!IsSearchEnabled()) return false;
        try {
            VARIANT_BOOL filled = VARIANT_FALSE;
            return SUCCEEDED(control_->FillCriteriaSet(set, &filled)) && filled != 0;
        } catch (...) {
            return false;
        }
    }
    // A failing answer is the group's error (the search does not run).
    std::u16string GetSearchCaption() override {
        return text([this](BSTR* b) { return control_->get_SearchCaption(b); });
    }
    std::u16string GetSearchDescription() override {
        return text([this](BSTR* b) { return control_->get_SearchDescription(b); });
    }

private:
    template <class F>
    bool boolean(F get) {
        if (!control_) return false;
        try {
            VARIANT_BOOL v = VARIANT_FALSE;
            return SUCCEEDED(get(&v)) && v == VARIANT_TRUE;
        } catch (...) {
            return false;
        }
    }
    template <class F>
    std::u16string text(F get) {
        if (!control_) return {};
        BSTR b = nullptr;
        HRESULT hr = get(&b);
        if (FAILED(hr)) _com_issue_error(hr);
        std::u16string out = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
        SysFreeString(b);
        return out;
    }
    NorvCore::ISearchGroupControlPtr control_;
};

// A command with a pop-up.
class type_control_popup_2 : public NorvSearchControl<CXTPControlPopup> {
public:
    explicit type_control_popup_2(XTPControlType type = XTPControlType::xtpControlButtonPopup)
        : NorvSearchControl<CXTPControlPopup>(type) {}
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<type_control_popup_2>(GetType());
    }
};

// A command.
class type_control_button_2 : public NorvSearchControl<CXTPControlButton> {
public:
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<type_control_button_2>();
    }
};

// A plug-in's own control hosted in the ribbon.
class type_control_ex_2 : public NorvSearchControl<NorvRibbonControlEx> {
public:
    type_control_ex_2() = default;
    type_control_ex_2(NorvRibbonContext* context, NorvCore::IRibbonGroupControl* control,
                      uint16_t id)
        : NorvSearchControl<NorvRibbonControlEx>(context, control, id) {}
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<type_control_ex_2>();
    }
};

}  // namespace NorvSearch
