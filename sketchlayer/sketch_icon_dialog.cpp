/*
 * Shows the icons of picker_ in a scrolling grid where the user selects, deletes or adds one, and
 * supplies a small control that displays a single picture. The grid is a child window whose
 * procedure forwards its messages to ListMessage, so the dialog object holds all the grid's state.
 * picker_.selected is the one record of the selection; top_row_ and columns_ turn icon indexes
 * into positions and back, and must be brought up to date when the list or its width changes. OK
 * asks the picker to take the selection, and close() reports the outcome once.
 */
#include "sketchlayer/sketch_icon_dialog.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/shell/message_box.h"
#include "platform/toolkit/draw.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/file_open_dialog.h"
#include "util/utf8.h"

namespace sketch {

using namespace NorvShell;

namespace {

constexpr char16_t kListClass[] = u"Norv_SketchIconList";

// The dialog arrives as the creation parameter and is stored at WM_NCCREATE. Messages before that,
// and WM_NCDESTROY itself, get default handling; clearing the slot keeps later ones from reaching
// the dialog.
LRESULT list_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(h, m, w, l);
    }
    auto* self = reinterpret_cast<SketchIconDialog*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (m == WM_NCDESTROY) SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    if (!self || m == WM_NCDESTROY) return DefWindowProcW(h, m, w, l);
    return self->ListMessage(h, m, w, l);
}

// The picture stretched (or not) into the rectangle, with its transparency.
void draw_picture(HDC dc, const imaging::picture& p, const RECT& to) {
    int w = to.right - to.left, h = to.bottom - to.top;
    // The pixel count must match the dimensions, because the loop below writes one output pixel
    // for each input pixel into a bitmap of width times height.
    if (p.empty() || w <= 0 || h <= 0 ||
        p.pixels.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height))
        return;
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = p.width;
    // A negative height makes the bitmap top-down. As 32-bit rows have no padding, pixel i of the
    // picture is then pixel i of the bitmap.
    info.bmiHeader.biHeight = -p.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mem && bmp && bits) {
        auto* out = static_cast<std::uint32_t*>(bits);
        for (std::size_t i = 0; i < p.pixels.size(); ++i) {
            // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by alpha. A channel
            // of 200 at alpha 128 becomes 200 * 128 / 255 = 100; at alpha 0 the whole pixel
            // becomes 0.
            std::uint32_t c = p.pixels[i], a = c >> 24;
            auto pm = [&](int shift) { return (((c >> shift) & 0xFF) * a / 255) << shift; };
            out[i] = (a << 24) | pm(16) | pm(8) | pm(0);
        }
        HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(bmp));
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, to.left, to.top, w, h, mem, 0, 0, p.width, p.height, blend);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(mem, old);
    }
    if (bmp) DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
    if (mem) DeleteDC(mem);
}

constexpr char16_t kImageClass[] = u"Norv_SketchIconImage";

