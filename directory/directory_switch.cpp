/*
 * Turns the pages of a directory pane into commands and drop-down rows that activate, hide and
 * show them. No active or hidden state is stored here: commands and rows ask the context for its
 * pane on each call and compare directories by COM identity, so they keep answering when there is
 * no pane. The filler builds a row from a page's directory and activation command, and a click on
 * the row either flips the page's disabled flag or runs that command and closes the pop-ups.
 * Context pointers are raw, so the context must outlive commands and rows; directories are held by
 * reference.
 */
#include "directory/directory_switch.h"

#include <stdexcept>

#include "directory/directory_collection.h"
#include "directory/directory_context.h"
#include "directory/directory_page.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_guard.h"
#include "platform/toolkit/command_bar.h"
#include "ui/commands/command_base.h"

namespace NorvDirectory {

namespace {

// COM promises the same IUnknown pointer for one object whichever interface is asked, so the
// result can be compared where plain interface pointers can't. The caller gets no reference and
// must not release it.
IUnknown* identity_of(IUnknown* object) {
    if (!object) return nullptr;
    IUnknown* id = nullptr;
    if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&id))) || !id)
        return nullptr;
    id->Release();  // the object keeps its identity while it lives
    return id;
}

// Two nulls are not the same object: the first identity must be non-null. With no active
// directory, therefore, no command or row counts as active.
bool same_object(IUnknown* a, IUnknown* b) {
    IUnknown* ia = identity_of(a);
    return ia && ia == identity_of(b);
}

DirectoryCollection* pane_of(DirectoryCityContext* context) {
    return context ? context->GetDirectoryCollection() : nullptr;
}

// Looks up the pane at each call instead of keeping it, so the command may be made before the pane
// exists.
class DirectoryActivateCmd : public NorvUtil::VisibleStateCommandBase {
public:
    DirectoryActivateCmd(DirectoryCityContext* context, NorvCore::IDirectory* directory)
        : context_(context), directory_(directory) {}

