// The title of the radius circle: a line of HTML at the top of the map while
// a circle exists ("Поиск в радиусе" and a link that clears the circle), in
// the widest of four variants that fits between the map's panels.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "map/view/graphic.h"
#include "ui/html/element_htmlite.h"

class VLToolDrawCircle;

class ToolCircleInfoTitle : public IVLGraphic, private IElementHTMLiteEventHandler {
public:
    static constexpr int kZOrder = 1000;
    static constexpr int kVariants = 4;
    static constexpr UINT kCleanImage = 2025;
    static constexpr UINT kPageBackImage = 2024;
    // The band the title keeps to: from 72 pixels off the left edge to 147
    // off the right one, 10 pixels below the top.
    static constexpr int kBandLeft = 72, kBandRight = 147, kTop = 10;

    explicit ToolCircleInfoTitle(VLToolDrawCircle* tool);
    ~ToolCircleInfoTitle() override;

    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void Draw(const VLPaintContext& ctx) override;
    void InvalidateLayout() override { layout_dirty_ = true; }
    void DrawOnDevice(IVLScreen*) override {}
    void GetBounds(RECT* out) const override;
    void SetTag(const std::string&) override {}
    std::string GetTag() const override { return "tool_radius_info"; }
    int GetZOrder() const override { return kZOrder; }
    bool IsToolOwned() const override { return true; }

    // The variant shown (after a layout) and its rectangle.
    int ChosenVariant() const { return chosen_; }
    const RECT& Rect() const { return rect_; }
    // Lays the title out again now (what the next paint does when due).
    void Layout();
    // A variant's element and its measured size.
    ElementHTMLite& Element(int variant) { return *elements_.at(variant); }
    SIZE VariantSize(int variant);
    // The HTML document of a variant (0-3).
    static std::u16string VariantHtml(int variant);

private:
    bool Hidden() const;
    // A link of the title: every link clears the circle.
    void OnLink(const std::u16string& url) override;
    void OnInvalidate(const RECT& rect) override;

    VLToolDrawCircle* tool_;
    std::shared_ptr<ImageMap> images_;
    std::map<int, std::unique_ptr<ElementHTMLite>> elements_;
    std::map<int, SIZE> sizes_;
    RECT rect_{0, 0, 0, 0};
    bool layout_dirty_ = true;
    int chosen_ = kVariants - 1;
};
