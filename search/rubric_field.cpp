// The rubric field of the main search group and its tree drop-down.
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "data/rubric_tables.h"
#include "directory/criteria_keys.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/draw.h"
#include "platform/toolkit/edit_window.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "search/search_fields.h"
#include "search/search_group.h"
#include "storage/base_file.h"
#include "ui/ribbon/clone_controller.h"
#include "ui/ribbon/ribbon_context.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvSearch {

namespace {

// 216 is also the caption id that the main group passes when it makes this field. The two must
// stay equal, since the starting value of the filter below is meant to be that caption.
constexpr uint32_t kFieldCaption = 216, kHint = 590;

// IsChild is false for a window and itself, hence the separate comparison. A null on either side
// gives false.
bool is_in(HWND window, HWND root) {
    return window && root && (window == root || IsChild(root, window));
}

}  // namespace

// The filler of the field's tree: a choice in the tree is the field's
// selection change, the tree losing the keyboard the field's leaving.
class MainSearchRubFill : public NorvRubricatorTreeFill {
public:
    // Set by join and leave of the shared data; null once the last field has left, and then the
    // tree's events do nothing.
    MainSearchRub* owner = nullptr;
    void OnChoose() override {
        if (owner) owner->OnTreeChoose();
    }
    void OnTreeKillFocus() override {
        if (owner) owner->OnLeaveField();
    }
};

// The state that a field and its copies hold in common through a shared_ptr: the chosen rubric,
// the filter and the one tree window. The visible text is not here; each field has its own, and
// copy_text_to_clones keeps them equal.
struct MainSearchRubPrivateData {
    // The text the tree was last filled for; no lower-case text equals the
    // field's caption, so the first fill always runs.
    std::u16string filter = unicore::load_resource_string(kFieldCaption);
    // 0 means that no rubric is chosen, whatever the text says.
    uint32_t rubric = 0;
    std::unique_ptr<NorvCustomTree> host;
    MainSearchRubFill fill;
    // Shared as well, so the first opening in one field counts for all its copies.
    bool first_open = true;
    // The field and its copies, the first one the tree's owner.
    std::vector<MainSearchRub*> fields;
    void join(MainSearchRub* f) {
        fields.push_back(f);
        fill.owner = fields.front();
    }
    // The next field in line takes over the tree: with A, B, C joined in that order, A's leaving
    // makes B the owner, while C's leaving changes nothing for A.
    void leave(MainSearchRub* f) {
        fields.erase(std::remove(fields.begin(), fields.end(), f), fields.end());
        fill.owner = fields.empty() ? nullptr : fields.front();
    }
};

// The control of the drop-down that holds the tree's window.
class TreePopupControl : public CXTPControlCustom {
public:
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<TreePopupControl>();
    }
};

// The line below the tree: the hint, in red, while the tree has items.
class NorvRubricatorStaticLabel : public CXTPControlLabel {
public:
    NorvRubricatorStaticLabel(NorvCustomTreeCtrl* tree, int width) : tree_(tree), width_(width) {
        SetManualUpdate(true);
        SetCaption(unicore::load_resource_string(kHint));
    }
    SIZE GetSize(HDC, XTPBarPosition) override { return SIZE{width_, 20}; }
    // Asks for a redraw only when the tree turns empty or stops being so: going from 5 items to 3
    // does nothing, from 3 to 0 redraws without the hint.
    void OnUpdate() override {
        if (!tree_ || !tree_->GetSafeHwnd()) return;
        bool has = tree_->GetCount() != 0;
        if (has != has_items_) {
            has_items_ = has;
            if (GetParent()) GetParent()->Redraw();
        }
    }
    void Draw(HDC dc, XTPBarPosition) override {
        RECT r = GetRect();
        xtp_draw::fill(dc, r, RGB(255, 255, 255));
        CXTPPaintManager* pm = GetPaintManager();
        COLORREF edge = pm ? pm->GetXtremeColor(XPCOLOR_PANEL_CAPTION_FACE) : RGB(200, 200, 200);
        xtp_draw::fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, edge);
        xtp_draw::fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, edge);
        // The first drawing shows the hint even if the tree is empty; from then on has_items_
        // alone decides.
        if (has_items_ || first_draw_) {
            RECT t{r.left + 16, r.top, r.right - 2, r.bottom};
            HFONT font =
                pm ? pm->GetRegularFont() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
            xtp_draw::text(dc, GetCaption(), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, font,
                           NorvPaintManager::GetRedTextColor());
        }
        first_draw_ = false;
    }
    bool HasItems() const { return has_items_; }

