// What the standard command buttons reach of their city window.  The map
// window, the frame and the print preview are built above this folder; they
// implement these interfaces (the per-city context hands them out).  Every
// operation raises (unicore::exception, "view is absent" and the like) when
// the part it needs is not there; the buttons turn that into E_FAIL.
#pragma once

#include <cstdint>

#include "api/rasters.h"

namespace NorvUtil {

// Icons made from the program's PNG resources.  Failures raise _com_error.
class ResourceRasterFactory {
public:
    virtual ~ResourceRasterFactory() = default;
    // One raster with one reference for the caller, or null.
    virtual NorvCore::IRaster* MakeRaster(uint32_t resource_id, const char16_t* type) = 0;
    // A bag with the raster of each id in order (ids that give none are left
    // out), one reference for the caller.
    virtual NorvCore::IRasterBag* MakeRasterBag(const uint32_t* resource_ids, int count,
                                                const char16_t* type) = 0;
};

// The map window's zoom slider as the ribbon's zoom buttons hold it down.
class ZoomSliderControl {
public:
    virtual ~ZoomSliderControl() = default;
    virtual void BeginZoomIn() = 0;
    virtual void EndZoomIn(bool cancelled) = 0;
    virtual void BeginZoomOut() = 0;
    virtual void EndZoomOut(bool cancelled) = 0;
};

// The print preview as its ribbon buttons use it.
class PrintPreviewControl {
public:
    virtual ~PrintPreviewControl() = default;
    virtual int CurrentPage() = 0;  // from 1
    virtual int PageCount() = 0;
    virtual void GoToPage(int page) = 0;
    virtual bool IsCommentWindowVisible() = 0;
    virtual void ShowCommentWindow(bool show) = 0;
    // Starts printing the prepared layout.
    virtual void PrintPreparedLayout() = 0;
};

class CommandButtonContext {
public:
    virtual ~CommandButtonContext() = default;
    virtual ResourceRasterFactory& GetResourceRasterFactory() = 0;
    // The map view's zoom slider.
    virtual ZoomSliderControl& GetZoomSlider() = 0;
    // The frame is compact (too small for the overview).
    virtual bool IsFrameCompact() = 0;
    // The overview mini-map exists and is visible.
    virtual bool IsOverviewVisible() = 0;
    // Shows the overview (making it when needed) or hides it.
    virtual void SetOverviewVisible(bool visible) = 0;
    // Moves the lower-right map panel clear of the pane's edges and of the
    // overview.
    virtual void UpdateBannerPosition() = 0;
    virtual PrintPreviewControl& GetPrintPreview() = 0;
    // Switches the frame from print preview back to the standard view.
    virtual void LeavePrintPreview() = 0;
};

}  // namespace NorvUtil
