/*
 * Runs the rubric picker, from building its window to starting the directory search for the chosen
 * rubric. The constructor creates both child controls, wires their callbacks and fills the tree,
 * so later calls find them ready. Typing refills the tree through on_filter_changed. Enter in
 * either child, or a choice in the tree, ends in OnOK, which records the rubric, writes its text
 * to the filter box and the group's field, and passes criteria to the directory pane. The group
 * and the search context are borrowed pointers that Detach clears, so code using them tests for
 * null first.
 */
#include "search/rubricator_dialog.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "data/rubric_tables.h"
#include "directory/criteria_keys.h"
#include "directory/criteria_set.h"
#include "directory/directory_collection.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/draw.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "search/search_context.h"
#include "search/search_fields.h"
#include "search/search_group.h"
#include "storage/base_file.h"
#include "ui/ribbon/ribbon_context.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvSearch {

namespace {

constexpr const char16_t* kTitle = u"Рубрикатор";
constexpr const char16_t* kLabel = u"Поиск";

}  // namespace

void RubricatorDlgFill::OnChoose() {
    // The pointer is null until the dialog's constructor sets it and again once its destructor has
    // begun; a choice reported then is dropped.
    if (dialog) dialog->OnOK();
}

// A null file, a missing rubric table, an empty name and a std::exception from the lookup all give
// an empty string, so a caller gets no template with a blank in it.
std::u16string NorvRubricatorDlg::MakeRubricText(NorvData::base_file* file, uint32_t rubric,
                                                 uint32_t resource, bool escape) {
    if (!file) return {};
    std::u16string name;
    try {
        if (auto* rubrics = file->tables().get<NorvData::tbl_rub3>())
            name = RubricDisplayName(rubrics->name(rubric));
    } catch (const std::exception&) {
        return {};
    }
    if (name.empty()) return {};
    // Only the name is escaped, so markup in the string resource itself survives.
    return FillPlaceholder(resource, u"{rub}", escape ? unicore::html_escape(name) : name);
}

NorvRubricatorDlg::NorvRubricatorDlg(NorvSearchGroup* group) : group_(group) {
    fill_.dialog = this;
    view_ = group ? group->GetSearchContext() : nullptr;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Centres the window: on a 1920 by 1080 screen left is (1920 - 426) / 2 = 747 and top is (1080
    // - 350) / 2 = 365. On a screen smaller than the window, max keeps the title bar corner at 0
    // instead of a negative place.
    RECT r{std::max(0, (sw - kWidth) / 2), std::max(0, (sh - kHeight) / 2), 0, 0};
    r.right = r.left + kWidth;
    r.bottom = r.top + kHeight;
    NorvUI::WindowClassSpec cls{u"Norv_RubricatorDlg", CS_DBLCLKS,
                                LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)), 0};
    if (!CreateWindowImpl(cls, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, nullptr, r,
                          kTitle))
        throw std::runtime_error("Не могу создать диалог рубрикатора");
    CXTPPaintManager* pm = nullptr;
    if (NorvRibbonContext* ribbon = group ? group->GetContext() : nullptr)
        if (CXTPCommandBars* bars = ribbon->GetCommandBars()) pm = bars->GetPaintManager();
    // The font is borrowed from the paint manager or the system's stock objects, so the dialog
    // does not delete it.
    font_ = pm ? pm->GetRegularFont() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    edit_.SetPaintManager(pm);
    edit_.Create(GetSafeHwnd(), kEditRect, kFilterEdit);
    edit_.on_change = [this] { on_filter_changed(); };
    edit_.on_return = [this] { OnOK(); };
    edit_.on_escape = [this] { OnCancel(); };
    // Tab and Down go to the tree, and the tree's own handler brings Tab back to the box. True
    // tells the caller that the key was used.
    edit_.on_key = [this](UINT vk) {
        if (vk == VK_TAB || vk == VK_DOWN) {
            SetFocus(tree_.GetSafeHwnd());
            return true;
        }
        return false;
    };
    RECT client;
    GetClientRect(GetSafeHwnd(), &client);
    tree_.SetConfigurator(&fill_);
    if (!tree_.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER |
                          WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                          TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                      client, GetSafeHwnd(), NorvCustomTreeCtrl::kControlId)) {
        // A throwing constructor does not run this class's destructor, so the window is destroyed
        // by hand before the throw.
        DestroyWindow();
        throw std::runtime_error("Не могу создать диалог рубрикатора");
    }
    tree_.SetFont(font_);
    tree_.on_key = [this](UINT vk) {
        switch (vk) {
            case VK_RETURN:
                OnOK();
                return true;
            case VK_ESCAPE:
                OnCancel();
                return true;
            case VK_TAB:
                SetFocus(edit_.GetSafeHwnd());
                return true;
            default:
                return false;
        }
    };
    // The cast gives null for a missing paint manager and for one of another type.
    fill_.SetPaintManager(dynamic_cast<NorvPaintManager*>(pm));
    fill_.Attach(&tree_, view_);
    // Nothing has been chosen yet, so 0 stands where later refills pass chosen_.
    fill_.Fill(u"", 0);
    layout();
}

