// The toolkit's tree view on the headless window system: its items and
// walks, scripted clicks on buttons, labels and check boxes, the keyboard,
// the notifications its parent gets (and the answers that refuse an
// expansion, keep a key or a double click), custom drawing, and scrolling a
// tree of 10,000 items.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/toolkit/tree_view.h"
#include "platform/win32/icon.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/support/site_window.h"

namespace {

// What the parent saw, and how it answers.
std::vector<UINT> codes;
std::map<UINT, LRESULT> answers;
std::function<LRESULT(NMHDR*)> on_notify;

LRESULT parent_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        if (hdr->code != NM_CUSTOMDRAW) codes.push_back(hdr->code);
        if (on_notify) return on_notify(hdr);
        auto it = answers.find(hdr->code);
        return it == answers.end() ? 0 : it->second;
    }
    return norv_test::white_site_proc(h, m, w, l);
}

void pump() {
    for (int round = 0; round < 10; ++round) {
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (!any) break;
    }
}

class tree_view : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        codes.clear();
        answers.clear();
        on_notify = nullptr;
        site = norv_test::make_site_window(u"TreeViewTestSite", parent_proc, 400, 300);
        win32_input::window_focus(site, true);
    }
    void TearDown() override {
        tree.reset();
        DestroyWindow(site);
        on_notify = nullptr;
    }
    void make(DWORD styles, int width = 240, int height = 160) {
        tree = std::make_unique<CXTPTreeView>();
        ASSERT_TRUE(
            tree->Create(WS_CHILD | WS_VISIBLE | styles, RECT{0, 0, width, height}, site, 77));
        pump();
    }
    // Sections A and B, A holding a1 (with a11) and a2.
    void fill() {
        a = tree->InsertItem(u"A");
        a1 = tree->InsertItem(u"a1", a);
        a11 = tree->InsertItem(u"a11", a1);
        a2 = tree->InsertItem(u"a2", a);
        b = tree->InsertItem(u"B");
        for (auto [item, data] : {std::pair{a, 1}, {a1, 2}, {a11, 3}, {a2, 4}, {b, 5}})
            tree->SetItemData(item, data);
    }
    void click(POINT p, bool twice = false) {
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            win32_input::mouse_button(site, win32_input::button::left, true, p.x, p.y);
            win32_input::mouse_button(site, win32_input::button::left, false, p.x, p.y);
            pump();
        }
    }
    POINT label_of(HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(tree->GetItemRect(item, &r, true));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    POINT button_of(HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(tree->GetItemRect(item, &r, true));
        int x = r.left - 1 - static_cast<int>(tree->GetIndent()) / 2;
        if (tree->GetStyle() & TVS_CHECKBOXES) x -= 17;
        return POINT{x, (r.top + r.bottom) / 2};
    }
    void key(UINT vk) {
        win32_input::key(vk, true);
        win32_input::key(vk, false);
        pump();
    }
    std::vector<std::u16string> shown() {
        std::vector<std::u16string> out;
        for (HTREEITEM i : tree->GetShownItems()) out.push_back(tree->GetItemText(i));
        return out;
    }
    int count(UINT code) const {
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }

    HWND site = nullptr;
    std::unique_ptr<CXTPTreeView> tree;
    HTREEITEM a = nullptr, a1 = nullptr, a11 = nullptr, a2 = nullptr, b = nullptr;
};

using strings = std::vector<std::u16string>;

