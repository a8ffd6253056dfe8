// The tabs of a callout: ids that are never given again, which tab becomes
// active when one goes, insertion, the enumeration, sizes, switching by the
// strip, the documents and where their links go.
#include <gtest/gtest.h>

#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "tests/mapview/callouts/callouts_fixture.h"

using namespace callouts_test;

namespace {

using Tabs = callouts_fixture;

POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class removal_probe : public ICalloutTabRemovalListener {
public:
    void OnActiveTabRemoved(ICalloutHTMLTab* tab) override { removed.push_back(tab); }
    std::vector<ICalloutHTMLTab*> removed;
};

class link_probe : public ICalloutTabObserver {
public:
    void OnLink(ICalloutHTMLTab* tab, const std::u16string& url) override {
        links.push_back(url);
        from = tab;
    }
    std::vector<std::u16string> links;
    ICalloutHTMLTab* from = nullptr;
};

TEST(CalloutTabs, IdsGrowAndTheActiveTabPassesOnWhenItGoes) {
    CalloutTabControl t;
    EXPECT_EQ(t.GetMinSize().cx, 0);
    int a = t.AddTab(u"a"), b = t.AddTab(u"b"), c = t.AddTab(u"c");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(t.GetActiveTabId(), a);
    EXPECT_EQ(t.GetMinSize().cx, 100);
    EXPECT_EQ(t.GetMinSize().cy, 30);
    EXPECT_TRUE(t.RemoveTab(b));
    EXPECT_FALSE(t.RemoveTab(b));
    EXPECT_GT(t.AddTab(u"d"), c);  // never 2 again
    // The active first tab goes: the next one; the active last: the one before.
    removal_probe probe;
    t.GetTab(a)->SetRemovalListener(&probe);
    EXPECT_TRUE(t.RemoveTab(a));
    EXPECT_EQ(probe.removed.size(), 1u);
    EXPECT_EQ(t.GetActiveTabId(), c);
    int d = 4;
    EXPECT_TRUE(t.SetActiveTab(d));
    EXPECT_TRUE(t.RemoveTab(d));
    EXPECT_EQ(t.GetActiveTabId(), c);
    EXPECT_TRUE(t.RemoveTab(c));
    EXPECT_EQ(t.GetActiveTabId(), 0);
    EXPECT_FALSE(t.SetActiveTab(c));
    EXPECT_EQ(t.GetTab(c), nullptr);
    EXPECT_EQ(t.GetPreferredSize(c, false).cx, 0);
}

TEST(CalloutTabs, InsertionAndTheEnumeration) {
    CalloutTabControl t;
    EXPECT_EQ(t.InsertTab(5, u"x"), 0);  // after a tab that is not there
    int first = t.InsertTab(0, u"");
    EXPECT_EQ(t.GetActiveTabId(), first);
    EXPECT_TRUE(t.SingleUntitled());
    int second = t.AddTab(u"b");
    EXPECT_FALSE(t.SingleUntitled());
    int front = t.InsertTab(0, u"front");
    int middle = t.InsertTab(first, u"middle");
    EXPECT_EQ(t.GetActiveTabId(), first);
    std::vector<int> order;
    for (int id = t.GetFirstTabId(); id; id = t.GetNextTabId(id)) order.push_back(id);
    EXPECT_EQ(order, (std::vector<int>{front, first, middle, second}));
    // Only the cursor's id goes on.
    EXPECT_EQ(t.GetFirstTabId(), front);
    EXPECT_EQ(t.GetNextTabId(middle), 0);
    EXPECT_EQ(t.GetNextTabId(front), first);
    t.GetFirstTabId();
    t.EndTabEnumeration();
    EXPECT_EQ(t.GetNextTabId(front), 0);
}

TEST(CalloutTabs, AContentRectangleIsAtLeastAHundredByThirty) {
    CalloutTabControl t;
    int id = t.AddTab(u"a");
    t.SetContentRect(RECT{10, 20, 50, 35});
    RECT r = t.GetTab(id)->GetContentRect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 50);
    // Tabs added later get the content rectangle too.
    int b = t.AddTab(u"b");
    EXPECT_EQ(t.GetTab(b)->GetContentRect().right, 110);
}

