/*
 * Runs a modal dialog that shows plug-ins in a hand-made list window, and opens their help files.
 * Fill makes one item object for each descriptor and gives the list just the item's number as
 * text; the list asks the dialog back, through Owner, for heights, drawing and mouse handling, and
 * the dialog turns the text into a number again to find the item. Each item keeps an HTML view
 * whose links and buttons call the dialog. Items hold plain pointers to the manager's descriptors,
 * so PluginsGone has to be asked before a descriptor is used from a window message.
 */
#include "shell/city/plugin_dialog.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "resources/builtin_resources.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/maker_links.h"
#include "shell/help/chm_file.h"
#include "shell/help/help_service.h"
#include "ui/html/html_param_context.h"
#include "util/path.h"
#include "util/resource_string.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {

namespace {

constexpr char16_t kListClass[] = u"Norv_PluginsList";
constexpr int kTemplateWidth = 310, kTemplateHeight = 181;
constexpr int kMinItemHeight = 14;
constexpr int kIconSide = 32;  // the system's icon size
constexpr uint32_t kHelpIconResource = 409;
constexpr COLORREF kOddItem = RGB(225, 225, 225);
constexpr COLORREF kEmptyText = RGB(102, 102, 102);

// Folds ASCII capitals only, so "/a/Help.CHM" passes; the name is compared by its last four
// characters.
bool ends_with_chm(const std::u16string& file) {
    if (file.size() < 4) return false;
    std::u16string ext = file.substr(file.size() - 4);
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return ext == u".chm";
}

// Only the name's letters are folded, so the endings passed to the inner test must be lower case.
bool is_page(const std::string& name) {
    auto ends = [&](const char* e) {
        std::size_t n = std::char_traits<char>::length(e);
        if (name.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            char c = name[name.size() - n + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != e[i]) return false;
        }
        return true;
    };
    return ends(".htm") || ends(".html");
}

// Decoded on the first call and kept. A null result is kept too, so a missing or undecodable
// picture is not tried again, and callers must test for null.
std::shared_ptr<VLImage> help_icon() {
    static std::shared_ptr<VLImage> icon = []() -> std::shared_ptr<VLImage> {
        norv_resources::resource r = norv_resources::find("PNG", kHelpIconResource);
        if (!r) return nullptr;
        try {
            return VLRaster(r.data, static_cast<long>(r.size)).GetImage();
        } catch (...) {
            return nullptr;
        }
    }();
    return icon;
}

// The frame is drawn one pixel inside the item, so it does not touch the neighbouring items.
void draw_focus_rect(HDC dc, const RECT& r) {
    RECT f = r;
    InflateRect(&f, -1, -1);
    NorvUtil::draw_marching_frame(dc, f, 0, RGB(0, 0, 0), PS_DOT, R2_COPYPEN);
}

}  // namespace

// ---- help files ------------------------------------------------------------------------------

std::u16string PluginHelpFileRefusal(const std::u16string& file) {
    // The cheap tests of the name come before the file is touched. The refusal text doubles as the
    // result: empty means accepted.
    if (file.empty() || file[0] != u'/') return u"не полный путь";
    if (!ends_with_chm(file)) return u"не файл справки (.chm)";
    struct stat st {};
    std::string path = unicore::to_utf8(file);
    // A folder can be named "x.chm" as well, so existing is not enough: it must be a regular file.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return u"файл не найден";
    try {
        // Built only to see whether the constructor throws; the object is dropped at once and the
        // file is opened again for showing.
        ChmFile chm(path);
    } catch (const std::exception&) {
        return u"не файл справки (.chm)";
    }
    return {};
}

HWND OpenPluginHelpFile(CHelpSvc& help, const std::u16string& file) {
    if (!PluginHelpFileRefusal(file).empty()) return nullptr;
    std::string path = unicore::to_utf8(file);
    std::string topic;
    try {
        ChmFile chm(path);
        topic = chm.DefaultTopic();
        // A default topic that is named but not contained in the file counts like none at all: the
        // first .htm or .html name, in the order of Names(), takes its place.
        if (topic.empty() || !chm.Has(ChmObjectName(topic, "/")))
            for (const std::string& name : chm.Names())
                if (is_page(name)) {
                    topic = name;
                    break;
                }
    } catch (const std::exception&) {
        return nullptr;
    }
    if (topic.empty()) return nullptr;
    return help.ShowTopic(topic, &path);
}

