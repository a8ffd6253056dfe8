// How the layers window draws its caption bands and the check boxes of its
// trees: the city window's theme when it has one, else a plain look.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/gdi.h"

namespace NorvMap {

class InfoLayerContext;

class LayersWindowTheme {
public:
    virtual ~LayersWindowTheme() = default;
    // The caption band of a section over its rectangle.
    virtual void DrawPanelCaption(HDC dc, const std::u16string& text, const RECT& rect) = 0;
    // A tree's state image (1 unchecked, 2 checked, 3 mixed) with its
    // top-left corner at (x, y).
    virtual void DrawStateImage(HDC dc, int image, int x, int y) = 0;
    virtual int StateImageSize() const = 0;
    // The font of tree items and captions (owned by the theme).
    virtual HFONT ItemFont() = 0;
};

// The plain look: a light band with dark text, square check boxes.
LayersWindowTheme& PlainLayersWindowTheme();
// The look of the layers windows of a context: over its theme, else the
// plain one.  Held by the windows that draw with it.
std::shared_ptr<LayersWindowTheme> LayersWindowThemeOf(InfoLayerContext* context);

}  // namespace NorvMap
