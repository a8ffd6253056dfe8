/*
 * Runs the real navigation tools in a test view and feeds them mouse input. SetUp installs a
 * factory that builds the program's own tools, and TearDown puts the former one back once the
 * view's fixture is down. The input helpers only queue messages; drag() and zoom_to_quarter() also
 * drain the queue, while after the others the test must do so itself.
 */
#include "tests/mapview/tools/tools_fixture.h"

#include "mapview/tools/standard_tools.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"

namespace tools_test {
namespace {

class program_tools : public IVLViewObjectFactory {
public:
    // The leading :: is needed: without it the name would find this method and recurse without
    // end.
    IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y) override {
        return ::CreateStandardTool(view, id, step_x, step_y);
    }
    IVLCallout* CreateCallout() override { return nullptr; }
};

}  // namespace

void tools_fixture::SetUp() {
    previous_ = SetViewObjectFactory(std::make_shared<program_tools>());
}

void tools_fixture::TearDown() {
    view_fixture::TearDown();
    SetViewObjectFactory(previous_);
}

int tools_fixture::effective() const {
    IVLTool* t = view->GetTool(0);
    return t ? t->GetId() : 0;
}

void tools_fixture::press(int x, int y, bool right) {
    win32_clock::advance(1000);  // never a double click
    win32_input::mouse_button(hwnd, right ? win32_input::button::right : win32_input::button::left,
                              true, x, y);
}

void tools_fixture::release(int x, int y, bool right) {
    win32_input::mouse_button(hwnd, right ? win32_input::button::right : win32_input::button::left,
                              false, x, y);
}

void tools_fixture::move(int x, int y) {
    win32_input::mouse_move(hwnd, x, y);
}

// The path needs at least one point; a single point makes a click.
void tools_fixture::drag(std::initializer_list<POINT> path, bool right) {
    const POINT* p = path.begin();
    move(p->x, p->y);
    press(p->x, p->y, right);
    for (const POINT* q = p + 1; q != path.end(); ++q) move(q->x, q->y);
    const POINT& last = *(path.end() - 1);
    release(last.x, last.y, right);
    drain();
}

void tools_fixture::zoom_to_quarter() {
    // 16000 x 10000 units on 640 x 400 pixels, or 25 a pixel.
    GeoRect r(24000, 15000, 40000, 25000);
    view->SetVisibleRect(&r, false, false, true);
    drain();
}

}  // namespace tools_test
