// The standard cell info of organisation cards with stand-in plug-in
// controllers: registration order, the first taker of links, clicks,
// cursors and tool tips, additional content of every kind, attaching to a
// view cell, a second controller under one id, weak references.
#include <gtest/gtest.h>

#include "directory/cell_info.h"
#include "platform/com/bstr_t.h"
#include "tests/directory_grid/grid_fixture.h"
#include "util/com_weak_ptr.h"

using namespace grid_test;
using NorvDirectory::IStdDirectoryCellInfoImplInternalPtr;
using NorvDirectory::StdDirectoryCellInfoImpl;

namespace {

// Runs a cell info object between its two sides: controllers registered through its internal
// interface, and the public interface that GetCellInfo returns. The controllers are instances of
// the struct below. Its fields are switches set before a call (take, answer, fail) and counters
// read after it, so a test can tell which controllers a call reached. Tests that need an info
// build their own, so no state passes between them. Only the attachment test uses a view cell, and
// there the order of adding, attaching, removing and clearing is itself what is checked.
struct personal : com_object<personal, NorvCore::IStdDirectoryCellCustomController,
                             NorvCore::IStdDirectoryCellCustomTitle> {
    std::u16string text;
    // Result of OnSetCursor, OnLink, OnClick and HitTest, kept apart from take, so a test can pair
    // a done flag that is set with S_FALSE or a failure code.
    HRESULT answer = S_OK;
    bool take = false;
    bool fail = false;
    int attached = 0, detached = 0, links = 0, menus = 0;
    HRESULT OnAttachToView(NorvCore::IStdDirectoryCellInfo*) override {
        ++attached;
        return S_OK;
    }
    HRESULT OnDetachFromView(NorvCore::IStdDirectoryCellInfo*) override {
        ++detached;
        return S_OK;
    }
    HRESULT GetImages(NorvCore::CellAdditionalContentType, NorvCore::IStdDirectoryCellInfo*,
                      NorvCore::IRasterSet** out) override {
        *out = nullptr;
        return fail ? E_FAIL : S_OK;
    }
    HRESULT MakeAdditionalContent(NorvCore::CellAdditionalContentType,
                                  NorvCore::IStdDirectoryCellInfo*, NorvCore::IDataRow*,
                                  BSTR* out) override {
        // Fails by exception where the other methods return E_FAIL, so the caller has to catch it
        // before it can ask the controllers after this one; out stays unwritten.
        if (fail) throw std::runtime_error("plug-in error");
        *out = bstr_from(text);
        return S_OK;
    }
    HRESULT OnSetCursor(NorvCore::IStdDirectoryCellInfo*, BSTR, VARIANT_BOOL* out) override {
        *out = take ? VARIANT_TRUE : VARIANT_FALSE;
        return answer;
    }
    HRESULT OnLink(NorvCore::IStdDirectoryCellInfo*, BSTR, VARIANT_BOOL* out) override {
        ++links;
        *out = take ? VARIANT_TRUE : VARIANT_FALSE;
        return answer;
    }
    HRESULT OnClick(NorvCore::IStdDirectoryCellInfo*, BSTR, VARIANT_BOOL* out) override {
        *out = take ? VARIANT_TRUE : VARIANT_FALSE;
        return answer;
    }
    HRESULT FillContextMenu(NorvCore::IStdDirectoryCellInfo*, BSTR, NorvCore::IMenu*) override {
        ++menus;
        return fail ? E_FAIL : S_OK;
    }
    HRESULT HitTest(NorvCore::IStdDirectoryCellInfo*, BSTR, NorvCore::IHitTestFill*,
                    VARIANT_BOOL* out) override {
        *out = take ? VARIANT_TRUE : VARIANT_FALSE;
        return answer;
    }
    HRESULT MakeTitleContent(NorvCore::CellAdditionalContentType, NorvCore::IStdDirectoryCellInfo*,
                             NorvCore::IDataRow*, BSTR* out) override {
        // A failure leaves out unwritten, while an empty text still gives [], so the joined titles
        // tell an empty answer from a failed one.
        if (fail) return E_FAIL;
        *out = bstr_from(u"[" + text + u"]");
        return S_OK;
    }
};
using personal_ptr = _com_ptr_t<personal>;

personal_ptr make_personal(const std::u16string& text) {
    // Passing false adopts the reference that comes with the new object; true would add a second
    // one that nobody releases.
    personal_ptr p(personal::create<personal>(), false);
    p->text = text;
    return p;
}

TEST(StdDirectoryCellInfo, TheInternalInterfaceHasAnIidOfItsOwn) {
    // The data rows' private interface has {74A7B663-...}; this one differs.
    EXPECT_NE(NorvDirectory::IStdDirectoryCellInfoImplInternal::iid,
              make_guid("{74A7B663-35E9-4DCA-AB54-54658684FE9D}"));
}

TEST(StdDirectoryCellInfo, FirstTakerInRegistrationOrder) {
    IStdDirectoryCellInfoImplInternalPtr info(StdDirectoryCellInfoImpl::Create(nullptr), false);
    auto a = make_personal(u"A"), b = make_personal(u"B");
    // Registered later, asked later, whatever the order of adding.
    info->AddController(7, b);
    // The ids decide: a has 3 and b has 7, so a is asked first although it was added second.
    info->AddController(3, a);
    a->take = b->take = true;
    EXPECT_TRUE(info->OnLink(u"org:1"));
    EXPECT_EQ(a->links, 1);
    EXPECT_EQ(b->links, 0);
    // S_FALSE with done set does not count as taking it.
    a->answer = S_FALSE;
    // a is asked again and still sets done, but its S_FALSE lets the link go on to b, which takes
    // it with S_OK.
    EXPECT_TRUE(info->OnLink(u"org:1"));
    EXPECT_EQ(b->links, 1);
    b->answer = E_FAIL;
    EXPECT_FALSE(info->OnLink(u"org:1"));
    EXPECT_FALSE(info->OnClick(u"x"));
    EXPECT_FALSE(info->OnSetCursor(u"x"));
    // Id 3 already belongs to a; a duplicate id throws instead of replacing the controller.
    EXPECT_THROW(info->AddController(3, b), std::runtime_error);
    // Every controller adds to the menu, a failing one too.
    a->fail = true;
    info->FillContextMenu(u"x", nullptr);
    EXPECT_EQ(a->menus, 1);
    EXPECT_EQ(b->menus, 1);
}

TEST(StdDirectoryCellInfo, AdditionalContentOfEveryKind) {
    IStdDirectoryCellInfoImplInternalPtr info(StdDirectoryCellInfoImpl::Create(nullptr), false);
    auto a = make_personal(u"A"), b = make_personal(u"B"), empty = make_personal(u""),
         broken = make_personal(u"X");
    broken->fail = true;
    info->AddController(1, a);
    info->AddController(2, empty);
    info->AddController(3, broken);
    info->AddController(4, b);
    // Pieces follow the ids 1 to 4: A, an empty text, an exception, B. Each non-empty piece ends
    // with CR LF, and the other two leave no blank line.
    EXPECT_EQ(
        info->MakeAdditionalContent(NorvCore::CellAdditionalContentTypeClipboardRawText, nullptr),
        u"A\r\nB\r\n");
    EXPECT_EQ(info->MakeAdditionalContent(NorvCore::CellAdditionalContentTypeViewHTML, nullptr),
              u"<div>A</div><div>B</div>");
    EXPECT_EQ(
        info->MakeAdditionalContent(static_cast<NorvCore::CellAdditionalContentType>(9), nullptr),
        u"");
    EXPECT_EQ(info->MakeTitleContent(NorvCore::CellAdditionalContentTypeViewHTML), u"[A][][B]");
}

TEST(StdDirectoryCellInfo, AttachedToAViewCellItsControllersHearOfIt) {
    test_context ctx;
    IStdDirectoryCellInfoImplInternalPtr info(StdDirectoryCellInfoImpl::Create(nullptr), false);
    NorvCore::IStdDirectoryCellInfo* pub = info->GetCellInfo();
    // Without a view cell.
    EXPECT_EQ(pub->Update(), S_FALSE);
    _bstr_t id(u"x"), out;
    EXPECT_EQ(pub->GetHTMLParentElementID(id.raw(), out.GetAddress()), E_FAIL);
    // Starts as true so that the check for false proves the getter writes its result even when it
    // answers S_FALSE.
    VARIANT_BOOL expanded = VARIANT_TRUE;
    EXPECT_EQ(pub->get_Expanded(&expanded), S_FALSE);
    EXPECT_EQ(expanded, VARIANT_FALSE);
    auto a = make_personal(u"A");
    info->AddController(1, a);
    NorvCore::IDirectoryViewCellPtr cell(
        NorvDirectory::DirectoryHTMLViewCellCOMObject::Create(&ctx), false);
    NorvCore::IDirectoryHTMLViewCellPtr html(cell);
    info->AttachToView(html);
    EXPECT_EQ(a->attached, 1);
    // A controller added while attached hears at once.
    auto b = make_personal(u"B");
    info->AddController(2, b);
    EXPECT_EQ(b->attached, 1);
    // The card's expandable state, through the cell's controller.
    auto card_controller = make_card(block(10));
    // Must be set for the card's QueryInterface to hand out the expandable interface; expanded
    // alone would stay invisible to the cell.
    card_controller->expandable = true;
    card_controller->expanded = true;
    cell->putref_Controller(card_controller);
    EXPECT_EQ(pub->get_Expanded(&expanded), S_OK);
    EXPECT_EQ(expanded, VARIANT_TRUE);
    info->RemoveController(2);
    EXPECT_EQ(b->detached, 1);
    EXPECT_EQ(pub->Update(), S_FALSE);  // the cell has no view
    // The weak record outlives the object it points to, which is why it can still be read after
    // info is released at the end.
    auto weak = NorvCOMUtil::weak_data_of(pub);
    ASSERT_TRUE(weak);
    EXPECT_NE(weak->object, nullptr);
    info->Clear();
    EXPECT_EQ(a->detached, 1);
    NorvCore::IDataRowPtr record;
    EXPECT_EQ(pub->get_Record(&record), S_OK);
    EXPECT_FALSE(record);
    cell->putref_Controller(nullptr);
    // Drops the last reference, which clears the pointer in the weak record; pub must not be used
    // from here on.
    info.Release();
    EXPECT_EQ(weak->object, nullptr);
}

}  // namespace
