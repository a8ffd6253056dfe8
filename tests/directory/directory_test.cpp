// Criteria sets (order, replacement, locking, errors), query descriptions
// (their HTML, caption and plain text; what is not XML), and the directory
// pane's checks of a search.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "directory/criteria_set.h"
#include "directory/directory_collection.h"
#include "directory/query_description.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/win32/clock.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace {

// Checks three layers of a directory search: the criteria set that holds its named values, the
// small XML text that describes it, and the pane that accepts or refuses the two together.
// Criteria travel as COM objects with HRESULT results, so name_at() and key() convert between BSTR
// and plain strings. The pane test joins the layers: Search() takes a set, a caption and a
// description, rejects a malformed description before changing its state, and otherwise keeps its
// own copy of the set.
std::u16string name_at(NorvCore::ICriteriaSet* set, int32_t i) {
    _bstr_t n;
    EXPECT_EQ(set->get_CriterionName(i, n.GetAddress()), S_OK);
    return std::u16string(n.view());
}

// The static vector keeps an owner for each string, so a test can pass the bare BSTR without
// freeing it. An empty text still gives a string object here; the null name is tested by passing
// nullptr directly.
BSTR key(const char16_t* k) {
    static std::vector<_bstr_t> keep;
    keep.emplace_back(k);
    return keep.back().raw();
}

