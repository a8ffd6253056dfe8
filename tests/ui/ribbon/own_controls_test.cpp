// The program's own ribbon controls: the press-and-hold button, the
// three-state check box with its drop-down, and their copies.
#include <gtest/gtest.h>

#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/ribbon/clone_controller.h"
#include "ui/ribbon/norv_check_box.h"
#include "ui/ribbon/norv_ribbon_push_button.h"

using namespace ribbon_test;

namespace {

using presses = std::vector<std::u16string>;

// Drives the push button and the check box with mouse and key input in a window, then reads back
// what the command or the setting received. press_window opens the tools tab and keeps the zoom
// command beside its button, so a test can act on one and check the other. box_window puts a
// SettingBox over an integer of its own, optionally with a second box in a drop-down. Changes made
// behind a control's back show only after pump, so the tests call it before they check.
struct press_window : window {
    TestCommand* zoom;
    CXTPControl* button;
    press_window() : window(1280, 300) {
        zoom = context.by_tag[u"Norv.MapCommandButtonZoomIn"];
        // The tests click at the button's rectangle, so its tab has to be the one shown.
        click(centre(tab(u"Norv.ToolsTab")->GetRect()));
        // The container knows which id it gave the command, and that id finds the control in the
        // group.
        button = group(u"Norv.ToolsTab", u"Norv.Tools.Map")
                     ->GetControls()
                     ->FindControl(context.container->FindId(unknown(zoom)));
    }
};

TEST(PushButton, AClickPressesReleasesAndRunsOnce) {
    press_window w;
    ASSERT_NE(dynamic_cast<NorvRibbonPushButton*>(w.button), nullptr);
    ASSERT_TRUE(w.button->IsLaidOut());
    w.click(centre(w.button->GetRect()));
    EXPECT_EQ(w.zoom->presses, (presses{u"begin", u"end"}));
    EXPECT_EQ(w.zoom->runs, 1);
}

TEST(PushButton, ReleasedElsewhereEndsThePressCancelled) {
    press_window w;
    POINT p = centre(w.button->GetRect());
    win32_input::mouse_move(w.site, p.x, p.y);
    // Button down and button up are sent apart, with a pump between, so that "begin" can be seen
    // while the button is still held.
    win32_input::mouse_button(w.site, win32_input::button::left, true, p.x, p.y);
    w.pump();
    EXPECT_EQ(w.zoom->presses, (presses{u"begin"}));
    EXPECT_TRUE(static_cast<NorvRibbonPushButton*>(w.button)->IsHeld());
    // The pointer leaves the button before the release, which makes the press end as "cancelled"
    // and keeps the command from running.
    win32_input::mouse_move(w.site, 900, 250);
    win32_input::mouse_button(w.site, win32_input::button::left, false, 900, 250);
    w.pump();
    EXPECT_EQ(w.zoom->presses, (presses{u"begin", u"cancelled"}));
    EXPECT_EQ(w.zoom->runs, 0);
    // Losing the mouse while held ends the press too.
    win32_input::mouse_move(w.site, p.x, p.y);
    win32_input::mouse_button(w.site, win32_input::button::left, true, p.x, p.y);
    w.pump();
    // The capture is dropped while the left button is still down. The release sent later finds no
    // press to end, so the command still does not run.
    ReleaseCapture();
    w.pump();
    EXPECT_EQ(w.zoom->presses, (presses{u"begin", u"cancelled", u"begin", u"cancelled"}));
    EXPECT_FALSE(static_cast<NorvRibbonPushButton*>(w.button)->IsHeld());
    win32_input::mouse_button(w.site, win32_input::button::left, false, p.x, p.y);
    w.pump();
    EXPECT_EQ(w.zoom->runs, 0);
}

TEST(PushButton, EnterPressesAndEndsThePressAtOnce) {
    press_window w;
    w.key(VK_F10);
    ASSERT_TRUE(w.ribbon->IsTrackingMode());
    w.key(VK_DOWN);  // into the groups of the tools tab
    // At most ten steps to the right; if the button is not reached, the assertion below stops the
    // test.
    for (int i = 0; i < 10 && w.ribbon->GetSelected() != w.button; ++i) w.key(VK_RIGHT);
    ASSERT_EQ(w.ribbon->GetSelected(), w.button);
    w.key(VK_RETURN);
    EXPECT_EQ(w.zoom->presses, (presses{u"begin", u"end"}));
    EXPECT_EQ(w.zoom->runs, 1);
}

TEST(PushButton, ACopyOnTheQuickAccessRowPressesTheSameCommand) {
    press_window w;
    CXTPControl* copy = w.ribbon->AddToQuickAccess(w.button);
    ASSERT_NE(copy, nullptr);
    auto* pb = dynamic_cast<NorvRibbonPushButton*>(copy);
    ASSERT_NE(pb, nullptr);
    // Both buttons hold the same press extension, which is why a click on the copy is recorded by
    // the same command.
    EXPECT_EQ(pb->GetPressExtension(),
              static_cast<NorvRibbonPushButton*>(w.button)->GetPressExtension());
    w.pump();
    w.click(centre(copy->GetRect()));
    EXPECT_EQ(w.zoom->presses, (presses{u"begin", u"end"}));
    // Hiding the command hides both buttons.
    w.zoom->available = false;
    w.pump();
    EXPECT_FALSE(w.button->IsVisible());
    EXPECT_FALSE(copy->IsVisible());
}

// A check box over a setting of the test.
class SettingBox : public NorvCheckBox {
public:
    // The box keeps only the address of the setting, so the integer must outlive the box and its
    // copies.
    explicit SettingBox(NorvRibbonContext* c, int* setting) : NorvCheckBox(c), setting_(setting) {}
    // Anything but checked becomes checked, so an indeterminate setting goes to checked, then
    // unchecked, and toggling never brings indeterminate back.
    int ToggleState() override {
        *setting_ = *setting_ == kChecked ? kUnchecked : kChecked;
        ++toggles;
        return *setting_;
    }
    int QueryState() override { return *setting_; }
    const CXTPImageManagerIcon* GetIcon() override { return nullptr; }
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        // Plain new, because make_unique cannot reach the private constructor. The copy shares the
        // setting but starts its own toggles count at 0.
        return std::unique_ptr<CXTPControl>(new SettingBox(GetContext(), setting_, nullptr));
    }
    int toggles = 0;

private:
    SettingBox(NorvRibbonContext* c, int* setting, std::shared_ptr<NorvCheckBoxIDKeeper> keeper)
        : NorvCheckBox(c, std::move(keeper)), setting_(setting) {}
    int* setting_;
};

