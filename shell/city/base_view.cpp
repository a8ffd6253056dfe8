/*
 * Owns the panes of a city view and keeps them arranged. WM_CREATE makes them through on_create,
 * WM_SIZE and LayoutTo place them through Layout, and erasing fills what the map leaves free.
 * Layout reads the side option, the banner's size and the directory's least width afresh on each
 * run, so it can be called again whenever one of these changes.
 */
#include "shell/city/base_view.h"

#include <algorithm>

#include "directory/criteria_view.h"
#include "directory/directory_collection.h"
#include "mapview/map_view.h"
#include "mapview/objects/map_object.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_services.h"
#include "shell/city/city_window_context.h"
#include "shell/options/runtime_options.h"
#include "ui/banners/banner.h"
#include "ui/theme/norv_paint_manager.h"

namespace NorvShell {

namespace {

void place(HWND hwnd, int x, int y, int w, int h) {
    if (hwnd)
        SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void hide(HWND hwnd) {
    if (hwnd && IsWindowVisible(hwnd))
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
}

}  // namespace

NorvBaseView::NorvBaseView(CityWindowContext* context) : context_(context) {}

// map_object_ is built over *map_ and must go before it. The failure path of on_create takes the
// parts down in the same order.
NorvBaseView::~NorvBaseView() {
    criteria_.reset();
    banner_.reset();
    directory_.reset();
    map_object_.reset();
    map_.reset();
}

NorvCore::IMap* NorvBaseView::GetMapObject() {
    if (!map_) return nullptr;
    if (!map_object_) {
        map_object_ = std::make_unique<NorvMap::MapObjectOwner>(*map_);
        if (context_) {
            map_object_->SetLegendTree(context_->GetMapInfoLayerDataTree());
            map_object_->SetInfoLayerContext(context_);
            BaseViewThreadContext* city = context_->GetCityContext();
            // The lambda keeps the bare pointer and asks for the database at each call, so the
            // city context must outlive its use. Attach takes over the reference that GetDatabase
            // returns without adding one, just as get_Database in the COM object passes it on.
            if (city)
                map_object_->SetDatabase([city] {
                    NorvCore::IDatabasePtr db;
                    db.Attach(city->GetDatabaseHolder()->GetDatabase());
                    return db;
                });
        }
    }
    return map_object_->GetMapObject();
}

bool NorvBaseView::Create(HWND parent, DWORD style) {
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    // The window starts with an empty rectangle and is sized later. Creating it leads to
    // WM_CREATE, where a -1 from on_create makes the creation fail.
    return CreateWindowImpl(cls, 0, style, parent, RECT{0, 0, 0, 0});
}

int NorvBaseView::on_create() {
    // Exceptions must not leave the window procedure, so they turn into -1 after the parts already
    // made are taken down.
    try {
        HWND hwnd = GetSafeHwnd();
        map_ = std::make_unique<NorvMap::MapView>(hwnd, context_);
        criteria_ = std::make_unique<NorvDirectory::NorvCriteriaView>(hwnd, context_);
        directory_ = std::make_unique<NorvDirectory::DirectoryCollection>(hwnd, context_);
        banner_ = std::make_unique<NorvUI::MainBanner>(hwnd, context_);
        criteria_->Update();
    } catch (const std::exception&) {
        criteria_.reset();
        banner_.reset();
        directory_.reset();
        map_object_.reset();
        map_.reset();
        return -1;
    }
    return 0;
}

bool NorvBaseView::IsDirectoryLeft() const {
    BaseViewThreadContext* city = context_ ? context_->GetCityContext() : nullptr;
    RuntimeOptions* options = city ? city->GetRuntimeOptions() : nullptr;
    IOptionValueT<bool>* left = options ? options->DirectoryLeft() : nullptr;
    return left ? left->Get() : true;
}

void NorvBaseView::LayoutTo(const RECT& r) {
    if (!GetSafeHwnd()) return;
    SetWindowPos(GetSafeHwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // A WM_SIZE comes only when the size changes; this call also arranges the panes when it stays
    // the same, as after a switch of the side option.
    Layout(r.right - r.left, r.bottom - r.top);
}

void NorvBaseView::Layout(int width, int height) {
    if (!map_ || !directory_ || !banner_) return;
    const bool left = IsDirectoryLeft();
    HWND line = criteria_ ? criteria_->GetSafeHwnd() : nullptr;
    // The criteria line across the top.
    int y = 1;
    int h = criteria_ ? criteria_->GetHeight() : 0;
    if (criteria_ && h < height - 2) {
        place(line, 1, 1, width - 2, h);
        // The line ends at h + 1 and two pixels stay free below it: h = 30 gives y = 33. Without
        // the line y stays 1.
        y = h + 3;
    } else {
        hide(line);
    }
    // The directory column: as wide as the banner or the pane needs.
    SIZE banner = banner_->GetPictureSize();
    // With a client of 800 x 600, y = 33, a banner of 200 x 100 and a least width of 250, column
    // is 250 and banner_top 499. On the left the column spans 1 to 251 and the map 253 to 799; on
    // the right they span 549 to 799 and 1 to 547. The map is 546 x 566 either way.
    const int column = std::max<int>(banner.cx, directory_->GetMinWidth());
    const int right_edge = width - 1;
    const int column_left = left ? 1 : right_edge - column;
    const int column_right = left ? column + 1 : right_edge;
    const int banner_top = height - banner.cy - 1;
    if (column_right > right_edge || banner_top < y) {
        hide(banner_->GetSafeHwnd());
        hide(directory_->GetSafeHwnd());
        hide(map_->GetSafeHwnd());
        hide(line);
        return;
    }
    place(banner_->GetSafeHwnd(), (column - banner.cx) / 2 + column_left, banner_top, banner.cx,
          banner.cy);
    // The pane ends two pixels above the banner; in the example its height is 499 - 33 - 2 = 464.
    if (banner_top - 2 < y)
        hide(directory_->GetSafeHwnd());
    else
        place(directory_->GetSafeHwnd(), column_left, y, column, banner_top - y - 2);
    // The map beside the column.
    const int map_left = left ? column_right + 2 : 1;
    const int map_right = left ? right_edge : column_left - 2;
    const int map_width = map_right - map_left, map_height = height - y - 1;
    if (map_width >= kMinMapSize && map_height >= kMinMapSize)
        place(map_->GetSafeHwnd(), map_left, y, map_width, map_height);
    else
        hide(map_->GetSafeHwnd());
}

void NorvBaseView::on_erase(HDC dc) {
    RECT client;
    GetClientRect(GetSafeHwnd(), &client);
    RECT map{};
    // The map's rectangle comes in screen coordinates, and MapWindowPoints from null turns it into
    // this window's. While the map is hidden the rectangle stays empty and the whole client area
    // is filled.
    if (map_ && map_->GetSafeHwnd() && IsWindowVisible(map_->GetSafeHwnd())) {
        GetWindowRect(map_->GetSafeHwnd(), &map);
        POINT corners[2] = {{map.left, map.top}, {map.right, map.bottom}};
        MapWindowPoints(nullptr, GetSafeHwnd(), corners, 2);
        map = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    COLORREF face =
        context_ ? context_->GetPaintManager().GetRibbonColor("Face") : RGB(0xF0, 0xF0, 0xF0);
    HBRUSH brush = CreateSolidBrush(face);
    if (IsRectEmpty(&map)) {
        FillRect(dc, &client, brush);
    } else {
        // Around the map: above, below, left and right of it.
        RECT parts[4] = {{client.left, client.top, client.right, map.top},
                         {client.left, map.bottom, client.right, client.bottom},
                         {client.left, map.top, map.left, map.bottom},
                         {map.right, map.top, client.right, map.bottom}};
        for (const RECT& r : parts)
            if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, brush);
    }
    DeleteObject(brush);
}

LRESULT NorvBaseView::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (msg) {
        case WM_CREATE:
            return on_create();
        case WM_SIZE:
            Layout(LOWORD(lparam), HIWORD(lparam));
            return 0;
        case WM_ERASEBKGND:
            on_erase(reinterpret_cast<HDC>(wparam));
            return 1;
        // BeginPaint and EndPaint validate the update region; without them WM_PAINT would keep
        // coming.
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(GetSafeHwnd(), &ps);
            on_erase(dc);
            EndPaint(GetSafeHwnd(), &ps);
            return 0;
        }
        case WM_SHOWWINDOW:
            // The system sends this message to the window that is shown or hidden, not to its
            // children, so the map pane gets it passed on.
            if (map_ && map_->GetSafeHwnd()) SendMessageW(map_->GetSafeHwnd(), msg, wparam, lparam);
            handled = false;
            return 0;
        default:
            handled = false;
            return 0;
    }
}

}  // namespace NorvShell
