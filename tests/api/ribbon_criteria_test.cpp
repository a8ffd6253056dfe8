// The ribbon and criteria interfaces of the object model carry the type
// library's identifiers; the criteria set keeps its values by name.
#include <gtest/gtest.h>

#include "api/criteria_set.h"
#include "api/ribbon.h"
#include "api/type_library.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"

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

TEST(CriteriaSet, ValuesByNameInNameOrder) {
    NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
    VARIANT_BOOL b = VARIANT_FALSE;
    ASSERT_EQ(set->get_Empty(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    _bstr_t idx(u"norv_rub:idx"), name(u"norv_rub:name"), none(u"none");
    // Put name first: the set keeps them in name order, idx before name.
    EXPECT_EQ(set->put_Criterion(name.raw(), _variant_t(u"Аптеки")), S_OK);
    EXPECT_EQ(set->put_Criterion(idx.raw(), _variant_t(int32_t(17))), S_OK);
    EXPECT_EQ(set->put_Criterion(idx.raw(), _variant_t(int32_t(18))), S_OK);  // replaced
    EXPECT_EQ(set->put_Criterion(nullptr, _variant_t(int32_t(1))), E_INVALIDARG);
    int32_t n = 0;
    set->get_Count(&n);
    EXPECT_EQ(n, 2);
    _variant_t v;
    ASSERT_EQ(set->get_Criterion(idx.raw(), &v), S_OK);
    EXPECT_EQ(v.lVal, 18);
    BSTR first = nullptr;
    ASSERT_EQ(set->get_CriterionName(0, &first), S_OK);
    EXPECT_EQ(bstr_view(first), u"norv_rub:idx");
    SysFreeString(first);
    EXPECT_EQ(set->get_CriterionName(2, &first), E_INVALIDARG);
    _variant_t second;
    ASSERT_EQ(set->get_CriterionValue(1, &second), S_OK);
    EXPECT_EQ(second.vt, VT_BSTR);
    EXPECT_EQ(bstr_view(second.bstrVal), u"Аптеки");
    _variant_t missing;
    EXPECT_EQ(set->get_Criterion(none.raw(), &missing), S_FALSE);
    EXPECT_EQ(missing.vt, VT_EMPTY);
    set->get_Exists(name.raw(), &b);
    EXPECT_EQ(b, VARIANT_TRUE);
    set->get_Exists(none.raw(), &b);
    EXPECT_EQ(b, VARIANT_FALSE);
}