NorvRubricatorDlg::~NorvRubricatorDlg() {
    fill_.dialog = nullptr;
    // Members are destroyed in reverse order, fill_ before tree_. Dropping the configurator first
    // keeps the tree from pointing at a dead filler while its window goes.
    tree_.SetConfigurator(nullptr);
    edit_.Destroy();
    tree_.DestroyWindow();
}

// The group is cleared before OnCancel, so hiding the window finds no ribbon and does not try to
// activate the city window.
void NorvRubricatorDlg::Detach() {
    group_ = nullptr;
    view_ = nullptr;
    fill_.Attach(&tree_, nullptr);
    OnCancel();
}

void NorvRubricatorDlg::Show() {
    if (!IsWindow()) return;
    ShowWindow(GetSafeHwnd(), SW_SHOW);
    SetActiveWindow(GetSafeHwnd());
    layout();
    SetFocus(edit_.GetSafeHwnd());
}

bool NorvRubricatorDlg::IsVisible() const {
    return GetSafeHwnd() && IsWindowVisible(GetSafeHwnd());
}

void NorvRubricatorDlg::OnCancel() {
    if (!IsWindow() || !IsWindowVisible(GetSafeHwnd())) return;
    // Read before hiding, because Windows activates another window as soon as the active one is
    // hidden.
    bool active = GetActiveWindow() == GetSafeHwnd();
    ShowWindow(GetSafeHwnd(), SW_HIDE);
    // The keyboard goes back to the city window, which the next click then
    // reaches at once.
    HWND frame = nullptr;
    if (NorvRibbonContext* ribbon = group_ ? group_->GetContext() : nullptr)
        if (CXTPCommandBars* bars = ribbon->GetCommandBars())
            frame = GetAncestor(bars->GetSite(), GA_ROOT);
    // A dialog closed while it was not active leaves the foreground window alone.
    if (active && frame && ::IsWindow(frame)) SetForegroundWindow(frame);
}

void NorvRubricatorDlg::on_filter_changed() {
    if (ignore_edit_change_) return;
    fill_.Fill(unicore::to_lower_copy(edit_.GetText()), chosen_);
}

void NorvRubricatorDlg::OnOK() {
    // A heading, a keyword or an empty selection changes nothing: the earlier choice and the typed
    // filter stay.
    if (fill_.GetSelectedKind() != NorvRubricatorTreeFill::kRubric) return;
    chosen_ = fill_.GetSelectedRubricId();
    std::u16string text = tree_.GetItemText(tree_.GetSelectedItem());
    // The flag makes on_filter_changed ignore this text; otherwise the rubric's full name would
    // become the filter and rebuild the tree under the selection.
    ignore_edit_change_ = true;
    edit_.SetText(text);
    ignore_edit_change_ = false;
    if (!chosen_ || !group_) return;
    // The field is filled before the pane is looked up, so it gets the rubric even when the window
    // has no directory pane. A group without this field is skipped.
    if (auto* field =
            dynamic_cast<MainSearchRub*>(group_->GetControls()->FindControl(kRubricField)))
        field->SetRubric(text, chosen_, fill_.filter);
    NorvData::base_file* file = view_ ? view_->GetBaseFile() : nullptr;
    NorvDirectory::DirectoryCollection* pane = view_ ? view_->GetDirectoryCollection() : nullptr;
    if (!pane) return;
    try {
        NorvCore::ICriteriaSetPtr criteria = NorvUtil::CreateCriteriaSet();
        _bstr_t key(NorvUtil::CriterionKey::rubric_idx);
        criteria->put_Criterion(key.raw(), _variant_t(static_cast<int32_t>(chosen_), VT_INT));
        // The caption is plain text, while the description is markup and needs the name escaped.
        std::u16string caption = MakeRubricText(file, chosen_, kCaption, false);
        std::u16string description = u"<caption>" + unicore::load_resource_string(kQueryText) +
                                     u"</caption>" +
                                     MakeRubricText(file, chosen_, kCriterion, true);
        pane->Search(criteria, caption, description);
    } catch (const std::exception&) {
        // A search that cannot run shows nothing new; the dialog stays.
    }
}