// ---- the list --------------------------------------------------------------------------------

CPluginsListBox::~CPluginsListBox() {
    // The member and the window's user data are cleared before DestroyWindow, so the messages sent
    // during destruction go to DefWindowProcW and not into an object that is being destroyed.
    if (hwnd_) {
        HWND h = hwnd_;
        hwnd_ = nullptr;
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
    }
}

// Registers the window class if it is not there yet, so further lists share it. The object itself
// travels as the creation parameter, which Proc stores at WM_NCCREATE.
bool CPluginsListBox::Create(HWND parent, const RECT& rect, int id) {
    WNDCLASSEXW existing{};
    if (!GetClassInfoExW(nullptr, kListClass, &existing)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // Without CS_DBLCLKS the window would get two plain presses and no WM_LBUTTONDBLCLK.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &CPluginsListBox::Proc;
        wc.lpszClassName = kListClass;
        RegisterClassExW(&wc);
    }
    hwnd_ = CreateWindowExW(
        0, kListClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_CLIPSIBLINGS,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, this);
    return hwnd_ != nullptr;
}

// Also ends a thumb drag, since its positions belong to the old content. The items go without any
// notification to the parent.
void CPluginsListBox::ResetContent() {
    items_.clear();
    selected_ = -1;
    top_ = 0;
    dragging_thumb_ = false;
    Invalidate();
}

int CPluginsListBox::AddString(const std::u16string& text) {
    // Texts compare by character code, and an equal text goes after those already there. Adding
    // "10" to "1", "2" gives index 1, between them.
    auto at = std::upper_bound(items_.begin(), items_.end(), text,
                               [](const std::u16string& t, const item& i) { return t < i.text; });
    int index = static_cast<int>(at - items_.begin());
    item it;
    it.text = text;
    // Measured at the width without a scroll bar first, as the list box
    // measures an item once, when it is added.
    it.height = std::max(1, owner_ ? owner_->MeasureItem(text, ItemWidth()) : kMinItemHeight);
    // Inserted after measuring, so the new item's own height has no part in the width it was
    // measured at.
    items_.insert(at, std::move(it));
    // Keeps the selection on the same item when the new one lands at or before it: with 1
    // selected, an insertion at 1 makes it 2. No selection (-1) stays as it is.
    if (selected_ >= index) ++selected_;
    Invalidate();
    return index;
}

void CPluginsListBox::MeasureAll() {
    // Read once before the loop: the width depends on whether the scroll bar shows, which depends
    // on the very heights being changed.
    const int width = ItemWidth();
    for (item& i : items_)
        i.height = std::max(1, owner_ ? owner_->MeasureItem(i.text, width) : kMinItemHeight);
    // With other heights the last allowed top item may be an earlier one.
    top_ = std::clamp(top_, 0, MaxTop());
    Invalidate();
}

std::u16string CPluginsListBox::GetText(int index) const {
    if (index < 0 || index >= GetCount()) return {};
    return items_[static_cast<std::size_t>(index)].text;
}

int CPluginsListBox::FindStringExact(const std::u16string& text) const {
    for (int i = 0; i < GetCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].text == text) return i;
    return -1;
}

// An index out of range clears the selection. Nothing is sent to the parent, so the dialog can
// restore a selection after a refill without being told of it again.
void CPluginsListBox::SetCurSel(int index) {
    selected_ = index >= 0 && index < GetCount() ? index : -1;
    if (selected_ >= 0) EnsureVisible(selected_);
    Invalidate();
}

void CPluginsListBox::SetTopIndex(int index) {
    top_ = std::clamp(index, 0, MaxTop());
    Invalidate();
}

// The frame that Paint draws takes one pixel at the top and one at the bottom: a client area 150
// high leaves 148 for items.
int CPluginsListBox::ClientHeight() const {
    RECT c{};
    if (hwnd_) GetClientRect(hwnd_, &c);
    return c.bottom - 2;  // inside the border
}

int CPluginsListBox::TotalHeight() const {
    int h = 0;
    for (const item& i : items_) h += i.height;
    return h;
}

bool CPluginsListBox::HasScrollBar() const {
    return hwnd_ && TotalHeight() > ClientHeight();
}

