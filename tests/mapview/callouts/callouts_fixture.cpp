/*
 * Puts callouts on a test view with a geometry and painting simple enough to predict. Once
 * open_map has installed the listener, a callout added to the view receives the one shared
 * plain_helper, which lays it out, paints it and records menu requests for the tests to read.
 * make_callout adds a callout and paints at once, so the rectangles a test reads afterwards are
 * already in place. Mouse input and time are simulated, and the view object factory is swapped for
 * the length of each test.
 */
#include "tests/mapview/callouts/callouts_fixture.h"

#include "map/screen/screen.h"
#include "mapview/callouts/map_view_objects.h"
#include "platform/win32/clock.h"
#include "platform/win32/paint.h"

namespace callouts_test {

void plain_helper::Layout(IVLGraphic* graphic) {
    auto* c = dynamic_cast<VLCallout*>(graphic);
    if (!c) return;
    ++layouts;
    const RECT b = c->GetBalloon();
    const bool tabs = c->GetTabCount() > 1;
    // A balloon of 100,100 to 300,200 gives 91,80 to 309,210 with one tab; with more the top rises
    // to 60 for the strip.
    RECT outer{b.left - 9, b.top - kBand - (tabs ? kBand : 0), b.right + 9, b.bottom + 10};
    c->SetBoundsRect(outer);
    c->SetGripRect(RECT{outer.right - 10, outer.bottom - 10, outer.right, outer.bottom});
    for (int i = 0; i < c->GetButtonCount(); ++i) {
        int x = outer.right - 18 * i;
        c->SetButtonRect(i, RECT{x - 23, outer.top + 4, x - 8, outer.top + 19});
    }
    CalloutTabControl& control = c->TabControl();
    if (!tabs) {
        c->SetMenuButtonRect(RECT{0, 0, 0, 0});
        control.SetStripRect(RECT{0, 0, 0, 0});
        for (const auto& e : control.Entries()) e.tab->SetHeaderRect(RECT{0, 0, 0, 0});
        return;
    }
    RECT strip{outer.left + 1, outer.top + kBand, outer.right - 1, outer.top + 2 * kBand};
    control.SetStripRect(strip);
    c->SetMenuButtonRect(RECT{strip.right - 16, strip.top + 2, strip.right - 2, strip.bottom - 2});
    const int n = c->GetTabCount();
    // The 20 pixels taken off keep the headers clear of the menu button. The division drops a
    // remainder, so a few pixels may stay unused.
    const int w = (strip.right - 20 - strip.left) / n;
    int i = 0;
    for (const auto& e : control.Entries()) {
        e.tab->SetHeaderRect(
            RECT{strip.left + i * w, strip.top, strip.left + (i + 1) * w, strip.bottom});
        ++i;
    }
}

void plain_helper::Draw(HDC dc, IVLGraphic* graphic) {
    auto* c = dynamic_cast<VLCallout*>(graphic);
    if (!c) return;
    ++draws;
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    RECT outer = c->GetBoundsRect();
    FillRect(dc, &outer, grey);
    DeleteObject(grey);
    RECT b = c->GetBalloon();
    FillRect(dc, &b, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (auto tab = c->GetTab(c->GetActiveTabId())) tab->Draw(dc);
}

void plain_helper::ShowMenu(int x, int y, const RECT& exclude, IVLGraphic* graphic) {
    menus.push_back({x, y, exclude, graphic});
    if (auto* c = dynamic_cast<VLCallout*>(graphic)) c->SetMenuOpen(true);
}

void helper_listener::OnGraphicAdded(IVLGraphic* g) {
    recording_listener::OnGraphicAdded(g);
    if (auto* c = dynamic_cast<VLCallout*>(g)) c->SetDrawHelper(helper);
}

void callouts_fixture::SetUp() {
    previous_ = SetViewObjectFactory(std::make_shared<MapViewObjects>());
}

void callouts_fixture::TearDown() {
    // The base tears down first, so the program's factory is still installed while that runs.
    view_fixture::TearDown();
    SetViewObjectFactory(previous_);
}

void callouts_fixture::open_map() {
    open();
    view->SetListener(&helpers);
}

GeoPoint callouts_fixture::map_point(POINT p) const {
    GeoPoint m;
    view->GetScreen()->DeviceToMap(&p, &m, 1);
    return m;
}

VLCallout* callouts_fixture::make_callout(
    POINT anchor, const std::vector<std::pair<std::u16string, std::u16string>>& tabs, int flags) {
    auto* c = new VLCallout();
    c->Create(view, map_point(anchor), "test", tabs.empty() ? u"" : tabs[0].second, flags);
    for (size_t i = 1; i < tabs.size(); ++i) {
        int id = c->AddTab(tabs[i].first);
        c->GetTab(id)->SetText(tabs[i].second);
    }
    view->AddGraphic(c);
    paint();
    return c;
}

void callouts_fixture::press(int x, int y) {
    // Moving the clock on by a second keeps two presses at one place from counting as a double
    // click.
    win32_clock::advance(1000);
    win32_input::mouse_button(hwnd, win32_input::button::left, true, x, y);
}

void callouts_fixture::release(int x, int y) {
    win32_input::mouse_button(hwnd, win32_input::button::left, false, x, y);
}

void callouts_fixture::move(int x, int y) {
    win32_input::mouse_move(hwnd, x, y);
}

void callouts_fixture::paint() {
    drain();
    // Invalidating the whole window makes UpdateWindow paint even when nothing has changed, after
    // the pending messages have had their effect.
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

}  // namespace callouts_test