struct box_window : window {
    NorvRibbonGroup* group;
    // The boxes hold the addresses of these two members, so a box_window must stay where it was
    // built.
    int layer = NorvCheckBox::kIndeterminate, child = NorvCheckBox::kUnchecked;
    SettingBox* box;
    box_window(bool drop_down) : window(1280, 300, false) {
        NorvRibbonTab* tab = ribbon->CreateTab(u"Слои", u"Test.Layers", u"0010");
        group = tab->CreateGroup(u"Показать / Скрыть", u"Test.Legend", u"0010");
        auto made = std::make_unique<SettingBox>(&context, &layer);
        made->SetCaption(u"Остановки");
        if (drop_down) {
            auto child_box = std::make_unique<SettingBox>(&context, &child);
            child_box->SetCaption(u"Метро");
            made->GetPopupBar()->GetControls()->Add(std::move(child_box));
        }
        // The group takes ownership and box is just a pointer into it; the drop-down is filled
        // before, as made is empty after the move.
        box = static_cast<SettingBox*>(group->GetControls()->Add(std::move(made)));
        pump();
    }
    // The glyph's place is known only once the box has been drawn.
    POINT glyph() { return centre(box->GetGlyphRect()); }
    POINT body() {
        RECT r = box->GetRect();
        // 8 pixels in from the right edge at half height. The drop-down test relies on this point
        // being outside the glyph.
        return POINT{r.right - 8, (r.top + r.bottom) / 2};
    }
};

