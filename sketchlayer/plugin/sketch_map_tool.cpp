/*
 * Carries the host's mouse, key, activation and draw events to a sketch tool and carries its
 * repaint requests and cursor changes back. Positions pass through HostTransform, which locks the
 * weakly held host for each call and records a refusal in a flag instead of throwing. Create
 * builds the tool and then registers it. SetPoints alone writes the working copy back to the
 * points. The destructor unregisters the tool before its cursors are destroyed.
 */
#include "sketchlayer/plugin/sketch_map_tool.h"

#include "platform/win32/input.h"
#include "platform/win32/window_constants.h"

namespace sketch {

// With the host gone or refusing, the result means nothing and only failed tells so. The flag
// stays set until SetPoints clears it, so one check after a run of conversions covers them all.
MapXY SketchMapTool::HostTransform::MapToDevice(MapXY m) const {
    MapXY d;
    std::shared_ptr<sketch_plugin::ToolHost> host = host_.lock();
    if (!host || !host->MapToDevice(m.x, m.y, d.x, d.y)) failed = true;
    return d;
}

MapXY SketchMapTool::HostTransform::DeviceToMap(MapXY d) const {
    MapXY m;
    std::shared_ptr<sketch_plugin::ToolHost> host = host_.lock();
    if (!host || !host->DeviceToMap(d.x, d.y, m.x, m.y)) failed = true;
    return m;
}

MapXY SketchMapTool::HostTransform::GeoToMap(GeoPoint g) const {
    MapXY m;
    std::shared_ptr<sketch_plugin::ToolHost> host = host_.lock();
    if (!host || !host->GeoToMap(g.lon, g.lat, m.x, m.y)) failed = true;
    return m;
}

GeoPoint SketchMapTool::HostTransform::MapToGeo(MapXY m) const {
    GeoPoint g;
    std::shared_ptr<sketch_plugin::ToolHost> host = host_.lock();
    if (!host || !host->MapToGeo(m.x, m.y, g.lon, g.lat)) failed = true;
    return g;
}

SketchMapTool::SketchMapTool(const std::shared_ptr<sketch_plugin::ToolHost>& host)
    : host_(host), transform_(host) {
    load_cursors();
}

void SketchMapTool::load_cursors() {
    for (std::size_t i = 0; i < cursors_.size(); ++i) {
        const CursorImage& img = SketchCursorImage(static_cast<SketchCursor>(i));
        // The buffer starts transparent, so a row text shorter than the picture's width leaves its
        // missing pixels transparent.
        std::vector<std::uint32_t> bgra(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height), 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width && x < static_cast<int>(img.rows[y].size()); ++x) {
                char c = img.rows[y][x];
                // Rows are stored top down: in a picture 32 wide, x 3 of row 2 is element 67.
                // Characters other than '#' and '.' stay transparent.
                bgra[static_cast<std::size_t>(y) * img.width + x] = c == '#' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0u;
            }
        // A cursor that fails stays null, so each use of the array tests for null first.
        cursors_[i] = create_cursor(img.width, img.height, img.hot_x, img.hot_y, bgra.data());
    }
}

void SketchMapTool::free_cursors() {
    for (HCURSOR& c : cursors_) {
        if (c) DestroyCursor(c);
        c = nullptr;
    }
}

void SketchMapTool::invalidate() {
    if (std::shared_ptr<sketch_plugin::ToolHost> host = host_.lock()) host->Invalidate();
}

std::shared_ptr<SketchMapTool> SketchMapTool::Create(const std::shared_ptr<sketch_plugin::ToolHost>& host,
                                                     SketchToolKind kind, SketchPointsResolver points,
                                                     SketchChangeCallback on_change) {
    // Without a geographic transformation no point could be read or kept.
    double x = 0, y = 0;
    if (!host || !host->GeoToMap(0, 0, x, y)) return nullptr;
    std::shared_ptr<SketchMapTool> made(new SketchMapTool(host));
    switch (kind) {
        case SketchToolKind::Point:
            made->tool_ = std::make_unique<SketchPointTool>(made->transform_, std::move(points), std::move(on_change));
            break;
        case SketchToolKind::Line:
            made->tool_ = std::make_unique<SketchLineTool>(made->transform_, std::move(points), std::move(on_change));
            break;
        case SketchToolKind::Polygon:
            made->tool_ = std::make_unique<SketchPolyTool>(made->transform_, std::move(points), std::move(on_change));
            break;
    }
    // Raised here only by conversions made while the tool was built. The object then goes with
    // installed_ still false, so its destructor does not ask the host to remove a tool it never
    // took.
    if (made->transform_.failed) return nullptr;
    if (!host->AddTool(made)) return nullptr;
    made->installed_ = true;
    host->Invalidate();
    return made;
}

SketchMapTool::~SketchMapTool() {
    std::shared_ptr<sketch_plugin::ToolHost> host = host_.lock();
    if (installed_ && host) {
        // The host makes its former tool current (and shows its cursor)
        // before the cursors go.
        host->RemoveTool(*this);
        host->Invalidate();
    }
    free_cursors();
}

bool SketchMapTool::SetPoints() {
    // Converted first, written only when every position converted.
    std::vector<GeoPoint> kept;
    // A refusal left over from an earlier mouse event would otherwise block the write.
    transform_.failed = false;
    for (const MapXY& m : tool_->points()) kept.push_back(transform_.MapToGeo(m));
    // With no points nothing is converted and failed stays false, so a host that has gone needs
    // its own test.
    if (transform_.failed || host_.expired()) return false;
    return tool_->SetPoints();
}

std::string SketchMapTool::Tag() const {
    return tool_->tag();
}

// Each event method must read the repaint count before it passes the event on; a changed count
// afterwards is the tool's request to repaint.
bool SketchMapTool::after(bool handled, int repaints_before) {
    if (tool_->repaints() != repaints_before) invalidate();
    return handled;
}

bool SketchMapTool::Activate(bool active) {
    tool_->Activate(active);
    // Made current: its cursor shows at once (the host asks for it again
    // whenever the mouse moves over the map).
    if (active)
        if (HCURSOR c = cursors_[static_cast<std::size_t>(tool_->cursor())]) SetCursor(c);
    return true;
}

bool SketchMapTool::KeyDown(int key) {
    int before = tool_->repaints();
    return after(tool_->KeyDown(key), before);
}

bool SketchMapTool::MouseDown(bool left, int x, int y) {
    int before = tool_->repaints();
    return after(tool_->MouseDown({double(x), double(y)}, left), before);
}

bool SketchMapTool::MouseMove(int x, int y) {
    int before = tool_->repaints();
    SketchCursor was = tool_->cursor();
    bool handled = tool_->MouseMove({double(x), double(y)});
    // Over a vertex, a segment or neither: the cursor changes at once (the
    // host asked for the cursor before the move reached the tool).
    if (tool_->cursor() != was)
        if (HCURSOR c = cursors_[static_cast<std::size_t>(tool_->cursor())]) SetCursor(c);
    return after(handled, before);
}

bool SketchMapTool::MouseUp(bool left, int x, int y) {
    int before = tool_->repaints();
    return after(tool_->MouseUp({double(x), double(y)}, left), before);
}

void SketchMapTool::Draw(void* dc) {
    tool_->Draw(static_cast<HDC>(dc));
}

std::uintptr_t SketchMapTool::Cursor() const {
    HCURSOR c = cursors_[static_cast<std::size_t>(tool_->cursor())];
    // A cursor that could not be made: the standard cross.
    if (!c) c = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_CROSS));
    return reinterpret_cast<std::uintptr_t>(c);
}

}  // namespace sketch
