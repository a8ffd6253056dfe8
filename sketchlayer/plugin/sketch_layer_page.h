// The drawing layers' side page: the layers panel's tree with the panel's
// buttons below it, and the properties dialog the panel opens for a new or
// an edited object, with the object's drawing tool on the map while the
// dialog is open.  An accepted dialog is written into the document through
// the panel (by ids: an object deleted or reloaded meanwhile is not written
// to), the icon it chose stored in the layers' resource folder; while the
// dialog is open the panel does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/com/unknown.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_ui_layers_panel.h"

namespace sketch {

// The city's address lookup, building finder and the user's icon folder,
// which the page hands each properties dialog it opens, and the resource
// folder of the layers an object belongs to (the brand's or the user's),
// where an accepted dialog puts the icon it chose.
struct PageServices {
    AddressSource address;
    std::function<std::optional<GeoPoint>(const std::string& city, const std::string& street,
                                          const std::string& house)>
        find_building;
    std::string icon_folder;
    std::function<std::string(const TUIObject& object)> resource_folder;
};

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

    // Called once after changes of what the map shows (an edit accepted,
    // objects deleted or moved, a check box), when the change is complete.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }
    // What the properties dialog looks addresses and icons up in.
    void SetServices(PageServices services) { services_ = std::move(services); }
    // The properties dialog for a new point at the place (degrees), under
    // the folder a new object goes to; false while a dialog is open.
    bool AddPointAt(double longitude, double latitude);

    // ---- the panel's host
    bool Ask(const std::string& text, const std::string& caption) override;
    void Error(const std::string& text, const std::string& caption) override;
    void AddObject(UIKind kind, TUIFolder* parent) override;
    void EditObject(TUIObject* object) override;
    void RepaintMap() override { map_changed(); }
    void ObjectRemoving(TUIObject*) override { map_changed(); }
    void VisibilityChanged(TUIObject*) override { map_changed(); }

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void layout();
    void open(TUIProxy proxy, LayersPanel::Id edited, LayersPanel::Id parent);
    void closed(bool accepted);
    // The chosen icon into the resource folder of the object's layers; a
    // failure is reported and the copy keeps the icon it opened with.
    void store_icon();
    void enable_buttons(bool enabled);
    // A change is reported once the message that caused it has been handled.
    void map_changed();

    std::shared_ptr<sketch_plugin::ToolHost> tools_;
    PageServices services_;
    LayersPanel panel_;
    HWND hwnd_ = nullptr;
    // The dialog's copy and what it is written into.
    std::unique_ptr<TUIProxy> proxy_;
    LayersPanel::Id edited_ = 0, parent_ = 0;
    // The icon and tree picture the copy had when the dialog opened.
    IconValues opened_icon_;
    std::string opened_tree_file_;
    int opened_tree_index_ = -1;
    std::unique_ptr<SketchPropertiesDialog> dialog_;
    std::function<void()> changed_;
    bool change_posted_ = false;
};

// The side page between the host's page and the city's layers: the host's
// page control makes the page's window in it, the layers end it when they
// close (the host may hold its control longer).
struct LayerPageSlot {
    TUIDocument* document = nullptr;  // null once the layers closed
    std::shared_ptr<sketch_plugin::ToolHost> tools;
    PageServices services;
    std::function<void()> changed;
    std::unique_ptr<SketchLayerPage> page;
};

// The control the host's directory pane takes for a plug-in's page (an
// ICustomPageWindow): its window is the slot's page, made as a child of the
// host's window.  One reference for the caller.
IUnknown* NewLayerPageControl(std::shared_ptr<LayerPageSlot> slot);

}  // namespace sketch
