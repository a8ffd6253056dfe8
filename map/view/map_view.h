// IVLMapView: the engine side of one map pane.  The map window obtains a
// view from the engine factory, creates it (resources, cache, timer, tools),
// attaches its window, its listener and a map project, and then hands it its
// paints, its sizes and every message of its window.  The view draws the
// map into a desktop-sized cache and composes the cache, the overlay
// graphics, the tools and the map window's panels into each paint.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "geometry/geo_rect.h"
#include "map/view/graphic.h"
#include "map/view/tool.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

class IVLMapProject;
class IVLScreen;
class ILrdNotification;
class IVLResourceManager;

// Kinds of SelectObject and ShowSelection.
constexpr int kSelectSelection = 1;  // add to the default selection
constexpr int kSelectHighlight = 2;  // make it the identified (highlighted) object

// View flags of SetViewFlags.
constexpr uint32_t kViewKeepSelection = 0x02;      // adding objects keeps the selection
constexpr uint32_t kViewKeepSelectionOnce = 0x80;  // ... for the next addition only

// The private message of the wheel steps (WM_USER + 43).
constexpr UINT kWheelStepMessage = 1067;
// The window timer of the view (id and period in ms).
constexpr UINT_PTR kViewTimerId = 1;
constexpr UINT kViewTimerPeriod = 50;

class IVLMapView {
public:
    virtual ~IVLMapView() = default;
    // Releases the cache, the screen, the timer, the tools and the graphics.
    virtual void Destroy() = 0;
    virtual void Create(HINSTANCE resources, const std::u16string& name, bool standard_tools,
                        int default_tool) = 0;
    virtual bool IsCreated() const = 0;
    virtual void SetWindow(HWND hwnd) = 0;
    virtual HWND GetWindow() const = 0;
    virtual void StopDrawing() = 0;
    // Renders the cache (of an area, or all) and redraws it on the window now.
    virtual void Refresh(const GeoRect* area = nullptr) = 0;
    virtual void Invalidate() = 0;
    virtual void InvalidateArea(const RECT& r, bool now) = 0;
    virtual void Paint(HDC hdc) = 0;
    // Shows the cached map shifted by (-dx, -dy) while a tool drags it.
    virtual void Scroll(HDC hdc, int dx, int dy) = 0;
    virtual void SuspendResize(bool suspend) = 0;
    virtual void OnSize(UINT type, int width, int height) = 0;
    virtual void SetProject(IVLMapProject* project) = 0;
    virtual IVLMapProject* GetProject() const = 0;
    virtual void GetVisibleRect(GeoRect* out) const = 0;
    // r null: the full extent.
    virtual void SetVisibleRect(const GeoRect* r, bool notify, bool history, bool no_animation) = 0;
    // Offsets in map units, kept within the full extent.
    virtual void Pan(int32_t dx, int32_t dy, bool notify) = 0;
    // Centres the map point; scale <= 0 keeps the scale.
    virtual void ShowPoint(int32_t x, int32_t y, bool notify, int32_t scale, bool flash,
                           bool no_animation) = 0;
    // (-1, -1): the position of the last message.
    virtual void ShowIdentifyCallout(int x, int y) = 0;
    virtual int SelectDefaultTool() = 0;
    virtual int SetTool(int id) = 0;
    // The selected tool (not an edge tool that stands in for it).
    virtual int GetCurrentToolId() const = 0;
    // id 0: the effective tool (modifier keys taken into account).
    virtual IVLTool* GetTool(int id) const = 0;
    virtual IVLTool* FindToolByName(const char16_t* name) const = 0;
    virtual IVLScreen* GetScreen() const = 0;
    virtual void SelectObject(int32_t layer_id, int32_t oid, int kind, int unused, bool notify,
                              bool refresh) = 0;
    virtual void IdentifyAt(int32_t x, int32_t y, int mode) = 0;
    virtual void ClearHighlight(bool notify, bool refresh) = 0;
    virtual void ClearSelection(bool notify, bool refresh) = 0;
    virtual void ShowSelection(int kind, int32_t target_scale, int32_t threshold, int margin,
                               bool move_cursor) = 0;
    virtual bool GetHighlight(int32_t* layer_id, int32_t* oid) const = 0;
    virtual int GetSelectedCount() const = 0;
    virtual void GoBackOrForward(bool back) = 0;
    virtual bool HasHistory(bool back) const = 0;
    virtual void SetListener(ILrdNotification* listener) = 0;
    virtual ILrdNotification* GetListener() const = 0;
    // A message of the view's window; true when handled.
    virtual bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual uint32_t SetViewFlags(uint32_t add, uint32_t remove) = 0;
    virtual IVLResourceManager* GetResourceManager() = 0;
    virtual const std::u16string& GetName() const = 0;
    // Printing and export into other device contexts.
    virtual bool PrintMap(HDC hdc, const GeoRect& map_rect, RECT* page, bool notice) = 0;
    virtual bool MapRectToPage(HDC hdc, const GeoRect& map_rect, RECT* page) = 0;
    virtual bool PageRectToMap(HDC hdc, GeoRect* map_rect, const RECT& page) = 0;
    virtual bool DrawToDC(HDC hdc, const GeoRect& map_rect, RECT* rect) = 0;
    // Tools: the view owns them.
    virtual int AddTool(IVLTool* tool) = 0;
    virtual void RemoveTool(IVLTool* tool, bool destroy) = 0;
    // Overlay graphics, kept by z-order.
    virtual bool BringToFront(IVLGraphic* graphic, bool redraw) = 0;
    virtual bool SendToBack(IVLGraphic* graphic, bool redraw) = 0;
    virtual void AddGraphic(IVLGraphic* graphic) = 0;
    virtual void RemoveAllGraphics() = 0;
    virtual void RemoveGraphic(IVLGraphic* graphic) = 0;
    virtual int GetGraphicCount() const = 0;
    // Throws std::out_of_range for an index outside the list.
    virtual IVLGraphic* GetGraphic(int index) const = 0;
    virtual IVLGraphic* FindGraphicByName(const std::string& tag) const = 0;
    virtual void CloseAutoCloseCallouts() = 0;
    // The map with its graphics and tools onto another DC.
    virtual void DrawTo(HDC hdc, int x, int y, int sx, int sy, int width, int height) = 0;
    // The map window's panels.
    virtual void AddOverlay(std::shared_ptr<IGUIElement> element) = 0;
    virtual void SetCaptureElement(IActiveElement* element) = 0;
    virtual void ReleaseCaptureElement(IActiveElement* element) = 0;
    virtual void InvalidateCache() = 0;
    // The part of the client area the panels leave free.
    virtual void SetFreeArea(const RECT& r) = 0;
    virtual void GetFreeArea(RECT* out) const = 0;
};
