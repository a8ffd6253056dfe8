// The info card of the program's theme: what the card's painting takes of
// the theme (its images, the OstrelInfoCard colours, the kit's regular font
// and button faces) read from the city window's paint manager.
#pragma once

#include "mapview/callouts/info_card_painting.h"

class NorvPaintManager;

class ThemeInfoCard : public InfoCardTheme {
public:
    explicit ThemeInfoCard(NorvPaintManager& theme) : theme_(theme) {}
    HFONT RegularFont() override;
    int RegularFontHeight() override;
    SIZE ImageSize(const char* name) override;
    bool DrawImage(HDC dc, const char* name, int index, int count, const RECT& dst,
                   const RECT& margins, COLORREF transparent) override;
    COLORREF InfoCardColour(const char* key) override;
    void DrawButtonBackground(HDC dc, const RECT& rect, int state) override;

private:
    NorvPaintManager& theme_;
};