TEST_F(tree_view, ItemsWalksAndTheirHandles) {
    make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    fill();
    // Insertion places: first, after an item, last.
    tree->InsertItem(u"first", a, TVI_FIRST);
    HTREEITEM mid = tree->InsertItem(u"mid", a, a1);
    EXPECT_EQ(tree->InsertItem(u"x", a, b), nullptr);  // b is not a child of a
    std::vector<std::u16string> order;
    for (HTREEITEM i = tree->GetChildItem(a); i; i = tree->GetNextSiblingItem(i))
        order.push_back(tree->GetItemText(i));
    EXPECT_EQ(order, (strings{u"first", u"a1", u"mid", u"a2"}));
    EXPECT_EQ(tree->GetPrevSiblingItem(mid), a1);
    EXPECT_EQ(tree->GetParentItem(a1), a);
    EXPECT_EQ(tree->GetParentItem(a), nullptr);
    EXPECT_EQ(tree->GetItemLevel(a11), 2);
    EXPECT_EQ(tree->GetCount(), 7u);
    // Depth first, pre-order: a11 comes before a2 although both carry data
    // that is looked for after it.
    tree->SetItemData(a2, 3);
    EXPECT_EQ(tree->FindItemByData(3), a11);
    EXPECT_EQ(tree->FindItemByData(3, a, false), a2);  // children only
    EXPECT_EQ(tree->FindItemByData(5, a), nullptr);    // b is outside a
    std::vector<std::u16string> walk;
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInTree(i))
        walk.push_back(tree->GetItemText(i));
    EXPECT_EQ(walk, (strings{u"A", u"first", u"a1", u"a11", u"mid", u"a2", u"B"}));
    // Deleting a branch takes the selection in it and its handles.
    tree->SelectItem(a11);
    EXPECT_EQ(tree->GetSelectedItem(), a11);
    EXPECT_TRUE(tree->DeleteItem(a1));
    EXPECT_EQ(tree->GetSelectedItem(), nullptr);
    EXPECT_EQ(tree->GetCount(), 5u);
    EXPECT_FALSE(tree->SetItemText(a11, u"gone"));
    EXPECT_EQ(tree->GetItemText(a1), u"");
    EXPECT_EQ(tree->InsertItem(u"x", a1), nullptr);
    EXPECT_TRUE(tree->DeleteAllItems());
    EXPECT_EQ(tree->GetCount(), 0u);
    EXPECT_EQ(tree->GetRootItem(), nullptr);
}

TEST_F(tree_view, ButtonsLabelsAndDoubleClicksWithTheParentsAnswers) {
    make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    fill();
    EXPECT_EQ(shown(), (strings{u"A", u"B"}));
    // The button expands; the parent is asked first and told after.
    click(button_of(a));
    EXPECT_EQ(shown(), (strings{u"A", u"a1", u"a2", u"B"}));
    EXPECT_EQ(count(TVN_ITEMEXPANDING), 1);
    EXPECT_EQ(count(TVN_ITEMEXPANDED), 1);
    EXPECT_TRUE(tree->GetItemState(a, TVIS_EXPANDEDONCE));
    // A refusal keeps a1 closed.
    answers[TVN_ITEMEXPANDING] = 1;
    click(button_of(a1));
    EXPECT_EQ(shown(), (strings{u"A", u"a1", u"a2", u"B"}));
    EXPECT_EQ(count(TVN_ITEMEXPANDED), 1);
    answers.clear();
    // A click on a label selects (on the press) and reports the click; the
    // tree has had the keyboard since the first click.
    codes.clear();
    click(label_of(a2));
    EXPECT_EQ(tree->GetSelectedItem(), a2);
    EXPECT_EQ(codes, (std::vector<UINT>{TVN_SELCHANGED, NM_CLICK}));
    // A double click toggles, unless the parent answers it.
    click(label_of(a1), true);
    EXPECT_EQ(count(NM_DBLCLK), 1);
    EXPECT_EQ(shown(), (strings{u"A", u"a1", u"a11", u"a2", u"B"}));
    answers[NM_DBLCLK] = 1;
    click(label_of(a1), true);
    EXPECT_EQ(count(NM_DBLCLK), 2);
    EXPECT_TRUE(tree->GetItemState(a1, TVIS_EXPANDED));
    // Collapsing by the program takes the selection up to the item.
    tree->SelectItem(a11);
    tree->Expand(a, TVE_COLLAPSE);
    EXPECT_EQ(tree->GetSelectedItem(), a);
    EXPECT_EQ(shown(), (strings{u"A", u"B"}));
}