// Takes off the painted frame and, while it shows, the scroll bar: 300 wide with a 17 pixel bar
// gives 281. The result is at least 1, even for a tiny window.
int CPluginsListBox::ItemWidth() const {
    RECT c{};
    if (hwnd_) GetClientRect(hwnd_, &c);
    int w = c.right - 2;
    if (HasScrollBar()) w -= GetSystemMetrics(SM_CXVSCROLL);
    return std::max(1, w);
}

// The empty rectangle returned without a scroll bar contains no point, so the hit test in the
// mouse handling needs no separate question.
RECT CPluginsListBox::ScrollBarRect() const {
    RECT c{};
    if (hwnd_) GetClientRect(hwnd_, &c);
    if (!HasScrollBar()) return RECT{0, 0, 0, 0};
    return RECT{c.right - 1 - GetSystemMetrics(SM_CXVSCROLL), 1, c.right - 1, c.bottom - 1};
}

int CPluginsListBox::MaxTop() const {
    // The last top item that leaves the list's end in view.
    int h = ClientHeight(), sum = 0, top = GetCount();
    // Adds heights from the end while they fit. Four items of 40 in a height of 100: 40, 80, then
    // 120 is too much, so the result is 2.
    while (top > 0 && sum + items_[static_cast<std::size_t>(top - 1)].height <= h) {
        sum += items_[static_cast<std::size_t>(top - 1)].height;
        --top;
    }
    // If even the last item is taller than the list, the loop stops at the count; this brings it
    // back to the last item. An empty list gives 0.
    return std::min(top, std::max(0, GetCount() - 1));
}

// Heights vary, so the position is summed from the top item, which starts at 1 inside the frame.
// The rectangle may reach below the list's visible part; an index out of range gives an empty one.
RECT CPluginsListBox::GetItemRect(int index) const {
    if (index < top_ || index >= GetCount()) return RECT{0, 0, 0, 0};
    int y = 1;
    for (int i = top_; i < index; ++i) y += items_[static_cast<std::size_t>(i)].height;
    return RECT{1, y, 1 + ItemWidth(), y + items_[static_cast<std::size_t>(index)].height};
}

// The right limit is the item width, so a point on the scroll bar or the frame belongs to no item.
// The space below the last item gives -1 too.
int CPluginsListBox::ItemFromPoint(POINT p) const {
    int y = 1, bottom = 1 + ClientHeight();
    if (p.x < 1 || p.x >= 1 + ItemWidth()) return -1;
    for (int i = top_; i < GetCount() && y < bottom; ++i) {
        int h = items_[static_cast<std::size_t>(i)].height;
        if (p.y >= y && p.y < y + h) return i;
        y += h;
    }
    return -1;
}

// Only holds back Invalidate. Turning it on repaints nothing by itself, so the caller has to
// invalidate the window afterwards, as Refresh does.
void CPluginsListBox::SetRedraw(bool on) {
    redraw_ = on;
}

