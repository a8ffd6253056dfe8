// VLMapViewImpl: the map view of one map pane (see map_view.h).
//
// Invariants: the screen exists only with a project; the graphics list is
// sorted by z-order ignoring its null entries (removed graphics wait there
// for the next compaction); graphics and tools removed while the view
// handles a message are deleted when the outermost message returns, and so
// is the view itself when it is destroyed from inside one of its messages.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "map/screen/screen.h"
#include "map/view/animation.h"
#include "map/view/map_view.h"
#include "map/view/resource_manager.h"

class ISelectionSet;

class VLMapViewImpl : public IVLMapView {
public:
    static constexpr std::size_t kHistoryLimit = 20;

    VLMapViewImpl();
    ~VLMapViewImpl() override;
    VLMapViewImpl(const VLMapViewImpl&) = delete;
    VLMapViewImpl& operator=(const VLMapViewImpl&) = delete;

    void Destroy() override;
    void Create(HINSTANCE resources, const std::u16string& name, bool standard_tools,
                int default_tool) override;
    bool IsCreated() const override { return window_ != nullptr; }
    void SetWindow(HWND hwnd) override;
    HWND GetWindow() const override { return window_; }
    void StopDrawing() override {}
    void Refresh(const GeoRect* area = nullptr) override;
    void Invalidate() override;
    void InvalidateArea(const RECT& r, bool now) override;
    void Paint(HDC hdc) override;
    void Scroll(HDC hdc, int dx, int dy) override;
    void SuspendResize(bool suspend) override;
    void OnSize(UINT type, int width, int height) override;
    void SetProject(IVLMapProject* project) override;
    IVLMapProject* GetProject() const override { return project_; }
    void GetVisibleRect(GeoRect* out) const override;
    void SetVisibleRect(const GeoRect* r, bool notify, bool history, bool no_animation) override;
    void Pan(int32_t dx, int32_t dy, bool notify) override;
    void ShowPoint(int32_t x, int32_t y, bool notify, int32_t scale, bool flash,
                   bool no_animation) override;
    void ShowIdentifyCallout(int x, int y) override;
    int SelectDefaultTool() override;
    int SetTool(int id) override;
    int GetCurrentToolId() const override;
    IVLTool* GetTool(int id) const override;
    IVLTool* FindToolByName(const char16_t* name) const override;
    IVLScreen* GetScreen() const override { return screen_.get(); }
    void SelectObject(int32_t layer_id, int32_t oid, int kind, int unused, bool notify,
                      bool refresh) override;
    void IdentifyAt(int32_t x, int32_t y, int mode) override;
    void ClearHighlight(bool notify, bool refresh) override;
    void ClearSelection(bool notify, bool refresh) override;
    void ShowSelection(int kind, int32_t target_scale, int32_t threshold, int margin,
                       bool move_cursor) override;
    bool GetHighlight(int32_t* layer_id, int32_t* oid) const override;
    int GetSelectedCount() const override;
    void GoBackOrForward(bool back) override;
    bool HasHistory(bool back) const override;
    void SetListener(ILrdNotification* listener) override { listener_ = listener; }
    ILrdNotification* GetListener() const override { return listener_; }
    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    uint32_t SetViewFlags(uint32_t add, uint32_t remove) override;
    IVLResourceManager* GetResourceManager() override { return &resources_; }
    const std::u16string& GetName() const override { return name_; }
    bool PrintMap(HDC hdc, const GeoRect& map_rect, RECT* page, bool notice) override;
    bool MapRectToPage(HDC hdc, const GeoRect& map_rect, RECT* page) override;
    bool PageRectToMap(HDC hdc, GeoRect* map_rect, const RECT& page) override;
    bool DrawToDC(HDC hdc, const GeoRect& map_rect, RECT* rect) override;
    int AddTool(IVLTool* tool) override;
    void RemoveTool(IVLTool* tool, bool destroy) override;
    bool BringToFront(IVLGraphic* graphic, bool redraw) override;
    bool SendToBack(IVLGraphic* graphic, bool redraw) override;
    void AddGraphic(IVLGraphic* graphic) override;
    void RemoveAllGraphics() override;
    void RemoveGraphic(IVLGraphic* graphic) override;
    int GetGraphicCount() const override;
    IVLGraphic* GetGraphic(int index) const override;
    IVLGraphic* FindGraphicByName(const std::string& tag) const override;
    void CloseAutoCloseCallouts() override;
    void DrawTo(HDC hdc, int x, int y, int sx, int sy, int width, int height) override;
    void AddOverlay(std::shared_ptr<IGUIElement> element) override;
    void SetCaptureElement(IActiveElement* element) override;
    void ReleaseCaptureElement(IActiveElement* element) override;
    void InvalidateCache() override;
    void SetFreeArea(const RECT& r) override { free_area_ = r; }
    void GetFreeArea(RECT* out) const override { *out = free_area_; }

    // DestroyMapView: destroys and frees the view, or, while it handles a
    // message, marks it so that the outermost message frees it.
    void Release();
    // The back (or forward) history, most recent first.
    const std::deque<GeoRect>& History(bool back) const { return back ? back_ : forward_; }
    // How the last render of the cache went: a full drawing, or a shift of
    // the cached picture with the uncovered strips drawn.
    enum class render_kind { none, full, shifted };
    render_kind LastRender() const { return last_render_; }

private:
    struct busy_scope;
    friend struct busy_scope;
    struct graphic_pass;
    friend struct graphic_pass;