private:
    NorvCustomTreeCtrl* tree_;
    int width_;
    bool has_items_ = true, first_draw_ = true;
};

// The drop-down of the rubric field: the tree's window and the hint.  The
// bar holds the mouse while it is open; what happens over the tree goes on
// to the tree's window.
class ComboBoxTreePopupBar : public CXTPPopupBar {
public:
    // The host belongs to the fields' shared data, not to the bar, and must outlive it, because
    // the destructor still uses it.
    explicit ComboBoxTreePopupBar(NorvCustomTree* host) : host_(host) {}
    ~ComboBoxTreePopupBar() override {
        // The tree's window is shared by the field's copies: it must not go
        // with this bar's window.
        ClosePopup();
        HWND h = host_ ? host_->GetSafeHwnd() : nullptr;
        // Windows destroys child windows together with their parent, so the tree is hidden and
        // moved to its home parent first. The parent is compared because another copy's bar may
        // have taken the tree over by now, and then it must stay there.
        if (h && hwnd_ && GetParent(h) == hwnd_) {
            ShowWindow(h, SW_HIDE);
            SetParent(h, host_->GetHomeParent());
        }
    }
    NorvCustomTree* GetHost() const { return host_; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        HWND tree = host_ ? host_->GetTree().GetSafeHwnd() : nullptr;
        if (open_ && tree) {
            switch (msg) {
                case WM_MOUSEMOVE:
                case WM_LBUTTONDOWN:
                case WM_LBUTTONUP:
                case WM_LBUTTONDBLCLK: {
                    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                    POINT in = p;
                    // The message carries coordinates of the bar's client area, the tree needs its
                    // own: with the tree at (3, 3) in the bar, the point (20, 40) becomes (17,
                    // 37).
                    MapWindowPoints(hwnd_, tree, &in, 1);
                    RECT tr;
                    GetClientRect(tree, &tr);
                    bool over = PtInRect(&tr, in);
                    // A button message that follows a press in the tree goes to the tree even from
                    // outside it, so that the tree gets the release of a press it has seen. Moves
                    // outside the tree stay with the bar.
                    if (over || (pressed_in_tree_ && msg != WM_MOUSEMOVE)) {
                        if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK)
                            pressed_in_tree_ = true;
                        if (msg == WM_LBUTTONUP) pressed_in_tree_ = false;
                        std::weak_ptr<int> life = GetLifeToken();
                        // Windows sends no WM_SETCURSOR while the mouse is captured, so the tree
                        // is asked for its cursor by hand.
                        if (msg == WM_MOUSEMOVE)
                            SendMessageW(tree, WM_SETCURSOR, reinterpret_cast<WPARAM>(tree),
                                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
                        // The click may choose a rubric, which closes the drop-down and starts a
                        // search. So pressed_in_tree_ is settled before this call, and no member
                        // is touched after it.
                        SendMessageW(tree, msg, wparam, MAKELPARAM(in.x, in.y));
                        (void)life;
                        return 0;
                    }
                    break;
                }
                // Wheel messages carry screen coordinates, unlike the ones above, so lparam goes
                // on unchanged, wherever the pointer is.
                case WM_MOUSEWHEEL:
                    return SendMessageW(tree, msg, wparam, lparam);
                // lparam is the window that gains the mouse. If that is the tree's host or a
                // window inside it, the message stops here, so the base class does not see it as a
                // loss of the capture.
                case WM_CAPTURECHANGED:
                    if (is_in(reinterpret_cast<HWND>(lparam), host_->GetSafeHwnd())) return 0;
                    break;
                default:
                    break;
            }
        }
        return CXTPPopupBar::WindowProc(msg, wparam, lparam);
    }

private:
    NorvCustomTree* host_;
    bool pressed_in_tree_ = false;
};

// ---- the field -------------------------------------------------------------------------------

MainSearchRub::MainSearchRub() = default;

MainSearchRub::~MainSearchRub() {
    // Must come while priv_ still holds the host: the bar's destructor works through a plain
    // pointer to it, and this field may be the last holder.
    SetDropDownBar(nullptr);
    // The tree's owner passes to a copy that stays.
    if (priv_) priv_->leave(this);
}