void CPluginsListBox::Invalidate() {
    if (hwnd_ && redraw_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// Scrolls no further than needed. With items of 40, a height of 100 and top 0, index 3 needs 160;
// dropping two items leaves 80 and makes the top 2. An item taller than the list ends up as the
// top one. Repainting is left to the caller.
void CPluginsListBox::EnsureVisible(int index) {
    if (index < top_) {
        top_ = index;
        return;
    }
    int h = ClientHeight(), sum = 0;
    for (int i = top_; i <= index; ++i) sum += items_[static_cast<std::size_t>(i)].height;
    while (sum > h && top_ < index) {
        sum -= items_[static_cast<std::size_t>(top_)].height;
        ++top_;
    }
}

// Sent, not posted: the dialog has handled it when this returns and may have refilled the list
// meanwhile, so indexes and rectangles taken before the call can be out of date.
void CPluginsListBox::Notify(WORD code) {
    HWND parent = hwnd_ ? GetParent(hwnd_) : nullptr;
    if (!parent) return;
    int id = static_cast<int>(GetWindowLongPtrW(hwnd_, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(hwnd_));
}

// Ignores indexes out of range, which the keys rely on: End in an empty list asks for -1, and Down
// asks for 0.
void CPluginsListBox::Select(int index, bool notify) {
    if (index < 0 || index >= GetCount()) return;
    // Compared before SetCurSel overwrites the old value; choosing the selected item again sends
    // no notification.
    bool changed = index != selected_;
    SetCurSel(index);
    if (notify && changed) Notify(LBN_SELCHANGE);
}

// Works out the thumb exactly as Paint does, and the two must stay alike or clicks miss what is
// seen. A press above or below the thumb moves one item; a press on it starts a drag.
void CPluginsListBox::ScrollBarClick(POINT p) {
    RECT bar = ScrollBarRect();
    int span = bar.bottom - bar.top;
    if (span <= 0 || GetCount() == 0) return;
    int n = MaxTop() + 1;
    // The thumb's share is one of the possible top positions, but at least 8 pixels. With a span
    // of 100 and n 5 it is 20 high, and top item 2 puts it at 80 * 2 / 4 = 40. A single position
    // would divide by zero, hence the test of n below.
    int thumb_h = std::max(8, span / n);
    int thumb_y = bar.top + (n > 1 ? (span - thumb_h) * top_ / (n - 1) : 0);
    if (p.y < thumb_y)
        SetTopIndex(top_ - 1);
    else if (p.y >= thumb_y + thumb_h)
        SetTopIndex(top_ + 1);
    else
        dragging_thumb_ = true;
}

void CPluginsListBox::Paint() {
    PaintBuffered(
        hwnd_,
        [this](HDC dc, const RECT& client) {
            if (items_.empty()) {
                // "Дополнительные модули не установлены", centred.
                std::u16string text = owner_ ? owner_->EmptyText() : std::u16string();
                HGDIOBJ old = SelectObject(dc, DialogWindow::DialogFont());
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, kEmptyText);
                RECT r = client;
                DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                          DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                SelectObject(dc, old);
            } else {
                int bottom = 1 + ClientHeight();
                for (int i = top_; i < GetCount(); ++i) {
                    RECT r = GetItemRect(i);
                    // The first item that starts below the visible part ends the loop; one that is
                    // partly visible is still drawn whole.
                    if (r.top >= bottom) break;
                    if (owner_) owner_->DrawItem(dc, r, i);
                }
                if (HasScrollBar()) {
                    RECT bar = ScrollBarRect();
                    FillSysColor(dc, bar, COLOR_BTNFACE);
                    int span = bar.bottom - bar.top;
                    int n = MaxTop() + 1;
                    int thumb_h = std::max(8, span / n);
                    int thumb_y = bar.top + (n > 1 ? (span - thumb_h) * top_ / (n - 1) : 0);
                    RECT thumb{bar.left + 2, thumb_y, bar.right - 2, thumb_y + thumb_h};
                    HBRUSH b = CreateSolidBrush(RGB(160, 160, 160));
                    FillRect(dc, &thumb, b);
                    DeleteObject(b);
                }
            }
            // The frame comes last, so an item that runs over the bottom edge cannot cover it.
            HBRUSH frame = CreateSolidBrush(RGB(128, 128, 128));
            FrameRect(dc, &client, frame);
            DeleteObject(frame);
        },
        // Below the last item the list shows the window colour.
        GetSysColor(COLOR_WINDOW));
}

// Messages that end in a break go on to DefWindowProcW. Items are found anew for every message,
// since the content can change between two of them.
LRESULT CPluginsListBox::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
    auto point = [&] { return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}; };
    switch (msg) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased, because Paint fills the whole client area from its
            // buffer; erasing first would flicker.
            return 1;
        case WM_SETREDRAW:
            SetRedraw(wparam != 0);
            return 0;
        case WM_SETCURSOR: {
            // Here the parameter carries the hit-test code and not a position, so the position is
            // asked from the system.
            if (static_cast<SHORT>(LOWORD(static_cast<DWORD>(lparam))) != HTCLIENT) break;
            POINT p{};
            GetCursorPos(&p);
            ScreenToClient(hwnd_, &p);
            int i = ItemFromPoint(p);
            // TRUE keeps the cursor the owner has set; otherwise DefWindowProcW would put the
            // class's cursor back.
            if (i >= 0 && owner_ && owner_->ItemMouseMessage(i, msg, wparam, p)) return TRUE;
            break;
        }
        case WM_MOUSEMOVE: {
            POINT p = point();
            if (dragging_thumb_) {
                RECT bar = ScrollBarRect();
                int span = std::max(1, bar.bottom - bar.top);
                // Maps the pointer's height on the bar to a top item: 50 pixels down a bar of 100
                // with five positions gives 2. Values beyond the ends, as when the pointer leaves
                // the window, are clamped by SetTopIndex.
                SetTopIndex((p.y - bar.top) * (MaxTop() + 1) / span);
                return 0;
            }
            int i = ItemFromPoint(p);
            if (i >= 0 && owner_) owner_->ItemMouseMessage(i, msg, wparam, p);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // The second press of a double click presses as the first did
            // (it may be on another item), then tells of the double click.
            POINT p = point();
            SetFocus(hwnd_);
            // With the capture, the moves and the release arrive here even when the pointer leaves
            // the list, so a thumb drag gets its end.
            SetCapture(hwnd_);
            RECT bar = ScrollBarRect();
            if (PtInRect(&bar, p)) {
                ScrollBarClick(p);
                return 0;
            }
            int i = ItemFromPoint(p);
            if (i < 0) return 0;
            // The item's view gets the press before the selection changes, because Select can make
            // the dialog rebuild all items and their views.
            if (owner_) owner_->ItemMouseMessage(i, WM_LBUTTONDOWN, wparam, p);
            Select(i, true);
            // Looked up again: the selection may have refilled the list with other heights, and
            // the double click counts only if the selected item is still under the pointer.
            if (msg == WM_LBUTTONDBLCLK && ItemFromPoint(p) == selected_) Notify(LBN_DBLCLK);
            return 0;
        }
        case WM_LBUTTONUP: {
            // Released before the owner is called, so whatever the click opens does not find the
            // mouse still captured by the list.
            if (GetCapture() == hwnd_) ReleaseCapture();
            if (dragging_thumb_) {
                dragging_thumb_ = false;
                return 0;
            }
            POINT p = point();
            int i = ItemFromPoint(p);
            if (i >= 0 && owner_) owner_->ItemMouseMessage(i, msg, wparam, p);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            // One notch moves one item; turning away from the user gives a positive number and so
            // a smaller top index.
            int steps = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
            if (steps) SetTopIndex(top_ - steps);
            return 0;
        }
        case WM_KEYDOWN:
            switch (wparam) {
                case VK_UP:
                    // With nothing selected, Up goes to the first item, as Down does.
                    Select(selected_ <= 0 ? 0 : selected_ - 1, true);
                    return 0;
                case VK_DOWN:
                    Select(selected_ < 0 ? 0 : std::min(selected_ + 1, GetCount() - 1), true);
                    return 0;
                case VK_HOME:
                    Select(0, true);
                    return 0;
                case VK_END:
                    Select(GetCount() - 1, true);
                    return 0;
                case VK_ESCAPE:
                case VK_RETURN:
                    // The dialog's keys.
                    if (HWND parent = GetParent(hwnd_))
                        return SendMessageW(parent, msg, wparam, lparam);
                    return 0;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wparam, lparam);
}