TEST_F(tree_view, TheKeyboardMovesExpandsAndCanBeKeptFromTheTree) {
    make(TVS_HASBUTTONS | TVS_LINESATROOT);
    fill();
    SetFocus(tree->GetSafeHwnd());
    pump();
    key(VK_DOWN);  // nothing selected: the first row
    EXPECT_EQ(tree->GetSelectedItem(), a);
    key(VK_RIGHT);  // expands
    EXPECT_EQ(shown(), (strings{u"A", u"a1", u"a2", u"B"}));
    key(VK_RIGHT);  // goes to the first child
    EXPECT_EQ(tree->GetSelectedItem(), a1);
    key(VK_END);
    EXPECT_EQ(tree->GetSelectedItem(), b);
    key(VK_UP);
    EXPECT_EQ(tree->GetSelectedItem(), a2);
    key(VK_LEFT);  // to the parent
    EXPECT_EQ(tree->GetSelectedItem(), a);
    key(VK_LEFT);  // collapses
    EXPECT_EQ(shown(), (strings{u"A", u"B"}));
    codes.clear();
    key(VK_RETURN);
    EXPECT_EQ(codes, (std::vector<UINT>{TVN_KEYDOWN, NM_RETURN}));
    // A key the parent takes does nothing here.
    answers[TVN_KEYDOWN] = 1;
    key(VK_DOWN);
    EXPECT_EQ(tree->GetSelectedItem(), a);
}

