// The ribbon and criteria interfaces of the object model carry the type
// library's identifiers.
#include <gtest/gtest.h>

#include "api/criteria.h"
#include "api/ribbon.h"
#include "api/type_library.h"

namespace {

GUID iid_of(std::u16string_view name) {
    const NorvCore::type_library& lib = NorvCore::norvcore_type_library();
    for (std::size_t i = 0; i < lib.count; ++i)
        if (lib.entries[i].name == name) return lib.entries[i].iid;
    return GUID_NULL;
}

}  // namespace

TEST(ObjectModelInterfaces, CarryTheLibrarysIdentifiers) {
    EXPECT_EQ(iid_of(u"IRibbonBar"), NorvCore::IRibbonBar::iid);
    EXPECT_EQ(iid_of(u"IRibbonTab"), NorvCore::IRibbonTab::iid);
    EXPECT_EQ(iid_of(u"IRibbonGroup"), NorvCore::IRibbonGroup::iid);
    EXPECT_EQ(iid_of(u"IRibbonGroupControl"), NorvCore::IRibbonGroupControl::iid);
    EXPECT_EQ(iid_of(u"ISearchRibbonGroup"), NorvCore::ISearchRibbonGroup::iid);
    EXPECT_EQ(iid_of(u"ICriteriaSet"), NorvCore::ICriteriaSet::iid);
    // The hosting interface is the program's own, outside the library.
    EXPECT_EQ(iid_of(u"IRibbonHostedControl"), GUID_NULL);
}