// Finds the object through the window's user data. Messages that arrive before WM_NCCREATE or
// after the link is cut have no object and get the default handling.
LRESULT CPluginsListBox::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    auto* self = reinterpret_cast<CPluginsListBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
        // When the parent's destruction takes the window along, this stops the object's destructor
        // from destroying it a second time.
        self->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    return self->OnMessage(msg, wparam, lparam);
}

// ---- an item ---------------------------------------------------------------------------------

PluginInfoPresentationInDlg::PluginInfoPresentationInDlg(CPluginsDialog& dialog, int number)
    : dialog_(dialog), number_(number) {
    // The number is 1-based, so 1 reads element 0; at() throws if the manager has no such
    // descriptor. The pointer kept is valid only as long as the manager keeps its plug-ins.
    const auto& all = dialog.Manager()->GetPlugins();
    descr_ = all.at(static_cast<std::size_t>(number - 1));
}

PluginInfoPresentationInDlg::~PluginInfoPresentationInDlg() = default;

// A snapshot of the present state: the text is made when Measure loads it, so a new selection or
// setting shows only after the item has been measured again.
std::u16string PluginInfoPresentationInDlg::ItemHtml() const {
    PluginListItemView v;
    v.selected = number_ == dialog_.SelectedNumber();
    v.enabled = dialog_.Manager()->IsPluginEnabled(descr_->DescriptorPath(), false);
    // Options exist when the plug-in answers for this interface; ShowOptions asks the same way.
    v.has_options = NorvCore::INorvPluginOptionsPtr(descr_->Plugin()) != nullptr;
    NorvUtil::HTMLParamContext params;
    v.header = params.GetHead();
    v.footer = params.GetFoot();
    v.icon_width = v.icon_height = kIconSide;
    return PluginListItemHtml(*descr_, v);
}

