// The standard ribbon of a city window.
#include <gtest/gtest.h>

#include "tests/ui/ribbon/ribbon_fixture.h"

using namespace ribbon_test;

namespace {

TEST(StandardRibbon, TabsAndGroupsInTheirOrder) {
    window w;
    const auto& tabs = w.ribbon->GetNorvTabs();
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_EQ(tabs[0]->GetTag(), u"Norv.SearchTab");
    EXPECT_EQ(tabs[0]->GetCaption(), u"Поиск");
    EXPECT_EQ(tabs[1]->GetCaption(), u"Инструменты");
    EXPECT_EQ(tabs[2]->GetCaption(), u"Слои");
    EXPECT_EQ(tabs[3]->GetCaption(), u"Предварительный просмотр");
    EXPECT_FALSE(tabs[3]->IsVisible());
    EXPECT_EQ(w.ribbon->GetSelectedTab(), tabs[0]);
}

}  // namespace
