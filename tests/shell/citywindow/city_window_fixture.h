// The city window on the headless window system: a generated city opened
// through the per-city context's start-up steps (a scripted splash window
// answers the progress reports), shown as the program shows it, driven by
// scripted input on the virtual clock.  The frame's messages go through its
// own filters and idle pass as in the program's loop.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/geo_rect.h"
#include "platform/win32/window_types.h"
#include "tests/shell/city/city_stand_ins.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_city.h"

namespace NorvMap {
class MapView;
}
namespace NorvShell {
class BaseViewThreadContext;
class NorvBaseViewFrame;
class NorvBaseView;
class CityWindowContext;
}  // namespace NorvShell
class NorvMainRibbonBar;

namespace citywindow_test {

using city_test::recording_host;
using city_test::scripted_splash;

class city_window_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the city (once per test, unless rewrite), opens it through the
    // start-up steps, shows it and gives the frame a client area of w x h.
    void open(const norv_test::window_city& city = {}, int w = 1100, int h = 800,
              bool rewrite = true);
    // Closes the window as the user does (WM_CLOSE), running its messages.
    void close();
    // Runs the waiting messages through the frame's filters, then an idle
    // pass, until nothing is left.
    void pump();
    // The wheel's steps and the moves' frames come on the view's timer.
    void let_time_pass(int ms = 5000);

    NorvShell::NorvBaseViewFrame* frame() const;
    HWND frame_window() const;
    NorvShell::NorvBaseView* view() const;
    NorvMap::MapView* map() const;
    NorvMainRibbonBar* ribbon() const;
    NorvShell::CityWindowContext* window_context() const;

    // A point of a window in the frame's client coordinates.
    POINT in_frame(HWND window, POINT client) const;
    RECT rect_in_frame(HWND window) const;
    void move_to(POINT frame_point);
    void click(POINT frame_point);
    void right_click(POINT frame_point);
    void drag(POINT from, POINT to);
    void wheel(POINT frame_point, int delta);
    // A click on the middle of the map pane's point given in its client
    // coordinates.
    POINT map_point(int x, int y) const;
    GeoRect visible() const;
    int scale() const;
    // Sets the common option DirectoryLeft as the options dialog does and
    // runs the window's messages.
    void set_directory_left(bool left);
    // The frame's picture at a point of its client area (CLR_INVALID outside).
    COLORREF pixel(POINT frame_point) const;

    norv_test::saved_environment env{{"NORV_REGISTRY_DIR"}};
    norv_test::temp_dir dir;
    std::string path;
    recording_host host;
    std::unique_ptr<scripted_splash> splash;
    std::shared_ptr<NorvShell::BaseViewThreadContext> context;
    bool started = false;
};

}  // namespace citywindow_test
