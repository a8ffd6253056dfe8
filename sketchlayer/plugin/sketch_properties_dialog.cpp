/*
 * Edits the properties of one node of the layers' tree: a folder, a group, a point, a line or a
 * polygon. Edit keeps pointers to the node's copy and opens the window, OnInitDialog builds the
 * controls its kind needs, and OnCommand and OnMessage route what the user does. A map object also
 * gets a drawing tool on the map, which shows colours, width and icon as they are chosen and sends
 * the first point's position back to the coordinate fields. The copy is written in save, after its
 * checks, and both saving and cancelling end in close, which calls the caller's callback.
 */
#include "sketchlayer/plugin/sketch_properties_dialog.h"

#include <algorithm>
#include <string>

#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/toolkit/draw.h"
#include "platform/toolkit/tooltip.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/file_open_dialog.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/sketch_color_dialog.h"
#include "sketchlayer/sketch_font_dialog.h"
#include "sketchlayer/sketch_ui_coords.h"
#include "sketchlayer/sketch_ui_tree_pictures.h"
#include "util/utf8.h"

namespace sketch {

using namespace NorvShell;

namespace {

// Any kind that is neither a point nor a line comes out as a polygon, so a caller has to rule out
// folders and groups first, as make_tool does with map_object.
SketchToolKind tool_kind(UIKind kind) {
    return kind == UIKind::Point ? SketchToolKind::Point
           : kind == UIKind::Line ? SketchToolKind::Line
                                  : SketchToolKind::Polygon;
}

bool map_object(UIKind kind) {
    return kind == UIKind::Point || kind == UIKind::Line || kind == UIKind::Polygon;
}

// What "Авто" stands for in the colour selectors: a new folder's line and
// fill colours.
constexpr COLORREF kAutoLineColor = 153;
// A COLORREF keeps red in its lowest byte: 153 is 0x000099, red 153 with no green or blue, and
// 0x99FFFF is red 255, green 255, blue 153.
constexpr COLORREF kAutoFillColor = 0x99FFFF;

std::u16string decimal(int v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// The width typed: an integer of at least 1, none otherwise.
bool parse_width(const std::u16string& text, int& out) {
    // Three characters at most keep the value within 999, so the sum cannot overflow. "007" gives
    // 7, while "000", "-1" and "2 " are refused. A refused text leaves out untouched, which lets
    // the callers keep the width they had.
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    if (v < 1) return false;
    out = v;
    return true;
}

// The tree picture: 16 x 16 under the hand cursor; a left click is the
// parent's command kTreePicture, a right click its context menu there.
constexpr const char16_t* kTreePictureClass = u"NorvSketchTreePicture";

// The tree picture's state: the picture shown and its hint.
struct TreePictureState {
    // Kept at its full size; WM_PAINT makes the small one from it.
    imaging::picture picture;
    CXTPToolTipContext tips;
};

// The state hangs on the window's user data from WM_NCCREATE to WM_NCDESTROY. Messages that come
// before it is set find null, so each use of state or pic tests for it.
LRESULT tree_picture_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* state = reinterpret_cast<TreePictureState*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    imaging::picture* pic = state ? &state->picture : nullptr;
    if (state && (m == WM_MOUSEMOVE || m == WM_MOUSELEAVE || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN)) {
        state->tips.RelayEvent(h, m, w, l, [h](POINT) {
            XTPToolInfo info;
            // The whole client area is one hint, so one constant id is enough.
            info.id = 1;
            GetClientRect(h, &info.rect);
            info.text = kTreePictureHint;
            return info;
        });
    }
    switch (m) {
        case WM_NCCREATE:
            // The message still goes on to DefWindowProcW below, whose answer lets the creation of
            // the window continue.
            SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TreePictureState));
            break;
        case WM_NCDESTROY:
            // Cleared before the delete, so tree_picture_state finds null from here on and not a
            // freed object.
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            delete state;
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r{};
            GetClientRect(h, &r);
            FillSysColor(dc, r, COLOR_BTNFACE);
            if (pic && !pic->empty()) {
                imaging::picture small = TreePictureOf(*pic);
                for (int y = 0; y < small.height && y < r.bottom; ++y)
                    for (int x = 0; x < small.width && x < r.right; ++x) {
                        std::uint32_t p = small.at(x, y), a = p >> 24;
                        // Nothing is blended: a pixel with alpha 128 or more is drawn solid, one
                        // with 127 or less leaves the button face painted above.
                        if (a < 128) continue;
                        SetPixel(dc, x, y, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
                    }
            }
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // WM_PAINT covers the whole client area itself, so the background is reported as
            // erased to avoid flicker.
            return 1;
        case WM_LBUTTONUP:
            // Sent in the form of a button's click, so it reaches OnCommand as kTreePicture and
            // opens the icon picker for the tree picture.
            SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
            return 0;
        case WM_RBUTTONUP: {
            POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // WM_CONTEXTMENU carries screen coordinates, and tree_picture_menu hands them to the
            // popup menu as they are.
            ClientToScreen(h, &at);
            SendMessageW(GetParent(h), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(at.x, at.y));
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}

// An up-down beside a time field: a click on its upper half is the
// parent's command with the notification 1 (up), on its lower half 2 (down).
constexpr const char16_t* kUpDownClass = u"NorvSketchUpDown";

LRESULT up_down_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r{};
            GetClientRect(h, &r);
            bool on = IsWindowEnabled(h);
            COLORREF face = GetSysColor(COLOR_BTNFACE), edge = RGB(160, 160, 160);
            COLORREF sign = on ? RGB(0, 0, 0) : RGB(160, 160, 160);
            // The click test below splits the control at the same height, so the two have to
            // change together. With an odd height the lower half gets the extra row: 21 splits
            // into 10 and 11.
            int mid = r.bottom / 2;
            RECT up{0, 0, r.right, mid}, down{0, mid, r.right, r.bottom};
            xtp_draw::fill(dc, r, face);
            xtp_draw::frame(dc, up, edge);
            xtp_draw::frame(dc, down, edge);
            xtp_draw::arrow(dc, up, sign, 2);
            xtp_draw::arrow(dc, down, sign, 0);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN: {
            if (!IsWindowEnabled(h)) return 0;
            RECT r{};
            GetClientRect(h, &r);
            // In a control 20 high, y 0 to 9 gives 1 and y 10 to 19 gives 2. The parent's
            // OnMessage turns these codes into a step of +1 or -1.
            WORD code = GET_Y_LPARAM(l) < r.bottom / 2 ? 1 : 2;
            SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
            return 0;
        }
        case WM_ENABLE:
            // The arrows are painted grey while the control is disabled, so a change of state
            // needs a new paint.
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}

// The window class is registered at the first call and serves the later ones. The id travels in
// the menu argument, which for a child window is its control id; OnMessage finds the time field
// from it.
HWND create_up_down(HWND parent, int id, const RECT& r) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = up_down_proc;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
        wc.lpszClassName = kUpDownClass;
        RegisterClassExW(&wc);
        registered = true;
    }
    return CreateWindowExW(0, kUpDownClass, u"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                           nullptr);
}

HWND create_tree_picture(HWND parent, int id, const RECT& r) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = tree_picture_proc;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
        wc.lpszClassName = kTreePictureClass;
        RegisterClassExW(&wc);
        registered = true;
    }
    return CreateWindowExW(0, kTreePictureClass, u"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                           nullptr);
}

}  // namespace

namespace {

// Null as well for a control that does not exist, so the callers need no test of the window
// before.
TreePictureState* tree_picture_state(HWND w) {
    return w ? reinterpret_cast<TreePictureState*>(GetWindowLongPtrW(w, GWLP_USERDATA)) : nullptr;
}

}  // namespace

