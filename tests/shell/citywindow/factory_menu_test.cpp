// The object factory of an open city window makes pop-up menus and HTML
// cells of that window; once the window has closed it makes none, and the
// cells a plug-in kept do without their window.
#include <gtest/gtest.h>

#include "directory/html_param_context.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "platform/gdi/gdi.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "tests/shell/citywindow/city_window_fixture.h"

using namespace citywindow_test;

namespace {

class FactoryMenu : public city_window_fixture {};

// Runs the same factory call on both sides of close(), so one object is seen to succeed while the
// window is open and to refuse afterwards.
TEST_F(FactoryMenu, MenusAreMadeForTheOpenWindowOnly) {
    open();
    NorvCore::IBaseViewThreadPtr view = context->GetBaseViewThread();
    ASSERT_TRUE(view);
    NorvCore::INorvObjectFactory* f = nullptr;
    ASSERT_EQ(view->get_Factory(&f), S_OK);
    // The false argument takes over the reference that get_Factory handed out instead of adding
    // another. The smart pointer releases it at the end of the test, so the factory can still be
    // called after close().
    NorvCore::INorvObjectFactoryPtr factory(f, false);

    NorvCore::IPopupMenu* made = nullptr;
    ASSERT_EQ(factory->CreatePopupMenu(&made), S_OK);
    NorvCore::IPopupMenuPtr menu(made, false);
    ASSERT_TRUE(menu);
    NorvCore::IPopupMenu* other = nullptr;
    ASSERT_EQ(factory->CreatePopupMenu(&other), S_OK);
    // The first menu is still held here, so its address cannot have been reused and different
    // pointers do mean different objects.
    EXPECT_NE(other, made);  // a new menu each time
    other->Release();
    NorvCore::ISubMenu* sub = nullptr;
    ASSERT_EQ(menu->AddSubMenu(_bstr_t(u"Plugin.Sub").raw(), _bstr_t(u"Ещё").raw(), &sub), S_OK);
    ASSERT_NE(sub, nullptr);
    sub->Release();
    EXPECT_EQ(factory->CreatePopupMenu(nullptr), E_POINTER);

    close();
    // A non-null marker that is never dereferenced. It shows that the failing call itself clears
    // the out parameter; starting from nullptr, the check below would pass even if nothing were
    // written.
    made = reinterpret_cast<NorvCore::IPopupMenu*>(1);
    EXPECT_EQ(factory->CreatePopupMenu(&made), E_FAIL);
    EXPECT_EQ(made, nullptr);
}

// A minimal controller that serves as both the plain and the HTML kind. Its markup is constant, so
// separate cards can be expected to lay out to the same height.
struct Card : com_object<Card, NorvCore::IDirectoryViewCellController,
                         NorvCore::IDirectoryHTMLViewCellController> {
    HRESULT OnAttach(NorvCore::IDirectoryViewCell*) override { return S_OK; }
    HRESULT OnDetach() override { return S_OK; }
    // The string is freshly allocated on each call, and the caller takes ownership of it, as is
    // usual for a BSTR out parameter.
    HRESULT MakeContent(BSTR* out) override {
        *out = SysAllocString(u"<p>Аптека</p>");
        return S_OK;
    }
    // Success with a null set means that the card brings no images.
    HRESULT get_Images(NorvCore::IRasterSet** out) override {
        *out = nullptr;
        return S_OK;
    }
    HRESULT OnSetCursor(BSTR, VARIANT_BOOL* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT OnLink(BSTR) override { return S_OK; }
    HRESULT OnClick(BSTR) override { return S_OK; }
    HRESULT FillContextMenu(BSTR, NorvCore::IMenu*) override { return S_OK; }
    HRESULT HitTest(BSTR, NorvCore::IHitTestFill*, VARIANT_BOOL* out) override {
        *out = 0;
        return S_OK;
    }
};

TEST_F(FactoryMenu, HTMLCellsUseTheOpenWindowAndOutliveIt) {
    open();
    NorvCore::IBaseViewThreadPtr view = context->GetBaseViewThread();
    NorvCore::INorvObjectFactory* f = nullptr;
    ASSERT_EQ(view->get_Factory(&f), S_OK);
    NorvCore::INorvObjectFactoryPtr factory(f, false);
    EXPECT_EQ(factory->get_DirectoryHTMLViewCellFactory(nullptr), E_POINTER);
    NorvCore::IDirectoryViewCellFactory* made = nullptr;
    ASSERT_EQ(factory->get_DirectoryHTMLViewCellFactory(&made), S_OK);
    NorvCore::IDirectoryViewCellFactoryPtr cells(made, false);
    NorvCore::IDirectoryViewCellFactory* again = nullptr;
    ASSERT_EQ(factory->get_DirectoryHTMLViewCellFactory(&again), S_OK);
    EXPECT_NE(again, made);  // a new factory each time
    again->Release();
    NorvCore::IDirectoryViewCell* one = nullptr;
    ASSERT_EQ(cells->CreateViewCell(&one), S_OK);
    NorvCore::IDirectoryViewCellPtr cell(one, false);
    // The conversion asks the cell for its HTML interface and gives a null pointer if the cell
    // does not support it.
    EXPECT_TRUE(NorvCore::IDirectoryHTMLViewCellPtr(cell));

    // The cell takes the window's page frame, kept in the window's
    // execution context.
    HDC dc = CreateCompatibleDC(nullptr);
    NorvCore::IDirectoryViewCellControllerPtr card(Card::create(), false);
    ASSERT_EQ(cell->putref_Controller(card), S_OK);
    int32_t height = 0;
    // This height, measured with the window open, is the reference for the layouts after close().
    // The device context and the width of 200 must stay the same there for the comparison to hold.
    ASSERT_EQ(cell->CalcHeight(dc, 200, &height), S_OK);
    EXPECT_GT(height, 0);
    NorvCore::IContextBase* exec =
        static_cast<NorvDirectory::DirectoryViewContext*>(window_context())->GetExecContext(false);
    ASSERT_NE(exec, nullptr);
    _variant_t kept;
    // Only the presence of an entry under the key is checked, not what it contains. The lookup has
    // to come before close(), while the window's context is still in place.
    EXPECT_EQ(exec->get_CustomInfo(_bstr_t(NorvDirectory::kHTMLParamContextKey).raw(), &kept),
              S_OK);

    close();
    NorvCore::IDirectoryViewCellFactory* late = reinterpret_cast<NorvCore::IDirectoryViewCellFactory*>(1);
    EXPECT_EQ(factory->get_DirectoryHTMLViewCellFactory(&late), E_FAIL);
    EXPECT_EQ(late, nullptr);
    // The kept cell and a new one of the kept factory lay out a new card
    // without the window.
    NorvCore::IDirectoryViewCell* two = nullptr;
    // The object factory has just refused, yet the cell factory obtained earlier must still create
    // cells.
    ASSERT_EQ(cells->CreateViewCell(&two), S_OK);
    NorvCore::IDirectoryViewCellPtr second(two, false);
    // The first cell was already laid out with the window and now gets a replacement card; the
    // second has never had an open window. The smart pointers above keep both alive during the
    // loop.
    for (NorvCore::IDirectoryViewCell* c : {cell.GetInterfacePtr(), two}) {
        NorvCore::IDirectoryViewCellControllerPtr other(Card::create(), false);
        ASSERT_EQ(c->putref_Controller(other), S_OK);
        int32_t h = 0;
        ASSERT_EQ(c->CalcHeight(dc, 200, &h), S_OK);
        // Equality, not just a positive height, shows that losing the window does not change the
        // layout.
        EXPECT_EQ(h, height);
    }
    DeleteDC(dc);
}

}  // namespace
