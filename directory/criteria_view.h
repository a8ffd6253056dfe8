// NorvCriteriaView: the one-line window above the directory pane that says
// what was searched for: the current search description of the directory
// pane as one line of HTML (the caption, the description's words, the
// criteria in bold), cut with an ellipsis when it does not fit.
#pragma once

#include <memory>
#include <string>

#include "directory/directory_context.h"
#include "ui/banners/window_impl.h"

class ElementHTMLite;

namespace NorvDirectory {

class NorvCriteriaView : public NorvUI::PaintedWindowImpl {
public:
    static constexpr const char16_t* kClassName = u"Norv_CriteriaView";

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

protected:
    void OnPaint(HDC dc, const RECT& dirty) override;

private:
    DirectoryCityContext* context_;
    int height_ = 0;
    bool has_content_ = false;
    std::unique_ptr<ElementHTMLite> html_;
    std::u16string head_, tail_, body_;
    int margin_left_ = 3, margin_top_ = 0, margin_right_ = 0, margin_bottom_ = 1;
    std::u16string tip_caption_, tip_text_;
};

}  // namespace NorvDirectory
