// The side page on a page collection as the host keeps it: added once, the
// user's removal refused while the plug-in's own succeeds, the control from
// the plug-in's getter (E_NOTIMPL without one, S_FALSE for none, nothing
// thrown into the host), and a host that holds the page after it ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "sketchlayer/plugin/sketch_custom_page.h"

using namespace NorvCore;
using sketch_plugin::SketchCustomPage;
using sketch_plugin::SketchPageAppearance;

namespace {

// The collection as the directory pane keeps it: a page is removed only
// when it says it can be.
class FakeCollection final : public com_object<FakeCollection, ICustomPageCollection> {
public:
    HRESULT get_Page(BSTR, ICustomPage**) override { return E_NOTIMPL; }
    HRESULT AddPage(ICustomPage* p) override {
        if (refuse) return E_FAIL;
        pages.push_back(_com_ptr_t<ICustomPage>(p));
        return S_OK;
    }
    HRESULT RemovePage(ICustomPage* p) override {
        VARIANT_BOOL can = VARIANT_FALSE;
        if (FAILED(p->CanRemove(&can)) || can == VARIANT_FALSE) return E_ACCESSDENIED;
        auto it = std::find_if(pages.begin(), pages.end(), [&](const _com_ptr_t<ICustomPage>& x) { return x == p; });
        if (it == pages.end()) return E_INVALIDARG;
        pages.erase(it);
        return S_OK;
    }
    HRESULT ActivatePage(ICustomPage*) override { return E_NOTIMPL; }
    HRESULT get_ActivePage(ICustomPage**) override { return E_NOTIMPL; }
    std::vector<_com_ptr_t<ICustomPage>> pages;
    bool refuse = false;
};

class Control final : public com_object<Control, IUnknown> {};

std::u16string text(IControlAppearance* a, HRESULT (IControlAppearance::*get)(BSTR*)) {
    BSTR b = nullptr;
    EXPECT_EQ((a->*get)(&b), S_OK);
    std::u16string out(bstr_view(b));
    SysFreeString(b);
    return out;
}

struct page_fixture : ::testing::Test {
    _com_ptr_t<FakeCollection> host{FakeCollection::create<FakeCollection>(), false};
    _com_ptr_t<FakeCollection> other{FakeCollection::create<FakeCollection>(), false};
};

TEST_F(page_fixture, shows_its_caption_tag_and_placement) {
    SketchCustomPage page(SketchPageAppearance());
    _com_ptr_t<IControlAppearance> a(page.page());
    _com_ptr_t<IControlPlacement> p(page.page());
    ASSERT_TRUE(a);
    ASSERT_TRUE(p);
    EXPECT_EQ(text(a, &IControlAppearance::get_Caption), u"Дополнительные слои");
    EXPECT_EQ(text(a, &IControlAppearance::get_Description), u"Дополнительные слои");
    EXPECT_EQ(text(a, &IControlAppearance::get_Tag), u"SKETCHLAYER_PAGE");
    BSTR code = nullptr;
    ASSERT_EQ(p->get_PlacementCode(&code), S_OK);
    EXPECT_EQ(bstr_view(code), u"1001SketchlayerPage:0");
    SysFreeString(code);
    // An empty text is one U+0000, never a null string.
    SketchCustomPage blank(sketch_plugin::PageAppearance{});
    _com_ptr_t<IControlAppearance> b(blank.page());
    EXPECT_EQ(text(b, &IControlAppearance::get_Caption), std::u16string(1, u'\0'));
}

TEST_F(page_fixture, the_user_cannot_remove_it_but_the_plugin_can) {
    SketchCustomPage page(SketchPageAppearance());
    EXPECT_EQ(page.AddToFrame(nullptr), E_INVALIDARG);
    ASSERT_EQ(page.AddToFrame(host), S_OK);
    ASSERT_EQ(host->pages.size(), 1u);
    VARIANT_BOOL can = VARIANT_TRUE;
    ASSERT_EQ(page.page()->CanRemove(&can), S_OK);
    EXPECT_EQ(can, VARIANT_FALSE);
    EXPECT_EQ(page.page()->CanRemove(nullptr), E_POINTER);
    // The user's removal through the host is refused.
    EXPECT_EQ(host->RemovePage(page.page()), E_ACCESSDENIED);
    EXPECT_EQ(host->pages.size(), 1u);
    // Added elsewhere, it leaves the first collection; the plug-in's own
    // removal succeeds and the page is not removable afterwards.
    ASSERT_EQ(page.AddToFrame(other), S_OK);
    EXPECT_TRUE(host->pages.empty());
    EXPECT_EQ(other->pages.size(), 1u);
    page.RemoveFromFrame();
    EXPECT_TRUE(other->pages.empty());
    page.page()->CanRemove(&can);
    EXPECT_EQ(can, VARIANT_FALSE);
    // A collection that refuses the page is not kept.
    host->refuse = true;
    EXPECT_EQ(page.AddToFrame(host), E_FAIL);
    page.RemoveFromFrame();
}

TEST_F(page_fixture, the_control_comes_from_the_getter) {
    SketchCustomPage page(SketchPageAppearance());
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(page.page()->get_Control(&out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(page.page()->get_Control(nullptr), E_POINTER);
    page.SetControlGetter([]() -> IUnknown* { return nullptr; });
    EXPECT_EQ(page.page()->get_Control(&out), S_FALSE);
    page.SetControlGetter([]() -> IUnknown* { throw std::runtime_error("no window"); });
    EXPECT_EQ(page.page()->get_Control(&out), S_FALSE);
    _com_ptr_t<IUnknown> control(Control::create<IUnknown>(), false);
    int calls = 0;
    page.SetControlGetter([&]() -> IUnknown* {
        ++calls;
        control->AddRef();
        return control;
    });
    ASSERT_EQ(page.page()->get_Control(&out), S_OK);
    EXPECT_EQ(out, control.GetInterfacePtr());
    out->Release();
    EXPECT_EQ(calls, 1);
}

TEST_F(page_fixture, a_host_holding_the_page_after_its_end_gets_no_control) {
    _com_ptr_t<ICustomPage> kept;
    {
        SketchCustomPage page(SketchPageAppearance());
        page.SetControlGetter([]() -> IUnknown* { return nullptr; });
        ASSERT_EQ(page.AddToFrame(host), S_OK);
        kept = page.page();
    }
    // Ended: out of the collection, the getter gone.
    EXPECT_TRUE(host->pages.empty());
    IUnknown* out = nullptr;
    EXPECT_EQ(kept->get_Control(&out), E_NOTIMPL);
}

}  // namespace
