/*
 * Builds the tree of rubrics, draws over the native control's output and turns mouse and keyboard
 * events into calls on a configurator. NorvRubricatorTreeFill is both the builder and that
 * configurator: the number it stores in an item while filling is what it later decodes when the
 * control asks how to draw the item or react to it. A tree must be given with Attach before Fill
 * can build anything, and the control draws its own message while it holds no items. A click runs
 * from OnNotify through selection to OnChoose, which may destroy the control. NorvCustomTree wraps
 * the control in a host window and passes size and focus on to it.
 */
#include "search/rubric_tree.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "data/rubric_tables.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "search/search_context.h"
#include "storage/base_file.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvSearch {

namespace {

// A missing view, a missing base file and a table that throws on access all come back as null, so
// callers have one case to test: Fill then leaves the tree empty, and a double click only expands.
NorvData::tbl_rub3* rubric_table(SearchContext* view) {
    NorvData::base_file* file = view ? view->GetBaseFile() : nullptr;
    if (!file) return nullptr;
    try {
        return file->tables().get<NorvData::tbl_rub3>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Width in pixels of n characters from position from, in the font selected into dc at that moment.
// With n zero the call is skipped and the width is 0, as for a match at the very start of a text.
int extent(HDC dc, const std::u16string& s, size_t from, size_t n) {
    SIZE sz{0, 0};
    if (n) GetTextExtentPoint32W(dc, s.data() + from, static_cast<int>(n), &sz);
    return sz.cx;
}

}  // namespace

// A name made up of spaces alone gives an empty string, since find_first_not_of then finds nothing
// to start from.
std::u16string RubricDisplayName(const std::u16string& name) {
    size_t start = name.find_first_not_of(u' ');
    return start == std::u16string::npos ? std::u16string() : name.substr(start);
}

// ---- the control ------------------------------------------------------------------------

HFONT NorvCustomTreeCtrl::message_font() const {
    NorvPaintManager* pm = configurator_ ? configurator_->GetPaintManager() : nullptr;
    return pm && pm->GetRegularFont() ? pm->GetRegularFont() : GetFont();
}

// Measures with the font already selected into dc, so the caller selects the message font first.
// The text is cut at line feeds, then each paragraph is filled word by word.
std::vector<std::u16string> NorvCustomTreeCtrl::WrapEmptyMessage(HDC dc, int width) const {
    std::u16string text = unicore::load_resource_string(kEmptyMessage);
    std::vector<std::u16string> lines;
    size_t start = 0;
    // The test is <= so that a text ending in a line feed still gives its last, empty line: for
    // "a\n" the second round starts at 2, equal to the size, and adds "". An empty text gives one
    // empty line in the same way.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        std::u16string para = text.substr(start, end == std::u16string::npos ? end : end - start);
        // Words go on a line while they fit; a word wider than the line
        // stands alone.
        std::u16string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t space = para.find(u' ', i);
            std::u16string word = para.substr(i, space == std::u16string::npos ? space : space - i);
            std::u16string tried = line.empty() ? word : line + u" " + word;
            // The width is tested only when the line already holds something. Otherwise a word
            // wider than the line would push an empty line ahead of itself.
            if (!line.empty() && extent(dc, tried, 0, tried.size()) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = tried;
            }
            if (space == std::u16string::npos) break;
            i = space + 1;
        }
        // The loop above pushes a line only when the next word overflows it, so the last line of
        // the paragraph is still pending here.
        lines.push_back(line);
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Fills the whole client area itself, so callers need no background erase, and centres the wrapped
// lines both ways.
void NorvCustomTreeCtrl::paint_empty(HDC dc) {
    RECT c;
    GetClientRect(GetSafeHwnd(), &c);
    HBRUSH white = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(dc, &c, white);
    DeleteObject(white);
    // Selected before wrapping and before GetTextMetricsW, because both measure with the font in
    // the dc.
    HGDIOBJ old = SelectObject(dc, message_font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kEmptyText);
    // Eight pixels are held back, four on each side once a line is centred. The lower bound of 1
    // keeps the width positive in a very narrow window.
    std::vector<std::u16string> lines = WrapEmptyMessage(dc, std::max<int>(1, c.right - 8));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    int line_h = std::max<int>(1, tm.tmHeight);
    int height = static_cast<int>(lines.size()) * line_h;
    // With a client height of 100 and three lines of 16, the height is 48 and the first line
    // starts at 26. When the text is taller than the window the offset stops at 0, so the
    // beginning stays visible and the end is cut.
    int top = c.top + std::max(0, (static_cast<int>(c.bottom - c.top) - height) / 2);
    for (const std::u16string& l : lines) {
        int w = extent(dc, l, 0, l.size());
        TextOutW(dc, std::max(0, (static_cast<int>(c.right) - w) / 2), top, l.data(),
                 static_cast<int>(l.size()));
        top += line_h;
    }
    SelectObject(dc, old);
}

LRESULT NorvCustomTreeCtrl::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_LBUTTONDOWN: {
            // A keyword line is not selected.
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            UINT flags = 0;
            HTREEITEM item = HitTest(p, &flags);
            if (item && (flags & TVHT_ONITEM) && configurator_ && configurator_->IsInfoItem(item)) {
                // Returning 0 keeps the click from the native control, which would also have taken
                // the focus, so the focus is set here.
                if (GetFocus() != GetSafeHwnd()) SetFocus(GetSafeHwnd());
                return 0;
            }
            break;
        }
        case WM_SETCURSOR:
            // The low word of lparam is a signed hit-test code, hence the cast to SHORT. The
            // message carries no position, so the cursor is asked for it. Returning TRUE stops the
            // default handling from putting the arrow back over the hand.
            if (static_cast<SHORT>(LOWORD(static_cast<DWORD>(lparam))) == HTCLIENT &&
                configurator_) {
                POINT p{};
                GetCursorPos(&p);
                ScreenToClient(GetSafeHwnd(), &p);
                UINT flags = 0;
                HTREEITEM item = HitTest(p, &flags);
                if (item && (flags & TVHT_ONITEM) && configurator_->OnItemSetCursor(item))
                    return TRUE;
            }
            break;
        case WM_NCHITTEST:
            if (HasVScrollBar() && HasHScrollBar()) {
                POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                // WM_NCHITTEST gives screen coordinates, while the rectangle compared below is in
                // client coordinates.
                ScreenToClient(GetSafeHwnd(), &p);
                RECT c;
                GetClientRect(GetSafeHwnd(), &c);
                if (p.x >= c.right - GetSystemMetrics(SM_CXVSCROLL) && p.x < c.right &&
                    p.y >= c.bottom - GetSystemMetrics(SM_CYHSCROLL) && p.y < c.bottom)
                    return HTBOTTOMRIGHT;
            }
            break;
        case WM_SIZE: {
            LRESULT r = DefaultProc(msg, wparam, lparam);
            // The message is centred, so a new size moves all of its lines and not just the newly
            // exposed strip; the whole area is therefore invalidated. No erase is asked for
            // because paint_empty fills the background.
            if (GetCount() == 0) InvalidateRect(GetSafeHwnd(), nullptr, FALSE);
            return r;
        }
        case WM_PAINT:
            if (GetCount() == 0) {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(GetSafeHwnd(), &ps);
                if (dc) paint_empty(dc);
                // Runs even when no dc was obtained, since each BeginPaint needs its EndPaint.
                EndPaint(GetSafeHwnd(), &ps);
                return 0;
            }
            break;
        case WM_PRINTCLIENT:
            if (GetCount() == 0) {
                paint_empty(reinterpret_cast<HDC>(wparam));
                return 0;
            }
            break;
        default:
            break;
    }
    return DefaultProc(msg, wparam, lparam);
}