    // navigation (map_view_navigation.cpp)
    void ApplyVisibleRect(const GeoRect* r);
    void MoveByPixels(int32_t px, int32_t py, bool notify, bool history);
    void AdjustAspect(GeoRect& r) const;
    void FitRect(const GeoRect& r);
    int32_t ScaleForRect(const GeoRect& r) const;
    bool ZoomStep(bool zoom_out, POINT p, bool more);
    bool KeyboardNavigate(UINT key);
    bool OnWheel(WPARAM wparam, LPARAM lparam);
    void OnWheelStep();
    void AnimateTo(GeoRect target);
    void AnimationFrame(double scale, GeoPoint centre);
    void TellExtent();
    void TellGraphicsViewChanged();
    // the cache (map_view_render.cpp)
    RECT RenderCache(const GeoRect* area);
    bool ShiftCache();
    void RenderPart(const RECT& part, const RECT& kept);
    void RememberRender();
    void MakeSurfaces();
    void FreeSurfaces();
    void ComposeOver(const VLPaintContext& ctx, bool overlays);
    // messages and tools
    bool Route(UINT message, WPARAM wparam, LPARAM lparam);
    bool UpdateEdgeTool(POINT p);
    void RefreshCursor();
    void ApplySize(int width, int height);
    void StartTimer();
    void StopTimer();
    void LeaveBusy();
    void FlushDoomed();
    void DeleteTool(IVLTool* tool);
    void DeleteGraphic(IVLGraphic* graphic);
    void Compact();
    std::size_t InsertPosition(int z) const;
    bool Reinsert(IVLGraphic* graphic, bool to_front, bool redraw);
    void Doom(IVLGraphic* graphic);
    ISelectionSet* Selections() const;
    // the identify callout's text from the object's table fields
    std::u16string FieldText(int32_t layer_id, int32_t oid);
    // printing (map_view_print.cpp)
    bool MakePageScreen(HDC hdc, const GeoRect& map_rect, const RECT& page,
                        std::unique_ptr<TScreen>* out);

    std::u16string name_;
    IVLMapProject* project_ = nullptr;
    HWND window_ = nullptr;
    HWND timer_window_ = nullptr;
    int current_tool_ = 0;
    int default_tool_ = 0;
    int saved_tool_ = 0;
    std::unique_ptr<TScreen> screen_;
    ILrdNotification* listener_ = nullptr;
    bool resize_suspended_ = false;
    int32_t wheel_sum_ = 0;
    POINT wheel_point_{0, 0};
    uint32_t view_flags_ = 0;
    std::deque<GeoRect> back_, forward_;
    std::vector<IVLTool*> tools_;
    std::vector<IVLGraphic*> graphics_;
    bool compaction_pending_ = false;
    VLResourceManager resources_;
    GeoRect requested_;
    std::vector<std::shared_ptr<IGUIElement>> overlays_;
    IActiveElement* captured_ = nullptr;
    bool cache_dirty_ = true;
    RECT free_area_{0, 0, 0, 0};

    // The cache and its spare (a shift of the picture is put together in the
    // spare, whose bitmap then becomes the cache's) and the paint surface,
    // reused by every paint: 32-bit DIB sections of the desktop's size, rows
    // top-down; the spare has no DC.
    struct surface {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ old = nullptr;
        uint8_t* bits = nullptr;
        int width = 0, height = 0, stride = 0;
        // A 32-bit DIB section of that size, rows top-down, selected into a
        // memory DC of its own when with_dc is set; false when it cannot be made.
        bool Make(int w, int h, bool with_dc);
        void Free();
        // What drawers see of the top-left w x h corner: the rows bottom-up.
        VLPaintContext Context(int w, int h) const;
    };
    // A surface for one call.
    struct temp_surface : surface {
        temp_surface() = default;
        temp_surface(const temp_surface&) = delete;
        temp_surface& operator=(const temp_surface&) = delete;
        ~temp_surface() { Free(); }
    };
    surface cache_, spare_, paint_;
    // What the cache shows, for deciding whether a move can shift it.
    struct render_state {
        bool valid = false;
        GeoMatrix matrix;
        RECT device{0, 0, 0, 0};
        bool animating = false;
        bool anti_aliasing = false;
        int32_t background = 0;
        int selected = 0;
        const void* highlight = nullptr;
    };
    render_state rendered_;
    bool shift_allowed_ = false;  // set by the moves that may shift the cache
    render_kind last_render_ = render_kind::none;
    // How far past its uncovered pixels the last redrawn strip had to reach,
    // on the left, right, top and bottom.
    LONG strip_reach_[4] = {0, 0, 0, 0};

    // Messages being handled (nested through the tools' drag loops), and
    // what waits for the outermost one to return.
    int busy_ = 0;
    int graphic_pass_ = 0;
    bool destroy_pending_ = false;
    bool release_pending_ = false;
    std::vector<IVLGraphic*> doomed_graphics_;
    std::vector<IVLTool*> doomed_tools_;
};

// Counts a message (or a call that may run a modal loop) in progress.
struct VLMapViewImpl::busy_scope {
    explicit busy_scope(VLMapViewImpl* v) : view(v) { ++view->busy_; }
    ~busy_scope() { view->LeaveBusy(); }
    busy_scope(const busy_scope&) = delete;
    busy_scope& operator=(const busy_scope&) = delete;
    VLMapViewImpl* view;
};

// A walk over the graphics list: no compaction meanwhile, so indices stay.
struct VLMapViewImpl::graphic_pass {
    explicit graphic_pass(VLMapViewImpl* v) : view(v) { ++view->graphic_pass_; }
    ~graphic_pass() {
        if (--view->graphic_pass_ == 0 && view->busy_ == 0) view->FlushDoomed();
    }
    graphic_pass(const graphic_pass&) = delete;
    graphic_pass& operator=(const graphic_pass&) = delete;
    VLMapViewImpl* view;
};