// The pointer leads into the control's own state: it is good only while that window exists, and
// set_tree_picture replaces what it points to.
const imaging::picture* SketchPropertiesDialog::TreePictureShown() const {
    TreePictureState* state = tree_picture_state(GetDlgItem(GetHwnd(), kTreePicture));
    return state ? &state->picture : nullptr;
}

const CXTPToolTipContext* SketchPropertiesDialog::tree_picture_tips() const {
    TreePictureState* state = tree_picture_state(GetDlgItem(GetHwnd(), kTreePicture));
    return state ? &state->tips : nullptr;
}

int SketchPropertiesDialog::default_tree_index() const {
    if (!proxy_) return 0;
    if (proxy_->kind == UIKind::Folder && proxy_->special) return kNotesFolderImageIndex;
    // A point in the notes folder is a note.
    if (proxy_->kind == UIKind::Point && parent_ && parent_->special) return kNoteImageIndex;
    // The kind's number is used as the picture's index, so the order of UIKind and the order of
    // the panel's default pictures have to agree.
    return static_cast<int>(proxy_->kind);
}

// Takes either a default index with an empty file name, or -1 with the file of a picture of its
// own. Index and name are stored even when the control is missing, because save reads them from
// the members and not from the window.
void SketchPropertiesDialog::set_tree_picture(int index, const std::string& file, imaging::picture picture) {
    tree_index_ = index;
    tree_file_ = file;
    HWND w = GetDlgItem(GetHwnd(), kTreePicture);
    if (TreePictureState* state = tree_picture_state(w)) {
        state->picture = std::move(picture);
        InvalidateRect(w, nullptr, FALSE);
    }
}

void SketchPropertiesDialog::tree_picture_menu(POINT screen) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kMenuDefaultTreePicture, u"По умолчанию");
    // Only a point has an icon to take.
    if (proxy_ && proxy_->kind == UIKind::Point)
        AppendMenuW(menu, MF_STRING | (icon_picture_.empty() ? MF_GRAYED : MF_ENABLED), kMenuTreeFromIcon,
                    u"Дублировать пиктограмму");
    // TPM_RETURNCMD makes the call return the chosen item instead of sending a command; 0 means
    // the menu was dismissed and matches neither branch below.
    UINT chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, GetHwnd(), nullptr));
    DestroyMenu(menu);
    // The menu runs its own message loop, and the dialog may have been closed during it.
    if (closing_) return;
    if (chosen == kMenuDefaultTreePicture) {
        int index = default_tree_index();
        set_tree_picture(index, std::string(), PanelPicture(index));
    } else if (chosen == kMenuTreeFromIcon && !icon_picture_.empty()) {
        // The file name and the picture are copied as they are now; an icon chosen later does not
        // change the tree picture.
        set_tree_picture(-1, icon_.file, icon_picture_);
    }
}

SketchPropertiesDialog::~SketchPropertiesDialog() {
    // The tool leaves the map before the dialog goes.
    tool_.reset();
}

bool SketchPropertiesDialog::Edit(HWND owner, TUIProxy& proxy, const TUIFolder* parent,
                                  std::shared_ptr<sketch_plugin::ToolHost> host,
                                  std::function<void(bool accepted)> closed) {
    // Only pointers are kept: the copy and the parent folder have to outlive the dialog, and the
    // tool reads the copy's points through this pointer too.
    proxy_ = &proxy;
    parent_ = parent;
    host_ = std::move(host);
    closed_ = std::move(closed);
    accepted_ = false;
    // close leaves closing_ set, and with it set OnCommand ignores everything, so it is cleared
    // before the window is made again.
    closing_ = false;
    return Create(owner);
}

std::u16string SketchPropertiesDialog::Caption() const {
    return proxy_ ? unicore::from_utf8(PropertiesCaption(proxy_->kind)) : std::u16string();
}

SIZE SketchPropertiesDialog::InitialSize() const {
    // It opens with the settings closed.
    return SIZE{kDialogWidth, kCollapsedHeight};
}

int SketchPropertiesDialog::ExtendedHeight() const {
    bool folder = proxy_ && (proxy_->kind == UIKind::Folder || proxy_->kind == UIKind::Group);
    // A folder's or group's settings start lower, because the row of "Скрыть вложения" stands
    // above them.
    return (folder ? kFolderSettingsTop : kSettingsTop) + kSettingsHeight + kButtonsHeight;
}

// Lists the direct children only. OnInitDialog compares two such lists to find the controls made
// between them.
std::vector<HWND> SketchPropertiesDialog::children_of(HWND h) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

