// The pictures of the splash windows that belong to the program (not to a
// city file): the logo of the start-up splash, the icon of its "Далее"
// button and the background of the shut-down splash.
// They are drawn here through the GDI layer, so the program carries no
// binary pictures.  Each call makes a new bitmap; the caller deletes it.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"

namespace NorvShell {

// The colour that the shut-down background's region cuts away (its
// top-left pixel) and that the button icon leaves transparent.
constexpr COLORREF kSplashKeyColor = RGB(255, 0, 255);

// The logo, drawn into a rectangle of a device context (150 x 63 at its
// place on the start-up splash).
void DrawSplashLogo(HDC dc, const RECT& rect);
// The 16 x 16 icon of the "Далее" button, on the key colour.
HBITMAP CreateNextIcon();
// The background of the shut-down splash: a rounded panel on the key
// colour, with the logo and the band where the city's name goes.
HBITMAP CreateShutDownBackground();
// A picture scaled to width x height by averaging the source pixels each
// target pixel covers (the source is never kept).  An empty source gives a
// white picture.
imaging::picture ScalePicture(const imaging::picture& source, int width, int height);
}  // namespace NorvShell