TEST_F(tree_view, CheckBoxesToggleByClickAndSpace) {
    make(TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_LINESATROOT);
    fill();
    EXPECT_FALSE(tree->GetCheck(a));
    EXPECT_EQ(tree->GetItemState(a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    std::vector<std::pair<HTREEITEM, UINT>> changes;
    on_notify = [&](NMHDR* h) -> LRESULT {
        if (h->code == TVN_ITEMCHANGED) {
            auto* c = reinterpret_cast<NMTVITEMCHANGE*>(h);
            changes.emplace_back(c->hItem, c->uStateNew & TVIS_STATEIMAGEMASK);
        }
        return 0;
    };
    RECT r{};
    ASSERT_TRUE(tree->GetItemRect(b, &r, true));
    UINT flags = 0;
    POINT box{r.left - 9, (r.top + r.bottom) / 2};
    EXPECT_EQ(tree->HitTest(box, &flags), b);
    EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
    click(box);
    EXPECT_TRUE(tree->GetCheck(b));
    EXPECT_EQ(tree->GetSelectedItem(), nullptr);  // the box does not select
    // The button still expands beside the box.
    click(button_of(a));
    EXPECT_TRUE(tree->GetItemState(a, TVIS_EXPANDED));
    tree->SelectItem(a2);
    SetFocus(tree->GetSafeHwnd());
    key(VK_SPACE);
    EXPECT_TRUE(tree->GetCheck(a2));
    key(VK_SPACE);
    EXPECT_FALSE(tree->GetCheck(a2));
    EXPECT_EQ(changes, (std::vector<std::pair<HTREEITEM, UINT>>{{b, INDEXTOSTATEIMAGEMASK(2)},
                                                                {a2, INDEXTOSTATEIMAGEMASK(2)},
                                                                {a2, INDEXTOSTATEIMAGEMASK(1)}}));
}

TEST_F(tree_view, CustomDrawColoursAnItemAndPostPaintsOverIt) {
    make(TVS_HASLINES | TVS_LINESATROOT, 240, 120);
    fill();
    std::vector<HTREEITEM> post;
    on_notify = [&](NMHDR* h) -> LRESULT {
        if (h->code != NM_CUSTOMDRAW) return 0;
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(h);
        if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        auto item = reinterpret_cast<HTREEITEM>(cd->dwItemSpec);
        if (cd->dwDrawStage == CDDS_ITEMPREPAINT) {
            if (item == b) cd->clrTextBk = RGB(0, 200, 0);
            return CDRF_NOTIFYPOSTPAINT;
        }
        if (cd->dwDrawStage == CDDS_ITEMPOSTPAINT) post.push_back(item);
        return 0;
    };
    InvalidateRect(tree->GetSafeHwnd(), nullptr, FALSE);
    pump();
    EXPECT_EQ(post, (std::vector<HTREEITEM>{a, b}));
    // B's text stands on green; A's on white.
    frame_buffer_view fb = window_frame_buffer(site);
    ASSERT_NE(fb.pixels, nullptr);
    auto colour = [&](POINT p) { return fb.pixels[p.y * fb.stride + p.x] & 0xFFFFFF; };
    RECT rb{}, ra{};
    ASSERT_TRUE(tree->GetItemRect(b, &rb, true));
    ASSERT_TRUE(tree->GetItemRect(a, &ra, true));
    int green = 0, white = 0;
    for (int x = rb.left; x < rb.right; ++x) green += colour(POINT{x, rb.top + 1}) == 0x00C800;
    for (int x = ra.left; x < ra.right; ++x) white += colour(POINT{x, ra.top + 1}) == 0xFFFFFF;
    EXPECT_EQ(green, rb.right - rb.left);
    EXPECT_EQ(white, ra.right - ra.left);
}

TEST_F(tree_view, ItemPicturesStandBetweenTheCheckBoxAndTheText) {
    make(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES);
    fill();
    RECT before{};
    ASSERT_TRUE(tree->GetItemRect(b, &before, true));
    // Three pictures: red, blue, and one half clear (green on its left).
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 3, 1);
    ASSERT_NE(list, nullptr);
    for (uint32_t c : {0xFFFF0000u, 0xFF0000FFu, 0u}) {
        std::vector<uint32_t> px(256, c);
        if (!c)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x) px[static_cast<std::size_t>(y) * 16 + x] = 0xFF00FF00u;
        HICON icon = create_icon(16, 16, px.data());
        ASSERT_NE(ImageList_AddIcon(list, icon), -1);
        DestroyIcon(icon);
    }
    RECT none{};
    EXPECT_FALSE(tree->GetItemImageRect(a, &none));  // no list yet
    tree->SetImageList(list);
    ASSERT_TRUE(tree->SetItemImage(a, 0, 1));
    ASSERT_TRUE(tree->SetItemImage(b, 2, 2));
    ASSERT_TRUE(tree->SetItemImage(a1, 7, 7));  // not in the list: an empty place
    int image = -1, selected = -1;
    ASSERT_TRUE(tree->GetItemImage(a, &image, &selected));
    EXPECT_EQ(image, 0);
    EXPECT_EQ(selected, 1);
    tree->Expand(a, TVE_EXPAND);
    InvalidateRect(tree->GetSafeHwnd(), nullptr, FALSE);
    pump();
    // The text moved right by the picture and its room.
    RECT text{}, pic{};
    ASSERT_TRUE(tree->GetItemRect(b, &text, true));
    EXPECT_EQ(text.left, before.left + 16 + 3);
    ASSERT_TRUE(tree->GetItemImageRect(b, &pic));
    EXPECT_EQ(pic.right - pic.left, 16);
    EXPECT_LE(pic.right, text.left);
    frame_buffer_view fb = window_frame_buffer(site);
    ASSERT_NE(fb.pixels, nullptr);
    auto colour = [&](int x, int y) { return fb.pixels[y * fb.stride + x] & 0xFFFFFF; };
    auto count = [&](const RECT& r, uint32_t rgb) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += colour(x, y) == rgb;
        return n;
    };
    ASSERT_TRUE(tree->GetItemImageRect(a, &pic));
    EXPECT_EQ(count(pic, 0xFF0000), 256);  // A's image while not selected
    // B: green on the left half, the clear half shows the white under it.
    ASSERT_TRUE(tree->GetItemImageRect(b, &pic));
    EXPECT_EQ(count(pic, 0x00FF00), 128);
    EXPECT_EQ(count(pic, 0xFFFFFF), 128);
    ASSERT_TRUE(tree->GetItemImageRect(a1, &pic));
    EXPECT_EQ(count(pic, 0xFFFFFF), 256);
    // Selected: A shows its selected image.
    tree->SelectItem(a);
    InvalidateRect(tree->GetSafeHwnd(), nullptr, FALSE);
    pump();
    fb = window_frame_buffer(site);
    ASSERT_TRUE(tree->GetItemImageRect(a, &pic));
    EXPECT_EQ(count(pic, 0x0000FF), 256);
    // The hit test names the picture, the check box and the label apart.
    UINT flags = 0;
    POINT on_pic{(pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2};
    EXPECT_EQ(tree->HitTest(on_pic, &flags), a);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMICON));
    EXPECT_EQ(tree->HitTest(POINT{pic.left - 8, on_pic.y}, &flags), a);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMSTATEICON));
    ASSERT_TRUE(tree->GetItemRect(a, &text, true));
    EXPECT_EQ(tree->HitTest(POINT{text.left + 3, on_pic.y}, &flags), a);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMLABEL));
    tree->SetImageList(nullptr);
    ImageList_Destroy(list);
}

