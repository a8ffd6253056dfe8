// The layers window: the tool window under the map's top-right panel, its
// container of sections and trees, check-box clicks toggling blocks through
// the legend tree, every registered container following, the size limits
// and hiding instead of closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "mapview/infolayers/map_info_layer_commands.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/mapview/infolayers/info_fixture.h"

using namespace NorvMap;

namespace {

class LayersWindow : public info_test::info_fixture {
protected:
    void SetUp() override {
        info_fixture::SetUp();
        open_city({}, 640, 400);
        ctx->panel = RECT{440, 10, 630, 50};
        group = info_test::make_group(u"Организации");
    }
    MapInfoLayersWindow& window() { return *ctx->GetMapInfoLayersWindow(true); }
    // A click at a client point of a child window, through its top-level
    // window.
    void click_in(HWND child, POINT p) {
        HWND top = GetAncestor(child, GA_ROOT);
        MapWindowPoints(child, top, &p, 1);
        win32_clock::advance(1000);
        win32_input::mouse_move(top, p.x, p.y);
        win32_input::mouse_button(top, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(top, win32_input::button::left, false, p.x, p.y);
        drain();
    }
    // The check box and the text of an item of a tree.
    POINT check_box_of(PopupTreeCtrl& t, PopupTreeCtrl::Item i) {
        // Left of the text: its padding, the icon's column, half the box.
        RECT text = t.GetItemRect(i, true);
        return POINT{text.left + 2 - 3 - (t.ImageCount() ? 18 : 0) - 8,
                     (text.top + text.bottom) / 2};
    }
    POINT text_of(PopupTreeCtrl& t, PopupTreeCtrl::Item i) {
        RECT text = t.GetItemRect(i, true);
        return POINT{text.left + 6, (text.top + text.bottom) / 2};
    }
    _com_ptr_t<IUnknown> group;
};

}  // namespace

TEST_F(LayersWindow, TheToolWindowStandsUnderThePanelHiddenUntilShown) {
    MapInfoLayersWindow& w = window();
    ASSERT_NE(w.Window(), nullptr);
    EXPECT_FALSE(w.IsVisible());
    char16_t title[16] = {};
    GetWindowTextW(w.Window(), title, 16);
    EXPECT_EQ(std::u16string(title), u"Слои");
    RECT map, r;
    GetWindowRect(hwnd, &map);
    GetWindowRect(w.Window(), &r);
    EXPECT_EQ(r.left, map.left + 440);
    EXPECT_EQ(r.right, map.left + 630);
    EXPECT_EQ(r.top, map.top + 10 + 50);
    EXPECT_EQ(r.bottom - r.top, 160);        // 40 % of the map's height
    EXPECT_EQ(GetParent(w.Window()), hwnd);  // owned by the map window
    // The container fills it.
    RECT c, client;
    GetClientRect(w.Container()->Window(), &c);
    GetClientRect(w.Window(), &client);
    EXPECT_EQ(c.right, client.right);
    EXPECT_EQ(c.bottom, client.bottom);
    MINMAXINFO info{};
    SendMessageW(w.Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 100);
    EXPECT_EQ(info.ptMinTrackSize.y, 100);
}

TEST_F(LayersWindow, ClosingHidesAndTheCommandShowsItAgainInThePlace) {
    MapInfoLayersWindow& w = window();
    w.Show(true);
    RECT before;
    GetWindowRect(w.Window(), &before);
    SetActiveWindow(w.Window());
    SetFocus(w.Window());
    win32_input::key(VK_MENU, true);
    win32_input::key(VK_F4, true);
    win32_input::key(VK_F4, false);
    win32_input::key(VK_MENU, false);
    drain();
    EXPECT_TRUE(IsWindow(w.Window()));
    EXPECT_FALSE(w.IsVisible());
    IUnknown* out = nullptr;
    ASSERT_EQ(ShowMapInfoLayerWindow::Create(ctx.get(), &out), S_OK);
    NorvCore::ICommandActionPtr command(out);
    out->Release();
    command->OnCommand();
    EXPECT_TRUE(w.IsVisible());
    RECT after;
    GetWindowRect(w.Window(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    PostMessageW(w.Window(), WM_CLOSE, 0, 0);
    drain();
    EXPECT_FALSE(w.IsVisible());
}

TEST_F(LayersWindow, ATreeShowsTheRootsBlocksAndCheckBoxClicksToggleThem) {
    auto adv = add_block(u"Рекламодатели", true, group, 408);
    auto all = add_block(u"Все", true, group, 342);
    info_test::as_block(all)->AddObject(oid_of(2, 2));
    MapInfoLayersWindow& w = window();
    w.Show(true);
    drain();
    TreeContainer& c = *w.Container();
    ASSERT_EQ(c.SectionCount(), 1u);
    EXPECT_EQ(c.SectionLabel(0)->Text(), u"Пользовательские слои");
    PopupTreeCtrl& t = *c.SectionTree(0);
    EXPECT_GE(t.ControlId(), 1008);
    // The group, collapsed; expanding it shows its two blocks.
    std::vector<PopupTreeCtrl::Item> top = t.GetChildren(PopupTreeCtrl::kRoot);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(t.GetText(top[0]), u"Организации");
    EXPECT_EQ(t.VisibleCount(), 1);
    const int height = c.ContentHeight();
    RECT g = t.GetItemRect(top[0], true);
    click_in(t.Window(), POINT{9, (g.top + g.bottom) / 2});  // its button
    EXPECT_TRUE(t.IsExpanded(top[0]));
    EXPECT_EQ(t.VisibleCount(), 3);
    EXPECT_EQ(c.ContentHeight(), height + 2 * t.GetItemHeight());
    std::vector<PopupTreeCtrl::Item> blocks = t.GetChildren(top[0]);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(t.GetText(blocks[1]), u"Все");
    EXPECT_EQ(t.GetStateImage(blocks[1]), 2);  // checked
    EXPECT_EQ(t.ImageCount(), 2);

    // A second container follows the tree too.
    auto other = TreeContainer::Create(ctx.get(), hwnd, 1);
    ASSERT_EQ(other->SectionCount(), 1u);
    PopupTreeCtrl& t2 = *other->SectionTree(0);

    // The text does not toggle; the check box does, and the images change
    // after the next idle pass.
    click_in(t.Window(), text_of(t, blocks[1]));
    EXPECT_TRUE(layer().IsBlockVisible(LegendKeyOf(all)));
    EXPECT_EQ(t.GetSelection(), blocks[1]);
    click_in(t.Window(), check_box_of(t, blocks[1]));
    EXPECT_FALSE(layer().IsBlockVisible(LegendKeyOf(all)));
    EXPECT_EQ(t.GetStateImage(blocks[1]), 2);
    ctx->idle();
    EXPECT_EQ(t.GetStateImage(blocks[1]), 1);
    EXPECT_EQ(t.GetStateImage(top[0]), 3);  // the group: mixed
    PopupTreeCtrl::Item in_other = t2.FindItem(LegendKeyOf(all));
    ASSERT_NE(in_other, PopupTreeCtrl::kNoItem);
    EXPECT_EQ(t2.GetStateImage(in_other), 1);
    // The hidden block's marker is gone from the map.
    render();
    EXPECT_TRUE(layer().GetDrawnMarkers(view->GetScreen()).empty());
    // The group's check box shows everything again.
    click_in(t.Window(), check_box_of(t, top[0]));
    ctx->idle();
    EXPECT_TRUE(layer().IsBlockVisible(LegendKeyOf(all)));
    EXPECT_EQ(t.GetStateImage(top[0]), 2);
    DestroyWindow(other->Window());
}

TEST_F(LayersWindow, AContainerMadeBeforeAnyBlockGetsTheSectionWithTheFirst) {
    MapInfoLayersWindow& w = window();
    TreeContainer& c = *w.Container();
    EXPECT_EQ(c.SectionCount(), 0u);
    auto a = add_block(u"Первый", true, group);
    ASSERT_EQ(c.SectionCount(), 1u);
    PopupTreeCtrl& t = *c.SectionTree(0);
    EXPECT_EQ(t.ItemCount(), 2u);  // the group and the block
    auto b = add_block(u"Второй", true, group);
    EXPECT_EQ(t.ItemCount(), 3u);
    layer().UnregisterBlock(a);
    EXPECT_EQ(t.ItemCount(), 2u);
    layer().UnregisterBlock(b);
    EXPECT_EQ(t.ItemCount(), 0u);
    // A copy made through the message shows the tree as it is.
    auto again = add_block(u"Третий", true);
    HWND copy = reinterpret_cast<HWND>(SendMessageW(c.Window(), kCloneContainerMessage, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetParent(copy), GetParent(c.Window()));
    DestroyWindow(copy);
}

TEST_F(LayersWindow, ATallTreeIsCutAtFortyPercentOfTheFrameAndScrolls) {
    for (int i = 0; i < 30; ++i)
        add_block(u"Слой номер " + std::u16string(1, char16_t(u'А' + i)), true);
    auto c = TreeContainer::Create(ctx.get(), hwnd, 1);
    ASSERT_EQ(c->SectionCount(), 1u);
    RECT view = c->ViewRect();
    EXPECT_EQ(view.bottom, 160);  // 40 % of the 400-pixel frame
    EXPECT_GT(c->ContentHeight(), view.bottom);
    EXPECT_LE(view.right, 320);  // at most half the frame's width
    RECT client;
    GetClientRect(c->Window(), &client);
    EXPECT_EQ(client.bottom, view.bottom + TreeContainer::kScrollBar);
    // The wheel scrolls it, never beyond the content.
    SendMessageW(c->Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_GT(c->ScrollPosition().y, 0);
    for (int i = 0; i < 50; ++i)
        SendMessageW(c->Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(c->ScrollPosition().y, c->ContentHeight() - view.bottom);
    // The corner between the bars sizes a tool window's container only.
    POINT corner{client.right - 2, client.bottom - 2};
    ClientToScreen(c->Window(), &corner);
    EXPECT_EQ(SendMessageW(c->Window(), WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTCLIENT);
    auto tool = TreeContainer::Create(ctx.get(), hwnd, 0);
    GetClientRect(tool->Window(), &client);
    corner = POINT{client.right - 2, client.bottom - 2};
    ClientToScreen(tool->Window(), &corner);
    EXPECT_EQ(SendMessageW(tool->Window(), WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)),
              HTBOTTOMRIGHT);
    DestroyWindow(c->Window());
    DestroyWindow(tool->Window());
}

// With no information layer the window says so, in grey, instead of being
// a blank white box.
TEST_F(LayersWindow, AnEmptyWindowSaysThereAreNoLayers) {
    MapInfoLayersWindow& w = window();
    TreeContainer& c = *w.Container();
    ShowWindow(w.Window(), SW_SHOWNOACTIVATE);
    drain();
    auto grey_pixels = [&] {
        InvalidateRect(c.Window(), nullptr, TRUE);
        UpdateWindow(c.Window());
        HWND top = GetAncestor(c.Window(), GA_ROOT);
        RECT r;
        GetClientRect(c.Window(), &r);
        MapWindowPoints(c.Window(), top, reinterpret_cast<POINT*>(&r), 2);
        frame_buffer_view f = window_frame_buffer(top);
        // The words' grey, give or take the smoothing of the glyphs' edges.
        const int want[3] = {GetRValue(TreeContainer::kEmptyTextColour),
                             GetGValue(TreeContainer::kEmptyTextColour),
                             GetBValue(TreeContainer::kEmptyTextColour)};
        int n = 0;
        for (int y = std::max(0L, long(r.top)); y < std::min<long>(r.bottom, f.height); ++y)
            for (int x = std::max(0L, long(r.left)); x < std::min<long>(r.right, f.width); ++x) {
                uint32_t p = f.pixels[y * f.stride + x];
                int got[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
                bool near = true;
                for (int k = 0; k < 3; ++k) near = near && std::abs(got[k] - want[k]) <= 24;
                n += near;
            }
        return n;
    };
    EXPECT_GT(grey_pixels(), 20);
    EXPECT_EQ(TreeContainer::EmptyText(), u"Слоёв нет");
    auto a = add_block(u"Первый", true, group);
    drain();
    EXPECT_EQ(c.SectionCount(), 1u);
    layer().UnregisterBlock(a);
}
