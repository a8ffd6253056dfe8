// The object factory of an open city window makes pop-up menus of that
// window; once the window has closed it makes none.
#include <gtest/gtest.h>

#include "platform/com/bstr_t.h"
#include "shell/city/base_view_thread_context.h"
#include "tests/shell/citywindow/city_window_fixture.h"

using namespace citywindow_test;

namespace {

class FactoryMenu : public city_window_fixture {};

TEST_F(FactoryMenu, MenusAreMadeForTheOpenWindowOnly) {
    open();
    NorvCore::IBaseViewThreadPtr view = context->GetBaseViewThread();
    ASSERT_TRUE(view);
    NorvCore::INorvObjectFactory* f = nullptr;
    ASSERT_EQ(view->get_Factory(&f), S_OK);
    NorvCore::INorvObjectFactoryPtr factory(f, false);

    NorvCore::IPopupMenu* made = nullptr;
    ASSERT_EQ(factory->CreatePopupMenu(&made), S_OK);
    NorvCore::IPopupMenuPtr menu(made, false);
    ASSERT_TRUE(menu);
    NorvCore::IPopupMenu* other = nullptr;
    ASSERT_EQ(factory->CreatePopupMenu(&other), S_OK);
    EXPECT_NE(other, made);  // a new menu each time
    other->Release();
    NorvCore::ISubMenu* sub = nullptr;
    ASSERT_EQ(menu->AddSubMenu(_bstr_t(u"Plugin.Sub").raw(), _bstr_t(u"Ещё").raw(), &sub), S_OK);
    ASSERT_NE(sub, nullptr);
    sub->Release();
    EXPECT_EQ(factory->CreatePopupMenu(nullptr), E_POINTER);

    close();
    made = reinterpret_cast<NorvCore::IPopupMenu*>(1);
    EXPECT_EQ(factory->CreatePopupMenu(&made), E_FAIL);
    EXPECT_EQ(made, nullptr);
}

}  // namespace