// Returns true when the notification is fully handled, or when the control no longer exists and
// nothing may touch it further.
bool NorvCustomTreeCtrl::OnNotify(NMHDR* hdr, LRESULT* result) {
    // OnChoose, OnTreeKillFocus and on_key can lead to this object being destroyed. life_ goes
    // with it, so this local weak pointer can still tell afterwards, when no member may be read.
    std::weak_ptr<int> life = life_;
    switch (hdr->code) {
        case NM_CLICK: {
            if (!configurator_) return false;
            // NM_CLICK carries no point, so the position of the message being handled is used and
            // hit-tested again.
            POINT p{GET_X_LPARAM(GetMessagePos()), GET_Y_LPARAM(GetMessagePos())};
            ScreenToClient(GetSafeHwnd(), &p);
            UINT flags = 0;
            HTREEITEM item = HitTest(p, &flags);
            if (!item || !(flags & TVHT_ONITEM)) return false;
            if (configurator_->IsInfoItem(item)) {
                *result = 1;
                return true;
            }
            // The selection comes first because OnChoose receives no item. Sections and groups
            // arrive there as well as rubrics, so the receiver has to look at the selected kind.
            SelectItem(item);
            configurator_->OnChoose();
            return life.expired();
        }
        // The nonzero result keeps the native control from toggling the item, which would undo the
        // expansion made by OnItemDoubleClick.
        case NM_DBLCLK: {
            *result = 1;
            if (!configurator_) return true;
            POINT p{GET_X_LPARAM(GetMessagePos()), GET_Y_LPARAM(GetMessagePos())};
            ScreenToClient(GetSafeHwnd(), &p);
            UINT flags = 0;
            HTREEITEM item = HitTest(p, &flags);
            if (item && (flags & TVHT_ONITEM)) configurator_->OnItemDoubleClick(item);
            return true;
        }
        case TVN_ITEMEXPANDING: {
            auto* tv = reinterpret_cast<NMTREEVIEWW*>(hdr);
            if (configurator_ && tv->action == TVE_EXPAND &&
                configurator_->IsRubricItem(tv->itemNew)) {
                *result = 1;
                return true;
            }
            return false;
        }
        case NM_KILLFOCUS:
            if (configurator_) configurator_->OnTreeKillFocus();
            return life.expired();
        case TVN_KEYDOWN:
            if (on_key && on_key(reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey)) {
                *result = 1;
                return true;
            }
            return life.expired();
        case NM_CUSTOMDRAW:
            *result = custom_draw(reinterpret_cast<NMTVCUSTOMDRAW*>(hdr));
            return true;
        default:
            return false;
    }
}

