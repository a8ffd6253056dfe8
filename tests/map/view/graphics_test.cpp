// Overlay graphics and panels: z-order insertion, bringing to the front and
// sending to the back, removal and compaction, ownership, the message order
// (captured element, panels, graphics from the top, tool); selection kinds
// and their flags; identify and its callout.
#include <gtest/gtest.h>

#include <stdexcept>

#include "map/layers/map_project.h"
#include "map/layers/selection.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "tests/map/view/view_fixture.h"

using namespace view_test;

namespace {

using ViewGraphics = view_fixture;

// Lists the tags by index, from the lowest z-order to the highest. Null entries left by a removal
// are skipped, so the result can be shorter than GetGraphicCount.
std::vector<std::string> tags(IVLMapView* v) {
    std::vector<std::string> out;
    for (int i = 0; i < v->GetGraphicCount(); ++i)
        if (IVLGraphic* g = v->GetGraphic(i)) out.push_back(g->GetTag());
    return out;
}

TEST_F(ViewGraphics, GraphicsGoInByZOrderAndMoveToTheFrontOrBack) {
    open();
    view->AddGraphic(new probe_graphic(view, 500, false, "c1"));
    view->AddGraphic(new probe_graphic(view, 100, false, "tool"));
    view->AddGraphic(new probe_graphic(view, 500, false, "c2"));
    view->AddGraphic(new probe_graphic(view, 1000, false, "top"));
    view->AddGraphic(new probe_graphic(view, 500, false, "c3"));
    using V = std::vector<std::string>;
    // A new graphic goes behind those of equal z-order in the list: c3 with 500 is added after top
    // with 1000, yet lands between c2 and top.
    EXPECT_EQ(tags(view), (V{"tool", "c1", "c2", "c3", "top"}));
    IVLGraphic* c3 = view->FindGraphicByName("c3");
    EXPECT_TRUE(view->SendToBack(c3, true));  // before every graphic of its z-order
    EXPECT_EQ(tags(view), (V{"tool", "c3", "c1", "c2", "top"}));
    // The graphic is already first in the list, so there is nothing to move and the call returns
    // false. BringToFront does the same below for the last one.
    EXPECT_FALSE(view->SendToBack(view->FindGraphicByName("tool"), false));
    EXPECT_TRUE(view->BringToFront(c3, false));  // behind no graphic of its z-order
    EXPECT_EQ(tags(view), (V{"tool", "c1", "c2", "c3", "top"}));
    EXPECT_FALSE(view->BringToFront(view->FindGraphicByName("top"), true));
    EXPECT_EQ(view->GetGraphicCount(), 5);
    // With five graphics the valid indexes are 0 to 4. An index outside them throws, while a
    // removed graphic's index gives null.
    EXPECT_THROW(view->GetGraphic(5), std::out_of_range);
    EXPECT_THROW(view->GetGraphic(-1), std::out_of_range);
    EXPECT_EQ(listener.added.size(), 5u);
}

TEST_F(ViewGraphics, RemovalNullsTheEntryUntilTheNextMessageAndSparesToolGraphics) {
    open();
    bool owned_gone = false, tool_gone = false;
    auto* owned = new probe_graphic(view, 500, false, "owned");
    owned->deleted = &owned_gone;
    // Lives on the stack and is marked as a tool graphic by the true argument, so the view must
    // never delete it.
    probe_graphic tool_graphic(view, 100, true, "tool");
    tool_graphic.deleted = &tool_gone;
    view->AddGraphic(owned);
    view->AddGraphic(&tool_graphic);
    EXPECT_EQ(listener.added.size(), 1u);  // tool graphics are not told
    view->RemoveGraphic(owned);
    EXPECT_TRUE(owned_gone);
    EXPECT_EQ(view->GetGraphicCount(), 2);  // the null entry waits
    // The list is ordered tool (100), owned (500), so the removed graphic leaves its null at index
    // 1. The object is deleted at once; only the entry stays.
    EXPECT_EQ(view->GetGraphic(1), nullptr);
    EXPECT_EQ(listener.removed.size(), 1u);
    // The message carries no work of its own; handling any message is what compacts the list.
    view->ProcessMessage(WM_NULL, 0, 0);
    EXPECT_EQ(view->GetGraphicCount(), 1);
    // Empties the list at once, without waiting for a message. It has to run before tool_graphic
    // goes out of scope, because the view outlives the test body and would keep a dangling
    // pointer.
    view->RemoveAllGraphics();
    EXPECT_EQ(view->GetGraphicCount(), 0);
    EXPECT_FALSE(tool_gone);
    tool_graphic.deleted = nullptr;
}

// A panel that records each message it is offered and answers with a fixed result: true ends the
// dispatch, false passes the message on. The log is not owned and must outlive the panel.
class probe_panel : public IGUIElement {
public:
    explicit probe_panel(std::vector<std::string>* log, std::string name, bool takes)
        : log_(log), name_(std::move(name)), takes_(takes) {}
    bool ProcessMessage(UINT, WPARAM, LPARAM) override {
        log_->push_back(name_);
        return takes_;
    }
    void Draw(HDC) override {}
    void SetVisible(bool) override {}
    bool IsVisible() const override { return true; }
    bool GetTooltip(POINT, VLTooltip*) const override { return false; }

private:
    std::vector<std::string>* log_;
    std::string name_;
    bool takes_;
};

// Logs its tag before the base class decides whether to take the message, so a declined message is
// logged too. It is built as a non-tool graphic, which leaves its deletion to the view.
class logging_graphic : public probe_graphic {
public:
    logging_graphic(IVLMapView* v, int z, std::vector<std::string>* log, std::string name)
        : probe_graphic(v, z, false, name), log_(log) {}
    bool ProcessMessage(UINT m, WPARAM w, LPARAM l) override {
        log_->push_back(GetTag());
        return probe_graphic::ProcessMessage(m, w, l);
    }

private:
    std::vector<std::string>* log_;
};

TEST_F(ViewGraphics, MessagesGoToTheCaptureThenPanelsThenGraphicsFromTheTop) {
    open();
    // The elements log the messages of the window until it goes, after the test.
    static std::vector<std::string> log;
    // A static vector keeps its entries when the test is repeated in one process, so it starts
    // from empty here.
    log.clear();
    auto panel = std::make_shared<probe_panel>(&log, "panel", false);
    view->AddOverlay(panel);
    auto* low = new logging_graphic(view, 100, &log, "low");
    auto* high = new logging_graphic(view, 500, &log, "high");
    view->AddGraphic(low);
    view->AddGraphic(high);
    // No element takes the message, so it travels the whole chain and the result is false.
    EXPECT_FALSE(view->ProcessMessage(WM_USER + 5, 0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"panel", "high", "low"}));
    log.clear();
    high->takes_messages = true;
    EXPECT_TRUE(view->ProcessMessage(WM_USER + 5, 0, 0));
    // The panel declines and high accepts, so low is never asked.
    EXPECT_EQ(log, (std::vector<std::string>{"panel", "high"}));
    log.clear();
    // The capture goes ahead of everything else: high still takes messages and the panel is still
    // there, but neither is offered the next one. The window takes the system's mouse capture
    // along with it.
    view->SetCaptureElement(low);
    EXPECT_EQ(GetCapture(), hwnd);
    low->takes_messages = true;
    EXPECT_TRUE(view->ProcessMessage(WM_USER + 5, 0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"low"}));
    view->ReleaseCaptureElement(low);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ViewGraphics, SelectingReplacesTheSelectionUnlessAFlagKeepsIt) {
    open();
    ISelectionSet* s = project->GetSelectionSet();
    view->SelectObject(30, 1, kSelectSelection, 0, true, false);
    view->SelectObject(30, 2, kSelectSelection, 0, true, false);
    EXPECT_EQ(view->GetSelectedCount(), 1);
    EXPECT_TRUE(s->GetSelection(nullptr)->Contains(30, 2));
    // The first argument holds the flags to set, the second those to clear, and the result is the
    // flags afterwards; passing 0, 0 therefore only reads them.
    view->SetViewFlags(kViewKeepSelection, 0);
    view->SelectObject(30, 3, kSelectSelection, 0, true, false);
    // Objects 2 and 3 are now selected, since 1 was replaced by 2 before the flag was set. Object
    // 4 makes it three.
    EXPECT_EQ(view->GetSelectedCount(), 2);
    EXPECT_EQ(view->SetViewFlags(kViewKeepSelectionOnce, kViewKeepSelection),
              kViewKeepSelectionOnce);
    view->SelectObject(30, 4, kSelectSelection, 0, true, false);  // kept once...
    EXPECT_EQ(view->GetSelectedCount(), 3);
    EXPECT_EQ(view->SetViewFlags(0, 0), 0u);  // ...and the flag is gone
    view->SelectObject(30, 5, kSelectSelection, 0, true, true);
    EXPECT_EQ(view->GetSelectedCount(), 1);
    // A lower bound: five selections were made, and replacing one may be told more than once.
    EXPECT_GE(listener.selection_changes, 5);
    view->ClearSelection(true, true);
    EXPECT_EQ(view->GetSelectedCount(), 0);
    // An object that does not exist selects nothing.
    view->SelectObject(30, 9999, kSelectSelection, 0, false, false);
    EXPECT_EQ(view->GetSelectedCount(), 0);
}

