// MesuareDlg: the small tool window over the top of the map while the
// measure or the radius tool is active.  It shows the measured distance or
// radius with the walking time, a picture of the tool, a button that clears
// the measurement, for the measure tool a check box that shows or hides the
// line's nodes, and for the radius tool a link that starts the organisation
// search within the circle.  The map window's listener feeds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mapview/map_view.h"
#include "ui/banners/window_impl.h"

class IVLTool;

namespace NorvMap {

class MeasureDialogItem;

// The dialog's value text: the kind of tool (5 measure, 11 radius, any
// other: the distance alone), the value in map units with the map units of
// a metre, and whether the measure tool has points.  Empty means the
// prompt (shown in italics).
struct MeasureText {
    std::u16string text;
    bool prompt = false;
};
MeasureText FormatMeasure(int tool_id, double value, double units_per_metre, bool has_points);
// The walking time of a distance in metres, as the text after it (with its
// leading space), empty below half a metre.
std::u16string WalkingTime(double metres);

// What a city window may offer the dialog's radius link: the organisation
// search of its ribbon.  The map window's context implements it when it has
// a ribbon (the link does nothing otherwise).
class IRadiusSearchHost {
public:
    virtual ~IRadiusSearchHost() = default;
    // Makes the search tab current and highlights its main group; false
    // when there is no such group.
    virtual bool HighlightSearchGroup() = 0;
    // The highlighted group starts its search.
    virtual void StartGroupSearch() = 0;
    virtual void RemoveSearchHighlight() = 0;
};

class MesuareDlg : public IMeasureDialog, public NorvUI::WindowImpl {
public:
    static constexpr int kValue = 1054, kClear = 1052, kNodes = 1069, kLinkPlace = 1072,
                         kLink = 2001;
    static constexpr UINT kClearIcon = 302, kMeasurePicture = 286, kRadiusPicture = 319;
    static constexpr uint64_t kHighlightTime = 1200;

    explicit MesuareDlg(MapView& map);
    ~MesuareDlg() override;

    // IMeasureDialog
    bool IsWindow() override { return NorvUI::WindowImpl::IsWindow(); }
    bool IsVisibleWindow() override;
    void Create(HWND parent) override;
    void SetCaption(const std::u16string& caption) override;
    void SetTool(IVLTool* tool) override;
    void Update(double value, double factor) override;
    void Show(bool show) override;
    void Refresh() override { Reposition(); }

    void Reposition();
    IVLTool* GetTool() const { return tool_; }
    double Metres() const { return metres_; }
    HWND Item(int id) const;
    // The value's text as shown, and whether it is the prompt.
    std::u16string ValueText() const;
    bool NodesChecked() const;
    bool ShowsPrompt() const { return prompt_; }
    POINT Offset() const { return offset_; }
    // The font an item draws its text with, and the width its text (with
    // the icon or check box before it) needs in that font.
    HFONT ItemFont(int id) const;
    int ItemTextWidth(int id) const;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    void OnInitDialog();
    void RefreshTool();
    void OnCommand(int id);
    void Paint();
    void KeepOffset();
    bool Filter(MSG& m);
    HFONT Font(bool italic);
    MeasureDialogItem* ItemObject(int id) const;

    MapView& map_;
    IVLTool* tool_ = nullptr;
    double metres_ = 0;
    bool prompt_ = false;
    UINT picture_ = 0;
    int height_ = 0;
    POINT offset_{0, 0};
    std::unique_ptr<MeasureDialogItem> items_[5];
    HFONT italic_ = nullptr;
    uint64_t highlighted_at_ = 0;
    bool highlighted_ = false;
    int filter_id_ = 0, idle_id_ = 0;
    message_pump* loop_ = nullptr;
};

}  // namespace NorvMap
