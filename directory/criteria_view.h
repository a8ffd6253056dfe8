// NorvCriteriaView: the one-line window above the directory pane that says
// what was searched for: the current search description of the directory
// pane as one line of HTML (the caption, the description's words, the
// criteria in bold) in the message font, cut with an ellipsis when it does
// not fit.  A tooltip over the line shows the search's caption and its
// description as plain text.
//
// The line is one line: of a description of any length it keeps the first
// kMaxLineChars characters of HTML (cut between tags and entities) and of
// the tooltip the first kMaxTipChars, each then ending in "…".  Where the
// line does not fit its window, it shows the longest beginning that fits
// with "…" after it (the HTML engine has no text-overflow of its own).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "directory/directory_context.h"
#include "ui/banners/window_impl.h"
#include "ui/ribbon/ribbon_tooltips_helper.h"

class ElementHTMLite;

namespace NorvDirectory {

class NorvCriteriaView : public NorvUI::PaintedWindowImpl,
                         public RibbonToolTipsHelper::IToolTipsHandler {
public:
    static constexpr const char16_t* kClassName = u"Norv_CriteriaView";
    static constexpr size_t kMaxLineChars = 8192;
    static constexpr size_t kMaxTipChars = 2048;

    // Creates the window as a child of parent; throws std::runtime_error
    // "Can not create criteria view" when it is not made.
    NorvCriteriaView(HWND parent, DirectoryCityContext* context);
    ~NorvCriteriaView() override;

    // The height the line wants (measured once, on the first call).
    int GetHeight();
    // Shows the pane's current search description again.
    void Update();

    // What the line shows: its HTML body and the texts of its tooltip.
    bool HasContent() const { return has_content_; }
    const std::u16string& GetBody() const { return body_; }
    const std::u16string& GetTooltipCaption() const { return tip_caption_; }
    const std::u16string& GetTooltipText() const { return tip_text_; }
    // The head and tail of the line's document.
    const std::u16string& GetHead() const { return head_; }
    const std::u16string& GetTail() const { return tail_; }
    // The font the line is written in.
    const std::u16string& GetFontFace() const { return face_; }
    int GetFontSize() const { return font_size_; }
    // Whether the line, drawn at a width, is cut (the ellipsis shows).
    bool IsCutAt(int width);
    // The body shown in a window of that width (the body, or its cut).
    std::u16string GetShownBody(int width);

    // The tool at a point of the client area: the caption and the text.
    std::optional<RibbonToolTipsHelper::ToolInfo> GetToolInfo(POINT point) override;

    // A body of HTML held to at most `limit` characters: cut before a tag
    // or an entity that would be split, then "…" appended.
    static std::u16string CutHtml(const std::u16string& html, size_t limit);

protected:
    void OnPaint(HDC dc, const RECT& dirty) override;
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    void relay(const MSG& msg);
    bool fits(const std::u16string& body, int inner) const;
    // Loads the body that fits an inner width (margins off).
    void fit(int inner);

    DirectoryCityContext* context_;
    int height_ = 0;
    bool has_content_ = false;
    std::unique_ptr<ElementHTMLite> html_;
    std::u16string head_, tail_, body_;
    int margin_left_ = 3, margin_top_ = 0, margin_right_ = 0, margin_bottom_ = 1;
    std::unique_ptr<RibbonToolTipsHelper> tips_;
    std::u16string tip_caption_, tip_text_;
    std::u16string face_ = u"Tahoma";
    int font_size_ = 10;
    int filter_id_ = -1;
    int fitted_width_ = -1;
    std::u16string shown_;
};

}  // namespace NorvDirectory
