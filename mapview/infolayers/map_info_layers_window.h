// The windows that show the legend tree of a city window: TreeContainer, a
// scrolling window of sections (a caption band with a tree below it; a
// container is built with one section, for the tree's root "Пользовательские
// слои"), and MapInfoLayersWindow, the floating tool window "Слои" over the
// map that holds one.  Containers registered with the legend tree follow
// its changes; a click on an item's check box toggles it in the tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/infolayers/popup_tree_ctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

namespace NorvMap {

class InfoLayerContext;
class LayersWindowTheme;

// The message that makes a copy of a container (mode 1, same parent, the
// sections built again) and answers its window.
constexpr UINT kCloneContainerMessage = 0x0400 + 74;  // WM_USER + 74

// A caption band of a section (18 pixels high).
class TreeContainerLabel {
public:
    static constexpr int kHeight = 18;
    static std::unique_ptr<TreeContainerLabel> Create(HWND parent, const std::u16string& text,
                                                      LayersWindowTheme& theme);
    ~TreeContainerLabel();
    HWND Window() const { return hwnd_; }
    const std::u16string& Text() const { return text_; }

private:
    TreeContainerLabel(std::u16string text, LayersWindowTheme& theme)
        : text_(std::move(text)), theme_(theme) {}
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    HWND hwnd_ = nullptr;
    std::u16string text_;
    LayersWindowTheme& theme_;
};

class TreeContainer : public IMapInfoLayerDataTreeNotifyHandler {
public:
    static constexpr int kScrollBar = 16;  // the width of the scroll bars
    // What an empty container says (no information layer exists), in grey.
    static constexpr COLORREF kEmptyTextColour = RGB(0x6D, 0x6D, 0x6D);
    static const std::u16string& EmptyText();

    // A container of a mode (0 in the tool window, 1 in the ribbon popup),
    // a child of parent, registered with the context's legend tree; it
    // lives as long as its window.  Null when the window cannot be made.
    static std::shared_ptr<TreeContainer> Create(InfoLayerContext* context, HWND parent, int mode);
    ~TreeContainer() override;

    HWND Window() const { return hwnd_; }
    int Mode() const { return mode_; }
    size_t SectionCount() const { return sections_.size(); }
    PopupTreeCtrl* SectionTree(size_t i) const { return sections_[i].tree.get(); }
    TreeContainerLabel* SectionLabel(size_t i) const { return sections_[i].label.get(); }
    int ContentWidth() const { return content_w_; }
    int ContentHeight() const { return content_h_; }
    POINT ScrollPosition() const { return scroll_; }
    // The view: the client area without the scroll bars.
    RECT ViewRect() const;
    // Makes the client area (content view) of that size plus the bars.
    void ResizeView(int width, int height);
    void ScrollTo(int x, int y);

    void OnStateChanged(const LegendItemPtr& item, int state) override;
    void OnItemAdded(const LegendItemPtr& item, int state, const LegendItemPtr& top) override;
    void OnItemRemoved(const LegendItemPtr& item) override;

private:
    struct Section {
        std::unique_ptr<PopupTreeCtrl> tree;
        std::unique_ptr<TreeContainerLabel> label;
        LegendItemPtr top;
        int label_y = 0, tree_y = 0, tree_h = 0, tree_w = 0;
    };

    TreeContainer(InfoLayerContext* context, int mode);
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
    void build_sections();
    bool add_section(std::unique_ptr<PopupTreeCtrl> tree, const LegendItemPtr& top);
    void fill(PopupTreeCtrl& tree, PopupTreeCtrl::Item parent,
              const std::vector<LegendTreeNode>& nodes);
    PopupTreeCtrl::Item add_by_notification(Section& s, const LegendItemPtr& item, int state);
    void relayout(size_t from);
    void size_to_content();
    void place_children();
    void paint(HDC dc, const RECT& update);
    void paint_view(HDC dc, HWND view);
    void paint_scroll_bars(HDC dc);
    bool scroll_bar_hit(POINT p);
    HWND clone();
    void toggle(LegendKey key);

    HWND hwnd_ = nullptr;
    InfoLayerContext* context_;
    int mode_;
    std::shared_ptr<LayersWindowTheme> look_;  // before the sections: they draw with it
    LayersWindowTheme& theme_;
    std::vector<Section> sections_;
    int content_w_ = 0, content_h_ = 0;
    POINT scroll_{0, 0};
    std::shared_ptr<TreeContainer> self_;  // dropped when the window goes
    bool registered_ = false;
    int drag_bar_ = 0;  // 1 vertical, 2 horizontal thumb being dragged
    int drag_from_ = 0, drag_scroll_ = 0;
};

// The floating tool window "Слои": owned by the map window, placed under
// the map's top-right panel, made hidden; closing it only hides it.
class MapInfoLayersWindow {
public:
    static constexpr const char16_t* kClassName = u"Norv_MapInfoLayerWindow";
    explicit MapInfoLayersWindow(InfoLayerContext* context);
    ~MapInfoLayersWindow();
    MapInfoLayersWindow(const MapInfoLayersWindow&) = delete;
    MapInfoLayersWindow& operator=(const MapInfoLayersWindow&) = delete;

    HWND Window() const { return hwnd_; }
    TreeContainer* Container() const { return container_.get(); }
    bool IsVisible() const;
    void Show(bool show);

private:
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);

    InfoLayerContext* context_;
    HWND owner_ = nullptr;
    HWND hwnd_ = nullptr;
    std::shared_ptr<TreeContainer> container_;
};

}  // namespace NorvMap