// Runs in stages: the start of a paint pass asks for item notifications, each item asks for a call
// after it is drawn, and that last call adds the marks, the underline and the connector lines on
// top of the native drawing.
LRESULT NorvCustomTreeCtrl::custom_draw(NMTVCUSTOMDRAW* cd) {
    if (!configurator_ || !IsWindowVisible(GetSafeHwnd())) return CDRF_DODEFAULT;
    auto item = reinterpret_cast<HTREEITEM>(cd->dwItemSpec);
    switch (cd->dwDrawStage) {
        case CDDS_PREPAINT:
            // Text and colours are read once per pass and reused for its items. The text is
            // lowered because mark_matches searches a lowered copy of the item text.
            highlight_ = unicore::to_lower_copy(configurator_->GetHighlightText());
            highlight_colour_ = NorvPaintManager::GetTreeColorA();
            rubric_colour_ = NorvPaintManager::GetTreeColorB();
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            if (IsRectEmpty(&cd->rc)) return CDRF_DODEFAULT;
            LRESULT r = CDRF_NOTIFYPOSTPAINT;
            // A rubric is written in its colour, except on the focused
            // selection, where the colour would not stand out from the
            // selection's own.
            if (configurator_->IsRubricItem(item) &&
                (cd->uItemState & (CDIS_SELECTED | CDIS_FOCUS)) != (CDIS_SELECTED | CDIS_FOCUS)) {
                cd->clrText = rubric_colour_;
                r |= CDRF_NEWFONT;
            }
            return r;
        }
        case CDDS_ITEMPOSTPAINT: {
            RECT text{};
            if (!GetItemRect(item, &text, true)) return CDRF_DODEFAULT;
            HDC dc = cd->hdc;
            // Marks are drawn before the underline, as their opaque background could otherwise
            // cover it.
            if (!highlight_.empty() && configurator_->IsHighlightable(item))
                mark_matches(dc, item, text);
            if (configurator_->IsRubricItem(item)) {
                HPEN pen = CreatePen(PS_SOLID, 1, rubric_colour_);
                HGDIOBJ old = SelectObject(dc, pen);
                MoveToEx(dc, text.left, text.bottom - 2, nullptr);
                LineTo(dc, text.right, text.bottom - 2);
                SelectObject(dc, old);
                DeleteObject(pen);
            }
            if (configurator_->HasConnectorLines(item)) paint_column(dc, text, item, true);
            // A keyword line is not highlightable according to NorvRubricatorTreeFill, so its
            // matches are marked in this branch instead of the one above.
            if (configurator_->IsInfoItem(item)) {
                paint_column(dc, text, item, false);
                if (!highlight_.empty()) mark_matches(dc, item, text);
            }
            return CDRF_DODEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

// With lines false the column is only blanked, which leaves a keyword line without connectors.
void NorvCustomTreeCtrl::paint_column(HDC dc, const RECT& text, HTREEITEM item, bool lines) {
    // The column left of the text (where the button would be) is painted
    // over with the current brush, and the lines drawn through it again.
    int indent = static_cast<int>(GetIndent());
    RECT col{text.left - indent, text.top, text.left, text.bottom};
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    // Without a pen Rectangle fills one pixel less at the right and bottom, on top of leaving out
    // those edges, so 1 is added to both.
    Rectangle(dc, col.left, col.top, col.right + 1, col.bottom + 1);
    SelectObject(dc, old_pen);
    if (!lines) return;
    HPEN dots = CreatePen(PS_DOT, 1, kLines);
    old_pen = SelectObject(dc, dots);
    // All strokes start from the centre of the column. For text.left 60, an indent of 20 and a row
    // from 32 to 48, the column runs from 40 to 60 and the centre is (50, 40).
    int cx = (col.left + col.right) / 2, cy = (col.top + col.bottom) / 2;
    // The upward stroke joins an item to what stands above it, so only the first root item goes
    // without. The downward one is drawn only if a sibling follows, which ends the line at the
    // last child.
    bool very_first = !GetParentItem(item) && !GetPrevSiblingItem(item);
    if (!very_first) {
        MoveToEx(dc, cx, cy, nullptr);
        // LineTo leaves out its end point, so aiming one pixel above the row makes the stroke
        // reach the top row of pixels.
        LineTo(dc, cx, col.top - 1);
    }
    if (GetNextSiblingItem(item)) {
        MoveToEx(dc, cx, cy, nullptr);
        LineTo(dc, cx, col.bottom);
    }
    MoveToEx(dc, cx, cy, nullptr);
    LineTo(dc, col.right, cy);
    SelectObject(dc, old_pen);
    DeleteObject(dots);
}

// Draws each match again over the native text with an opaque background, taking the letters from
// the original text to keep their case. For "Green bar" and "bar" the match is at 6, and three
// characters are drawn after the width of "Green ".
void NorvCustomTreeCtrl::mark_matches(HDC dc, HTREEITEM item, const RECT& text) {
    std::u16string s = GetItemText(item);
    std::u16string lower = unicore::to_lower_copy(s);
    // Positions found in the lowered copy are used in the original, which holds only while both
    // have the same length. An empty search text would match at every position.
    if (lower.size() != s.size() || highlight_.empty()) return;
    int old_mode = SetBkMode(dc, OPAQUE);
    COLORREF old_bk = SetBkColor(dc, highlight_colour_);
    // The search moves on by one character, not by the length of the match, so overlapping matches
    // are marked too: "aa" is found twice in "aaa".
    for (size_t at = lower.find(highlight_); at != std::u16string::npos;
         at = lower.find(highlight_, at + 1)) {
        int x = text.left + extent(dc, s, 0, at) + 2;
        TextOutW(dc, x, text.top + 1, s.data() + at, static_cast<int>(highlight_.size()));
    }
    SetBkColor(dc, old_bk);
    SetBkMode(dc, old_mode);
}

// ---- the host window ---------------------------------------------------------------------

namespace {
constexpr const char16_t* kHostClass = u"Norv_RubricTreeHost";
}

NorvCustomTree::NorvCustomTree(INorvCustomTreeDrawConfigurator* configurator, int width, int height,
                               HWND parent)
    : home_(parent), configurator_(configurator) {
    // The class is registered once and shared by later host windows. A failed registration leaves
    // 0 here, so the next constructor tries again.
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &NorvCustomTree::proc;
        wc.lpszClassName = kHostClass;
        atom = RegisterClassExW(&wc);
    }
    if (atom)
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST, kHostClass, u"", WS_CHILD, 0, 0, width, height,
                                parent, nullptr, nullptr, this);
    if (!hwnd_) throw std::runtime_error("Не могу создать окно рубрикатора");
    // Set before Create, so that messages arriving while the tree window is being made already
    // find the configurator.
    tree_.SetConfigurator(configurator);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | TVS_NOHSCROLL |
                  TVS_SHOWSELALWAYS | TVS_LINESATROOT | TVS_HASLINES | TVS_HASBUTTONS;
    // The destructor does not run when a constructor throws, so the host window is destroyed here
    // before the exception leaves.
    if (!tree_.Create(style, RECT{0, 0, width, height}, hwnd_, NorvCustomTreeCtrl::kControlId)) {
        ::DestroyWindow(hwnd_);
        hwnd_ = nullptr;
        throw std::runtime_error("Не могу создать окно рубрикатора");
    }
}