void MainSearchRub::Setup(const SearchFieldSetup& setup) {
    // Setup starts with fresh data and so parts from earlier copies. Leaving first keeps the old
    // data, which copies may still use, from pointing to this field.
    if (priv_) priv_->leave(this);
    priv_ = std::make_shared<MainSearchRubPrivateData>();
    priv_->join(this);
    SearchComboSubStrBase::Setup(setup);
    NorvRibbonContext* ribbon = group_ ? group_->GetContext() : nullptr;
    CXTPCommandBars* bars = ribbon ? ribbon->GetCommandBars() : nullptr;
    HWND parent = bars ? bars->GetSite() : nullptr;
    try {
        priv_->host =
            std::make_unique<NorvCustomTree>(&priv_->fill, kTreeWidth, kTreeHeight, parent);
    } catch (const std::exception&) {
        // Without its window the field is a plain text field.
        return;
    }
    priv_->fill.SetPaintManager(bars ? dynamic_cast<NorvPaintManager*>(bars->GetPaintManager())
                                     : nullptr);
    if (bars && bars->GetPaintManager())
        priv_->host->GetTree().SetFont(bars->GetPaintManager()->GetRegularFont());
    priv_->fill.Attach(&priv_->host->GetTree(), group_ ? group_->GetSearchContext() : nullptr);
    // Keys in the tree: the arrows move in it; Up from its first item goes
    // back to the field; Enter takes the selected rubric; Esc closes.
    MainSearchRubPrivateData* p = priv_.get();
    // The handler holds a plain pointer, since the tree belongs to this very data: a shared_ptr
    // here would be a cycle and the data would never be freed. The field is looked up through
    // fill.owner at each key, so the handler still works after the owner changes. True means the
    // key is used up.
    priv_->host->GetTree().on_key = [p](UINT vk) {
        MainSearchRub* field = p->fill.owner;
        if (!field) return false;
        NorvCustomTreeCtrl& tree = p->host->GetTree();
        switch (vk) {
            case VK_UP: {
                HTREEITEM s = tree.GetSelectedItem();
                // No parent and no previous sibling means the very first item of the tree; any
                // other Up is left to the tree.
                if (s && !tree.GetParentItem(s) && !tree.GetPrevSiblingItem(s)) {
                    field->SetFocused(true);
                    if (CXTPPopupBar* b = field->GetDropDownBar()) b->Redraw();
                    return true;
                }
                return false;
            }
            case VK_RETURN:
                field->OnTreeChoose();
                return true;
            case VK_ESCAPE:
                field->close_drop_down();
                field->SetFocused(true);
                return true;
            // Tab is swallowed without any action.
            case VK_TAB:
                return true;
            default:
                return false;
        }
    };
    make_drop_down();
}

// Each field gets a bar of its own around the one shared tree window. Without a host there is no
// drop-down at all, and the methods that need the tree return early.
void MainSearchRub::make_drop_down() {
    if (!priv_ || !priv_->host) return;
    auto bar = std::make_unique<ComboBoxTreePopupBar>(priv_->host.get());
    auto tree = std::make_unique<TreePopupControl>();
    tree->SetManualUpdate(true);
    tree->SetControl(priv_->host->GetSafeHwnd());
    bar->GetControls()->Add(std::move(tree), kTreeControl);
    bar->GetControls()->Add(
        std::make_unique<NorvRubricatorStaticLabel>(&priv_->host->GetTree(), kTreeWidth));
    SetDropDownBar(std::move(bar));
}

uint32_t MainSearchRub::GetRubric() const {
    return priv_ ? priv_->rubric : 0;
}

NorvRubricatorTreeFill* MainSearchRub::GetTreeFill() const {
    return priv_ && priv_->host ? &priv_->fill : nullptr;
}

// Throws when the field has no tree drop-down, as after a failed creation of the host; GetTreeFill
// returns null in that case.
NorvCustomTree* MainSearchRub::GetTreePopupWindow() const {
    auto* bar = dynamic_cast<ComboBoxTreePopupBar*>(GetDropDownBar());
    if (!bar)
        throw std::runtime_error(
            "Не могу получить ComboBoxTreePopupBar* в MainSearchRub::GetTreePopupWindow()");
    return bar->GetHost();
}

void MainSearchRub::FillSuggestions() {
    if (!priv_ || !priv_->host) return;
    std::u16string t = unicore::to_lower_copy(GetText());
    // Compared in lower case, so a change of "Bank" to "BANK" does not fill the tree again.
    if (t != priv_->filter) {
        priv_->filter = t;
        priv_->fill.Fill(priv_->filter, priv_->rubric);
    }
}

