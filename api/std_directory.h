// What plug-ins add to the organisation directory's cards: a registered
// custom controller makes a personal controller for each card and is handed
// the card's cell info (IStdDirectoryCellInfo).  Members in vtable order.
#pragma once

#include <cstdint>

#include "api/database.h"
#include "api/directory_view.h"

namespace NorvCore {

// The kinds of content a card is made in.
enum CellAdditionalContentType : int32_t {
    CellAdditionalContentTypeViewHTML = 1,
    CellAdditionalContentTypePrintHTML = 2,
    CellAdditionalContentTypeClipboardHTML = 3,
    CellAdditionalContentTypeClipboardRawText = 4,
};

// A card as its plug-in controllers see it.
struct IStdDirectoryCellInfo : IUnknown {
    static constexpr IID iid = make_guid("{51BEC9FC-D3A4-404A-9085-E0DB30C2D046}");
    using base = IUnknown;
    virtual HRESULT get_Record(IDataRow** out) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT GetHTMLParentElementID(BSTR element_id, BSTR* out) = 0;
    virtual HRESULT get_Expanded(VARIANT_BOOL* out) = 0;
};

// A plug-in's controller of one card.
struct IStdDirectoryCellCustomController : IUnknown {
    static constexpr IID iid = make_guid("{166C0B21-2A8F-42C8-8555-2EC5AD66276A}");
    using base = IUnknown;
    virtual HRESULT OnAttachToView(IStdDirectoryCellInfo* info) = 0;
    virtual HRESULT OnDetachFromView(IStdDirectoryCellInfo* info) = 0;
    virtual HRESULT GetImages(CellAdditionalContentType kind, IStdDirectoryCellInfo* info,
                              IRasterSet** out) = 0;
    virtual HRESULT MakeAdditionalContent(CellAdditionalContentType kind,
                                          IStdDirectoryCellInfo* info, IDataRow* record,
                                          BSTR* out) = 0;
    virtual HRESULT OnSetCursor(IStdDirectoryCellInfo* info, BSTR element_id,
                                VARIANT_BOOL* out) = 0;
    virtual HRESULT OnLink(IStdDirectoryCellInfo* info, BSTR id, VARIANT_BOOL* out) = 0;
    virtual HRESULT OnClick(IStdDirectoryCellInfo* info, BSTR element_id, VARIANT_BOOL* out) = 0;
    virtual HRESULT FillContextMenu(IStdDirectoryCellInfo* info, BSTR element_id, IMenu* menu) = 0;
    virtual HRESULT HitTest(IStdDirectoryCellInfo* info, BSTR element_id, IHitTestFill* fill,
                            VARIANT_BOOL* out) = 0;
};

// A personal controller that also adds to the card's title line (outside
// the type library).
struct IStdDirectoryCellCustomTitle : IUnknown {
    static constexpr IID iid = make_guid("{65C56EB3-FF31-4C31-A652-1DF1D635A71E}");
    using base = IUnknown;
    virtual HRESULT MakeTitleContent(CellAdditionalContentType kind, IStdDirectoryCellInfo* info,
                                     IDataRow* record, BSTR* out) = 0;
};

_COM_SMARTPTR_TYPEDEF(IStdDirectoryCellInfo);
_COM_SMARTPTR_TYPEDEF(IStdDirectoryCellCustomController);
_COM_SMARTPTR_TYPEDEF(IStdDirectoryCellCustomTitle);

}  // namespace NorvCore