NorvCustomTree::~NorvCustomTree() {
    tree_.DestroyWindow();
    // The window may already have gone along with its parent, in which case WM_NCDESTROY has
    // cleared hwnd_. The object pointer is removed before destroying so that the messages sent
    // meanwhile get default handling and do not reach an object being torn down.
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

LRESULT NorvCustomTree::proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        // The pointer passed to CreateWindowExW is stored in the window; messages that come before
        // this, or after it is cleared, find null and go to DefWindowProcW.
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<NorvCustomTree*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, m, w, l);
    switch (m) {
        case WM_NCDESTROY:
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            break;
        case WM_SIZE:
            // A size message can arrive while the host is being created, before the tree has a
            // window.
            if (self->tree_.GetSafeHwnd())
                MoveWindow(self->tree_.GetSafeHwnd(), 0, 0, LOWORD(static_cast<DWORD>(l)),
                           HIWORD(static_cast<DWORD>(l)), TRUE);
            return 0;
        case WM_KILLFOCUS:
            if (self->configurator_) self->configurator_->OnTreeKillFocus();
            break;
        case WM_SETFOCUS:
            if (self->tree_.GetSafeHwnd()) SetFocus(self->tree_.GetSafeHwnd());
            return 0;
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}

// ---- the filling ---------------------------------------------------------------------------