// The check box is the only record of the state; there is no member that could disagree with it.
bool SketchPropertiesDialog::extended() const {
    return SendMessageW(GetDlgItem(GetHwnd(), kExtend), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Sets the check box as well, so ShowPage can open the settings without a click. The controls, the
// buttons and the tab control must exist already.
void SketchPropertiesDialog::set_extended(bool on) {
    HWND h = GetHwnd();
    SendMessageW(GetDlgItem(h, kExtend), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    bool folder = proxy_ && (proxy_->kind == UIKind::Folder || proxy_->kind == UIKind::Group);
    if (HWND inclusion = GetDlgItem(h, kInclusion)) ShowWindow(inclusion, on && folder ? SW_SHOW : SW_HIDE);
    // Closed: the settings leave the dialog, the buttons come up under
    // the check box.
    ShowWindow(GetDlgItem(h, kSettingsGroup), on ? SW_SHOW : SW_HIDE);
    ShowWindow(tabs_.GetSafeHwnd(), on ? SW_SHOW : SW_HIDE);
    // The pages' controls are children of the dialog, not of the tab control, so they do not
    // follow its visibility by themselves.
    tabs_.ShowPages();
    int height = on ? ExtendedHeight() : kCollapsedHeight;
    RECT window{};
    GetWindowRect(h, &window);
    // Only the height changes; the upper left corner stays where the user has moved the dialog.
    SetWindowPos(h, nullptr, 0, 0, window.right - window.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The buttons stand 8 pixels below the top of the bottom strip, whose place depends on the
    // height just set.
    int buttons = height - kButtonsHeight + 8;
    MoveWindow(GetDlgItem(h, kSave), 206, buttons, 88, 26, TRUE);
    MoveWindow(GetDlgItem(h, kCancel), 300, buttons, 86, 26, TRUE);
    InvalidateRect(h, nullptr, TRUE);
}

void SketchPropertiesDialog::ShowPage(int page) {
    // A page is invisible while the settings are closed, so they are opened first.
    if (!extended()) set_extended(true);
    tabs_.SetCurSel(page);
}

bool SketchPropertiesDialog::CoordHost::Ask(const std::string& question) {
    return platform::message_box(kCoordWarningCaption, question,
                                 platform::MB_YESNO | platform::MB_ICONWARNING, d_.GetHwnd()) == platform::IDYES;
}

void SketchPropertiesDialog::CoordHost::FormatError(const std::string& message) {
    platform::message_box(kCoordErrorCaption, message, platform::MB_OK | platform::MB_ICONERROR, d_.GetHwnd());
}

// Brings the frame's texts into the fields; the other direction runs through the fields' on_change
// handlers and once more through save.
void SketchPropertiesDialog::show_coords() {
    if (!coords_) return;
    latitude_.SetText(coords_->latitude);
    longitude_.SetText(coords_->longitude);
}

bool SketchPropertiesDialog::is_shape() const {
    return proxy_ && (proxy_->kind == UIKind::Line || proxy_->kind == UIKind::Polygon);
}

// The order of creation matters here: each settings page is built in one run and then handed to
// the tab control through page_windows. A control created between two runs would be taken for part
// of the next page.
bool SketchPropertiesDialog::OnInitDialog() {
    // Over the window that opened it (nothing places a dialog for us).
    CenterOverOwner();
    HWND h = GetHwnd();
    TUIProxy& p = *proxy_;
    name_.Create(h, RECT{18, 28, 350, 48}, kName);
    // The node's picture in the layers' tree, beside the name: the copy's
    // own picture, else the default of its index, else of its kind.
    create_tree_picture(h, kTreePicture, RECT{358, 30, 374, 46});
    // The file counts only when the index is outside the defaults; with index 0 and a file name
    // the default picture 0 is shown. A file that gives no picture falls back to the default of
    // the kind, and saving then stores that default.
    if (!p.tree_picture_file.empty() && (p.tree_image_index < 0 || p.tree_image_index >= kDefaultTreePictureCount)) {
        imaging::picture own = picture_of(p.tree_picture_file);
        if (!own.empty())
            set_tree_picture(-1, p.tree_picture_file, std::move(own));
        else
            set_tree_picture(default_tree_index(), std::string(), PanelPicture(default_tree_index()));
    } else if (p.tree_image_index >= 0 && p.tree_image_index < kDefaultTreePictureCount) {
        set_tree_picture(p.tree_image_index, std::string(), PanelPicture(p.tree_image_index));
    } else {
        set_tree_picture(default_tree_index(), std::string(), PanelPicture(default_tree_index()));
    }
    std::string name = p.name;
    // The proposed name depends on the parent folder; without a parent an empty name stays empty.
    if (name.empty() && parent_) name = DefaultObjectName(p.kind, *parent_);
    name_.SetText(unicore::from_utf8(name));
    CreateDialogGroupBox(h, kNameGroup, u"Имя объекта", RECT{8, 8, 386, 58});
    bool folder = p.kind == UIKind::Folder || p.kind == UIKind::Group;
    // "Расширенные настройки" opens the settings below; a folder's or
    // group's "Скрыть вложения" shows with them.
    CreateDialogCheckBox(h, kExtend, u"Расширенные настройки", RECT{12, 64, 250, 82});
    if (folder) {
        HWND inclusion = CreateDialogCheckBox(h, kInclusion, u"Скрыть вложения", RECT{12, 92, 250, 110}, false);
        SendMessageW(inclusion, BM_SETCHECK, p.hide_nested ? BST_CHECKED : BST_UNCHECKED, 0);
    }

    // The settings: a page control of the description, the style, the
    // position and the update; each page's controls are the dialog's own
    // children, which the tab control shows while their tab is current.
    const int settings_top = folder ? kFolderSettingsTop : kSettingsTop;
    tabs_.Create(h, RECT{8, settings_top + 16, 386, settings_top + kSettingsHeight - 6}, kSettingsTabs);
    for (const char16_t* caption : {u"Описание", u"Стиль", u"Координаты", u"Обновление"}) tabs_.AddItem(caption);
    const int page_top = tabs_.GetPageRect().top + 6;
    const int page_bottom = tabs_.GetPageRect().bottom - 6;
    // Taken after the tab control is made, so neither it nor the controls above it are counted as
    // part of the first page.
    std::vector<HWND> known = children_of(h);
    // Returns the children that have appeared since the last call and makes the present list the
    // new base. After the description page it returns that page's label and edit field, and the
    // next call leaves them out.
    auto page_windows = [&] {
        std::vector<HWND> now = children_of(h), made;
        for (HWND c : now)
            if (std::find(known.begin(), known.end(), c) == known.end()) made.push_back(c);
        known = std::move(now);
        return made;
    };

    // The description: plain text (HTML may be typed), several lines.
    CreateDialogLabel(h, kDescriptionLabel, u" Описание можно вводить в HTML", RECT{18, page_top, 376, page_top + 16});
    description_.Create(h, RECT{18, page_top + 18, 376, page_bottom}, kDescription);
    // A description longer than the field's usual limit is kept whole.
    description_.SetLimit(std::max(kDescriptionLimit, p.description.size() + 1));
    description_.SetText(unicore::from_utf8(p.description));
    tabs_.SetItemWindows(kDescriptionPage, page_windows());
    // The style page's rows start here.
    const int d = page_top - 16;

    if (is_shape()) {
        bool poly = p.kind == UIKind::Polygon;
        CreateDialogLabel(h, kLineColorLabel, poly ? u"Цвет контура" : u"Цвет линии", RECT{18, d + 24, 130, d + 40});
        CreateColorSelector(h, kLineColor, RECT{136, d + 20, 196, d + 42}, p.line_color, kAutoLineColor);
        CreateDialogLabel(h, kWidthLabel, u"Толщина", RECT{18, d + 52, 130, d + 68});
        width_.Create(h, RECT{136, d + 49, 176, d + 69}, kWidth);
        width_.SetText(decimal(p.line_width));
        // Set after the field has its text, so filling it cannot start a preview while the dialog
        // is half built.
        width_.on_change = [this] { preview(); };
        if (poly) {
            CreateDialogLabel(h, kFillColorLabel, u"Цвет заливки", RECT{18, d + 82, 130, d + 98});
            CreateColorSelector(h, kFillColor, RECT{136, d + 78, 196, d + 100}, p.fill_color, kAutoFillColor);
            // The order follows fill_type: 0 the outline, 1 both, 2 the area. fill_kind finds the
            // buttons as kFillContour + k, so their ids have to stay consecutive in this order.
            HWND kinds[3] = {
                CreateDialogRadioButton(h, kFillContour, u"Контур", RECT{18, d + 108, 250, d + 126}, true),
                CreateDialogRadioButton(h, kFillBoth, u"Контур + Область", RECT{18, d + 128, 250, d + 146}, false),
                CreateDialogRadioButton(h, kFillArea, u"Область", RECT{18, d + 148, 250, d + 166}, false)};
            // A fill type out of range, such as 7, selects "Контур + Область" instead of reading
            // past the array.
            SendMessageW(kinds[p.fill_type >= 0 && p.fill_type <= 2 ? p.fill_type : 1], BM_SETCHECK, BST_CHECKED, 0);
        }
    }
    // The label (all map objects and folders), the icon (points and
    // folders) and, for folders and groups, their line, fill and scale.
    int style_bottom = d;
    if (folder) {
        int y = d + 16;
        CreateDialogLabel(h, kLineColorLabel, u"Цвет линии", RECT{18, y + 4, 130, y + 20});
        CreateColorSelector(h, kLineColor, RECT{136, y, 196, y + 22}, p.line_color, kAutoLineColor);
        CreateDialogLabel(h, kWidthLabel, u"Толщина", RECT{210, y + 4, 270, y + 20});
        // No preview is attached here: a folder has no tool on the map that could show the width.
        width_.Create(h, RECT{276, y + 1, 316, y + 21}, kWidth);
        width_.SetText(decimal(p.line_width));
        CreateDialogLabel(h, kFillColorLabel, u"Цвет заливки", RECT{18, y + 34, 130, y + 50});
        CreateColorSelector(h, kFillColor, RECT{136, y + 30, 196, y + 52}, p.fill_color, kAutoFillColor);
        fill_type_.Create(h, RECT{210, y + 31, 376, y + 52}, kFillTypeList, false);
        fill_type_.SetItems({u"Контур", u"Контур + Область", u"Область"});
        // The list's order is the fill type itself, and save stores the selected index as it is.
        fill_type_.SetCurSel(p.fill_type >= 0 && p.fill_type <= 2 ? p.fill_type : 1);
    }
    if (map_object(p.kind) || folder) {
        // The row starts below what its kind has above it: a polygon's radio buttons end at d +
        // 166, so shapes start at d + 172; a folder's second row ends at d + 68, so folders start
        // at d + 76; a point has nothing above and starts at d + 16. A line takes the polygon's
        // place.
        int y = is_shape() ? d + 172 : folder ? d + 76 : d + 16;
        CreateDialogLabel(h, kLabelColorLabel, u"Цвет подписи", RECT{18, y + 4, 130, y + 20});
        CreateColorSelector(h, kLabelColor, RECT{136, y, 196, y + 22}, p.label.color, 0);
        CreateDialogButton(h, kFontButton, u"...", RECT{204, y, 226, y + 22}, false);
        // The font's name and size live in these members; the sample only shows them, and save
        // reads the members.
        label_font_ = p.label.font;
        label_size_ = p.label.size;
        SetFontSample(CreateFontSample(h, kFontSample, RECT{234, y, 376, y + 22}), label_font_, label_size_);
        // style_bottom carries the top of the next row. For a point the label row is at d + 16,
        // the check box moves it to d + 70, where the icon goes, and after the icon it is d + 114.
        // For a folder the icon is at d + 104 and the scale row at d + 148.
        style_bottom = y + 28;
        if (!folder) {
            HWND hidden = CreateDialogCheckBox(h, kLabelHidden, u"Скрыть подпись", RECT{18, y + 28, 250, y + 46});
            SendMessageW(hidden, BM_SETCHECK, p.label.hidden ? BST_CHECKED : BST_UNCHECKED, 0);
            style_bottom = y + 54;
        }
        if (p.kind == UIKind::Point || folder) {
            int iy = style_bottom;
            CreateDialogLabel(h, kIconLabel, u"Значок", RECT{18, iy + 10, 130, iy + 26});
            CreateIconImage(h, kIconImage, RECT{136, iy, 172, iy + 36});
            CreateDialogButton(h, kIconChoose, u"Выбрать", RECT{180, iy + 6, 262, iy + 30}, false);
            style_bottom = iy + 44;
        }
        if (folder) {
            int fy = style_bottom;
            HWND always = CreateDialogCheckBox(h, kShowAlways, u"Отображать всегда", RECT{18, fy + 2, 200, fy + 20});
            SendMessageW(always, BM_SETCHECK, p.show_always ? BST_CHECKED : BST_UNCHECKED, 0);
            show_type_.Create(h, RECT{210, fy, 376, fy + 21}, kShowTypeList, false);
            show_type_.SetItems({u"В масштабе города", u"В масштабе района", u"В масштабе улицы", u"В масштабе дома"});
            show_type_.SetCurSel(p.show_type >= 0 && p.show_type <= 3 ? p.show_type : 0);
            // The scale counts only while the folder is not shown always.
            show_type_.SetEnabled(!p.show_always);
            CreateDialogLink(h, kApplyToNested, u"Применить ко всем вложенным", u"", RECT{18, fy + 28, 250, fy + 44},
                             RGB(0, 0, 255), RGB(0, 0, 255));
            // Carried over from the copy; the link can only raise it, and save writes it back.
            apply_to_nested_ = p.apply_to_nested;
            style_bottom = fy + 52;
        }
        // An object without an icon of its own starts with the first icon
        // of the collection (the pin).
        icon_ = p.icon.file.empty() ? IconWithHotSpot(BuiltinIcons().front().tag, 0, 1) : p.icon;
        // Empty when the file is not found; the name in icon_ is kept all the same, so saving does
        // not lose it.
        icon_picture_ = picture_of(icon_.file);
        if (HWND image = GetDlgItem(h, kIconImage)) SetIconImage(image, icon_picture_);
    }
    tabs_.SetItemWindows(kStylePage, page_windows());
    if (map_object(p.kind)) {
        // The position by coordinates or (a point only) by an address; a
        // line's and a polygon's fields show their first point.
        int top = page_top - 6;
        // Made for map objects only, so a null coords_ means a folder or a group in the rest of
        // the class.
        coords_ = std::make_unique<SketchCoordFrame>(address, coord_host_);
        // The fields show the first point (the copy is left as it is).
        TUIProxy shown = p;
        if (!p.points.empty()) {
            shown.latitude = p.points.front().lat;
            shown.longitude = p.points.front().lon;
        }
        coords_->Load(shown, map_east_longitude);
        CreateDialogRadioButton(h, kByCoords, u"Координатам", RECT{18, top + 18, 250, top + 36}, true);
        CreateDialogLabel(h, kLatitudeLabel, u"Широта:", RECT{36, top + 42, 90, top + 58});
        latitude_.Create(h, RECT{96, top + 40, 260, top + 60}, kLatitude);
        CreateDialogLabel(h, kLongitudeLabel, u"Долгота:", RECT{36, top + 66, 90, top + 82});
        longitude_.Create(h, RECT{96, top + 64, 260, top + 84}, kLongitude);
        CreateDialogRadioButton(h, kByAddress, u"Адресу", RECT{18, top + 90, 250, top + 108}, false);
        CreateDialogLabel(h, kCityLabel, u"Город:", RECT{36, top + 114, 90, top + 130});
        city_.Create(h, RECT{96, top + 111, 376, top + 132}, kCity, false);
        CreateDialogLabel(h, kStreetLabel, u"Улица:", RECT{36, top + 138, 90, top + 154});
        street_.Create(h, RECT{96, top + 135, 376, top + 156}, kStreet, true);
        CreateDialogLabel(h, kHouseLabel, u"Дом:", RECT{36, top + 162, 90, top + 178});
        house_.Create(h, RECT{96, top + 159, 376, top + 180}, kHouse, true);
        show_coords();
        latitude_.on_change = [this] { coords_->latitude = latitude_.GetText(); };
        longitude_.on_change = [this] { coords_->longitude = longitude_.GetText(); };
        // Leaving a field that does not fit its mask shows the format.
        latitude_.on_focus = [this](bool focused) {
            // Closing the dialog takes the focus away too; closing_ keeps that from bringing up
            // the format message.
            if (!focused && !closing_) coords_->LatitudeAccepted();
        };
        longitude_.on_focus = [this](bool focused) {
            if (!focused && !closing_) coords_->LongitudeAccepted();
        };
        // Posted and not sent, so the dialog does not end while the field is still inside its own
        // key handling.
        latitude_.on_escape = [h] { PostMessageW(h, WM_COMMAND, IDCANCEL, 0); };
        longitude_.on_escape = latitude_.on_escape;
        // The lists: a city chosen empties the street and house lists, the
        // street and house lists are filled when the user first enters them.
        city_.on_change = [this] {
            coords_->CityChanged(city_.GetText(), city_.GetCurSel());
            // Each change of a list can alter the text, items or enabled state of the others, so
            // they are all shown anew after it.
            show_address();
        };
        street_.on_enter = [this] {
            coords_->StreetEnter();
            show_address();
        };
        street_.on_change = [this] {
            coords_->StreetChanged(street_.GetText(), street_.GetCurSel());
            show_address();
        };
        house_.on_enter = [this] {
            coords_->HouseEnter();
            show_address();
        };
        house_.on_change = [this] {
            coords_->HouseChanged(house_.GetText(), house_.GetCurSel());
            show_address();
        };
        // Tab and Enter move through the page as the page says; Escape
        // cancels.
        auto list_key = [this, h](CoordControl from) {
            return [this, h, from](UINT vk) {
                if (vk == VK_ESCAPE) {
                    PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
                    return true;
                }
                if (vk != VK_TAB && vk != VK_RETURN) return false;
                move_focus(from);
                return true;
            };
        };
        city_.on_key = list_key(CoordControl::City);
        street_.on_key = list_key(CoordControl::Street);
        house_.on_key = list_key(CoordControl::House);
        // Escape is not handled here, because the edit fields report it through on_escape.
        latitude_.on_key = [this](UINT vk) {
            if (vk != VK_TAB && vk != VK_RETURN) return false;
            move_focus(CoordControl::Latitude);
            return true;
        };
        longitude_.on_key = [this](UINT vk) {
            if (vk != VK_TAB && vk != VK_RETURN) return false;
            move_focus(CoordControl::Longitude);
            return true;
        };
        CreateDialogGroupBox(h, kCoordGroup, u"Установить центр объекта по", RECT{12, top, 382, top + 190});
        show_address();
        tabs_.SetItemWindows(kCoordsPage, page_windows());
    }
    if (p.kind == UIKind::Group) {
        make_update_page(page_top - 6);
        tabs_.SetItemWindows(kUpdatePage, page_windows());
    }
    // Only the pages of the kind: the position for map objects, the update
    // for groups.
    tabs_.SetItemVisible(kCoordsPage, map_object(p.kind));
    tabs_.SetItemVisible(kUpdatePage, p.kind == UIKind::Group);
    tabs_.SetCurSel(kDescriptionPage);
    // The group lies below the tab control, which takes the clicks on its
    // tabs.
    HWND settings = CreateDialogGroupBox(h, kSettingsGroup, u"Настройки", RECT{4, settings_top, 390, settings_top + kSettingsHeight});
    SetWindowPos(settings, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The top of 0 is provisional; set_extended below puts both buttons in their place.
    CreateDialogButton(h, kSave, u"Сохранить", RECT{206, 0, 294, 26}, true);
    CreateDialogButton(h, kCancel, u"Отменить", RECT{300, 0, 386, 26}, false);
    // Called only now because it shows, hides and moves controls made above, the two buttons among
    // them.
    set_extended(false);
    auto cancel = [h] { PostMessageW(h, WM_COMMAND, IDCANCEL, 0); };
    name_.on_escape = cancel;
    description_.on_key = [cancel](UINT vk) {
        if (vk == VK_ESCAPE) cancel();
    };
    width_.on_escape = cancel;

    // A point placed by its address has no tool until the user chooses
    // coordinates.
    if (!coords_ || !coords_->address_mode()) make_tool();
    // Hands the starting colours and width, or the icon, from the controls just filled to the
    // tool, if there is one.
    preview();
    SetFocus(name_.GetSafeHwnd());
    return true;
}

void SketchPropertiesDialog::make_update_page(int top) {
    HWND h = GetHwnd();
    // source_ is the page's working state: the handlers below change it alone, and save writes it
    // into the copy.
    source_.Load(*proxy_);
    upd_file_.Create(h, RECT{22, top + 20, 344, top + 40}, kUpdFile);
    CreateDialogButton(h, kUpdBrowse, u"...", RECT{350, top + 19, 372, top + 40}, false);
    CreateDialogGroupBox(h, kUpdFileGroup, u"Обновляемый файл", RECT{12, top, 382, top + 50});
    CreateDialogCheckBox(h, kUpdMove, u"Переход к объектам при обновлении", RECT{16, top + 58, 370, top + 76});
    CreateDialogLabel(h, kUpdTypeLabel, u"Когда:", RECT{22, top + 108, 80, top + 124});
    upd_type_.Create(h, RECT{86, top + 105, 250, top + 126}, kUpdType, false);
    upd_type_.SetItems({u"Периодически", u"Однократно"});
    CreateDialogLabel(h, kUpdTimeLabel, u"Каждые:", RECT{22, top + 140, 80, top + 156});
    const char16_t* units[3] = {u"ч", u"м", u"с"};
    for (int i = 0; i < 3; ++i) {
        // Three columns 90 pixels apart, at 86, 176 and 266. In each the field takes 40 pixels,
        // its up-down the next 14, and the unit follows at 58.
        int x = 86 + i * 90;
        upd_time_[i].Create(h, RECT{x, top + 137, x + 40, top + 157}, kUpdHour + i);
        // The ids run on from kUpdHourSpin in the order hours, minutes, seconds; OnMessage
        // subtracts the first one to get the field's index.
        create_up_down(h, kUpdHourSpin + i, RECT{x + 40, top + 137, x + 54, top + 157});
        CreateDialogLabel(h, kUpdHourUnit + i, units[i], RECT{x + 58, top + 140, x + 74, top + 156});
        // Typed text is corrected at once; leaving the field moves its
        // up-down and shows the number.
        upd_time_[i].on_change = [this, i] {
            std::u16string typed = upd_time_[i].GetText();
            source_.TimeTextChanged(i, typed);
            // Written back only when source_ has corrected the text, so input accepted as typed is
            // not replaced under the caret.
            if (source_.time_text[i] != typed) upd_time_[i].SetText(source_.time_text[i]);
        };
        upd_time_[i].on_focus = [this, i](bool focused) {
            if (focused || closing_) return;
            source_.TimeFieldExit(i);
            upd_time_[i].SetText(source_.time_text[i]);
        };
        // Static, so the handler can use the table without capturing it and still find it after
        // this method has returned.
        static const SourceControl fields[3] = {SourceControl::Hours, SourceControl::Minutes, SourceControl::Seconds};
        upd_time_[i].on_key = [this, i](UINT vk) {
            if (vk != VK_TAB && vk != VK_RETURN) return false;
            move_source_focus(fields[i]);
            return true;
        };
    }
    CreateDialogGroupBox(h, kUpdTimeGroup, u"Обновлять", RECT{12, top + 84, 382, top + 170});
    upd_file_.on_change = [this] { source_.source = upd_file_.GetText(); };
    upd_file_.on_key = [this](UINT vk) {
        if (vk != VK_TAB && vk != VK_RETURN) return false;
        move_source_focus(SourceControl::File);
        return true;
    };
    upd_type_.on_change = [this] {
        source_.SetUpdateType(upd_type_.GetCurSel());
        // The type decides whether the time fields can be used, so the page is refreshed at once.
        show_source();
    };
    upd_type_.on_key = [this](UINT vk) {
        if (vk == VK_ESCAPE) {
            PostMessageW(GetHwnd(), WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        if (vk != VK_TAB && vk != VK_RETURN) return false;
        move_source_focus(SourceControl::Type);
        return true;
    };
    auto cancel = [this] { PostMessageW(GetHwnd(), WM_COMMAND, IDCANCEL, 0); };
    upd_file_.on_escape = cancel;
    for (auto& e : upd_time_) e.on_escape = cancel;
    // Last, because it fills and enables all the controls made above.
    show_source();
}

// Brings the page in line with source_. Texts are compared first, so a field that already shows
// the right text is not rewritten while the user is in it.
void SketchPropertiesDialog::show_source() {
    HWND h = GetHwnd();
    if (upd_file_.GetText() != source_.source) upd_file_.SetText(source_.source);
    SendMessageW(GetDlgItem(h, kUpdMove), BM_SETCHECK, source_.move_to_objects ? BST_CHECKED : BST_UNCHECKED, 0);
    upd_type_.SetCurSel(source_.update_type);
    bool on = source_.TimeEnabled();
    EnableWindow(GetDlgItem(h, kUpdTimeLabel), on ? TRUE : FALSE);
    // The label is repainted so that its look follows the new state.
    InvalidateRect(GetDlgItem(h, kUpdTimeLabel), nullptr, TRUE);
    for (int i = 0; i < 3; ++i) {
        if (upd_time_[i].GetText() != source_.time_text[i]) upd_time_[i].SetText(source_.time_text[i]);
        upd_time_[i].SetEnabled(on);
        EnableWindow(GetDlgItem(h, kUpdHourSpin + i), on ? TRUE : FALSE);
    }
}

void SketchPropertiesDialog::step_time(int field, int delta) {
    // Refuses an index outside 0 to 2, which would reach past the arrays, and does nothing while
    // the period does not apply.
    if (field < 0 || field > 2 || !source_.TimeEnabled()) return;
    source_.SetPosition(field, source_.position[field] + delta);
    // The text is read back and not computed here, so the field shows the position source_ has
    // settled on.
    upd_time_[field].SetText(source_.time_text[field]);
}

HWND SketchPropertiesDialog::source_window(SourceControl c) const {
    HWND h = GetHwnd();
    switch (c) {
        case SourceControl::File: return upd_file_.GetSafeHwnd();
        case SourceControl::Browse: return GetDlgItem(h, kUpdBrowse);
        case SourceControl::Move: return GetDlgItem(h, kUpdMove);
        // The list names the window that takes the keyboard, which need not be its outer one.
        case SourceControl::Type: return upd_type_.GetFocusHwnd();
        case SourceControl::Hours: return upd_time_[0].GetSafeHwnd();
        case SourceControl::Minutes: return upd_time_[1].GetSafeHwnd();
        case SourceControl::Seconds: return upd_time_[2].GetSafeHwnd();
    }
    return nullptr;
}

void SketchPropertiesDialog::move_source_focus(SourceControl from) {
    HWND target = source_window(source_.NextFocus(from));
    // When the next control is disabled the focus stays where it is.
    if (target && IsWindowEnabled(target)) SetFocus(target);
}

// Does nothing when a tool exists already, so it can be called at each change of mode. The kind is
// tested here because tool_kind would take a folder for a polygon.
void SketchPropertiesDialog::make_tool() {
    if (tool_ || !proxy_ || !map_object(proxy_->kind) || !host_) return;
    HWND h = GetHwnd();
    TUIProxy* copy = proxy_;
    // Create may give null; the dialog then works without a tool, and save keeps the points the
    // copy already has. The tool gets a function that leads to the copy's points, so the copy has
    // to exist as long as the tool does.
    tool_ = SketchMapTool::Create(
        host_, tool_kind(copy->kind), [copy]() -> std::vector<GeoPoint>* { return &copy->points; },
        [this, h](SketchChange change, GeoPoint where) {
            // The host took the tool away: the dialog is cancelled (once
            // the host's call has returned).
            if (change == SketchChange::Deactivated) PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            // Point 0 placed or moved: the fields show it.
            if (change == SketchChange::FirstPoint && coords_) {
                // Latitude comes first here, while a GeoPoint is built with longitude first.
                coords_->SetCoords(where.lat, where.lon);
                show_coords();
            }
        });
}

namespace {

// Items and text are replaced only when they differ, so a refresh caused by typing leaves an
// unchanged list alone. The text follows the selection, so a typed text that is none of the items
// stands whatever the selection has put there.
void show_list(CXTPDropList& control, const CoordList& list) {
    std::vector<std::u16string> names;
    names.reserve(list.items.size());
    for (const auto& item : list.items) names.push_back(item.first);
    if (names != control.GetItems()) control.SetItems(std::move(names));
    control.SetCurSel(list.selected);
    if (control.GetText() != list.text) control.SetText(list.text);
    control.SetEnabled(list.enabled);
}

}  // namespace

// Shows the whole state of coords_ on the page, so a caller changes coords_ first and then calls
// this, without having to know which controls are touched.
void SketchPropertiesDialog::show_address() {
    if (!coords_) return;
    HWND h = GetHwnd();
    bool address = coords_->address_mode();
    SendMessageW(GetDlgItem(h, kByCoords), BM_SETCHECK, address ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageW(GetDlgItem(h, kByAddress), BM_SETCHECK, address ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(GetDlgItem(h, kByAddress), coords_->address_choice_enabled() ? TRUE : FALSE);
    // A field takes typing only when it is enabled and not read-only. The labels below follow the
    // enabled state alone, so a label can stay active beside a field that is closed to typing.
    bool typed = !coords_->fields_read_only() && coords_->coords_enabled();
    latitude_.SetEnabled(typed);
    longitude_.SetEnabled(typed);
    EnableWindow(GetDlgItem(h, kLatitudeLabel), coords_->coords_enabled() ? TRUE : FALSE);
    EnableWindow(GetDlgItem(h, kLongitudeLabel), coords_->coords_enabled() ? TRUE : FALSE);
    for (int label : {kCityLabel, kStreetLabel, kHouseLabel})
        EnableWindow(GetDlgItem(h, label), address ? TRUE : FALSE);
    show_list(city_, coords_->city);
    show_list(street_, coords_->street);
    show_list(house_, coords_->house);
}

void SketchPropertiesDialog::ReadAddress(const std::u16string& city, const std::u16string& street,
                                         const std::u16string& house) {
    // Only while the position's page is the current one.
    if (!coords_ || closing_ || tabs_.GetCurSel() != kCoordsPage) return;
    coords_->ReadAddress(city, street, house);
    show_address();
}

void SketchPropertiesDialog::set_address_mode(bool address) {
    if (!coords_) return;
    // The mode is read back from coords_ afterwards and not taken from the argument, so the tool
    // and the page follow the mode that really holds.
    coords_->SetAddressMode(address);
    if (proxy_ && proxy_->kind == UIKind::Point) {
        if (coords_->address_mode()) {
            // Removed without SetPoints, so its working copy is dropped; a tool made on the way
            // back starts again from the copy's points.
            tool_.reset();  // the host gets its former tool back
        } else {
            make_tool();
            // A new tool knows nothing of the chosen icon until it is given it here.
            preview();
        }
    }
    show_address();
}

// Built-in icons come first, so a file named like one of their tags is not reached. After them
// icon_folder is tried before resource_folder, and the first file that loads wins. An empty
// picture means that nothing was found.
imaging::picture SketchPropertiesDialog::picture_of(const std::string& file) const {
    const auto& builtins = BuiltinIcons();
    for (std::size_t i = 0; i < builtins.size(); ++i)
        if (builtins[i].tag == file) return BuiltinIconPicture(static_cast<int>(i));
    imaging::picture p;
    std::string error;
    // A name with a folder in it is not looked up (only the folder's files).
    if (file.empty() || file.find('/') != std::string::npos || file == "..") return p;
    for (std::string folder : {icon_folder, resource_folder}) {
        if (folder.empty()) continue;
        // "icons" and "icons/" both lead to "icons/pin.png" for the file "pin.png".
        if (folder.back() != '/') folder += '/';
        if (LoadIconFile(folder + file, p, error)) return p;
        // Emptied again, so nothing left by a failed load is taken for the result.
        p = imaging::picture{};
    }
    return p;
}

void SketchPropertiesDialog::show_icon() {
    if (HWND image = GetDlgItem(GetHwnd(), kIconImage)) SetIconImage(image, icon_picture_);
    // Null without a tool, as in address mode, and for tools of other kinds; the dialog's own
    // image has been updated by then in either case.
    auto* point = tool_ ? dynamic_cast<SketchPointTool*>(&tool_->tool()) : nullptr;
    if (!point) return;
    const imaging::picture& pic = icon_picture_;
    // The tool gets a width, a height and a bare row of pixels, so the three have to agree: 24 by
    // 24 needs exactly 576 pixels. A picture that does not fit its sizes is cleared like an empty
    // one.
    if (!pic.empty() && pic.pixels.size() == static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height)) {
        point->icon_width = pic.width;
        point->icon_height = pic.height;
        point->icon_bgra = pic.pixels;  // 0xAARRGGBB is BGRA in memory
    } else {
        point->icon_bgra.clear();
    }
    point->hot_x = icon_.hot_x;
    point->hot_y = icon_.hot_y;
    if (host_) host_->Invalidate();
}

void SketchPropertiesDialog::choose_icon(bool for_tree) {
    // A second click while the picker is open does nothing.
    if (icon_dialog()) return;
    if (!picker_) {
        // The picker is kept for later openings, so the folder is read once per dialog.
        picker_ = std::make_unique<IconPicker>();
        picker_->LoadIcons(icon_folder);
    }
    icon_dialog_ = std::make_unique<SketchIconDialog>(*picker_);
    icon_dialog_->Open(GetHwnd(), [this, for_tree](bool accepted) {
        // close ends an open picker itself, which is why closing_ is tested as well: by then the
        // choice must not reach controls and a tool that are going away.
        if (!accepted || !picker_->chosen_picture || closing_) return;
        if (for_tree) {
            // The tree picture: the chosen picture and its file.
            set_tree_picture(-1, picker_->chosen_filename, *picker_->chosen_picture);
            return;
        }
        icon_ = IconWithHotSpot(picker_->chosen_filename, picker_->chosen_hot_x, picker_->chosen_hot_y);
        icon_picture_ = *picker_->chosen_picture;
        show_icon();
    });
}

void SketchPropertiesDialog::choose_font() {
    if (font_dialog()) return;
    font_dialog_ = std::make_unique<SketchFontDialog>();
    // The chosen font goes to the members and the sample only; the copy gets it in save.
    font_dialog_->Open(GetHwnd(), label_font_, label_size_, [this](bool accepted, const std::string& face, int size) {
        if (!accepted) return;
        label_font_ = face;
        label_size_ = size;
        SetFontSample(GetDlgItem(GetHwnd(), kFontSample), face, size);
    });
}

HWND SketchPropertiesDialog::coord_window(CoordControl c) const {
    switch (c) {
        case CoordControl::ByCoords: return GetDlgItem(GetHwnd(), kByCoords);
        case CoordControl::Latitude: return latitude_.GetSafeHwnd();
        case CoordControl::Longitude: return longitude_.GetSafeHwnd();
        case CoordControl::ByAddress: return GetDlgItem(GetHwnd(), kByAddress);
        case CoordControl::City: return city_.GetFocusHwnd();
        case CoordControl::Street: return street_.GetFocusHwnd();
        case CoordControl::House: return house_.GetFocusHwnd();
    }
    return nullptr;
}

void SketchPropertiesDialog::move_focus(CoordControl from) {
    if (!coords_) return;
    // Where the focus goes depends on the mode and is decided by coords_; this method only finds
    // the window for it.
    CoordControl to = coords_->NextFocus(from);
    HWND target = coord_window(to);
    // A disabled control is passed over (the focus stays).
    if (!target || !IsWindowEnabled(target)) return;
    SetFocus(target);
    // The coordinate fields take the focus with the caret at the start.
    if (to == CoordControl::Latitude) latitude_.SetSel(0, 0);
    if (to == CoordControl::Longitude) longitude_.SetSel(0, 0);
}

LRESULT SketchPropertiesDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    // Taken before the base class sees it, because OnCommand receives the id alone and the
    // direction, held in the high word, would be lost.
    if (message == WM_COMMAND && LOWORD(wparam) >= kUpdHourSpin && LOWORD(wparam) <= kUpdSecondSpin &&
        (HIWORD(wparam) == 1 || HIWORD(wparam) == 2)) {
        // The up-down of the seconds with code 1 becomes step_time(2, 1), that of the hours with
        // code 2 becomes step_time(0, -1).
        if (!closing_) step_time(LOWORD(wparam) - kUpdHourSpin, HIWORD(wparam) == 1 ? 1 : -1);
        handled = true;
        return 0;
    }
    if (message == WM_CONTEXTMENU && reinterpret_cast<HWND>(wparam) == GetDlgItem(GetHwnd(), kTreePicture)) {
        if (!closing_) tree_picture_menu(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        handled = true;
        return 0;
    }
    // The mode buttons pass their keys up: Tab and Enter move on from them.
    if (message == WM_KEYDOWN && coords_ && (wparam == VK_TAB || wparam == VK_RETURN)) {
        // Only the two mode buttons are handled here; with the focus elsewhere the key goes on to
        // the base class.
        HWND focus = GetFocus();
        for (CoordControl c : {CoordControl::ByCoords, CoordControl::ByAddress})
            if (focus && focus == coord_window(c)) {
                move_focus(c);
                handled = true;
                return 0;
            }
    }
    return DialogWindow::OnMessage(message, wparam, lparam, handled);
}

// Asks the three radio buttons. With none of them checked, or none made, the copy's own value is
// returned, so saving leaves it unchanged.
int SketchPropertiesDialog::fill_kind() const {
    HWND h = GetHwnd();
    for (int k = 0; k < 3; ++k)
        if (SendMessageW(GetDlgItem(h, kFillContour + k), BM_GETCHECK, 0, 0) == BST_CHECKED) return k;
    return proxy_ ? proxy_->fill_type : 1;
}

void SketchPropertiesDialog::preview() {
    if (proxy_ && proxy_->kind == UIKind::Point) {
        show_icon();
        return;
    }
    if (!tool_ || !is_shape()) return;
    HWND h = GetHwnd();
    // The polygon tool is a line tool as well, so colour and width are set once for both; for a
    // polygon they are its outline.
    auto* line = dynamic_cast<SketchLineTool*>(&tool_->tool());
    if (!line) return;
    line->line_color = static_cast<COLORREF>(SendMessageW(GetDlgItem(h, kLineColor), CPM_GETCOLOR, 0, 0));
    // A width typed halfway must not disturb the drawing: after "12", both "" and "12x" leave the
    // tool at 12.
    int width = 0;
    if (parse_width(width_.GetText(), width)) line->line_width = width;  // other text is ignored
    if (auto* poly = dynamic_cast<SketchPolyTool*>(line)) {
        poly->fill_color = static_cast<COLORREF>(SendMessageW(GetDlgItem(h, kFillColor), CPM_GETCOLOR, 0, 0));
        poly->fill_kind = fill_kind();
    }
    if (host_) host_->Invalidate();
}

// The steps run from those that can refuse to those that cannot: the number of points, the
// coordinate page's check, the tool's write-back, then the plain fields. A step that can fail
// belongs before the tool's write-back, or the copy would be left half changed with the dialog
// open.
void SketchPropertiesDialog::save() {
    TUIProxy& p = *proxy_;
    HWND h = GetHwnd();
    // The checks first; nothing reaches the copy until all have passed.
    // A point placed by its address takes the building's centre.
    bool by_address = coords_ && coords_->address_mode();
    if (map_object(p.kind) && !by_address) {
        // The tool's working copy is counted when there is one, since the copy's points do not
        // follow the drawing until SetPoints.
        std::size_t count = tool_ ? tool_->tool().points().size() : p.points.size();
        if (std::optional<std::string> refused = CheckShapePoints(p.kind, count)) {
            platform::message_box(kPropErrorCaption, *refused, platform::MB_OK | platform::MB_ICONERROR, h);
            return;  // the dialog stays open
        }
    }
    if (coords_) {
        coords_->latitude = latitude_.GetText();
        coords_->longitude = longitude_.GetText();
        if (!coords_->Validate()) return;  // the page's own check keeps the dialog open
    }
    // Without a tool the copy's points stay as they are, and a point still gets its place from the
    // coordinates below.
    if (tool_ && !tool_->SetPoints()) {
        platform::message_box(kPropErrorCaption, "Координаты объекта не заданы", platform::MB_OK | platform::MB_ICONERROR,
                              h);
        return;
    }
    if (coords_) {
        coords_->GetValues(p);
        // A point is where its coordinates put it (typed or placed).
        if (p.kind == UIKind::Point) p.points.assign(1, GeoPoint{p.longitude, p.latitude});
    }
    // The tree picture: a default index, or a picture of its own.
    p.tree_image_index = tree_index_;
    // Index and file exclude each other: a default index clears the name, and -1 keeps the file of
    // the chosen picture. OnInitDialog relies on this when it picks what to show.
    if (tree_index_ >= 0 && tree_index_ < kDefaultTreePictureCount)
        p.tree_picture_file.clear();
    else
        p.tree_picture_file = tree_file_;
    // The name has to be in the copy before the notes folder rule is applied further down.
    p.name = unicore::to_utf8(name_.GetText());
    p.description = unicore::to_utf8(description_.GetText());
    bool folder = p.kind == UIKind::Folder || p.kind == UIKind::Group;
    if (folder) {
        p.line_color = static_cast<std::uint32_t>(SendMessageW(GetDlgItem(h, kLineColor), CPM_GETCOLOR, 0, 0));
        int width = 0;
        if (parse_width(width_.GetText(), width)) p.line_width = width;  // other text is ignored
        p.fill_color = static_cast<std::uint32_t>(SendMessageW(GetDlgItem(h, kFillColor), CPM_GETCOLOR, 0, 0));
        // A list without a selection gives -1, and the copy's value is then kept.
        if (fill_type_.GetCurSel() >= 0) p.fill_type = fill_type_.GetCurSel();
        p.show_always = SendMessageW(GetDlgItem(h, kShowAlways), BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (show_type_.GetCurSel() >= 0) p.show_type = show_type_.GetCurSel();
        p.label.color = static_cast<std::uint32_t>(SendMessageW(GetDlgItem(h, kLabelColor), CPM_GETCOLOR, 0, 0));
        p.label.font = label_font_;
        p.label.size = label_size_;
        p.icon = icon_;
        p.apply_to_nested = apply_to_nested_;
        // A group's source and update (the period from the up-downs).
        if (p.kind == UIKind::Group) {
            // A field still being typed in counts as left.
            for (int i = 0; i < 3; ++i) {
                // Pressing Enter saves without the focus leaving the field, so its leaving handler
                // may not have run. The same two calls are made here in the same order.
                source_.TimeTextChanged(i, upd_time_[i].GetText());
                source_.TimeFieldExit(i);
            }
            source_.source = upd_file_.GetText();
            // Comes after the times and the file name are brought up to date, since it writes
            // source_ as it stands.
            source_.Save(p);
        }
        p.hide_nested = SendMessageW(GetDlgItem(h, kInclusion), BM_GETCHECK, 0, 0) == BST_CHECKED;
        // A new folder named like a notes folder becomes one.
        ApplyNotesFolderRule(p);
    }
    if (map_object(p.kind)) {
        p.label.color = static_cast<std::uint32_t>(SendMessageW(GetDlgItem(h, kLabelColor), CPM_GETCOLOR, 0, 0));
        p.label.hidden = SendMessageW(GetDlgItem(h, kLabelHidden), BM_GETCHECK, 0, 0) == BST_CHECKED;
        p.label.font = label_font_;
        p.label.size = label_size_;
        // Only a point has an icon control; a line's and a polygon's icon in the copy is left
        // alone.
        if (p.kind == UIKind::Point) p.icon = icon_;
    }
    if (is_shape()) {
        p.line_color = static_cast<std::uint32_t>(SendMessageW(GetDlgItem(h, kLineColor), CPM_GETCOLOR, 0, 0));
        int width = 0;
        if (parse_width(width_.GetText(), width)) p.line_width = width;
        if (p.kind == UIKind::Polygon) {
            p.fill_color = static_cast<std::uint32_t>(SendMessageW(GetDlgItem(h, kFillColor), CPM_GETCOLOR, 0, 0));
            p.fill_type = fill_kind();
        }
    }
    close(true);
}

void SketchPropertiesDialog::close(bool accepted) {
    if (closing_) return;
    // Set before anything is taken down: the steps below can call back into the dialog, and the
    // handlers that test closing_ then do nothing. A second call returns above, so the outcome is
    // reported once.
    closing_ = true;
    accepted_ = accepted;
    // A picker or font dialog still open goes with the dialog.
    if (icon_dialog()) icon_dialog_->EndDialog(IDCANCEL);
    if (font_dialog()) font_dialog_->EndDialog(IDCANCEL);
    // The tool goes first: the host gets its former tool back.
    tool_.reset();
    // Moved to a local and run last, because the callback may destroy the dialog; no member may be
    // touched after it.
    std::function<void(bool)> closed = std::move(closed_);
    EndDialog(accepted ? IDOK : IDCANCEL);
    if (closed) closed(accepted);
}

void SketchPropertiesDialog::OnCommand(int id) {
    if (closing_) return;
    switch (id) {
        case kSave:
        case IDOK:
            save();
            break;
        case kCancel:
        case IDCANCEL:
            close(false);
            break;
        case kByCoords:
            set_address_mode(false);
            break;
        case kIconChoose:
            choose_icon(false);
            break;
        case kTreePicture:
            choose_icon(true);
            break;
        case kUpdMove:
            // Kept in source_ at once, so that show_source does not set the box back to an older
            // state.
            source_.move_to_objects =
                SendMessageW(GetDlgItem(GetHwnd(), kUpdMove), BM_GETCHECK, 0, 0) == BST_CHECKED;
            break;
        case kUpdBrowse: {
            FileOpenRequest request;
            request.default_extension = u"kmz";
            request.filter = u"KML Files (*.kml;*.kmz)|*.kml;*.kmz|";
            std::u16string path;
            // The file dialog runs its own message loop, so this dialog may have been closed
            // before it returns.
            if (ShowFileOpenDialog(GetHwnd(), request, path) && !closing_) {
                source_.source = path;
                show_source();
            }
            break;
        }
        case kFontButton:
            choose_font();
            break;
        case kShowAlways:
            // The scale list follows the box at once; its selection is kept and still saved while
            // it is disabled.
            show_type_.SetEnabled(SendMessageW(GetDlgItem(GetHwnd(), kShowAlways), BM_GETCHECK, 0, 0) != BST_CHECKED);
            break;
        case kApplyToNested:
            // Nothing is applied to the nested objects here: the flag travels in the copy when the
            // dialog is saved and is dropped when it is cancelled.
            apply_to_nested_ = true;
            break;
        case kExtend:
            // The box has changed its own state before the command arrives, so the state it shows
            // now is the one to apply.
            set_extended(extended());
            break;
        case kByAddress:
            set_address_mode(true);
            break;
        case kLineColor:
        case kFillColor:
        case kFillContour:
        case kFillBoth:
        case kFillArea:
            // Folders use the same colour ids; for them preview returns without doing anything,
            // and the colours are read in save.
            preview();
            break;
        default:
            break;
    }
}

}  // namespace sketch