TEST_F(ViewGraphics, AClickIdentifiesTheBuildingAndOpensItsCallout) {
    open();
    POINT b = building_centre(2, 1);  // oid 1 + 16 + 2 = 19
    click(b.x, b.y);
    int32_t layer = 0, oid = 0;
    ASSERT_TRUE(view->GetHighlight(&layer, &oid));
    EXPECT_EQ(layer, 30);
    EXPECT_EQ(oid, 19);
    // Told twice: the old highlight is cleared (with notice), the new one set.
    EXPECT_EQ(listener.highlight_changes, 2);
    EXPECT_EQ(listener.text_requests, 1);
    // A callout's name is built from the layer and the object id, here 30 and 19, which is how the
    // tests find the callout of a given building.
    auto* c = dynamic_cast<probe_callout*>(view->FindGraphicByName("i_30_19"));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->html.find(u"b19"), std::u16string::npos);
    EXPECT_EQ(c->flags, IVLCallout::kCloseButton | IVLCallout::kPinButton | IVLCallout::kAutoClose);
    EXPECT_TRUE(c->IsAutoClose());
    // Anchored at the clicked point, which lies in the building.
    EXPECT_NEAR(c->anchor.x, 2 * 4000 + 2000, 100);
    EXPECT_NEAR(c->anchor.y, 1 * 4000 + 2000, 100);
    // The highlight is drawn in the identify colour (red).
    EXPECT_EQ(pixel(b.x - 6, b.y + 6), RGB(255, 0, 0));
    // Another building: the first callout closes itself.
    POINT b2 = building_centre(10, 6);
    click(b2.x, b2.y);
    EXPECT_EQ(view->FindGraphicByName("i_30_19"), nullptr);
    // The grid numbers its buildings by rows of 16, starting at 1: 1 + 6 * 16 + 10 = 107.
    EXPECT_NE(view->FindGraphicByName("i_30_107"), nullptr);
    // A click between buildings clears the highlight; the callout stays.
    click(b2.x + 20, b2.y);
    // Both out pointers may be null when only the presence of a highlight matters.
    EXPECT_FALSE(view->GetHighlight(nullptr, nullptr));
    EXPECT_NE(view->FindGraphicByName("i_30_107"), nullptr);
}