void NorvRubricatorTreeFill::Attach(NorvCustomTreeCtrl* t, SearchContext* v) {
    tree = t;
    view = v;
    first_featured = first_filtered = section = group = nullptr;
    section_id = group_id = 0;
}

uint32_t NorvRubricatorTreeFill::data_of(HTREEITEM item) const {
    return tree ? static_cast<uint32_t>(tree->GetItemData(item)) : 0;
}

// Without a tree only the filter is stored. Without a rubric table the tree ends up empty and
// nothing is selected.
void NorvRubricatorTreeFill::Fill(const std::u16string& f, uint32_t rubric) {
    filter = f;
    if (!tree) return;
    tree->SetRedraw(false);
    tree->DeleteAllItems();
    Attach(tree, view);
    // Three or more characters count as long.
    long_filter_ = filter.size() > 2;
    // An unfiltered walk brings in all children, so its sections and groups are marked complete at
    // once; a filtered one leaves the bit off, and a double click can complete them. Section 5
    // gets 5 * 8 + 1 + 4 = 45 without a filter and 41 with one. Ids must stay below 2^29 to fit
    // the 32 bits.
    const uint32_t loaded = filter.empty() ? kLoaded : 0;
    if (NorvData::tbl_rub3* rubrics = rubric_table(view)) {
        rubrics->for_each_tree(
            [&](uint32_t rub1, const std::u16string& name1, uint32_t rub2,
                const std::u16string& name2, uint32_t rub3, const std::u16string& name3,
                const std::vector<std::u16string>& keywords, NorvData::rub_match) {
                bool new_section = false, new_group = false;
                // A section is opened when the id differs from that of the previous row, so the
                // rows of one section, and of one group in it, must come together or it would be
                // inserted twice. Id 0 stands for nothing opened yet and cannot serve as a row's
                // id.
                if (rub1 != section_id) {
                    section = tree->InsertItem(name1);
                    tree->SetItemState(section, TVIS_BOLD, TVIS_BOLD);
                    tree->SetItemData(section, rub1 * 8 + kSection + loaded);
                    section_id = rub1;
                    // Resetting the group makes the next test open a new one under this section.
                    group = nullptr;
                    group_id = 0;
                    new_section = true;
                }
                if (rub2 != group_id) {
                    group = tree->InsertItem(name2, section);
                    tree->SetItemData(group, rub2 * 8 + kGroup + loaded);
                    group_id = rub2;
                    new_group = true;
                }
                std::u16string line;
                for (const std::u16string& k : keywords) line += (line.empty() ? u"" : u", ") + k;
                std::u16string name = RubricDisplayName(name3);
                // A leading space in the stored name marks a featured rubric. It gets an extra
                // item at root level, besides the one in its group, with the same data, so either
                // can be chosen.
                if (!name3.empty() && name3[0] == u' ') {
                    // The first featured rubric goes to the very top and later ones directly under
                    // it, so the third stands above the second.
                    HTREEITEM featured = tree->InsertItem(
                        name, TVI_ROOT, first_featured ? first_featured : TVI_FIRST);
                    if (!first_featured) first_featured = featured;
                    tree->SetItemData(featured, rub3 * 8 + kRubric);
                    if (!line.empty()) {
                        tree->SetItemData(tree->InsertItem(line, featured), 0);
                        tree->Expand(featured, TVE_EXPAND);
                    }
                }
                HTREEITEM item = tree->InsertItem(name, group);
                tree->SetItemData(item, rub3 * 8 + kRubric);
                // Only items inside groups count here; the featured copies are remembered
                // separately and used as the last choice for the selection.
                if (!filter.empty() && !first_filtered) first_filtered = item;
                if (!line.empty()) {
                    tree->SetItemData(tree->InsertItem(line, item), 0);
                    tree->Expand(item, TVE_EXPAND);
                }
                // With a long filter everything built is open; else the
                // groups are, inside closed sections.
                if (long_filter_) {
                    // Done after the insertions, because an item without children cannot be
                    // expanded.
                    if (new_section || new_group) tree->Expand(section, TVE_EXPAND);
                    tree->Expand(group, TVE_EXPAND);
                } else if (new_group) {
                    tree->Expand(group, TVE_EXPAND);
                }
                return true;
            },
            filter, long_filter_);
    }
    HTREEITEM select = rubric ? tree->FindItemByData(rubric * 8 + kRubric) : nullptr;
    if (!select) select = first_filtered ? first_filtered : first_featured;
    tree->SelectItem(select);
    if (select) tree->EnsureVisible(select);
    tree->SetRedraw(true);
}