// Does more than measure: it builds the view anew with its pictures and HTML, and Draw and the
// mouse handling then use that view. An item that was never measured has none and draws nothing.
int PluginInfoPresentationInDlg::Measure(int width) {
    int height = kMinItemHeight;
    try {
        view_ = std::make_unique<ElementHTMLite>(u"screen");
        auto images = std::make_shared<ImageMap>();
        if (descr_->Info().icon && descr_->Info().icon->GetImage())
            images->Add(kPluginIconImage, descr_->Info().icon->GetImage());
        if (auto help = help_icon()) images->Add(kHelpIconImage, help);
        view_->SetImageMap(images);
        view_->SetEventHandler(this);
        view_->LoadHtml(ItemHtml());
        // Two pixels stay free on each side: a width of 281 is laid out at 277, and a content
        // height of 50 gives an item of 54.
        SIZE s = view_->MeasureAtWidth(std::max(1, width - 4));
        if (s.cx > 0 && s.cy > 0) height = std::max<int>(height, s.cy + 4);
    } catch (const std::exception&) {
        // An item whose HTML fails stays in the list with the least height and no content; the
        // users of the view test for null.
        view_.reset();
    }
    return height;
}

void PluginInfoPresentationInDlg::Draw(HDC dc, const RECT& rect) {
    if (!view_) return;
    RECT r = rect;
    // The same two pixel margin as in Measure; ItemMouseMessage and InvalidateItem add it as well,
    // and all four must agree.
    InflateRect(&r, -2, -2);
    HGDIOBJ old = SelectObject(dc, DialogWindow::DialogFont());
    SetBkMode(dc, TRANSPARENT);
    view_->Draw(dc, r.left, r.top, r.right - r.left, r.bottom - r.top);
    SelectObject(dc, old);
}

void PluginInfoPresentationInDlg::OnLink(const std::u16string& url) {
    // Must come before descr_ is read, because the descriptor is gone once the manager has let its
    // plug-ins go.
    if (dialog_.PluginsGone()) return;
    if (url == kOpenHelpLink && !descr_->Info().help_file.empty())
        dialog_.OpenHelp(descr_->Info().help_file);
}

void PluginInfoPresentationInDlg::OnButtonClick(const std::u16string& id) {
    if (dialog_.PluginsGone()) return;
    if (id == kOptionsButton)
        dialog_.ShowOptions(*descr_);
    else if (id == kEnableButton)
        dialog_.SetEnabled(*descr_, true);
    else if (id == kDisableButton)
        dialog_.SetEnabled(*descr_, false);
}

void PluginInfoPresentationInDlg::OnInvalidate(const RECT& rect) {
    dialog_.InvalidateItem(number_, rect);
}

// ---- the dialog ------------------------------------------------------------------------------

CPluginsDialog::CPluginsDialog(BaseViewThreadContext* context) {
    // Leaves the manager null, which makes Run return at once.
    if (!context) return;
    manager_ = Private::IPluginManagerInternalPtr(context->GetPluginManager());
    // Keeps the plain context pointer, so the context must outlive the dialog. The help service is
    // asked for at each opening; without one the link does nothing.
    open_help_ = [context](const std::u16string& file) {
        if (std::shared_ptr<CHelpSvc> help = context->GetHelpService())
            OpenPluginHelpFile(*help, file);
    };
}

CPluginsDialog::CPluginsDialog(NorvCore::IPluginManager* manager, HelpOpener open_help)
    : manager_(manager), open_help_(std::move(open_help)) {}

CPluginsDialog::~CPluginsDialog() {
    // The list's window goes before the items it draws.
    list_.reset();
    items_.clear();
}

intptr_t CPluginsDialog::Run(HWND owner) {
    if (!manager_) return 0;
    return DoModal(owner);
}

SIZE CPluginsDialog::InitialSize() const {
    return SIZE{UnitsX(kTemplateWidth), UnitsY(kTemplateHeight)};
}

