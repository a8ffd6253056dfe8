// The drawing layers' side page: the layers panel's tree with the panel's
// buttons below it, and the properties dialog the panel opens for a new or
// an edited object, with the object's drawing tool on the map while the
// dialog is open.  An accepted dialog is written into the document through
// the panel (by ids: an object deleted or reloaded meanwhile is not written
// to); while the dialog is open the panel does nothing.
#pragma once

#include <memory>
#include <string>

#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_ui_layers_panel.h"

namespace sketch {

class SketchLayerPage final : public LayersPanelHost {
public:
    // The buttons, top to bottom.
    static const std::vector<PanelAction>& Buttons();
    static constexpr int kButtonHeight = 24;
    static constexpr int kFirstButtonId = 1201;

    SketchLayerPage(TUIDocument& document, std::shared_ptr<sketch_plugin::ToolHost> tools);
    ~SketchLayerPage() override;
    SketchLayerPage(const SketchLayerPage&) = delete;
    SketchLayerPage& operator=(const SketchLayerPage&) = delete;

    // The page's window as a child of parent, filled from the document.
    bool Create(HWND parent, const RECT& rect);
    HWND GetHwnd() const { return hwnd_; }
    LayersPanel& panel() { return panel_; }
    // The open properties dialog, null when none is open.
    SketchPropertiesDialog* dialog() const { return dialog_.get(); }

    // ---- the panel's host
    bool Ask(const std::string& text, const std::string& caption) override;
    void Error(const std::string& text, const std::string& caption) override;
    void AddObject(UIKind kind, TUIFolder* parent) override;
    void EditObject(TUIObject* object) override;

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void layout();
    void open(TUIProxy proxy, LayersPanel::Id edited, LayersPanel::Id parent);
    void closed(bool accepted);
    void enable_buttons(bool enabled);

    TUIDocument& doc_;
    std::shared_ptr<sketch_plugin::ToolHost> tools_;
    LayersPanel panel_;
    HWND hwnd_ = nullptr;
    // The dialog's copy and what it is written into.
    std::unique_ptr<TUIProxy> proxy_;
    LayersPanel::Id edited_ = 0, parent_ = 0;
    std::unique_ptr<SketchPropertiesDialog> dialog_;
};

}  // namespace sketch