TEST_F(ViewGraphics, TheListenerGivesTheTextOrTakesTheIdentifyItself) {
    open();
    listener.give_text = true;
    listener.text = u"<b>Дом</b>";
    POINT b = building_centre(2, 1);
    click(b.x, b.y);
    auto* c = dynamic_cast<probe_callout*>(view->FindGraphicByName("i_30_19"));
    ASSERT_NE(c, nullptr);
    // The listener's text is used as it is, markup included, unlike the field texts of the city
    // file, which are escaped.
    EXPECT_EQ(c->html, u"<b>Дом</b>");
    // Clears away the first callout, so that the zero counts below can only mean that no new one
    // was opened.
    view->RemoveAllGraphics();
    listener.take_identify = true;
    // Forty pixels is twice the step that lands between two buildings, so this click hits the next
    // building in the row.
    click(b.x + 40, b.y);
    // The count includes the first click, where the listener was asked as well but declined.
    EXPECT_EQ(listener.identify_calls, 2);
    EXPECT_EQ(view->GetGraphicCount(), 0);
    // A listener that sets no text: no callout either.
    listener.take_identify = false;
    // give_text stays true, so the empty text is the listener's answer and the default text is not
    // used in its place.
    listener.text.clear();
    click(b.x + 80, b.y);
    EXPECT_EQ(view->GetGraphicCount(), 0);
}

TEST_F(ViewGraphics, FieldTextsOfTheCityFileAreShownAsTextNotMarkup) {
    grid_spec grid;
    // The name goes to the building in column 0 of row 0, whose id is 1 + 0 + 0 = 1.
    grid.first_name = "<i>a</i>&b";
    open(grid);
    POINT b = building_centre(0, 0);
    click(b.x, b.y);
    auto* c = dynamic_cast<probe_callout*>(view->FindGraphicByName("i_30_1"));
    ASSERT_NE(c, nullptr);
    // The ampersand in the data becomes &amp; while those of the new entities stay single.
    // Escaping & after the angle brackets would turn &lt; into &amp;lt; and break the match.
    EXPECT_NE(c->html.find(u"&lt;i&gt;a&lt;/i&gt;&amp;b"), std::u16string::npos);
    EXPECT_EQ(c->html.find(u"<i>"), std::u16string::npos);
}

}  // namespace

namespace {

// The highlight moving to an object without text takes the previous
// object's callout with it.
TEST_F(ViewGraphics, AnObjectWithoutTextClosesThePreviousCallout) {
    open();
    listener.give_text = true;
    listener.text = u"<b>Дом</b>";
    POINT b = building_centre(2, 1);
    click(b.x, b.y);
    ASSERT_NE(view->FindGraphicByName("i_30_19"), nullptr);
    // From here the listener still answers, but with nothing to show.
    listener.text.clear();
    POINT other = building_centre(0, 0);
    click(other.x, other.y);
    int32_t layer = 0, oid = 0;
    // The highlight does move to the new building; having no text only prevents a callout.
    ASSERT_TRUE(view->GetHighlight(&layer, &oid));
    EXPECT_NE(oid, 19);
    EXPECT_EQ(view->FindGraphicByName("i_30_19"), nullptr);
    // The count includes null entries, so 0 also means that the closed callout's entry has been
    // compacted away.
    EXPECT_EQ(view->GetGraphicCount(), 0);
}

}  // namespace
