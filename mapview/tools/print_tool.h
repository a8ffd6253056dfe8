// The print-area tool (id 22, "PRINT"): a page frame on the map whose width
// to height is that of the default printer's paper.  A band dragged outside
// the frame lays a new one; its eight handles resize it, keeping the paper's
// aspect, and its centre moves it.  The right button is left to the view
// (it pans), so the tool derives from the plain base.
#pragma once

#include <memory>

#include "geometry/geo_rect.h"
#include "mapview/tools/tool_base.h"

// The paper of the default printer in tenths of a millimetre; false without
// a printer.  The tool asks this; tests put their own paper in its place.
using PaperSizeSource = bool (*)(HWND owner, int* width, int* height);
PaperSizeSource SetPaperSizeSource(PaperSizeSource source);
bool DefaultPrinterPaper(HWND owner, int* width, int* height);

class VLToolPrint : public VLToolBase {
public:
    static constexpr int kId = 22;
    static constexpr UINT kMoveCursor = 2009;
    // Parts: 0 none, 1-8 the handles clockwise from the top-left corner
    // (1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom,
    // 7 bottom-left, 8 left), 9 the centre.
    static constexpr int kCentre = 9;

    VLToolPrint(IVLMapView* view, int id);

    void SetCursorResource(UINT id) override;
    // The first time (with a project): the paper of the default printer.
    int Activate(bool active) override;
    // On a handle: resizes or moves the frame; elsewhere: a new frame.
    int OnLButtonDown(POINT p, WPARAM keys) override;
    int OnMouseMove(POINT p, WPARAM keys) override;
    int OnSetCursor(UINT hit_test, UINT message) override;
    void Draw(const VLPaintContext& ctx) override;
    const char16_t* GetName() const override { return u"PRINT"; }

    // Width over height of the frame in map units.
    double Aspect() const;
    void SetAspectOverride(double aspect) { aspect_override_ = aspect; }
    const GeoRect& Frame() const { return frame_; }
    void SetFrame(const GeoRect& frame) { frame_ = frame; }
    int PageWidth() const { return page_width_; }
    int PageHeight() const { return page_height_; }
    bool PageMetricsKnown() const { return page_metrics_known_; }
    int HitTest(POINT p) const;
    bool IsResizing() const { return resizing_; }
    bool IsBandVisible() const { return band_visible_; }
    const RECT& DottedRect() const { return dotted_; }

    // Fits (x0, y0) with width w and height h to the aspect (see the .cpp).
    RECT FitToAspect(int x0, int y0, int w, int h, const RECT& current) const;

private:
    void NewFrame(POINT p);
    bool ResizeLoop(int part, POINT press);
    // The frame's width from its height and the aspect; the page extent
    // follows the frame.
    void FixToAspect();
    RECT FrameDevice() const;
    void ComputeHandles(const RECT& r);
    bool IsSinglePoint() const { return frame_.minX == frame_.maxX && frame_.minY == frame_.maxY; }
    void RepaintNow(RECT r, int grow);

    POINT handles_[10]{};  // [0] the centre, [1..8] the handles
    GeoRect frame_{0, 0, 0, 0};
    int page_width_ = 16000, page_height_ = 0;
    int part_ = 0;
    std::shared_ptr<IVLCursor> move_cursor_;
    bool page_metrics_known_ = false;
    double aspect_override_ = 0;
    RECT band_{0, 0, 0, 0};
    bool band_visible_ = false;
    RECT dotted_{0, 0, 0, 0};
    bool resizing_ = false;
};