    // Exceptions must not cross the COM boundary, so a throw from the pane becomes E_FAIL, the
    // same answer as for a missing pane.
    HRESULT OnCommand() override {
        try {
            DirectoryCollection* pane = pane_of(context_);
            if (!pane) return E_FAIL;
            pane->ActivateDirectory(directory_);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_Checked(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        try {
            DirectoryCollection* pane = pane_of(context_);
            // Without a pane the answer is still S_OK with VARIANT_FALSE; only a throw makes the
            // call fail.
            if (pane && same_object(pane->GetActiveDirectory(), directory_)) *out = VARIANT_TRUE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    DirectoryCityContext* context_;
    NorvCore::IDirectoryPtr directory_;
};

// The member pointer picks the getter, so one helper reads both caption and description. A null
// interface, a failed call and a null string all give an empty text.
std::u16string text_of(HRESULT (NorvCore::IControlAppearance::*get)(BSTR*),
                       NorvCore::IControlAppearance* appearance) {
    if (!appearance) return {};
    BSTR raw = nullptr;
    if (FAILED((appearance->*get)(&raw)) || !raw) return {};
    // With false the wrapper takes over the BSTR instead of copying it, and frees it on return.
    _bstr_t text(raw, false);
    return std::u16string(bstr_view(text.raw()));
}

}  // namespace

_com_ptr_t<NorvCore::ICommandAction> MakeDirectoryActivateCommand(
    DirectoryCityContext* context, NorvCore::IDirectory* directory, const std::u16string& tag,
    const std::u16string& caption, const std::u16string& description,
    const std::u16string& placement_code) {
    _com_ptr_t<IUnknown> icon;
    try {
        NorvCore::IControlAppearancePtr appearance(directory);
        IUnknown* raw = nullptr;
        // Attach takes over the reference that get_Icon handed out, without another AddRef.
        if (appearance && SUCCEEDED(appearance->get_Icon(&raw)) && raw) icon.Attach(raw);
    } catch (...) {
        // A page without an icon.
    }
    // The new command goes into the smart pointer before Init, with false because its first
    // reference is taken over. If Init or a string conversion throws, the command is still
    // released.
    DirectoryActivateCmd* cmd = NorvUtil::MakeCommand<DirectoryActivateCmd>(context, directory);
    _com_ptr_t<NorvCore::ICommandAction> result(cmd, false);
    cmd->Init(_bstr_t(placement_code), _bstr_t(u"Norv.DirectoryActivations." + tag),
              _bstr_t(caption), _bstr_t(description), icon, 0);
    return result;
}

// ---- rows ------------------------------------------------------------------------------------

DirectoryActivateAndEnableCmd::DirectoryActivateAndEnableCmd(
    DirectoryCityContext* context, NorvCore::IDirectory* directory,
    _com_ptr_t<NorvCore::ICommandAction> command, bool always_on)
    : context_(context), directory_(directory), command_(std::move(command)), always_on_(always_on) {
    // Reads the member command_, as the parameter was moved from in the initialiser list. A null
    // command gives a null appearance and so empty texts.
    try {
        NorvCore::IControlAppearancePtr appearance(command_.GetInterfacePtr());
        SetCaption(text_of(&NorvCore::IControlAppearance::get_Caption, appearance));
        SetDescription(text_of(&NorvCore::IControlAppearance::get_Description, appearance));
        SetTooltip(GetDescription());
    } catch (...) {
        // The row keeps what it read.
    }
    SetStyle(XTPButtonStyle::xtpButtonCaption);
    SetManualUpdate(true);
}

// A missing pane or an unknown page reads as shown, so a plug-in row keeps its tick when the pane
// can't answer.
int DirectoryActivateAndEnableCmd::GetCheckState() const {
    if (always_on_) return kNoCheckBox;
    DirectoryCollection* pane = pane_of(context_);
    try {
        return pane && pane->IsDirectoryDisabled(directory_) ? kDisabled : kEnabled;
    } catch (const std::exception&) {
        return kEnabled;
    }
}

int DirectoryActivateAndEnableCmd::Toggle() {
    DirectoryCollection* pane = pane_of(context_);
    if (!pane) return GetCheckState();
    if (always_on_) {
        Activate();
        return kNoCheckBox;
    }
    try {
        const bool disabled = pane->IsDirectoryDisabled(directory_);
        // A hidden page has disabled true, so false is written and the method returns 1; a shown
        // page goes the other way and returns 2.
        pane->SetDirectoryDisabled(directory_, !disabled);
    } catch (const std::exception&) {
        // A page that has gone keeps its row until the pane removes it.
    }
    // The state is read back from the pane, not assumed, so after a failed flip the tick still
    // shows what the pane holds.
    OnUpdate();
    return GetCheckState();
}

void DirectoryActivateAndEnableCmd::Activate() {
    // Taken before the command runs, so the closing loop below works without touching this row
    // again.
    CXTPCommandBar* bar = GetParent();
    if (command_) {
        command_->OnCommand();
    } else if (DirectoryCollection* pane = pane_of(context_)) {
        // A page without an activation command of its own.
        try {
            pane->ActivateDirectory(directory_);
        } catch (const std::exception&) {
            // A page that has gone keeps its row until the pane removes it.
        }
    }
    // Closes the whole drop-down.
    for (auto* popup = dynamic_cast<CXTPPopupBar*>(bar); popup;) {
        // Climbs to the outermost pop-up and closes only that one.
        CXTPPopupBar* up = popup->GetParentPopup();
        if (!up) {
            popup->ClosePopup();
            break;
        }
        popup = up;
    }
}

bool DirectoryActivateAndEnableCmd::IsActive() const {
    DirectoryCollection* pane = pane_of(context_);
    try {
        return pane && same_object(pane->GetActiveDirectory(), directory_);
    } catch (const std::exception&) {
        return false;
    }
}

// Always-on rows have state 0, not kEnabled, so they are never ticked.
void DirectoryActivateAndEnableCmd::OnUpdate() {
    SetChecked(GetCheckState() == kEnabled);
}

void DirectoryActivateAndEnableCmd::OnPopupClick(POINT pt) {
    if (!IsEnabled()) return;
    // The check mark stands in the bar's gutter at the row's left.
    auto* popup = dynamic_cast<CXTPPopupBar*>(GetParent());
    const int gutter = popup ? popup->GetGutterWidth() : 24;
    // With the row's left edge at 10 and a gutter of 24, a click at x 33 toggles and one at x 34
    // activates.
    if (!always_on_ && pt.x < GetRect().left + gutter) {
        Toggle();
        RedrawParent();
        return;
    }
    Activate();
}

void DirectoryActivateAndEnableCmd::OnExecute() {
    Activate();
}

void DirectoryActivateAndEnableCmd::Draw(HDC dc, XTPBarPosition pos) {
    // Refreshes the tick before the base class paints it, as the page may have been hidden or
    // shown elsewhere.
    OnUpdate();
    CXTPControlButton::Draw(dc, pos);
    if (!IsActive()) return;
    // The active page's row is underlined.
    RECT r = GetRect();
    // FillRect leaves out the right and bottom edges, so a row from 0,0 to 100,22 gets a line one
    // pixel high at y 20, from x 2 to 97.
    RECT line{r.left + 2, r.bottom - 2, r.right - 2, r.bottom - 1};
    HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x66, 0xcc));
    FillRect(dc, &line, brush);
    // A brush is made at each paint and must be deleted, or GDI handles run out.
    DeleteObject(brush);
}

std::unique_ptr<CXTPControl> DirectoryActivateAndEnableCmd::CreateCopy() const {
    return std::make_unique<DirectoryActivateAndEnableCmd>(context_, directory_, command_,
                                                           always_on_);
}

// A source of another type changes only the base part; the directory and command stay as they
// were.
void DirectoryActivateAndEnableCmd::CopyFrom(const CXTPControl& src) {
    CXTPControlButton::CopyFrom(src);
    if (auto* s = dynamic_cast<const DirectoryActivateAndEnableCmd*>(&src)) {
        context_ = s->context_;
        directory_ = s->directory_;
        command_ = s->command_;
        always_on_ = s->always_on_;
    }
}

// ---- the drop-down -------------------------------------------------------------------------

DirectoryDropDownFiller::DirectoryDropDownFiller(CXTPControlPopup* popup,
                                                 DirectoryCityContext* context)
    : bar_(popup ? popup->GetPopupBar() : nullptr), context_(context) {
    if (!bar_)
        throw std::runtime_error("плохой выпадающий комманд-бар для списка справочников");
}

void DirectoryDropDownFiller::AddPage(int position, IDirectoryPage& page) {
    NorvCore::IDirectoryPtr directory = page.GetDirectory();
    // Pages that are not external become always-on rows, without a check box.
    auto row = std::make_unique<DirectoryActivateAndEnableCmd>(
        context_, directory, page.GetActivateCommand(), !page.IsExternal());
    row->OnUpdate();
    bar_->GetControls()->Add(std::move(row), 0, position);
}

void DirectoryDropDownFiller::RemoveDirectory(IUnknown* directory) {
    CXTPControls* controls = bar_->GetControls();
    for (int i = 0; i < controls->GetCount(); ++i) {
        auto* row = dynamic_cast<DirectoryActivateAndEnableCmd*>(controls->GetAt(i));
        if (row && same_object(row->GetDirectory(), directory)) {
            // Returns at once, because removal shifts the later rows down and the loop index would
            // skip one.
            controls->RemoveAt(i);
            return;
        }
    }
}

// The pointers belong to the bar's controls and are valid only until their rows are removed.
std::vector<DirectoryActivateAndEnableCmd*> DirectoryDropDownFiller::GetRows() const {
    std::vector<DirectoryActivateAndEnableCmd*> rows;
    const CXTPControls* controls = bar_->GetControls();
    for (int i = 0; i < controls->GetCount(); ++i)
        if (auto* row = dynamic_cast<DirectoryActivateAndEnableCmd*>(controls->GetAt(i)))
            rows.push_back(row);
    return rows;
}

}  // namespace NorvDirectory
