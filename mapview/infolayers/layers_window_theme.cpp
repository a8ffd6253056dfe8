/*
 * Paints the caption bands and tree check boxes of the layers windows in one of two looks.
 * LayersWindowThemeOf chooses: with no context or no paint manager it hands out the single shared
 * plain theme, which draws with GDI calls; otherwise it builds an adapter over the paint manager.
 * The adapter converts the check-box pictures once, in its constructor, and draws from those
 * copies afterwards. It falls back on the plain theme piece by piece, for a state image it has no
 * picture for or when the paint manager gives no regular font.
 */
#include "mapview/infolayers/layers_window_theme.h"

#include <memory>
#include <vector>

#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/picture_blit.h"
#include "platform/win32/paint.h"
#include "platform/win32/window_constants.h"
#include "ui/theme/norv_paint_manager.h"

namespace NorvMap {

namespace {

// The two fonts are made once and live as long as the theme, so a caller of ItemFont must not
// delete what it gets. Brushes and pens are made and deleted within each draw call.
class plain_theme final : public LayersWindowTheme {
public:
    plain_theme() {
        font_ =
            CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
        bold_ = CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    }
    ~plain_theme() override {
        DeleteObject(font_);
        DeleteObject(bold_);
    }

    void DrawPanelCaption(HDC dc, const std::u16string& text, const RECT& rect) override {
        HBRUSH face = CreateSolidBrush(RGB(0xE4, 0xEE, 0xE0));
        FillRect(dc, &rect, face);
        DeleteObject(face);
        // FillRect leaves out the right and bottom edges, so this rectangle is exactly the last
        // pixel row of the band.
        RECT line{rect.left, rect.bottom - 1, rect.right, rect.bottom};
        HBRUSH edge = CreateSolidBrush(RGB(0x7E, 0xA5, 0x72));
        FillRect(dc, &line, edge);
        DeleteObject(edge);
        HGDIOBJ old = SelectObject(dc, bold_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0x2A, 0x4A, 0x22));
        RECT t{rect.left + 10, rect.top, rect.right - 10, rect.bottom};
        DrawTextW(dc, text.data(), static_cast<int>(text.size()), &t,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // The caller's font goes back into the DC, so bold_ is not left selected after the call.
        SelectObject(dc, old);
    }

    void DrawStateImage(HDC dc, int image, int x, int y) override {
        if (image < 1 || image > 3) return;
        const int s = StateImageSize();
        // With the size of 16 the box is 12 pixels square, from x + 2 to x + 14; the mixed state's
        // inner fill, inset by 3 more, is 6 pixels square.
        RECT box{x + 2, y + 2, x + s - 2, y + s - 2};
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        HBRUSH frame = CreateSolidBrush(RGB(0x55, 0x6B, 0x4F));
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        if (image == 3) {
            RECT fill{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
            HBRUSH b = CreateSolidBrush(RGB(0x5A, 0xD2, 0x5A));
            FillRect(dc, &fill, b);
            DeleteObject(b);
        } else if (image == 2) {
            HPEN pen = CreatePen(PS_SOLID, 2, RGB(0x1E, 0x64, 0x1E));
            HGDIOBJ old = SelectObject(dc, pen);
            // For x = y = 0 the box spans 2 to 14, and the tick runs from (4, 8) down to (7, 11)
            // and up to (12, 4).
            MoveToEx(dc, box.left + 2, box.top + 6, nullptr);
            LineTo(dc, box.left + 5, box.bottom - 3);
            LineTo(dc, box.right - 2, box.top + 2);
            // The pen must leave the DC before it is deleted, as GDI does not delete a selected
            // pen.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }

    int StateImageSize() const override { return 16; }
    HFONT ItemFont() override { return font_; }

private:
    HFONT font_ = nullptr, bold_ = nullptr;
};

// The window's theme: its panel captions, its tree check boxes (opaque
// where the theme's alpha is 128 or more, as the tree's masks have them),
// its regular font.
class paint_manager_theme final : public LayersWindowTheme {
public:
    // Without check-box images the constructor returns early, images_ stays empty and the plain
    // boxes are drawn at 16 pixels.
    explicit paint_manager_theme(NorvPaintManager* theme) : theme_(theme) {
        std::unique_ptr<NorvTreeCheckBoxImages> boxes = theme->GetTreeCheckBoxImages();
        if (!boxes) return;
        size_ = boxes->GetImageSize();
        for (int i = 0; i < boxes->GetImageCount(); ++i) {
            const NorvTreeCheckBoxImages::entry& e = boxes->GetEntry(i);
            auto p = std::make_shared<imaging::picture>();
            p->width = p->height = size_;
            p->pixels.resize(static_cast<size_t>(size_) * size_);
            // Rows are flipped: for a size of 16, row 0 of the picture is read from row 15 of the
            // entry.
            for (int y = 0; y < size_; ++y)  // the entries are bottom-up
                for (int x = 0; x < size_; ++x)
                    p->pixels[static_cast<size_t>(y) * size_ + x] =
                        e.image_bits[static_cast<size_t>(size_ - 1 - y) * size_ + x];
            images_.push_back(std::make_unique<PictureBitmap>(p, PictureBitmap::mode::masked));
        }
    }
    void DrawPanelCaption(HDC dc, const std::u16string& text, const RECT& rect) override {
        theme_->DrawPanelCaption(dc, text, rect);
    }
    // The state number is used directly as the index into images_, so entry 0 is converted but not
    // drawn. Number 0 goes to the plain theme, which ignores it.
    void DrawStateImage(HDC dc, int image, int x, int y) override {
        if (image < 1 || image >= static_cast<int>(images_.size())) {
            PlainLayersWindowTheme().DrawStateImage(dc, image, x, y);
            return;
        }
        images_[static_cast<size_t>(image)]->Draw(dc, RECT{x, y, x + size_, y + size_});
    }
    // Must agree with what DrawStateImage draws, hence the plain size of 16 when there are no
    // pictures.
    int StateImageSize() const override { return images_.empty() ? 16 : size_; }
    HFONT ItemFont() override {
        HFONT f = theme_->GetRegularFont();
        return f ? f : PlainLayersWindowTheme().ItemFont();
    }

private:
    // Not owned: the paint manager has to outlive this object.
    NorvPaintManager* theme_;
    int size_ = 16;
    std::vector<std::unique_ptr<PictureBitmap>> images_;
};

}  // namespace

LayersWindowTheme& PlainLayersWindowTheme() {
    static plain_theme theme;
    return theme;
}

std::shared_ptr<LayersWindowTheme> LayersWindowThemeOf(InfoLayerContext* context) {
    NorvPaintManager* theme = context ? context->GetWindowTheme() : nullptr;
    // The empty deleter lets the static plain theme travel in a shared pointer without being
    // deleted when the last holder lets go.
    if (!theme) return std::shared_ptr<LayersWindowTheme>(&PlainLayersWindowTheme(), [](auto*) {});
    return std::make_shared<paint_manager_theme>(theme);
}

}  // namespace NorvMap