// Gives kNone both when nothing is selected and for a keyword line, whose data is 0.
uint32_t NorvRubricatorTreeFill::GetSelectedKind() const {
    HTREEITEM s = tree ? tree->GetSelectedItem() : nullptr;
    return s ? data_of(s) & 3 : kNone;
}

// The id belongs to whichever row is selected: a section with id 7 gives 7 just as a rubric with
// id 7 does, so callers need GetSelectedKind as well.
uint32_t NorvRubricatorTreeFill::GetSelectedRubricId() const {
    HTREEITEM s = tree ? tree->GetSelectedItem() : nullptr;
    return s ? data_of(s) / 8 : 0;
}

// Both sides are put in upper case, so case does not matter. Item texts have lost their leading
// spaces, so a text passed with them finds nothing.
uint32_t NorvRubricatorTreeFill::FindRubricIdByName(const std::u16string& text) const {
    if (!tree) return 0;
    std::u16string wanted = unicore::to_upper_copy(text);
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInTree(i)) {
        uint32_t d = data_of(i);
        if (d != 0 && (d & 3) == kRubric && unicore::to_upper_copy(tree->GetItemText(i)) == wanted)
            return d / 8;
    }
    return 0;
}

bool NorvRubricatorTreeFill::OnItemSetCursor(HTREEITEM item) {
    if (!IsRubricItem(item)) return false;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
    return true;
}

