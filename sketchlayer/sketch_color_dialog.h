// The colour selectors of the drawing layer's style frames and the colour
// dialog they open.
//
// A colour selector shows its colour; a click (or Space, Enter) opens its
// list: "Авто" (the selector's automatic colour), the 40 colours of the
// editable copy's selectors (SelectorColors), and "Другие цвета...", which opens the colour
// dialog starting from the current colour.  Choosing sets the colour and
// sends WM_COMMAND (its id, CPN_SELENDOK) to the parent; the selector
// answers CPM_GETCOLOR and CPM_SETCOLOR as the program's pickers do.
//
// The colour dialog ("Цвет"): a spectrum of hues (across) and saturations
// (down), a brightness bar for the chosen hue, the red, green and blue
// values (0 to 255) in fields, a sample of the colour, "ОК" and "Отмена".
// It runs without a nested message loop: its owner's top-level window is
// disabled while it is open, and the result comes through its callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/edit_window.h"
#include "shell/dialogs/dialog_window.h"

namespace sketch {

class SketchColorDialog : public NorvShell::DialogWindow {
public:
    enum : int { kSpectrum = 1201, kRedLabel, kRed, kGreenLabel, kGreen, kBlueLabel, kBlue, kOk, kCancel };
    // The spectrum's and the brightness bar's rectangles in the client.
    static constexpr RECT kSpectrumRect{10, 10, 190, 130};
    static constexpr RECT kBarRect{200, 10, 216, 130};
    static constexpr RECT kSampleRect{230, 10, 330, 50};

    ~SketchColorDialog() override;
    // Shows the dialog over owner starting from color; done runs once when
    // it closes (accepted and the colour).
    bool Open(HWND owner, COLORREF color, std::function<void(bool accepted, COLORREF color)> done);
    COLORREF color() const { return color_; }
    CXTPEditWindow& red_edit() { return red_; }
    CXTPEditWindow& green_edit() { return green_; }
    CXTPEditWindow& blue_edit() { return blue_; }

    // Hue (0..360), saturation and lightness (0..1) of a colour, and back.
    static void ToHsl(COLORREF c, double& h, double& s, double& l);
    static COLORREF FromHsl(double h, double s, double l);

protected:
    std::u16string Caption() const override;
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    void set_color(COLORREF c, bool fields);
    void mouse(int x, int y);
    void from_fields();
    void close(bool accepted);
    void paint(HDC dc);

    COLORREF color_ = 0;
    double hue_ = 0, sat_ = 0, lum_ = 0;
    enum class drag { none, spectrum, bar } drag_ = drag::none;
    CXTPEditWindow red_, green_, blue_;
    std::function<void(bool, COLORREF)> done_;
    bool closing_ = false, filling_ = false;
};

// A colour selector (auto: the colour "Авто" stands for).
HWND CreateColorSelector(HWND parent, int id, const RECT& rect, COLORREF color, COLORREF auto_color);
// The selector's open list (null when closed) and open colour dialog (null
// when none).
HWND ColorSelectorList(HWND selector);
SketchColorDialog* ColorSelectorDialog(HWND selector);
// The list's rows: 0 "Авто", 1..40 the colours, 41 "Другие цвета...";
// the rectangle of one in the list's client coordinates.
inline constexpr int kColorSelectorAuto = 0, kColorSelectorMore = 41;
RECT ColorSelectorRow(int row);

}  // namespace sketch
