/*
 * Builds a small map database in a temporary file and runs a real view over it in a host window,
 * so that tests can send input and read back pixels. Opening goes from database to project to view
 * and window, and closing goes the other way, since each step uses the one before. Input is only
 * queued until drain() dispatches it, which click() and key() do themselves. The probe graphic
 * notes what it is asked to paint or lay out, for tests to compare later.
 */
#include "tests/map/view/view_fixture.h"

#include "map/layers/map_project.h"
#include "map/view/engine_factory.h"
#include "map/view/map_view_host.h"
#include "map/view/resource_module.h"
#include "platform/shell/message_box.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tools/citywriter/graphlib_writer.h"
#include "tools/citywriter/mapdb_table_writer.h"

using namespace citywriter;

namespace view_test {

// The three vectors run in parallel, one entry per building, row by row. With the default grid, i
// = 5 and j = 4 give the corner (21000, 17000), the opposite corner (23000, 19000) and oid 1 + 4 *
// 16 + 5 = 70.
std::unique_ptr<norv_test::temp_file> write_grid_database(const grid_spec& grid) {
    std::vector<std::optional<int32_t>> oids;
    std::vector<std::optional<shape>> shapes;
    std::vector<std::string> names;
    for (int j = 0; j < grid.rows; ++j) {
        for (int i = 0; i < grid.cols; ++i) {
            int32_t x = i * grid.cell + grid.margin, y = j * grid.cell + grid.margin;
            shape s;
            // Must match the layer ID in the project text below.
            s.layer = 30;
            shape_part r;
            r.kind = 2;
            r.points = {
                {x, y}, {x + grid.side, y}, {x + grid.side, y + grid.side}, {x, y + grid.side}};
            r.height = grid.building_height;
            s.parts.push_back(r);
            int32_t oid = 1 + j * grid.cols + i;
            oids.push_back(oid);
            shapes.push_back(s);
            names.push_back(oid == 1 && !grid.first_name.empty() ? grid.first_name
                                                                 : "b" + std::to_string(oid));
        }
    }
    map_table t;
    t.name = grid.table;
    t.fields.push_back(map_field::oid_field(oids));
    t.fields.push_back(map_field::shape_field("SHAPE", shapes));
    t.fields.push_back(map_field::text_field("name", names, "CharString"));
    // The attributes are pasted right after a closing quote, so they need a leading space. The
    // table name appears here and in t.name, and the two must agree.
    std::string project = "<p name=\"grid\" MinX=\"0\" MinY=\"0\" MaxX=\"" +
                          std::to_string(grid.width) + "\" MaxY=\"" + std::to_string(grid.height) +
                          "\"" + grid.attributes + "><layer ID=\"30\" table=\"" + grid.table +
                          "\" SgnArea=\"1\"/></p>";
    map_database_writer w;
    w.add_table(t);
    w.add_file("_PROJECT", bytes(project.begin(), project.end()));
    w.add_file("_GRAPHLIB", default_graphlib());
    return std::make_unique<norv_test::temp_file>(w.finish(), ".vldb");
}

void probe_graphic::Draw(const VLPaintContext& ctx) {
    // Without a part list the whole surface counts. Otherwise it is the box around the parts: (0,
    // 0, 10, 10) and (20, 0, 30, 5) give 30 x 10, gap included.
    SIZE area{ctx.width, ctx.height};
    if (ctx.parts && ctx.part_count > 0) {
        RECT box = ctx.parts[0];
        for (int i = 1; i < ctx.part_count; ++i) UnionRect(&box, &box, &ctx.parts[i]);
        area = SIZE{box.right - box.left, box.bottom - box.top};
    }
    // Recorded before the early return, so a probe with an empty fill still counts its paints.
    paints.push_back(area);
    if (IsRectEmpty(&fill)) return;
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(ctx.dc, &fill, b);
    DeleteObject(b);
}

void probe_graphic::InvalidateLayout() {
    IVLScreen* s = view_->GetScreen();
    IVLMapProject* p = view_->GetProject();
    // A view without a screen or project has no scale to record, so such a call leaves no entry.
    if (!s || !p) return;
    layouts.push_back({s->CalcScale(), s->GetVisibleRect(), p->IsAnimating()});
}

void view_fixture::open(const grid_spec& grid, int w, int h) {
    open_database(write_grid_database(grid), w, h);
}

void view_fixture::open_database(std::unique_ptr<norv_test::temp_file> database, int w, int h) {
    // A test that opens another map lets the one before go first.
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
    hwnd = nullptr;
    drain();
    if (view) DestroyMapView(view);
    view = nullptr;
    // The old project is closed before its temporary file is replaced below.
    project.reset();
    ScreenDevice d;
    d.width_px = w, d.height_px = h;
    d.width_mm = w * 25.4 / 96, d.height_mm = h * 25.4 / 96;
    SetDesktopDevice(d);
    file = std::move(database);
    project = std::make_unique<VLMapProjectImpl>();
    // A failed ASSERT returns from this function only; view is still null then, which TearDown
    // allows for.
    ASSERT_EQ(project->OpenFile(file->wpath(), 0), 0) << project->LoadError();
    project->SetOption(kOptAnimate, 0);
    project->SetOption(kOptWheelReversed, 0);
    open_empty(w, h);
    view->SetProject(project.get());
    drain();
}

void view_fixture::open_empty(int w, int h) {
    // With a project, open_database has already set the desktop.
    if (!project) {
        ScreenDevice d;
        d.width_px = w, d.height_px = h;
        d.width_mm = w * 25.4 / 96, d.height_mm = h * 25.4 / 96;
        SetDesktopDevice(d);
    }
    view = static_cast<VLMapViewImpl*>(CreateMapView());
    view->Create(vlres::program_module(), u"test view", true, 20);
    // The last argument leaves the view with the fixture, which frees it after the window is gone.
    hwnd = CreateMapViewHost(view, nullptr, RECT{0, 0, w, h}, WS_POPUP | WS_VISIBLE, false);
    ASSERT_NE(hwnd, nullptr);
    view->SetListener(&listener);
    SetActiveWindow(hwnd);
    // Simulated keys name no window, so they reach the view through the focus.
    SetFocus(hwnd);
    drain();
}

void view_fixture::SetUp() {
    // Has to happen before a view is created, because the view gets its tools from the installed
    // factory.
    probes = std::make_shared<probe_objects>();
    previous_factory_ = SetViewObjectFactory(probes);
    installed_ = true;
}

void view_fixture::TearDown() {
    // Key state outlives a test, so a Shift left down would switch the next test's tool.
    for (UINT vk : {VK_SHIFT, VK_CONTROL})
        if (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) win32_input::key(vk, false);
    if (GetCapture()) ReleaseCapture();
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
    drain();
    if (view) DestroyMapView(view);
    view = nullptr;
    project.reset();
    file.reset();
    SetDesktopDevice(ScreenDevice{});
    platform::set_message_box_hook({});
}

view_fixture::~view_fixture() {
    // A derived SetUp may skip the one here; without the flag this would then install a null
    // factory.
    if (installed_) SetViewObjectFactory(previous_factory_);
}

void view_fixture::drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void view_fixture::click(int x, int y) {
    win32_clock::advance(1000);  // never a double click
    win32_input::mouse_move(hwnd, x, y);
    win32_input::mouse_button(hwnd, win32_input::button::left, true, x, y);
    win32_input::mouse_button(hwnd, win32_input::button::left, false, x, y);
    drain();
}

void view_fixture::key(UINT vk) {
    win32_input::key(vk, true);
    win32_input::key(vk, false);
    drain();
}

GeoRect view_fixture::visible() const {
    GeoRect r;
    view->GetVisibleRect(&r);
    return r;
}

double view_fixture::units_per_pixel() const {
    return view->GetScreen()->GetUnitsPerPixel();
}

// The stride counts pixels, not bytes. The buffer holds 0xRRGGBB and COLORREF has red lowest, so
// 0xFF8000 is returned as 0x0080FF. CLR_INVALID, which no RGB value equals, marks a point outside
// or a missing buffer.
COLORREF view_fixture::pixel(int x, int y) const {
    frame_buffer_view f = window_frame_buffer(hwnd);
    if (!f.pixels || x < 0 || y < 0 || x >= f.width || y >= f.height) return CLR_INVALID;
    uint32_t p = f.pixels[static_cast<std::size_t>(y) * f.stride + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

}  // namespace view_test