TEST_F(tree_view, TenThousandItemsScrollByWheelBarAndSelection) {
    make(WS_VSCROLL | TVS_HASBUTTONS | TVS_LINESATROOT, 240, 160);
    tree->SetRedraw(false);
    HTREEITEM last = nullptr;
    for (int i = 0; i < 10000; ++i)
        last = tree->InsertItem(u"item " + std::u16string(1, u'0' + i % 10));
    tree->SetRedraw(true);
    pump();
    EXPECT_TRUE(tree->HasVScrollBar());
    int page = tree->GetVisibleCount();
    ASSERT_GT(page, 3);
    EXPECT_EQ(tree->GetViewRect().right, 240 - GetSystemMetrics(SM_CXVSCROLL));
    // Selecting the last item scrolls it to the bottom row.
    tree->SelectItem(last);
    EXPECT_EQ(tree->GetScrollRow(), 10000 - page);
    // The wheel: three rows a step, never past the top.
    SetFocus(tree->GetSafeHwnd());
    win32_input::mouse_wheel(site, WHEEL_DELTA, 50, 50);
    pump();
    EXPECT_EQ(tree->GetScrollRow(), 10000 - page - 3);
    tree->Select(tree->GetRootItem(), TVGN_FIRSTVISIBLE);
    EXPECT_EQ(tree->GetScrollRow(), 0);
    win32_input::mouse_wheel(site, WHEEL_DELTA, 50, 50);
    pump();
    EXPECT_EQ(tree->GetScrollRow(), 0);
    // The bar's down arrow steps one row; below the thumb a page.
    int x = 240 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    click(POINT{x, 160 - 3});
    EXPECT_EQ(tree->GetScrollRow(), 1);
    click(POINT{x, 160 - GetSystemMetrics(SM_CXVSCROLL) - 4});
    EXPECT_EQ(tree->GetScrollRow(), 1 + page);
    // Page Down from the first row moves by the page less one.
    tree->SelectItem(tree->GetRootItem());
    SetFocus(tree->GetSafeHwnd());
    key(VK_NEXT);
    EXPECT_EQ(tree->GetSelectedItem(), tree->GetShownItems()[static_cast<size_t>(page - 1)]);
    EXPECT_TRUE(tree->DeleteAllItems());
    EXPECT_FALSE(tree->HasVScrollBar());
    EXPECT_EQ(tree->GetScrollRow(), 0);
}

}  // namespace

namespace {

// Items keep their measured widths: a renamed item, a bolder one and a new
// font are measured again, so the horizontal scroll bar follows them.
TEST_F(tree_view, MeasuredWidthsFollowTextBoldAndFont) {
    make(WS_HSCROLL | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 240, 160);
    tree->SetRedraw(false);  // items under collapsed parents, as a bulk fill does
    fill();
    tree->SetRedraw(true);
    EXPECT_FALSE(tree->HasHScrollBar());
    tree->SetItemText(b, std::u16string(80, u'W'));
    EXPECT_TRUE(tree->HasHScrollBar());
    tree->SetItemText(b, u"B");
    EXPECT_FALSE(tree->HasHScrollBar());
    // A text just inside the view, then bold: wider than the view.
    std::u16string text;
    for (int i = 0; i < 200; ++i) {
        tree->SetItemText(b, text + u"W");
        if (tree->HasHScrollBar()) break;
        text += u'W';
    }
    tree->SetItemText(b, text);
    ASSERT_FALSE(tree->HasHScrollBar());
    tree->SetItemState(b, TVIS_BOLD, TVIS_BOLD);
    EXPECT_TRUE(tree->HasHScrollBar());
    tree->SetItemState(b, 0, TVIS_BOLD);
    EXPECT_FALSE(tree->HasHScrollBar());
    // A larger font measures every item again.
    HFONT big =
        CreateFontW(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    tree->SetFont(big);
    EXPECT_TRUE(tree->HasHScrollBar());
    tree->SetFont(nullptr);
    EXPECT_FALSE(tree->HasHScrollBar());
    DeleteObject(big);
}

}  // namespace