// Each image window owns a heap picture, made empty at WM_NCCREATE and deleted at WM_NCDESTROY.
// Until SetIconImage fills it, only the background and frame are drawn.
LRESULT image_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* pic = reinterpret_cast<imaging::picture*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    switch (m) {
        case WM_NCCREATE:
            SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new imaging::picture));
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            delete pic;
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r;
            GetClientRect(h, &r);
            FillSysColor(dc, r, COLOR_BTNFACE);
            xtp_draw::frame(dc, r, RGB(160, 160, 160));
            if (pic) {
                RECT work{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
                draw_picture(dc, *pic, FitPicture(pic->width, pic->height, work));
            }
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

HWND CreateIconImage(HWND parent, int id, const RECT& rect) {
    static bool registered = false;
    if (!registered) {
        RegisterDialogClass(kImageClass, image_proc);
        registered = true;
    }
    return CreateWindowExW(0, kImageClass, u"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           nullptr, nullptr);
}

// Gives null for a window of another class. The picture belongs to the window: the pointer is good
// until the window is destroyed, and SetIconImage changes what it points to.
const imaging::picture* IconImagePicture(HWND image) {
    char16_t cls[64] = {};
    if (!image || !GetClassNameW(image, cls, 63) || std::u16string(cls) != kImageClass) return nullptr;
    return reinterpret_cast<imaging::picture*>(GetWindowLongPtrW(image, GWLP_USERDATA));
}

void SetIconImage(HWND image, const imaging::picture& picture) {
    // Casting const away is allowed here because image_proc created the picture as a non-const
    // object.
    auto* pic = const_cast<imaging::picture*>(IconImagePicture(image));
    if (!pic) return;
    *pic = picture;
    InvalidateRect(image, nullptr, FALSE);
}

SketchIconDialog::~SketchIconDialog() = default;

// picker_ is not reset, so the dialog opens on whatever selection it already holds.
bool SketchIconDialog::Open(HWND owner, std::function<void(bool)> done) {
    done_ = std::move(done);
    accepted_ = closing_ = false;
    if (!CreateWithOwnerWaiting(owner)) return false;
    // The list takes the keyboard once the dialog shows (showing it gives
    // the focus to the dialog's window).
    SetFocus(list_);
    return true;
}

std::u16string SketchIconDialog::Caption() const {
    return u"Выбор значка";
}

SIZE SketchIconDialog::InitialSize() const {
    return SIZE{414, 329};
}

bool SketchIconDialog::OnInitDialog() {
    HWND h = GetHwnd();
    static bool registered = false;
    if (!registered) {
        // Double clicks take the icon.
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = list_proc;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
        wc.lpszClassName = kListClass;
        RegisterClassExW(&wc);
        registered = true;
    }
    // Passing this lets list_proc find the dialog. Messages such as WM_SIZE reach ListMessage
    // before this call returns, so ListMessage sets list_ itself.
    list_ = CreateWindowExW(0, kListClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 414, kListHeight, h,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(kList)), nullptr, this);
    columns_ = ColumnsForWidth(414, kThumbnailSize, columns_);
    CreateDialogLink(h, kLoadFile, u"Добавить из файла", u"", RECT{8, 300, 160, 318}, RGB(0, 0, 255),
                     RGB(0, 0, 255));
    CreateDialogButton(h, kOk, u"ОК", RECT{246, 296, 326, 320}, true);
    CreateDialogButton(h, kCancel, u"Отмена", RECT{330, 296, 406, 320}, false);
    CenterOverOwner();
    // Comes after columns_ is known, since ScrollTo divides by it. A selection of -1 leaves the
    // grid at its current row.
    ScrollTo(picker_.selected);
    return true;
}

// Rounds up so a part-filled last row counts: 9 icons in 4 columns give (9 + 3) / 4 = 3 rows.
int SketchIconDialog::rows() const {
    int n = static_cast<int>(picker_.thumbnails().size());
    return columns_ > 0 ? (n + columns_ - 1) / columns_ : 0;
}

int SketchIconDialog::visible_rows() const {
    return std::max(1, kListHeight / kThumbnailSize);
}

// The row is relative to top_row_, so cells scrolled off the top get negative y. With 4 columns
// and top_row_ 1, index 9 lies in column 1 of the second row shown. columns_ must not be zero.
RECT SketchIconDialog::CellRect(int index) const {
    int col = index % columns_, row = index / columns_ - top_row_;
    int x = col * kThumbnailSize, y = row * kThumbnailSize;
    return RECT{x, y, x + kThumbnailSize, y + kThumbnailSize};
}

// The inverse of CellRect. It gives -1 for the strip right of the last column and for empty places
// after the last icon.
int SketchIconDialog::IndexAt(POINT p) const {
    if (p.x < 0 || p.y < 0 || p.x >= columns_ * kThumbnailSize) return -1;
    int index = (p.y / kThumbnailSize + top_row_) * columns_ + p.x / kThumbnailSize;
    return index < static_cast<int>(picker_.thumbnails().size()) ? index : -1;
}

void SketchIconDialog::ScrollTo(int index) {
    if (index < 0) return;
    int row = index / columns_;
    // Whole rows only: the last one that fits fully is the last shown.
    int shown = std::max(1, kListHeight / kThumbnailSize);
    // Moves no further than needed: with 3 rows shown from row 0, going to row 5 makes row 3 the
    // top.
    if (row < top_row_) top_row_ = row;
    if (row >= top_row_ + shown) top_row_ = row - shown + 1;
    if (list_) InvalidateRect(list_, nullptr, FALSE);
}

// Ignores an index outside the list, which lets the key handling pass -1 or 0 when there are no
// icons.
void SketchIconDialog::select(int index) {
    if (index < 0 || index >= static_cast<int>(picker_.thumbnails().size())) return;
    picker_.selected = index;
    ScrollTo(index);
}

void SketchIconDialog::paint_list(HDC dc) {
    RECT client;
    GetClientRect(list_, &client);
    xtp_draw::fill(dc, client, GetSysColor(COLOR_WINDOW));
    const auto& thumbs = picker_.thumbnails();
    int first = top_row_ * columns_;
    // One row beyond the full ones is included, so a row cut off by the bottom edge is still
    // drawn.
    int last = std::min(static_cast<int>(thumbs.size()), first + (visible_rows() + 1) * columns_);
    for (int i = first; i < last; ++i) {
        RECT cell = CellRect(i);
        bool selected = i == picker_.selected;
        COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
        xtp_draw::fill(dc, cell, back);
        RECT work{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        const imaging::picture& p = thumbs[static_cast<std::size_t>(i)].picture;
        RECT to = FitPicture(p.width, p.height, work);
        draw_picture(dc, p, to);
        // The black frame depends on the focus, which is why ListMessage repaints on WM_SETFOCUS
        // and WM_KILLFOCUS.
        if (selected && GetFocus() == list_) {
            RECT f = cell;
            InflateRect(&f, -1, -1);
            xtp_draw::frame(dc, f, RGB(0, 0, 0));
        }
    }
}

LRESULT SketchIconDialog::ListMessage(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (!list_) list_ = h;  // messages of its creation
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(list_, &ps);
            paint_list(dc);
            EndPaint(list_, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            SetFocus(list_);
            int i = IndexAt(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
            if (i >= 0) select(i);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            // The first click of the pair has already selected the icon. The command is posted so
            // that this message finishes before the dialog closes and takes the list with it.
            if (IndexAt(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}) >= 0) PostMessageW(GetHwnd(), WM_COMMAND, kOk, 0);
            return 0;
        }
        case WM_RBUTTONUP:
            context_menu(GET_X_LPARAM(l), GET_Y_LPARAM(l));
            return 0;
        case WM_MOUSEWHEEL: {
            // The wheel distance is signed, but HIWORD yields an unsigned value; without the cast,
            // turning down would look positive. Each message scrolls one row, whatever the
            // distance.
            int delta = static_cast<short>(HIWORD(w));
            int most = std::max(0, rows() - visible_rows());
            top_row_ = std::clamp(top_row_ + (delta > 0 ? -1 : 1), 0, most);
            InvalidateRect(list_, nullptr, FALSE);
            return 0;
        }
        case WM_KEYDOWN: {
            // Up and Down stay put when the target cell does not exist: with 6 icons in 4 columns,
            // Down from index 3 would be 7, so 3 remains.
            int n = static_cast<int>(picker_.thumbnails().size()), s = picker_.selected;
            switch (w) {
                case VK_LEFT: select(std::max(0, s - 1)); return 0;
                case VK_RIGHT: select(std::min(n - 1, s + 1)); return 0;
                case VK_UP: select(s - columns_ >= 0 ? s - columns_ : s); return 0;
                case VK_DOWN: select(s + columns_ < n ? s + columns_ : s); return 0;
                case VK_HOME: select(0); return 0;
                case VK_END: select(n - 1); return 0;
                default: break;
            }
            // The list has the focus, so keys it does not use are handed on to the dialog's
            // window.
            return SendMessageW(GetHwnd(), m, w, l);
        }
        case WM_GETDLGCODE:
            return 0x0001;  // the arrows
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(list_, nullptr, FALSE);
            return 0;
        case WM_SIZE: {
            RECT r;
            GetClientRect(list_, &r);
            columns_ = ColumnsForWidth(r.right - r.left, kThumbnailSize, columns_);
            InvalidateRect(list_, nullptr, FALSE);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}

void SketchIconDialog::context_menu(int x, int y) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING | (picker_.CanDelete() ? MF_ENABLED : MF_GRAYED), kMenuDelete, u"Удалить");
    POINT at{x, y};
    ClientToScreen(list_, &at);
    // TPM_RETURNCMD returns the chosen id instead of sending WM_COMMAND, and 0 when the menu is
    // dismissed. The position must be in screen coordinates, hence the conversion above.
    UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, list_, nullptr));
    DestroyMenu(menu);
    if (chosen == kMenuDelete && picker_.CanDelete()) {
        picker_.DeleteSelected();
        // Deleting the last icon would leave the selection past the end, so it steps back to the
        // new last one, or to -1 when the list is empty.
        if (picker_.selected >= static_cast<int>(picker_.thumbnails().size()))
            picker_.selected = static_cast<int>(picker_.thumbnails().size()) - 1;
        // A shorter list may have fewer rows to scroll through; this keeps the grid from showing
        // blank rows below the end.
        top_row_ = std::min(top_row_, std::max(0, rows() - visible_rows()));
        InvalidateRect(list_, nullptr, FALSE);
    }
}