bool CPluginsDialog::OnInitDialog() {
    // Also covers a start that did not go through Run: the dialog ends before any control is made.
    if (!manager_) {
        EndDialog(0);
        return false;
    }
    HWND h = GetHwnd();
    CenterOverOwner();
    list_ = std::make_unique<CPluginsListBox>(this);
    list_->Create(h, UnitsRect(4, 4, 302, 153), kList);
    CreateDialogButton(h, kClose, u"Закрыть", UnitsRect(252, 162, 54, 16), true);
    CreateDialogLabel(h, kSiteLabel, u"Дополнительные модули на сайте ", UnitsRect(5, 165, 119, 8));
    // The link takes the room up to the button: the catalogue's address is
    // longer than the placeholder's 98 units.
    CreateDialogLink(h, kSiteLink, kPluginsSiteText, kPluginsSiteUrl, UnitsRect(125, 165, 124, 9),
                     RGB(0, 141, 223), RGB(240, 0, 0));
    // Comes after the list's window exists, since the items are measured at its client width.
    Fill();
    if (list_->GetHwnd()) SetFocus(list_->GetHwnd());
    return true;
}

void CPluginsDialog::Fill() {
    if (!list_ || !manager_) return;
    items_.clear();
    list_->ResetContent();
    const std::size_t n = manager_->GetPlugins().size();
    for (std::size_t i = 1; i <= n; ++i) {
        // The item has to be in place before its text is added: AddString measures at once, and
        // MeasureItem looks the item up by number. While items_ stays in number order, the list
        // sorts by text, so twelve items show as 1, 10, 11, 12, 2 and so on.
        items_.push_back(std::make_unique<PluginInfoPresentationInDlg>(*this, static_cast<int>(i)));
        list_->AddString(unicore::decimal_text(static_cast<long long>(i)));
    }
    // Items measured before the scroll bar came are laid out again beside it.
    if (list_->HasScrollBar()) list_->MeasureAll();
    // An empty list is disabled, so it takes neither clicks nor the keyboard.
    if (list_->GetHwnd()) EnableWindow(list_->GetHwnd(), n > 0);
}

// Tells by the counts: the manager has another number of plug-ins than the dialog has items. An
// empty manager with no items is not gone. While Fill runs the counts differ by nature, so nothing
// called from there may ask this.
bool CPluginsDialog::PluginsGone() {
    if (manager_ && manager_->GetPlugins().size() == items_.size()) return false;
    // Ended from the message queue: this may run inside the list's paint.
    if (GetHwnd()) PostMessageW(GetHwnd(), WM_COMMAND, kClose, 0);
    return true;
}

void CPluginsDialog::Refresh() {
    if (!list_ || PluginsGone()) return;
    // Saved first, because Fill resets the scroll position and the list's selection. The items are
    // destroyed and made anew here, so pointers to them or their views do not survive this call.
    int top = list_->GetTopIndex();
    list_->SetRedraw(false);
    Fill();
    list_->SetTopIndex(top);
    // Done after the scroll position is restored, so that it can still scroll if the selected item
    // no longer fits. With selected_ 0 the text "0" is not found and nothing is selected.
    list_->SetCurSel(list_->FindStringExact(unicore::decimal_text(selected_)));
    list_->SetRedraw(true);
    if (list_->GetHwnd()) InvalidateRect(list_->GetHwnd(), nullptr, FALSE);
    if (GetHwnd()) InvalidateRect(GetHwnd(), nullptr, FALSE);
}

PluginInfoPresentationInDlg* CPluginsDialog::Item(int number) const {
    if (number < 1 || static_cast<std::size_t>(number) > items_.size()) return nullptr;
    return items_[static_cast<std::size_t>(number - 1)].get();
}

PluginInfoPresentationInDlg* CPluginsDialog::ItemAt(int index) const {
    if (!list_) return nullptr;
    std::u16string text = list_->GetText(index);
    // Nine digits at most, up to 999999999, keep the sum below within an int. The empty text of an
    // index out of range ends here too.
    if (text.empty() || text.size() > 9) return nullptr;
    int number = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return nullptr;
        number = number * 10 + (c - u'0');
    }
    return Item(number);
}

void CPluginsDialog::OnListNotify(WORD code) {
    if (PluginsGone()) return;
    if (!list_ || !list_->GetHwnd() || !IsWindowVisible(list_->GetHwnd())) return;
    PluginInfoPresentationInDlg* item = ItemAt(list_->GetCurSel());
    if (!item) return;
    if (code == CPluginsListBox::LBN_SELCHANGE) {
        if (item->Number() != selected_) {
            // The number is stored before the refill, as ItemHtml reads it to give the selected
            // item its fuller content. Refresh destroys the item, so it must not be used
            // afterwards.
            selected_ = item->Number();
            Refresh();
        }
    } else if (code == CPluginsListBox::LBN_DBLCLK) {
        ShowOptions(item->Descr());
    }
}