TEST(CheckBox, StateComesFromTheSettingAndTheBodyToggles) {
    box_window w(false);
    EXPECT_EQ(w.box->GetState(), NorvCheckBox::kIndeterminate);  // read on idle
    EXPECT_TRUE(w.box->GetManualUpdate());
    EXPECT_TRUE(NorvUtil::ControlIds().pool.IsAllocated(static_cast<uint16_t>(w.box->GetID())));
    w.click(w.body());
    EXPECT_EQ(w.layer, NorvCheckBox::kChecked);
    EXPECT_EQ(w.box->GetState(), NorvCheckBox::kChecked);
    w.click(w.glyph());
    EXPECT_EQ(w.layer, NorvCheckBox::kUnchecked);
    // A change of the setting elsewhere shows at the next idle pass.
    w.layer = NorvCheckBox::kIndeterminate;
    w.pump();
    EXPECT_EQ(w.box->GetState(), NorvCheckBox::kIndeterminate);
    EXPECT_TRUE(w.executed.empty());  // toggling is no command
}

TEST(CheckBox, WithADropDownOnlyTheGlyphToggles) {
    box_window w(true);
    // With a drop-down the body opens it and leaves the setting alone.
    w.click(w.body());
    EXPECT_EQ(w.box->toggles, 0);
    ASSERT_TRUE(w.box->IsPopupOpen());
    // The child's glyph toggles the child; the drop-down stays open.
    CXTPPopupBar* drop = w.box->GetPopupBar();
    auto* child = static_cast<SettingBox*>(drop->GetControls()->GetAt(0));
    w.pump();
    RECT wr;
    GetWindowRect(drop->GetSafeHwnd(), &wr);
    ASSERT_TRUE(child->IsLaidOut());
    // Drawn once, the child knows where its glyph is.
    POINT g = centre(child->GetGlyphRect());
    // The child's rectangles count from the corner of the drop-down's window, so that corner is
    // added: a corner at 100,80 and a glyph centre at 10,12 give 110,92.
    w.click(POINT{wr.left + g.x, wr.top + g.y});
    EXPECT_EQ(w.child, NorvCheckBox::kChecked);
    EXPECT_TRUE(w.box->IsPopupOpen());
    // Closed first, so that the last check shows the glyph click toggles without opening the
    // drop-down again.
    w.key(VK_ESCAPE);
    EXPECT_FALSE(w.bars->IsPopupOpen());
    w.click(w.glyph());
    EXPECT_EQ(w.box->toggles, 1);
    EXPECT_EQ(w.layer, NorvCheckBox::kChecked);
    EXPECT_FALSE(w.bars->IsPopupOpen());
}

TEST(CheckBox, KeyboardTogglesOrOpens) {
    box_window w(false);
    w.key(VK_F10);
    w.key(VK_DOWN);
    // The box is the only control of the only group made here, so one step down reaches it.
    ASSERT_EQ(w.ribbon->GetSelected(), w.box);
    w.key(VK_RETURN);
    EXPECT_EQ(w.layer, NorvCheckBox::kChecked);
    EXPECT_FALSE(w.ribbon->IsTrackingMode());  // the keys go back after a toggle
    box_window d(true);
    d.key(VK_F10);
    d.key(VK_DOWN);
    d.key(VK_RETURN);
    EXPECT_TRUE(d.box->IsPopupOpen());
    EXPECT_EQ(d.box->toggles, 0);
}

TEST(CheckBox, CopiesShareTheIdWhichGoesBackWithTheLastOfThem) {
    int setting = NorvCheckBox::kChecked;
    window w(1280, 300, false);
    auto box = std::make_unique<SettingBox>(&w.context, &setting);
    // Kept apart from the box, as the id is still checked after the box is gone.
    uint16_t id = static_cast<uint16_t>(box->GetID());
    EXPECT_TRUE(NorvUtil::ControlIds().pool.IsAllocated(id));
    std::unique_ptr<CXTPControl> copy = box->Clone();
    EXPECT_EQ(copy->GetID(), id);
    // The original goes first: the id must stay allocated while the copy uses it, and return to
    // the pool only when the copy goes too.
    box.reset();
    EXPECT_TRUE(NorvUtil::ControlIds().pool.IsAllocated(id));
    copy.reset();
    EXPECT_FALSE(NorvUtil::ControlIds().pool.IsAllocated(id));
}

}  // namespace