void SketchIconDialog::add_from_file() {
    FileOpenRequest request;
    request.default_extension = u"png";
    request.filter = u"Все поддерживаемые форматы (*.png;*.gif;*.ico;*.jpg;*.bmp)|*.png;*.gif;*.ico;*.jpg;*.bmp|";
    std::u16string path;
    if (!ShowFileOpenDialog(GetHwnd(), request, path)) return;
    std::string file = unicore::to_utf8(path), error;
    if (!picker_.AddUserIcon(file, error)) {
        platform::message_box("Ошибка", error, platform::MB_OK | platform::MB_ICONERROR, GetHwnd());
        return;
    }
    // The added icon (or the one it replaced) is selected and shown.
    std::string name = file.substr(file.find_last_of('/') + 1);
    // The search starts after the built-in icons, so one of those with the same file name is not
    // selected by mistake.
    const auto& thumbs = picker_.thumbnails();
    for (int i = kBuiltinIconCount; i < static_cast<int>(thumbs.size()); ++i)
        if (thumbs[static_cast<std::size_t>(i)].filename == name) select(i);
    InvalidateRect(list_, nullptr, FALSE);
}

// Runs its body once per Open. accepted_ is set before done runs, so the callback can read it, and
// done_ is moved out first so that no member is needed after EndDialog.
void SketchIconDialog::close(bool accepted) {
    if (closing_) return;
    closing_ = true;
    accepted_ = accepted;
    std::function<void(bool)> done = std::move(done_);
    EndDialog(accepted ? IDOK : IDCANCEL);
    if (done) done(accepted);
}

void SketchIconDialog::OnCommand(int id) {
    switch (id) {
        // OK closes the dialog either way; when TakeSelection returns false, done hears the same
        // answer as for Cancel.
        case kOk:
        case IDOK:
            // Without a selection nothing is taken.
            close(picker_.TakeSelection());
            break;
        case kCancel:
        case IDCANCEL:
            close(false);
            break;
        // The dialog stays open after adding a file, so the new icon still has to be confirmed
        // with OK.
        case kLoadFile:
            add_from_file();
            break;
        default:
            break;
    }
}

}  // namespace sketch