TEST(CalloutTabs, TheDocumentFramesTheHtmlWithTheMessageFont) {
    CalloutTabControl t;
    int id = t.AddTab(u"a");
    t.GetTab(id)->SetText(u"<p id=\"x\">Текст</p>");
    std::u16string doc = CalloutTab::Document(u"<p>1</p>");
    EXPECT_EQ(doc.rfind(u"<body><p>1</p></body></html>"), doc.size() - 28);
    EXPECT_NE(doc.find(u"font-family:Tahoma; font-size:11px;"), std::u16string::npos);
    ElementHTMLite* e = t.GetTab(id)->GetElement();
    EXPECT_TRUE(e->FindById(u"x"));
    // A preferred size: at least the smallest, with room for a scroll bar.
    SIZE s = t.GetPreferredSize(id, true);
    EXPECT_GE(s.cx, 100);
    EXPECT_GE(s.cy, 30);
    // Re-measuring never narrows a tab.
    t.GetTab(id)->SetText(u"<p>x</p>");
    SIZE again = t.GetPreferredSize(id, false);
    EXPECT_GE(again.cx, 100);
}

// A one-line text takes the width it needs, not the largest a tab may
// take; a long text is laid out at that largest width and grows down.
TEST(CalloutTabs, AOneLineTextGetsANarrowTab) {
    CalloutTabControl t;
    t.SetMaxSize(530, 400);
    int short_id = t.AddTab(u"a");
    t.GetTab(short_id)->SetText(u"<p>Район: Центральный</p>");
    SIZE one = t.GetPreferredSize(short_id, true);
    EXPECT_LT(one.cx, 300);
    EXPECT_LT(one.cy, 60);
    int long_id = t.AddTab(u"b");
    std::u16string words;
    for (int i = 0; i < 80; ++i) words += u"слово ";
    t.GetTab(long_id)->SetText(u"<p>" + words + u"</p>");
    SIZE many = t.GetPreferredSize(long_id, true);
    EXPECT_GE(many.cx, 530);
    EXPECT_LE(many.cx, 530 + GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_GT(many.cy, 2 * one.cy);
}

TEST_F(Tabs, APressOnOneHeaderAndAReleaseOnAnotherSwitchesToTheSecond) {
    open_map();
    VLCallout* c = make_callout(
        POINT{300, 350}, {{u"", u"<p>один</p>"}, {u"Два", u"<p>два</p>"}, {u"Три", u"<p>три</p>"}});
    ASSERT_EQ(c->GetTabCount(), 3);
    std::vector<int> ids;
    for (int id = c->GetFirstTabId(); id; id = c->GetNextTabId(id)) ids.push_back(id);
    POINT h1 = centre(c->GetTab(ids[0])->GetHeaderRect());
    POINT h2 = centre(c->GetTab(ids[1])->GetHeaderRect());
    POINT h3 = centre(c->GetTab(ids[2])->GetHeaderRect());
    EXPECT_EQ(c->GetActiveTabId(), ids[0]);
    press(h2.x, h2.y);
    release(h2.x, h2.y);
    drain();
    EXPECT_EQ(c->GetActiveTabId(), ids[1]);
    press(h1.x, h1.y);
    release(h3.x, h3.y);
    drain();
    EXPECT_EQ(c->GetActiveTabId(), ids[2]);
    // The hovered header follows the pointer.
    move(h1.x, h1.y);
    drain();
    EXPECT_EQ(c->GetHoverTabId(), ids[0]);
    move(h1.x, c->GetBoundsRect().top + 6);  // the title band
    drain();
    EXPECT_EQ(c->GetHoverTabId(), 0);
}

TEST_F(Tabs, ALinkGoesToTheTabsObserverAndAPressInTheContentHoldsTheCapture) {
    open_map();
    VLCallout* c =
        make_callout(POINT{300, 350}, {{u"", u"<a id=\"l\" href=\"doSomething\">ссылка</a>"}});
    link_probe probe;
    auto tab = c->GetTab(c->GetDefaultTabId());
    tab->SetObserver(&probe);
    paint();
    ElementHTMLite* e = tab->GetElement();
    RECT r = e->View().element_rect(e->FindById(u"l"));
    ASSERT_FALSE(IsRectEmpty(&r));
    RECT content = tab->GetContentRect();
    POINT at{content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2};
    move(at.x, at.y);
    press(at.x, at.y);
    drain();
    EXPECT_EQ(GetCapture(), hwnd);  // the document holds the view's capture
    release(at.x, at.y);
    drain();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(probe.links, std::vector<std::u16string>{u"doSomething"});
    EXPECT_EQ(probe.from, tab.get());
}

}  // namespace
