// The standard command buttons of the ribbon: zoom in, zoom out and the
// overview of the map tools group, and the five commands of the print
// preview.  Each acts through the window's CommandButtonContext.
#pragma once

#include "ui/commands/push_button_ext.h"
#include "ui/menus/map_command_button.h"

namespace NorvUtil {

// The zoom buttons zoom while they are held down (BeginPress / EndPress);
// OnCommand itself does nothing.
class MapCommandButtonZoomIn
    : public MapCommandButtonBase<MapCommandButtonZoomIn, Private::INorvRibbonPushButtonExt> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonZoomIn";
    static constexpr const char16_t* kPlacementCode = u"1000Map:0300";
    static constexpr uint32_t kCaptionId = 133, kDescriptionId = 402;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {289, 0};

    HRESULT BeginPress() override;
    HRESULT EndPress(BOOL cancelled) override;
};

class MapCommandButtonZoomOut
    : public MapCommandButtonBase<MapCommandButtonZoomOut, Private::INorvRibbonPushButtonExt> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonZoomOut";
    static constexpr const char16_t* kPlacementCode = u"1000Map:0400";
    static constexpr uint32_t kCaptionId = 134, kDescriptionId = 602;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {290, 0};

    HRESULT BeginPress() override;
    HRESULT EndPress(BOOL cancelled) override;
};

// Shows and hides the overview mini-map (F2); disabled while the frame is
// compact, checked while the mini-map is visible.
class MapCommandButtonOverview : public MapCommandButtonBase<MapCommandButtonOverview> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonOverview";
    static constexpr const char16_t* kPlacementCode = u"1500Map:1600";
    static constexpr uint32_t kCaptionId = 152, kDescriptionId = 406;
    static constexpr int32_t kAccelerator = 0x10071;  // F2
    static constexpr uint32_t kIcon[2] = {287, 288};

    bool Enabled();
    bool Checked();
    void Execute();
};

// Prints the prepared layout.
class PrintCommandButtonPrint : public MapCommandButtonBase<PrintCommandButtonPrint> {
public:
    static constexpr const char16_t* kTag = u"Norv.PrintCommandButtonPrint";
    static constexpr const char16_t* kPlacementCode = u"1000Preview:100";
    static constexpr uint32_t kCaptionId = 434, kDescriptionId = 435;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {567, 456};

    bool Available();
    bool Enabled();
    bool Checked();
    void Execute();
};

// Shows or hides the comment window of the preview; checked while it shows.
class PrintCommandButtonComment : public MapCommandButtonBase<PrintCommandButtonComment> {
public:
    static constexpr const char16_t* kTag = u"Norv.PrintCommandButtonComment";
    static constexpr const char16_t* kPlacementCode = u"1000Areas:100";
    static constexpr uint32_t kCaptionId = 444, kDescriptionId = 445;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {562, 461};

    bool Available();
    bool Enabled();
    bool Checked();
    void Execute();
};

// The page before the current one; disabled on page 1.
class PrintCommandButtonPrevPage : public MapCommandButtonBase<PrintCommandButtonPrevPage> {
public:
    static constexpr const char16_t* kTag = u"Norv.PrintCommandButtonPrevPage";
    static constexpr const char16_t* kPlacementCode = u"1000ViewPreview:200";
    static constexpr uint32_t kCaptionId = 448, kDescriptionId = 449;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {463, 0};

    bool Available();
    bool Enabled();
    bool Checked();
    void Execute();
};

// The page after the current one; disabled on the last page.
class PrintCommandButtonNextPage : public MapCommandButtonBase<PrintCommandButtonNextPage> {
public:
    static constexpr const char16_t* kTag = u"Norv.PrintCommandButtonNextPage";
    static constexpr const char16_t* kPlacementCode = u"1000ViewPreview:300";
    static constexpr uint32_t kCaptionId = 450, kDescriptionId = 451;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {464, 0};

    bool Available();
    bool Enabled();
    bool Checked();
    void Execute();
};

// Leaves the print preview; without a context it does nothing.
class PrintCommandButtonCancel : public MapCommandButtonBase<PrintCommandButtonCancel> {
public:
    static constexpr const char16_t* kTag = u"Norv.PrintCommandButtonCancel";
    static constexpr const char16_t* kPlacementCode = u"1500ViewPreview:400";
    static constexpr uint32_t kCaptionId = 454, kDescriptionId = 455;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {561, 484};

    void Execute();
};

}  // namespace NorvUtil