TEST(CriteriaSet, KeepsNamesInOrderAndReplacesValues) {
    NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
    // Starts as the opposite of the expected answer, so a call that wrote nothing would fail the
    // check.
    VARIANT_BOOL empty = VARIANT_FALSE;
    set->get_Empty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    EXPECT_EQ(set->put_Criterion(key(u"b"), _variant_t(int32_t(1))), S_OK);
    EXPECT_EQ(set->put_Criterion(key(u"a"), _variant_t(int32_t(2))), S_OK);
    EXPECT_EQ(set->put_Criterion(key(u"ab"), _variant_t(int32_t(3))), S_OK);
    // The second put for "a" replaces the value 2 by 4 and adds no entry, so four puts leave a
    // count of 3.
    EXPECT_EQ(set->put_Criterion(key(u"a"), _variant_t(int32_t(4))), S_OK);
    int32_t count = 0;
    set->get_Count(&count);
    ASSERT_EQ(count, 3);
    // Order follows the names, not the puts: "b" was stored first but comes last, and "ab" sorts
    // after its own prefix "a".
    EXPECT_EQ(name_at(set, 0), u"a");
    EXPECT_EQ(name_at(set, 1), u"ab");
    EXPECT_EQ(name_at(set, 2), u"b");
    _variant_t v;
    EXPECT_EQ(set->get_CriterionValue(0, &v), S_OK);
    EXPECT_EQ(int32_t(v), 4);
    // Errors leave the set as it was.
    EXPECT_EQ(set->put_Criterion(key(u""), _variant_t(int32_t(5))), E_INVALIDARG);
    // A null name is refused in the same way as an empty one.
    EXPECT_EQ(set->put_Criterion(nullptr, _variant_t(int32_t(5))), E_INVALIDARG);
    _bstr_t n;
    // Indexes run from 0 to count - 1, so with three entries 3 is the first one out of range.
    EXPECT_EQ(set->get_CriterionName(3, n.GetAddress()), E_INVALIDARG);
    EXPECT_EQ(set->get_CriterionName(-1, n.GetAddress()), E_INVALIDARG);
    // The index is valid here, so the error comes from the missing output pointer alone and has
    // its own code.
    EXPECT_EQ(set->get_CriterionName(0, nullptr), E_POINTER);
    _variant_t absent;
    // A name that is absent is no error: S_FALSE passes a SUCCEEDED test, so a caller must compare
    // with S_OK to know that a value was found.
    EXPECT_EQ(set->get_Criterion(key(u"c"), &absent), S_FALSE);
    EXPECT_EQ(absent.vt, VT_EMPTY);
    VARIANT_BOOL exists = VARIANT_TRUE;
    EXPECT_EQ(set->get_Exists(key(u"c"), &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE);
    EXPECT_EQ(set->get_Exists(key(u"ab"), &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_TRUE);
    // An empty name counts as a bad argument, not as a name that does not exist.
    EXPECT_EQ(set->get_Exists(key(u""), &exists), E_INVALIDARG);
    set->get_Count(&count);
    EXPECT_EQ(count, 3);
}

TEST(CriteriaSet, ALockedCopyRefusesChangesAndAnUnlockedCopyOfItTakesThem) {
    NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
    set->put_Criterion(key(u"norv_name"), _variant_t(u"Аптека"));
    // The second argument locks the copy. The lock refuses a new name and a new value for an
    // existing name alike, while reading goes on working.
    NorvCore::ICriteriaSetPtr locked = NorvUtil::CloneCriteriaSet(set, true);
    EXPECT_EQ(locked->put_Criterion(key(u"norv_phone"), _variant_t(u"12")), E_FAIL);
    EXPECT_EQ(locked->put_Criterion(key(u"norv_name"), _variant_t(u"Банк")), E_FAIL);
    _variant_t v;
    EXPECT_EQ(locked->get_Criterion(key(u"norv_name"), &v), S_OK);
    EXPECT_EQ(std::u16string(_bstr_t(v).view()), u"Аптека");
    // The lock is not inherited: a copy made with false takes changes even though its source is
    // locked.
    NorvCore::ICriteriaSetPtr open = NorvUtil::CloneCriteriaSet(locked, false);
    EXPECT_EQ(open->put_Criterion(key(u"norv_phone"), _variant_t(u"12")), S_OK);
    // A null set is passed through as a null result, not turned into an empty set.
    EXPECT_EQ(NorvUtil::CloneCriteriaSet(nullptr, true), nullptr);
}

TEST(QueryDescription, RendersCaptionDescriptionsAndCriteria) {
    // One input and its three renderings. HTML joins everything on one line with criteria in bold,
    // the caption comes out bare, and the plain text leaves the caption out and indents criteria
    // by two spaces.
    struct render_case {
        const char* xml;
        const char16_t* html;
        const char16_t* caption;
        const char16_t* plain;
    };
    // The inputs have several top-level elements and no common root, which an ordinary XML
    // document may not have. A caption alone keeps its closing point and space, "Только. ", while
    // two descriptions are joined by one space with none at the end.
    const render_case cases[] = {
        {"<caption>Основной поиск</caption><description>Вы искали:</description>"
         "<criterion>ул. Ленина</criterion><criterion>т. 12</criterion>",
         u"Основной поиск. Вы искали: <b>ул. Ленина</b>, <b>т. 12</b>", u"Основной поиск",
         u"Вы искали:\n  ул. Ленина\n  т. 12"},
        {"<criterion>a</criterion><criterion>b</criterion>", u"<b>a</b>, <b>b</b>", u"",
         u"  a\n  b"},
        {"<caption>Только</caption>", u"Только. ", u"Только", u""},
        {"<description>один</description><description>два</description>", u"один два", u"",
         u"один\nдва"},
        // A criterion holding an element, an empty one: left out.
        {"<criterion><b>x</b></criterion><criterion></criterion><criterion>y</criterion>",
         u"<b>y</b>", u"", u"  y"},
        // Escaped characters come back escaped in the HTML only.
        {"<criterion>a &lt; b &amp; c</criterion>", u"<b>a &lt; b &amp; c</b>", u"",
         u"  a < b & c"},
    };
    for (const render_case& c : cases) {
        std::u16string html, caption, plain;
        // ASSERT stops at the first text that fails to parse, since its outputs would mean
        // nothing; the streamed input tells which case it was.
        ASSERT_TRUE(NorvDirectory::QueryDescription::Parse(c.xml, &html, &caption, &plain))
            << c.xml;
        EXPECT_EQ(html, c.html) << c.xml;
        EXPECT_EQ(caption, c.caption) << c.xml;
        EXPECT_EQ(plain, c.plain) << c.xml;
    }
    // The old content shows that a failed parse writes nothing. The other two outputs are null, as
    // a caller may want just one of them.
    std::u16string untouched = u"was";
    EXPECT_FALSE(
        NorvDirectory::QueryDescription::Parse("<criterion>open", &untouched, nullptr, nullptr));
    EXPECT_EQ(untouched, u"was");
}

TEST(QueryDescription, WellFormedMeansXmlWithAnElement) {
    EXPECT_TRUE(
        NorvDirectory::IsWellFormedXml(u"<description>x</description><criterion>y</criterion>"));
    EXPECT_FALSE(NorvDirectory::IsWellFormedXml(u""));
    // Text without any element is refused, although it contains no broken markup.
    EXPECT_FALSE(NorvDirectory::IsWellFormedXml(u"just text"));
    EXPECT_FALSE(NorvDirectory::IsWellFormedXml(u"<a><b></a>"));
    // A bare ampersand is an error, and so is the entity below it that lacks its semicolon; text
    // from users has to be escaped before it goes into a description.
    EXPECT_FALSE(NorvDirectory::IsWellFormedXml(u"<caption>A & B</caption>"));
    EXPECT_FALSE(NorvDirectory::IsWellFormedXml(u"<caption>A &amp B</caption>"));
    // Decimal 1046 and hexadecimal 416 are the same character, so both forms of character
    // reference are accepted.
    EXPECT_TRUE(NorvDirectory::IsWellFormedXml(u"<caption>A &amp; B &#1046; &#x416;</caption>"));
}

// The pane on its own: a parent window and a context without a criteria line.
class pane_context : public NorvDirectory::DirectoryCityContext {
public:
    // The test gives the pane no city file, message loop or criteria view, so the paths it
    // exercises have to work with these nulls.
    NorvData::base_file* GetBaseFile() override { return nullptr; }
    message_pump* GetMessageLoop() override { return nullptr; }
    NorvPaintManager& GetPaintManager() override { return theme; }
    bool HasRouterData() override { return false; }
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override { return pane; }
    NorvDirectory::NorvCriteriaView* GetCriteriaView() override { return nullptr; }
    NorvPaintManager theme;
    // Set by the test after construction: the pane needs the context in its constructor, so the
    // context cannot know the pane earlier.
    NorvDirectory::DirectoryCollection* pane = nullptr;
};

TEST(DirectoryCollection, KeepsTheStartStateUntilAWellFormedSearch) {
    win32_clock::use_virtual(true);
    WNDCLASSEXW wc{};
    // Windows checks the structure size and refuses to register the class when it is not set.
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"DirectoryTestParent";
    RegisterClassExW(&wc);
    HWND parent = CreateWindowExW(0, u"DirectoryTestParent", u"", WS_POPUP, 0, 0, 300, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Declared before the pane, so it is destroyed after it and the pointer the pane was given
    // stays valid throughout.
    pane_context context;
    NorvDirectory::DirectoryCollection pane(parent, &context);
    context.pane = &pane;
    EXPECT_EQ(pane.GetMinWidth(), 133);
    // Before the first search the caption and description come from string resources, and the
    // criteria hold the marker norv_initial.
    EXPECT_EQ(pane.GetCurrentSearchCaption(), unicore::load_resource_string(342));
    EXPECT_EQ(pane.GetCurrentSearchDescription(), unicore::load_resource_string(343));
    VARIANT_BOOL initial = VARIANT_FALSE;
    pane.GetCurrentCriteria()->get_Exists(key(u"norv_initial"), &initial);
    EXPECT_EQ(initial, VARIANT_TRUE);
    NorvCore::ICriteriaSetPtr criteria = NorvUtil::CreateCriteriaSet();
    // VT_INT is given explicitly because the check further down reads the intVal member.
    criteria->put_Criterion(key(u"norv_org_idx"), _variant_t(int32_t(7), VT_INT));
    try {
        pane.Search(criteria, u"Поиск", u"<description>незакрытый");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Ошибка в программе при составлении xml для описания поискового запроса");
    }
    // The refused search left no trace: the count is still 0 and the caption is still the starting
    // one.
    EXPECT_EQ(pane.GetSearchCount(), 0u);
    EXPECT_EQ(pane.GetCurrentSearchCaption(), unicore::load_resource_string(342));
    pane.Search(criteria, u"Поиск", u"<description>Показать</description>");
    EXPECT_EQ(pane.GetSearchCount(), 1u);
    EXPECT_EQ(pane.GetCurrentSearchCaption(), u"Поиск");
    // The pane keeps a copy: the caller's set may change afterwards.
    criteria->put_Criterion(key(u"norv_org_idx"), _variant_t(int32_t(8), VT_INT));
    _variant_t kept;
    pane.GetCurrentCriteria()->get_Criterion(key(u"norv_org_idx"), &kept);
    // The caller's set says 8 by now, so reading 7 proves that the pane did not keep a reference
    // to it.
    EXPECT_EQ(kept.intVal, 7);
    // Pages: none yet.
    EXPECT_THROW(pane.GetDirectoryByTag(u"Norv.DirOrg"), std::runtime_error);
    try {
        // Asking for no page is reported by an exception with this exact text, not ignored.
        pane.ActivateDirectory(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "page does not exists");
    }
    EXPECT_EQ(pane.GetActiveDirectory(), nullptr);
    // The pane object is still in scope here, so its destructor runs after its parent window has
    // gone.
    DestroyWindow(parent);
}

}  // namespace