LRESULT CPluginsDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (message) {
        case WM_PAINT:
            handled = true;
            PaintBuffered(GetHwnd());
            return 0;
        case kRefreshMessage:
            handled = true;
            Refresh();
            return 0;
        case WM_COMMAND:
            // The list's notifications carry its id in the low word and the code in the high word.
            // Other commands go to the base class.
            if (LOWORD(static_cast<DWORD>(wparam)) == kList) {
                handled = true;
                OnListNotify(HIWORD(static_cast<DWORD>(wparam)));
                return 0;
            }
            break;
        default:
            break;
    }
    return DialogWindow::OnMessage(message, wparam, lparam, handled);
}

void CPluginsDialog::OnCommand(int id) {
    if (id == kClose || id == IDCANCEL) EndDialog(0);
}

// The list asks this while adding, before the item has an index, so the text is the only key. The
// digits are not checked because Fill is the source of these texts.
int CPluginsDialog::MeasureItem(const std::u16string& text, int width) {
    int number = 0;
    for (char16_t c : text) number = number * 10 + (c - u'0');
    PluginInfoPresentationInDlg* item = Item(number);
    return item ? item->Measure(width) : kMinItemHeight;
}

void CPluginsDialog::DrawItem(HDC dc, const RECT& rect, int index) {
    PluginInfoPresentationInDlg* item = ItemAt(index);
    // ItemAt reads just the dialog's own items, so it may run first; the drawing waits until the
    // plug-ins are known to be there.
    if (!item || !list_ || PluginsGone()) return;
    // The last item is always grey.
    bool odd = ((list_->GetCount() - index) % 2) != 0;
    HBRUSH b = CreateSolidBrush(odd ? kOddItem : RGB(255, 255, 255));
    FillRect(dc, &rect, b);
    DeleteObject(b);
    if (item->Number() == selected_) draw_focus_rect(dc, rect);
    item->Draw(dc, rect);
}

bool CPluginsDialog::ItemMouseMessage(int index, UINT message, WPARAM wparam, POINT point) {
    PluginInfoPresentationInDlg* item = ItemAt(index);
    if (!item || !item->View() || !list_ || PluginsGone()) return false;
    RECT r = list_->GetItemRect(index);
    // The view's top left corner in list coordinates, margin included. The point stays in list
    // coordinates too and is packed anew, because WM_SETCURSOR's own parameter holds no position.
    POINT origin{r.left + 2, r.top + 2};
    return item->View()->OnMouseMessage(
        origin, message, wparam,
        MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

std::u16string CPluginsDialog::EmptyText() {
    return unicore::load_resource_string(362);
}

void CPluginsDialog::OpenHelp(const std::u16string& file) {
    if (open_help_) open_help_(file);
}

// Also reached by a double click, so a plug-in without options is met here and simply ignored. The
// plug-in's answer is not used.
void CPluginsDialog::ShowOptions(PluginDescr& d) {
    NorvCore::INorvPluginOptionsPtr options(d.Plugin());
    if (!options) return;
    VARIANT_BOOL result = VARIANT_FALSE;
    try {
        options->OptionDialog(&result);
    } catch (...) {
        // The plug-in's own failure.
    }
}

// The manager is not tested here: the buttons ask PluginsGone first, which is true without a
// manager.
void CPluginsDialog::SetEnabled(PluginDescr& d, bool enable) {
    manager_->SetPluginEnabled(d.DescriptorPath(), enable);
    // Posted, because the call comes out of an item's own view, and a refresh at this point would
    // destroy that view while it is still running.
    if (GetHwnd()) PostMessageW(GetHwnd(), kRefreshMessage, 0, 0);
}

void CPluginsDialog::InvalidateItem(int number, const RECT& rect) {
    if (!list_ || !list_->GetHwnd()) return;
    int index = list_->FindStringExact(unicore::decimal_text(static_cast<long long>(number)));
    if (index < 0) return;
    RECT item = list_->GetItemRect(index);
    // An item scrolled above the top has an empty rectangle and needs no repaint.
    if (item.bottom <= item.top) return;
    RECT r = rect;
    // From the view's coordinates to the list's: for an item at left 1 and top 41, a rectangle
    // starting at 0, 0 moves to 3, 43.
    OffsetRect(&r, item.left + 2, item.top + 2);
    InvalidateRect(list_->GetHwnd(), &r, FALSE);
}

}  // namespace NorvShell
