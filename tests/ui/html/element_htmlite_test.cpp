// ElementHTMLite and its message window: events handed to the owner after
// the engine call, cancelled with the element, cursors, measuring, the DOM
// helpers, queued scrolling and engine timers.
#include <gtest/gtest.h>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "tests/platform/html/html_test_support.h"
#include "ui/html/element_htmlite.h"
#include "ui/html/html_message_window.h"

namespace {

using html_test::canvas;

// Exercises an HTML element from outside: tests load a document, draw it, feed it mouse messages
// and watch what comes back through a recording handler. Input only queues owner events, scrolling
// and timers, so a test checks the state before and after pump(), which dispatches messages until
// the queue is empty. The message window is shared by the elements, and several tests hold it
// themselves to look at the queue or to post functors of their own.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Keeps owner events as text in order of arrival, so one comparison checks both content and order.
// Repaints are only counted, because mixing them in would break the exact lists the tests expect.
class recording_handler : public IElementHTMLiteEventHandler {
public:
    void OnLink(const std::u16string& url) override {
        events.push_back("link " + unicore::to_utf8(url));
    }
    void OnInvalidate(const RECT&) override { ++invalidations; }
    void OnMouseClick() override { events.push_back("click"); }
    void OnButtonClick(const std::u16string& id) override {
        events.push_back("button " + unicore::to_utf8(id));
    }
    void OnNotify(int code, intptr_t, intptr_t) override {
        events.push_back("notify " + std::to_string(code));
    }
    std::vector<std::string> events;
    int invalidations = 0;
};

// The odd spacing in the last style is deliberate input for the style helpers, which have to find
// "width" despite the blanks around its colon.
const char16_t kDoc[] =
    u"<html><body style='margin:0;font-size:16px'>"
    u"<p id=p style='margin:0'><a id=a href='gbp:3'>link</a></p>"
    u"<p style='margin:0'><button id=go>Go</button></p>"
    u"<div id=d style='color:red; width : 10px'>d</div></body></html>";

// Packs a point of the view into a mouse LPARAM, x in the low word and y in the high one, after
// moving it by the element's origin. With origin (20, 10), the view point (5, 5) is sent as (25,
// 15).
LPARAM at(POINT origin, POINT p) {
    return MAKELPARAM(static_cast<WORD>(origin.x + p.x), static_cast<WORD>(origin.y + p.y));
}

TEST(ElementHTMLite, ClicksReachTheOwnerAfterTheEngineCall) {
    recording_handler handler;
    ElementHTMLite e;
    e.SetEventHandler(&handler);
    ASSERT_TRUE(e.LoadHtml(kDoc));
    EXPECT_TRUE(e.IsDocumentComplete());
    canvas c(300, 200);
    POINT origin{20, 10};
    // Drawn at the same origin the mouse messages use below, so the points sent fall on what was
    // painted.
    ASSERT_TRUE(e.Draw(c.dc(), origin.x, origin.y, 200, 100));
    POINT go = html_test::middle(e.View(), e.FindById(u"go"));
    EXPECT_TRUE(e.OnMouseMessage(origin, WM_LBUTTONDOWN, MK_LBUTTON, at(origin, go)));
    EXPECT_TRUE(e.OnMouseMessage(origin, WM_LBUTTONUP, 0, at(origin, go)));
    EXPECT_TRUE(handler.events.empty());  // nothing inside the engine's call
    pump();
    EXPECT_EQ(handler.events, (std::vector<std::string>{"click", "button go"}));
    // Cleared so that the second comparison sees only the link's events.
    handler.events.clear();
    POINT a = html_test::middle(e.View(), e.FindById(u"a"));
    e.OnMouseMessage(origin, WM_LBUTTONDOWN, MK_LBUTTON, at(origin, a));
    e.OnMouseMessage(origin, WM_LBUTTONUP, 0, at(origin, a));
    pump();
    EXPECT_EQ(handler.events, (std::vector<std::string>{"click", "link gbp:3"}));
    // Other messages are not the view's.
    EXPECT_FALSE(e.OnMouseMessage(origin, WM_KEYDOWN, 0, 0));
    EXPECT_FALSE(e.OnMouseMessage(origin, HTMLMessageWindow::kElementTimerMessage, 1, 0));
}

// Counts runs and deletions through pointers into the test, since the functor itself is gone by
// the time the counts are read. The two integers must therefore outlive it.
class counting_functor : public IHTMLFunctor {
public:
    counting_functor(int* invoked, int* deleted) : invoked_(invoked), deleted_(deleted) {}
    ~counting_functor() override { ++*deleted_; }
    void Invoke() override { ++*invoked_; }

private:
    int *invoked_, *deleted_;
};

TEST(ElementHTMLite, DestroyingAnElementCancelsItsPendingEvents) {
    recording_handler handler;
    int invoked = 0, deleted = 0;
    // This reference keeps the message window alive after the element has gone, so its queue can
    // still be asked for its length.
    auto keep = HTMLMessageWindow::Acquire();
    {
        ElementHTMLite e;
        e.SetEventHandler(&handler);
        ASSERT_TRUE(e.LoadHtml(kDoc));
        canvas c(200, 100);
        e.Draw(c.dc(), 0, 0, 200, 100);
        POINT a = html_test::middle(e.View(), e.FindById(u"a"));
        e.OnMouseMessage(POINT{0, 0}, WM_LBUTTONDOWN, MK_LBUTTON, at({0, 0}, a));
        e.OnMouseMessage(POINT{0, 0}, WM_LBUTTONUP, 0, at({0, 0}, a));
        keep->PostFunctor(&e, new counting_functor(&invoked, &deleted));
        // The three are the click, the link and the functor posted by hand.
        EXPECT_EQ(keep->PendingFunctors(), 3u);
    }
    EXPECT_EQ(deleted, 1);  // deleted with the element, never invoked
    EXPECT_EQ(keep->PendingFunctors(), 0u);
    // Pumping after the element's death shows that a message still in the queue finds nothing left
    // to run.
    pump();
    EXPECT_EQ(invoked, 0);
    EXPECT_TRUE(handler.events.empty());
}

// A functor that destroys another element whose functor waits in the same batch.
TEST(ElementHTMLite, AnElementDestroyedByAFunctorLosesTheRestOfTheBatch) {
    int invoked = 0, deleted = 0;
    auto first = std::make_unique<ElementHTMLite>();
    auto second = std::make_unique<ElementHTMLite>();
    auto window = HTMLMessageWindow::Acquire();
    // Runs first and destroys the second element while the window is still working through the
    // batch. The second element's functor must then be deleted once without being invoked, so the
    // batch cannot be a private copy that ignores cancellation.
    struct killer : IHTMLFunctor {
        std::unique_ptr<ElementHTMLite>* target;
        void Invoke() override { target->reset(); }
    };
    auto* k = new killer;
    k->target = &second;
    window->PostFunctor(first.get(), k);
    window->PostFunctor(second.get(), new counting_functor(&invoked, &deleted));
    pump();
    EXPECT_EQ(invoked, 0);
    EXPECT_EQ(deleted, 1);
}

TEST(ElementHTMLite, OneMessageWindowWhileElementsLive) {
    HWND hwnd = nullptr;
    {
        ElementHTMLite a, b;
        // The temporary reference ends with this statement, leaving only the two elements to hold
        // the window. That is why the handle is dead after the block.
        hwnd = HTMLMessageWindow::Acquire()->GetHwnd();
        EXPECT_TRUE(IsWindow(hwnd));
    }
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(ElementHTMLite, Cursors) {
    struct row {
        int index;
        UINT id;
    } rows[] = {{0, IDC_ARROW}, {1, IDC_IBEAM},  {3, IDC_CROSS},  {9, IDC_SIZEALL},
                {13, IDC_HAND}, {14, IDC_ARROW}, {-1, IDC_ARROW}, {11, IDC_APPSTARTING}};
    // The index -1 checks that a value outside the table still yields a usable cursor, the arrow.
    for (const auto& r : rows) EXPECT_EQ(ElementHTMLite::CursorFromIndex(r.index), r.id) << r.index;
    ElementHTMLite e;
    ASSERT_TRUE(e.LoadHtml(kDoc));
    canvas c(200, 100);
    e.Draw(c.dc(), 0, 0, 200, 100);
    POINT a = html_test::middle(e.View(), e.FindById(u"a"));
    EXPECT_EQ(e.GetCursorId(), static_cast<UINT>(IDC_ARROW));
    e.OnMouseMessage(POINT{0, 0}, WM_MOUSEMOVE, 0, at({0, 0}, a));
    EXPECT_EQ(e.GetCursorId(), static_cast<UINT>(IDC_HAND));
    // The move only changed the element's cursor id; WM_SETCURSOR is what applies it, as GetCursor
    // then confirms.
    EXPECT_TRUE(e.OnMouseMessage(POINT{0, 0}, WM_SETCURSOR, 0, 0));
    EXPECT_EQ(cursor_standard_id(GetCursor()), static_cast<UINT>(IDC_HAND));
}

TEST(ElementHTMLite, MeasuresWithoutOverflow) {
    ElementHTMLite e;
    ASSERT_TRUE(
        e.LoadHtml(u"<html><body style='margin:0;font-size:12px'>"
                   u"<div style='height:20px;overflow:hidden'>one two three four five "
                   u"six seven eight nine ten</div></body></html>"));
    // Width 0 leaves the layout without a fixed width, so Measure is expected to report a wide
    // text, while 40 pixels force the same words onto many lines.
    e.SetLayoutWidth(0);
    SIZE wide = e.Measure();
    SIZE narrow = e.MeasureAtWidth(40);
    EXPECT_EQ(narrow.cx, 40);
    EXPECT_GT(wide.cx, 100);
    // The fixed height clips on screen but not in the measuring copy.
    EXPECT_GT(narrow.cy, 4 * wide.cy);
    EXPECT_GT(e.MeasureAtWidth(400).cy, 0);
    // The element itself keeps its document.
    EXPECT_NE(e.GetHtml().find(u"overflow:hidden"), std::u16string::npos);
}

// The steps share one document and their order matters: the link "a" is read and changed first,
// because replacing the content of "p" later removes it.
TEST(ElementHTMLite, DocumentHelpers) {
    recording_handler handler;
    ElementHTMLite e;
    e.SetEventHandler(&handler);
    ASSERT_TRUE(e.LoadHtml(kDoc));
    EXPECT_EQ(e.GetRootElement().tag(), "html");
    EXPECT_EQ(e.FindById(u"a").tag(), "a");
    EXPECT_FALSE(e.FindById(u"nothing"));
    EXPECT_EQ(e.GetAttribute(u"a", "href"), u"gbp:3");
    std::u16string v;
    EXPECT_FALSE(e.GetAttribute(u"a", "title", v));
    EXPECT_FALSE(e.GetAttribute(u"nothing", "href", v));
    EXPECT_TRUE(e.SetAttribute(u"a", "title", u"Заголовок"));
    EXPECT_EQ(e.GetAttribute(u"a", "title"), u"Заголовок");
    EXPECT_FALSE(e.SetAttribute(u"nothing", "title", u"x"));
    // No message has been pumped yet, so repaint requests are expected to reach the handler
    // directly, unlike clicks and links.
    EXPECT_GT(handler.invalidations, 0);

    // A property that is missing returns false and leaves the output text empty.
    struct row {
        const char* name;
        bool found;
        const char16_t* value;
    } rows[] = {{"color", true, u"red"}, {"width", true, u"10px"}, {"height", false, u""}};
    for (const auto& r : rows) {
        std::u16string got;
        EXPECT_EQ(e.GetStyleAttribute(u"d", r.name, got), r.found) << r.name;
        EXPECT_EQ(got, r.value) << r.name;
    }
    EXPECT_TRUE(e.SetStyleAttribute(u"d", "width", u"max-intrinsic"));
    EXPECT_TRUE(e.SetStyleAttribute(u"d", "height", u"5px"));
    // Writing a style rewrites the whole attribute: blanks go, width is replaced where it stood,
    // height is added at the end, and each entry closes with a semicolon.
    EXPECT_EQ(e.GetAttribute(u"d", "style"), u"color:red;width:max-intrinsic;height:5px;");
    EXPECT_FALSE(e.SetStyleAttribute(u"nothing", "height", u"5px"));
    EXPECT_FALSE(e.GetStyleAttribute(u"nothing", "height", v));

    EXPECT_TRUE(e.SetInnerHtml(u"p", u"<b id=b>новый</b>"));
    EXPECT_EQ(e.FindById(u"b").text(), u"новый");
    EXPECT_FALSE(e.FindById(u"a"));
    EXPECT_TRUE(e.SetInnerHtml(u"p", u""));
    EXPECT_TRUE(e.FindById(u"p").children().empty());
    // SOH_INSERT_BEFORE adds a sibling outside "p", while the two SIH positions work inside it.
    // Appending 1 and then inserting 0 at the start gives 0, 1.
    EXPECT_TRUE(e.SetHtmlAt(u"p", SOH_INSERT_BEFORE, u"<h1 id=h>T</h1>"));
    EXPECT_TRUE(e.SetHtmlAt(u"p", SIH_APPEND_AFTER_LAST, u"<i>1</i>"));
    EXPECT_TRUE(e.SetHtmlAt(u"p", SIH_INSERT_AT_START, u"<i>0</i>"));
    EXPECT_NE(
        e.GetHtml().find(u"<h1 id=\"h\">T</h1><p id=\"p\" style=\"margin:0\"><i>0</i><i>1</i></p>"),
        std::u16string::npos)
        << unicore::to_utf8(e.GetHtml());
    // The element exists, so it is the position 6 that is refused.
    EXPECT_FALSE(e.SetHtmlAt(u"p", 6, u"<i>x</i>"));
    EXPECT_FALSE(e.SetHtmlAt(u"nothing", SOH_REPLACE, u"<i>x</i>"));
    EXPECT_TRUE(e.SetHtmlAt(u"h", SOH_REPLACE, u"<h2>U</h2>"));
    EXPECT_FALSE(e.FindById(u"h"));
}

TEST(ElementHTMLite, ScrollIntoViewIsQueued) {
    recording_handler handler;
    ElementHTMLite e;
    e.SetEventHandler(&handler);
    std::u16string doc = u"<html><body style='margin:0'>";
    // Thirty rows of 20 pixels make 600, far more than the 100 pixels drawn, so there is room to
    // scroll.
    for (int i = 0; i < 30; ++i)
        doc +=
            u"<div style='height:20px' id=r" + unicore::from_utf8(std::to_string(i)) + u">r</div>";
    ASSERT_TRUE(e.LoadHtml(doc + u"</body></html>"));
    canvas c(200, 100);
    e.Draw(c.dc(), 0, 0, 200, 100);
    e.ScrollIntoView(u"r20");
    EXPECT_EQ(e.View().scroll_y(), 0);
    pump();
    // Row 20 spans 400 to 420. Bringing its lower edge to the bottom of a 100 pixel view gives 420
    // - 100 = 320.
    EXPECT_EQ(e.View().scroll_y(), 20 * 20 + 20 - 100);
    e.ScrollIntoView(u"no-such-element");
    pump();
    // An unknown id leaves the position as it was.
    EXPECT_EQ(e.View().scroll_y(), 320);
}

// Asks for a timer when attached and again from its own tick, which tests re-arming during
// delivery. The counter is static because the factory creates the instances and the test holds
// none of them.
class pulse : public html::behavior {
public:
    static inline int ticks = 0;
    void attached(html::view& v, const html::element& e) override { v.request_timer(e, 5, 50); }
    bool on_timer(html::view& v, const html::element& e, unsigned id) override {
        // Ticks 1 and 2 ask again and tick 3 does not, yet all three notify, hence the three
        // "notify 7" events below.
        if (++ticks < 3) v.request_timer(e, id, 50);  // again, up to three ticks
        v.notify(7, 0, 0);
        return true;
    }
};

TEST(ElementHTMLite, EngineTimersGoThroughTheMessageWindow) {
    // Registered before the document is rendered, since that is when the name in its style is
    // turned into a behaviour.
    html::register_behavior("test-pulse", [] { return std::make_shared<pulse>(); });
    recording_handler handler;
    ElementHTMLite e;
    e.SetEventHandler(&handler);
    ASSERT_TRUE(e.LoadHtml(u"<body><div style='behavior:test-pulse'>p</div></body>"));
    // A static count would carry over if the test ran again in the same process.
    pulse::ticks = 0;
    e.Measure();  // the view attaches its behaviours when it renders
    canvas c(100, 50);
    e.Draw(c.dc(), 0, 0, 100, 50);
    EXPECT_EQ(pulse::ticks, 0);
    pump();
    EXPECT_EQ(pulse::ticks, 3);
    EXPECT_EQ(std::count(handler.events.begin(), handler.events.end(), "notify 7"), 3);
    // A timer message of another element is not this one's.
    EXPECT_FALSE(e.OnMouseMessage(POINT{0, 0}, HTMLMessageWindow::kElementTimerMessage, 5, 1));
}

}  // namespace