void NorvRubricatorDlg::layout() {
    // Size messages can arrive while the window is still being created, before the tree exists.
    if (!IsWindow() || !tree_.GetSafeHwnd()) return;
    RECT c;
    GetClientRect(GetSafeHwnd(), &c);
    // The box follows the right edge with a 20 pixel margin: a client width of 410 gives right 390
    // and a box 345 wide. In a very narrow window the width stops at 20.
    int right = std::max<int>(kEditRect.left + 20, c.right - 20);
    MoveWindow(edit_.GetSafeHwnd(), kEditRect.left, kEditRect.top, right - kEditRect.left,
               kEditRect.bottom - kEditRect.top, TRUE);
    // The tree starts at 42 + 5 = 47 and takes the remaining height, or none if the window is
    // shorter than that.
    int top = kHintRect.bottom + 5;
    MoveWindow(tree_.GetSafeHwnd(), 0, top, c.right, std::max<int>(0, c.bottom - top), TRUE);
    InvalidateRect(GetSafeHwnd(), nullptr, FALSE);
}

void NorvRubricatorDlg::paint(HDC dc) {
    RECT c;
    GetClientRect(GetSafeHwnd(), &c);
    // Only the strip above the tree is filled, since the tree covers the rest of the client area.
    xtp_draw::fill(dc, RECT{0, 0, c.right, kHintRect.bottom + 5}, GetSysColor(COLOR_BTNFACE));
    xtp_draw::text(dc, kLabel, kLabelRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, font_,
                   GetSysColor(COLOR_WINDOWTEXT));
    RECT hint{kHintRect.left, kHintRect.top, std::max<LONG>(kHintRect.left, c.right - 20),
              kHintRect.bottom};
    xtp_draw::text(dc, unicore::load_resource_string(kHint), hint,
                   DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, font_, GetSysColor(COLOR_WINDOWTEXT));
}

LRESULT NorvRubricatorDlg::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (msg) {
        case WM_SIZE:
            layout();
            return 0;
        // Claims the erase as done; paint fills the strip itself, which avoids flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(GetSafeHwnd(), &ps);
            if (dc) paint(dc);
            EndPaint(GetSafeHwnd(), &ps);
            return 0;
        }
        case WM_CLOSE:
            // Default handling of WM_CLOSE would destroy the window; hiding it keeps the filter
            // and the tree.
            OnCancel();
            return 0;
        case WM_ACTIVATE:
            // Focus that is already in the tree stays there; otherwise activation puts it in the
            // filter box.
            if (LOWORD(static_cast<DWORD>(wparam)) != WA_INACTIVE && edit_.GetSafeHwnd() &&
                GetFocus() != tree_.GetSafeHwnd())
                SetFocus(edit_.GetSafeHwnd());
            return 0;
        // Serves keys that reach the dialog window itself; the children handle theirs through
        // their own callbacks.
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                OnCancel();
                return 0;
            }
            if (wparam == VK_RETURN) {
                OnOK();
                return 0;
            }
            break;
        default:
            break;
    }
    // Messages that break out of the switch are reported as unhandled, Escape and Enter excepted
    // among the keys.
    handled = false;
    return 0;
}

}  // namespace NorvSearch
