// The layers panel: the ribbon command that drops down the legend tree
// (ShowMapInfoLayerPopupButton), the custom control that hosts the tree's
// container in the toolkit's pop-up bar (ResizableCustomControl), and the
// source through which the layers ribbon group reaches the legend tree, the
// layer commands and the frame (MapInfoLayersSource).
#pragma once

#include <memory>
#include <string>

#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/control.h"
#include "ui/menus/map_command_button.h"
#include "ui/ribbon/control_popup_wrapper.h"
#include "ui/ribbon/norv_ribbon_layer_group.h"

namespace NorvMap {

class TreeContainer;

// The custom control of the pop-up: hosts a container window; as wide as
// the control after it (the window command), taken once; a copy hosts a
// fresh container of its own, made by the source's container.
class ResizableCustomControl : public CXTPControlCustom {
public:
    explicit ResizableCustomControl(std::shared_ptr<TreeContainer> container);
    ~ResizableCustomControl() override;

    TreeContainer* Container() const { return container_.get(); }
    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void SetRect(const RECT& r) override;
    void SetFocused(bool f) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    ResizableCustomControl() = default;
    std::shared_ptr<TreeContainer> container_;
    HWND own_window_ = nullptr;  // a copy's container, destroyed with it
    int cached_width_ = -1;
};

// The layers panel command: drops down the legend tree, a separator and
// "Открыть в отдельном окне".  The pop-up bar is built on the first request
// and kept for the command's life.
class ShowMapInfoLayerPopupButton
    : public NorvUtil::MapCommandButtonBase<ShowMapInfoLayerPopupButton, NorvCore::ICommandPopup,
                                            NorvUtil::Private::ICommandBarKeeperInternal> {
public:
    static constexpr const char16_t* kTag = u"Norv.ShowMapInfoLayerPopup";
    static constexpr const char16_t* kPlacementCode = u"2000Map:0200";
    static constexpr uint32_t kCaptionId = 336, kDescriptionId = 409;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {334, 335};

    ~ShowMapInfoLayerPopupButton() override;
    // The command itself keeps the bar.
    HRESULT get_PopupControl(IUnknown** out) override;
    // The kept bar (one more holder for the caller); an empty bar when it
    // cannot be built.
    std::shared_ptr<CXTPPopupBar> GetKeptPopupBar() override;
    TreeContainer* Container() const { return container_.get(); }

private:
    void build();
    std::shared_ptr<CXTPPopupBar> bar_;
    std::shared_ptr<TreeContainer> container_;
    NorvCore::IPopupMenuPtr menu_;
};

// What the layers ribbon group reaches, over the city window's context.
class MapInfoLayersSource : public NorvLayersSource {
public:
    explicit MapInfoLayersSource(InfoLayerContext* context) : context_(context) {}
    std::vector<NorvLayerNode> GetLayerNodes() override;
    int GetLayerState(NorvLayerKey key) override;
    void ToggleLayer(NorvLayerKey key) override;
    void AddLayersListener(const std::weak_ptr<NorvLayersListener>& listener) override;
    _com_ptr_t<IUnknown> CreateLayersWindowCommand() override;
    _com_ptr_t<IUnknown> CreateLayersPanelCommand() override;
    void PostDelayedAction(DelayedAction* action) override;

private:
    class bridge;
    InfoLayerContext* context_;
    std::vector<std::shared_ptr<bridge>> bridges_;
};

// The layers group of the standard ribbon (what the city window answers
// for the layers group kind).
std::unique_ptr<NorvRibbonLayerGroup> CreateLayersRibbonGroup(
    InfoLayerContext* context, NorvRibbonContext* ribbon_context, NorvRibbonTab* tab,
    const std::u16string& caption, const std::u16string& tag, const std::u16string& placement_code,
    uint16_t id);

}  // namespace NorvMap