void MainSearchRub::ShowSuggestions() {
    // The refresh opens the drop-down again; a tree that opens anew has no
    // selection (nothing in it is the typed text) until the arrows move
    // into it, except on its first opening.
    if (!ShouldShowSuggestions()) return;
    // Read before DropDown, which clears the flag.
    bool first = priv_ && priv_->first_open;
    close_drop_down();
    if (DropDown() && !first && priv_ && priv_->host) priv_->host->GetTree().SelectItem(nullptr);
}

bool MainSearchRub::DropDown() {
    if (!priv_ || !priv_->host) return false;
    if (IsDroppedDown()) return true;
    // Noted before the drop-down opens and given back afterwards, so typing can go on in the
    // field.
    bool focused = HasFocus();
    if (priv_->first_open) {
        // The tree holds the full (or filtered) tree before anything is typed.
        priv_->first_open = false;
        std::u16string t = unicore::to_lower_copy(GetText());
        // With no text the filter still holds the caption and differs from the empty string, so
        // the tree is filled in full. Later openings do not fill here; FillSuggestions follows the
        // text from then on.
        if (t != priv_->filter || priv_->host->GetTree().GetCount() == 0) {
            priv_->filter = t;
            priv_->fill.Fill(priv_->filter, priv_->rubric);
        }
    }
    if (!SearchComboSubStrBase::DropDown()) return false;
    if (focused) SetFocused(true);
    return true;
}

void MainSearchRub::copy_text_to_clones() {
    if (!priv_) return;
    std::u16string text = GetEditText();
    // Goes over a copy of the list, so a field that joins or leaves while the texts are set cannot
    // upset the loop.
    for (MainSearchRub* f : std::vector<MainSearchRub*>(priv_->fields))
        if (f != this) {
            f->SetEditText(text);
            f->RedrawParent();
        }
}

void MainSearchRub::SetRubric(const std::u16string& text, uint32_t rubric,
                              const std::u16string& filter) {
    if (!priv_) return;
    priv_->rubric = rubric;
    SetEditText(text);
    RedrawParent();
    copy_text_to_clones();
    // The filter comes from the caller and need not match the text. The fill runs even for an
    // unchanged filter, because the rubric handed to it may be a new one.
    priv_->filter = filter;
    if (priv_->host) priv_->fill.Fill(priv_->filter, priv_->rubric);
}

void MainSearchRub::OnTreeChoose() {
    if (!priv_ || !priv_->host) return;
    NorvRubricatorTreeFill& fill = priv_->fill;
    // Items of other kinds are not a choice: the text, the rubric and the drop-down stay as they
    // are.
    if (fill.GetSelectedKind() != NorvRubricatorTreeFill::kRubric) return;
    NorvCustomTreeCtrl& tree = priv_->host->GetTree();
    uint32_t id = fill.GetSelectedRubricId();
    SetEditText(tree.GetItemText(tree.GetSelectedItem()));
    RedrawParent();
    priv_->rubric = id;
    copy_text_to_clones();
    // OnEditChanged sets the shared rubric to 0, so the id is written again once all the texts are
    // set. Otherwise a text change in a copy could leave the search below without its rubric.
    priv_->rubric = id;
    // The drop-down is closed and the focus returned before the search starts; text and rubric
    // must be final by then, as FillCriteriaSet reads both. For id 0 only the text is taken over.
    if (id && group_) {
        close_drop_down();
        SetFocused(true);
        group_->StartSearch();
    }
}

bool MainSearchRub::IsOwnFocus(HWND focus) const {
    if (!focus) return false;
    if (GetEditWindow() && focus == GetEditWindow()->GetSafeHwnd()) return true;
    if (CXTPPopupBar* bar = GetDropDownBar())
        if (is_in(focus, bar->GetSafeHwnd())) return true;
    // The tree is tested apart from the bar, since its window may hang in a copy's bar or at its
    // home parent.
    return priv_ && priv_->host && is_in(focus, priv_->host->GetSafeHwnd());
}

// Called when the edit or the tree loses the keyboard. Going from one to the other is not leaving,
// so the window that has the focus now decides. The time is kept for OnLButtonDown.
void MainSearchRub::OnLeaveField() {
    if (IsOwnFocus(GetFocus())) return;
    last_leave_ = GetTickCount();
    close_drop_down();
}

