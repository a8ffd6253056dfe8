// The style colour selectors of the properties dialog and the colour dialog
// they open, on the headless window system with scripted mouse and keys:
// "Авто", a colour of the 40 and "Другие цвета..." chosen from the list,
// each shown on the map's tool at once; the colour dialog's fields, its
// spectrum and brightness bar, OK and cancel; the properties dialog waits
// (disabled) while the colour dialog is open.  The colour model's
// conversions on a table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_color_dialog.h"
#include "tests/support/site_window.h"

using namespace sketch;

namespace {

// Returns as soon as the queue is empty instead of waiting, and also handles messages posted by
// the handlers it runs. The checks after a click or typed text rely on this having been done.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void click_in(HWND top, int x, int y) {
    win32_input::mouse_move(top, x, y);
    win32_input::mouse_button(top, win32_input::button::left, true, x, y);
    win32_input::mouse_button(top, win32_input::button::left, false, x, y);
    pump();
}

// Clicks the middle of the control. The ASSERT leaves only this helper, not the test that called
// it, so a missing control is reported and the test goes on.
void click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = NorvShell::ChildRect(c);
    click_in(dialog, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void click_row(HWND list, int row) {
    RECT r = ColorSelectorRow(row);
    click_in(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class Host : public sketch_plugin::ToolHost {
public:
    bool MapToDevice(double x, double y, double& dx, double& dy) override {
        dx = x;
        dy = y;
        return true;
    }
    bool DeviceToMap(double dx, double dy, double& x, double& y) override {
        x = dx;
        y = dy;
        return true;
    }
    bool GeoToMap(double lon, double lat, double& x, double& y) override {
        x = lon * 1000;
        y = lat * 1000;
        return true;
    }
    bool MapToGeo(double x, double y, double& lon, double& lat) override {
        lon = x / 1000;
        lat = y / 1000;
        return true;
    }
    void Invalidate() override {}
    // Accepts the tool but keeps no pointer to it; the test reaches it through the dialog.
    bool AddTool(const std::shared_ptr<sketch_plugin::MapToolEvents>&) override { return true; }
    void RemoveTool(const sketch_plugin::MapToolEvents&) override {}
};

// Widening char by char is enough, as the text holds only ASCII digits.
std::u16string dec(int v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// Asks the control itself for its colour, so what the selector shows can be checked apart from
// what the tool draws with.
COLORREF color_of(HWND dialog, int id) {
    return static_cast<COLORREF>(SendMessageW(GetDlgItem(dialog, id), NorvShell::CPM_GETCOLOR, 0, 0));
}

// One dialog is taken through all the choices in turn, and each step starts from the colour the
// last one left: automatic, a palette colour, one typed in the colour dialog, then a cancelled
// change.
TEST(SketchColorSelector, auto_a_palette_colour_and_other_colours_reach_the_tool) {
    HWND owner = norv_test::make_site_window(u"SketchColorOwner", norv_test::white_site_proc, 800, 700);
    platform::set_message_box_hook([](const std::string&, const std::string&, unsigned) {});
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Line, doc);
    proxy.line_color = RGB(1, 2, 3);
    proxy.points = {GeoPoint{0.1, 0.1}, GeoPoint{0.2, 0.2}};
    auto host = std::make_shared<Host>();
    {
        // The block ends the dialog before its owner window is destroyed, and the proxy's colour
        // is read only after that.
        SketchPropertiesDialog dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, host, [](bool) {}));
        dlg.ShowPage(SketchPropertiesDialog::kStylePage);
        pump();
        HWND h = dlg.GetHwnd();
        HWND selector = GetDlgItem(h, SketchPropertiesDialog::kLineColor);
        // This pointer is used up to the end of the block without being fetched again, so the
        // dialog has to keep the same tool while its colour changes.
        auto* line = dynamic_cast<SketchLineTool*>(&dlg.tool()->tool());
        ASSERT_TRUE(line);

        click(h, SketchPropertiesDialog::kLineColor);
        HWND list = ColorSelectorList(selector);
        ASSERT_NE(list, nullptr);
        click_row(list, kColorSelectorAuto);
        EXPECT_EQ(ColorSelectorList(selector), nullptr);
        // A COLORREF has red in its lowest byte, so 153 is RGB(153, 0, 0), a dark red.
        EXPECT_EQ(color_of(h, SketchPropertiesDialog::kLineColor), static_cast<COLORREF>(153));
        EXPECT_EQ(line->line_color, static_cast<COLORREF>(153));

        const auto& palette = SelectorColors();
        int count = static_cast<int>(palette.size());
        ASSERT_EQ(count, 40);
        click(h, SketchPropertiesDialog::kLineColor);
        // The colours' rows count from 1 and the palette from 0, hence row 14 for palette[13].
        click_row(ColorSelectorList(selector), 14);
        EXPECT_EQ(line->line_color, palette[13]);

        // Other colours: the colour dialog from the current colour; the
        // properties dialog waits for it.
        click(h, SketchPropertiesDialog::kLineColor);
        click_row(ColorSelectorList(selector), kColorSelectorMore);
        SketchColorDialog* cd = ColorSelectorDialog(selector);
        ASSERT_NE(cd, nullptr);
        EXPECT_FALSE(IsWindowEnabled(h));
        EXPECT_EQ(cd->red_edit().GetText(), dec(GetRValue(palette[13])));
        EXPECT_EQ(cd->blue_edit().GetText(), dec(GetBValue(palette[13])));
        HWND c = cd->GetHwnd();
        RECT red = NorvShell::ChildRect(cd->red_edit().GetSafeHwnd());
        // The click gives the field the focus; typed text goes to the focused window, not to one
        // named in the call.
        click_in(c, red.left + 4, red.top + 8);
        // With the whole text selected, typing replaces the old number instead of adding digits to
        // it.
        cd->red_edit().SelectAll();
        win32_input::type_text(u"200");
        pump();
        cd->green_edit().SetText(u"10");
        cd->blue_edit().SetText(u"30");
        // Red is typed once more, with another value, after green and blue were set from code, so
        // the check below sees all three fields taken together.
        cd->red_edit().SelectAll();
        win32_input::type_text(u"201");  // the change brings the fields in
        pump();
        EXPECT_EQ(cd->color(), RGB(201, 10, 30));
        // A value past 255 is not taken.
        RECT blue = NorvShell::ChildRect(cd->blue_edit().GetSafeHwnd());
        click_in(c, blue.left + 4, blue.top + 8);
        // The caret goes behind the two digits of 30, so the typed 0 makes 300. The field keeps
        // that text while the colour stays at the last good value, blue 30.
        cd->blue_edit().SetSel(2, 2);
        win32_input::type_text(u"0");
        pump();
        EXPECT_EQ(cd->blue_edit().GetText(), u"300");
        EXPECT_EQ(cd->color(), RGB(201, 10, 30));
        // Back to a valid number before OK, so that the accepted colour is exactly 201, 10, 30.
        cd->blue_edit().SetText(u"30");
        click(c, SketchColorDialog::kOk);
        EXPECT_EQ(ColorSelectorDialog(selector), nullptr);
        EXPECT_TRUE(IsWindowEnabled(h));
        EXPECT_EQ(line->line_color, RGB(201, 10, 30));

        // The spectrum: a click at the left edge's top is pure red at the
        // colour's lightness; the bar's top is white; cancel keeps the
        // selector's colour.
        click(h, SketchPropertiesDialog::kLineColor);
        click_row(ColorSelectorList(selector), kColorSelectorMore);
        // The earlier colour dialog is gone after OK, so its pointer must be fetched anew.
        cd = ColorSelectorDialog(selector);
        ASSERT_NE(cd, nullptr);
        const RECT& s = SketchColorDialog::kSpectrumRect;
        // Hue runs from 0 at the left edge and saturation is full at the top, which the conversion
        // back from the dialog's colour confirms.
        click_in(cd->GetHwnd(), s.left, s.top);
        double hue = 0, sat = 0, lum = 0;
        SketchColorDialog::ToHsl(cd->color(), hue, sat, lum);
        EXPECT_NEAR(hue, 0, 1.0);
        EXPECT_NEAR(sat, 1, 0.01);
        // The number fields follow the mouse too, not only the colour.
        EXPECT_EQ(cd->red_edit().GetText(), dec(GetRValue(cd->color())));
        const RECT& b = SketchColorDialog::kBarRect;
        // At full lightness hue and saturation no longer matter, so the result is exact white
        // whatever the spectrum click chose.
        click_in(cd->GetHwnd(), b.left + 4, b.top);
        EXPECT_EQ(cd->color(), RGB(255, 255, 255));
        click(cd->GetHwnd(), SketchColorDialog::kCancel);
        EXPECT_TRUE(IsWindowEnabled(h));
        // The white was only the colour dialog's own; after cancel the tool still has the colour
        // accepted before.
        EXPECT_EQ(line->line_color, RGB(201, 10, 30));

        click(h, SketchPropertiesDialog::kSave);
        EXPECT_TRUE(dlg.accepted());
    }
    // Saving has put the colour into the caller's proxy, where it outlives the dialog.
    EXPECT_EQ(proxy.line_color, static_cast<std::uint32_t>(RGB(201, 10, 30)));
    platform::set_message_box_hook({});
    DestroyWindow(owner);
    pump();
}

TEST(SketchColorSelector, hue_saturation_and_lightness_round_trip) {
    // Hue is in degrees, saturation and lightness run from 0 to 1, and greys have hue and
    // saturation 0. For RGB(255, 255, 153) the largest channel is 1 and the smallest 0.6:
    // lightness is 1.6 / 2 = 0.8 and saturation 0.4 / (2 - 1.6) = 1.
    const struct {
        COLORREF c;
        double h, s, l;
    } cases[] = {
        {RGB(255, 0, 0), 0, 1, 0.5},      {RGB(0, 255, 0), 120, 1, 0.5},  {RGB(0, 0, 255), 240, 1, 0.5},
        {RGB(255, 255, 255), 0, 0, 1},    {RGB(0, 0, 0), 0, 0, 0},        {RGB(128, 128, 128), 0, 0, 128 / 255.0},
        {RGB(255, 255, 153), 60, 1, 0.8}, {RGB(153, 0, 0), 0, 1, 0.3},
    };
    for (const auto& k : cases) {
        // Starting from -1, outside every range, makes an output that was never written fail the
        // checks.
        double h = -1, s = -1, l = -1;
        SketchColorDialog::ToHsl(k.c, h, s, l);
        EXPECT_NEAR(h, k.h, 0.5) << k.c;
        EXPECT_NEAR(s, k.s, 0.01) << k.c;
        EXPECT_NEAR(l, k.l, 0.01) << k.c;
        // Compared exactly, without a tolerance: the way back has to land on the same whole
        // channel values in spite of the floating point between.
        EXPECT_EQ(SketchColorDialog::FromHsl(h, s, l), k.c);
    }
    // Every colour comes back from its hue, saturation and lightness.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 85) {
                // The steps 17, 51 and 85 all divide 255, so both 0 and 255 are reached in each
                // channel: 16 x 6 x 4 = 384 colours, greys among them.
                double h, s, l;
                SketchColorDialog::ToHsl(RGB(r, g, b), h, s, l);
                EXPECT_EQ(SketchColorDialog::FromHsl(h, s, l), RGB(r, g, b));
            }
}

}  // namespace