bool NorvRubricatorTreeFill::IsSectionItem(HTREEITEM item) {
    uint32_t d = data_of(item);
    return d != 0 && (d & 3) == kSection;
}

bool NorvRubricatorTreeFill::IsRubricItem(HTREEITEM item) {
    uint32_t d = data_of(item);
    return d != 0 && (d & 3) == kRubric;
}

bool NorvRubricatorTreeFill::IsInfoItem(HTREEITEM item) {
    // The item itself is tested because data_of also gives 0 when there is no tree, and 0 is the
    // mark of a keyword line.
    return item && data_of(item) == 0;
}

bool NorvRubricatorTreeFill::IsHighlightable(HTREEITEM item) {
    uint32_t d = data_of(item);
    return d != 0 && ((d & 3) == kGroup || (d & 3) == kRubric);
}

// Needs group to be set. A rubric already found there by its data is left alone, so completing a
// filtered group does not duplicate what the filter had shown.
void NorvRubricatorTreeFill::add_rubric(uint32_t id, const std::u16string& name) {
    if (tree->FindItemByData(id * 8 + kRubric, group, true)) return;
    tree->SetItemData(tree->InsertItem(RubricDisplayName(name), group), id * 8 + kRubric);
}

void NorvRubricatorTreeFill::OnItemDoubleClick(HTREEITEM item) {
    if (!tree || !item) return;
    Attach(tree, view);
    uint32_t d = data_of(item);
    uint32_t kind = d & 3;
    // True once the item has been expanded at any time, even if it is closed now. After a short
    // filter a closed section therefore needs one double click to open and a second to load, while
    // a group, opened by Fill, loads on the first.
    bool opened = tree->GetItemState(item, TVIS_EXPANDED | TVIS_EXPANDEDONCE) != 0;
    NorvData::tbl_rub3* rubrics = rubric_table(view);
    if (d != 0 && !(d & kLoaded) && opened && rubrics && (kind == kSection || kind == kGroup)) {
        tree->SetRedraw(false);
        if (kind == kSection) {
            section = item;
            section_id = d / 8;
            group = nullptr;
            group_id = 0;
            rubrics->for_each_in_rub1(section_id, [&](uint32_t rub2, const std::u16string& name2,
                                                      uint32_t rub3, const std::u16string& name3) {
                if (rub2 != group_id || !group) {
                    // A group may be there in either form, partly filled or completed earlier by
                    // its own double click, so both values are tried before a new one is inserted:
                    // for id 12 these are 98 and 102.
                    group = tree->FindItemByData(rub2 * 8 + kGroup, section, false);
                    if (!group)
                        group = tree->FindItemByData(rub2 * 8 + kGroup + kLoaded, section, false);
                    if (!group) group = tree->InsertItem(name2, section);
                    // The walk over the section brings in the group's rubrics too, so the group is
                    // marked complete along with it.
                    tree->SetItemData(group, rub2 * 8 + kGroup + kLoaded);
                    group_id = rub2;
                }
                add_rubric(rub3, name3);
                return true;
            });
        } else {
            group = item;
            group_id = d / 8;
            rubrics->for_each_of_rub2(group_id, [&](uint32_t rub3, const std::u16string& name3) {
                add_rubric(rub3, name3);
                return true;
            });
        }
        // From now on a double click on this item only expands it. When the table was not
        // available this is not reached, and the next double click tries to load again.
        tree->SetItemData(item, d | kLoaded);
        tree->SetRedraw(true);
    }
    tree->Expand(item, TVE_EXPAND);
}

}  // namespace NorvSearch