void MainSearchRub::OnFocusChanged(bool focused) {
    SearchComboBox::OnFocusChanged(focused);
    if (!focused && group_) OnLeaveField();
}

void MainSearchRub::OnLButtonDown(POINT pt) {
    // A click right after leaving the field (the click that left the tree
    // for the field) does not reopen or close the drop-down.
    if (static_cast<DWORD>(GetTickCount() - last_leave_) < kClickAfterLeave) return;
    SearchComboSubStrBase::OnLButtonDown(pt);
}

// The first Down opens the drop-down, the next moves the keyboard into the tree. Up, Page Up and
// Page Down are used up without effect.
bool MainSearchRub::OnEditKey(UINT vk) {
    if (vk == VK_DOWN) {
        if (!IsDroppedDown()) return DropDown();
        if (priv_ && priv_->host) SetFocus(priv_->host->GetTree().GetSafeHwnd());
        return true;
    }
    if (vk == VK_UP || vk == VK_PRIOR || vk == VK_NEXT) return true;
    if (vk == VK_F4) {
        if (IsDroppedDown())
            close_drop_down();
        else
            DropDown();
        return true;
    }
    return SearchComboBox::OnEditKey(vk);
}

void MainSearchRub::OnExecute() {
    if (IsDroppedDown() && priv_ && priv_->host) {
        // Enter in the open drop-down: the selected rubric is chosen; else
        // the rubric the text names is taken (without a search).
        if (priv_->fill.GetSelectedKind() == NorvRubricatorTreeFill::kRubric) {
            OnTreeChoose();
            return;
        }
        std::u16string text = GetText();
        // A text that names no rubric changes nothing, and the drop-down stays open.
        if (uint32_t id = priv_->fill.FindRubricIdByName(text))
            SetRubric(text, id, unicore::to_lower_copy(text));
        return;
    }
    SearchComboSubStrBase::OnExecute();
}

void MainSearchRub::OnEditChanged() {
    // Typed text no longer stands for the chosen rubric. It is cleared before the base handler, so
    // that suggestions filled from there are not given the old one.
    if (priv_) priv_->rubric = 0;
    SearchComboSubStrBase::OnEditChanged();
}

// Text alone is no criterion: without a chosen rubric nothing is put, and the same holds for a
// rubric whose text is empty.
bool MainSearchRub::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    if (GetText().empty() || !GetRubric()) return false;
    _bstr_t name(NorvUtil::CriterionKey::rubric_idx);
    set->put_Criterion(name.raw(), _variant_t(static_cast<int32_t>(GetRubric()), VT_INT));
    return true;
}

// Empty without a rubric, a base file or the table, and also when the lookup throws; the caption
// and the description are then empty too.
std::u16string MainSearchRub::rubric_name() const {
    NorvData::base_file* file = GetRubric() ? base_file() : nullptr;
    if (!file) return {};
    try {
        auto* rubrics = file->tables().get<NorvData::tbl_rub3>();
        return rubrics ? RubricDisplayName(rubrics->name(GetRubric())) : std::u16string();
    } catch (const std::exception&) {
        return {};
    }
}

std::u16string MainSearchRub::GetSearchCaption() {
    std::u16string name = rubric_name();
    return name.empty() ? name : FillPlaceholder(349, u"{rub}", name);
}

std::u16string MainSearchRub::GetSearchDescription() {
    std::u16string name = rubric_name();
    // The description is markup, so the name is escaped here, while the caption takes it plain.
    return name.empty() ? name : FillPlaceholder(539, u"{rub}", unicore::html_escape(name));
}

void MainSearchRub::CopyFrom(const CXTPControl& src) {
    SearchComboSubStrBase::CopyFrom(src);
    if (auto* s = dynamic_cast<const MainSearchRub*>(&src)) {
        // The field leaves its old data before it takes the source's, so that neither list holds a
        // field that uses the other. From here on both fields share rubric, filter and tree, but
        // the bar is made anew for this one.
        if (priv_) priv_->leave(this);
        priv_ = s->priv_;
        if (priv_) priv_->join(this);
        last_leave_ = s->last_leave_;
        make_drop_down();
    }
}

// The new field has no shared data until CopyFrom runs; until then its rubric is 0 and its
// drop-down does not open.
std::unique_ptr<CXTPControl> MainSearchRub::CreateCopy() const {
    return std::make_unique<MainSearchRub>();
}

}  // namespace NorvSearch
