// What plug-ins add to the organisation directory's cards: a registered
// custom controller makes a personal controller for each card and is handed
// the card's cell info (IStdDirectoryCellInfo).  Members in vtable order.
#pragma once

#include <cstdint>

#include "api/database.h"
#include "api/directory.h"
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

// Makes the personal controller of each card.
struct IStdDirectoryCustomController : IUnknown {
    static constexpr IID iid = make_guid("{C399EC71-9A5A-4AB2-8070-AD284C811901}");
    using base = IUnknown;
    virtual HRESULT MakeCellController(IStdDirectoryCellInfo* info,
                                       IStdDirectoryCellCustomController** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IStdDirectoryCustomController);

// Where the organisation directory takes plug-in controllers.
struct IStdDirectoryCustomControllerContainer : IUnknown {
    static constexpr IID iid = make_guid("{C6F3064C-39C8-4394-ADC9-A0920444624C}");
    using base = IUnknown;
    virtual HRESULT RegisterController(IUnknown* controller) = 0;
    virtual HRESULT UnregisterController(IUnknown* controller) = 0;
};
_COM_SMARTPTR_TYPEDEF(IStdDirectoryCustomControllerContainer);

// What a filter controller adds to a parameter query.
struct IStdDirectoryQueryCustomize : IUnknown {
    static constexpr IID iid = make_guid("{747C4429-69BC-4421-9841-4140CEFECE3D}");
    using base = IUnknown;
    virtual HRESULT AddFilter(IUnknown* filter) = 0;
};
_COM_SMARTPTR_TYPEDEF(IStdDirectoryQueryCustomize);

// Sees the criteria of a parameter search before it runs.
struct IStdDirectoryCustomFilterController : IUnknown {
    static constexpr IID iid = make_guid("{EDACEE87-7A5F-426B-8917-CBAA0C153236}");
    using base = IUnknown;
    virtual HRESULT CustomizeQuery(IDirectoryCriteriaHelper* criteria,
                                   IStdDirectoryQueryCustomize* query) = 0;
};
_COM_SMARTPTR_TYPEDEF(IStdDirectoryCustomFilterController);

// A filter inside the table query: for an organisation row, 0 accepts it,
// k > 0 skips to row + k, -1 ends the query.
struct IStdDirectoryQuickFilter : IUnknown {
    static constexpr IID iid = make_guid("{8180847E-7ED4-4109-8891-0728E540446B}");
    using base = IUnknown;
    virtual HRESULT SkipCount(int32_t index, int32_t* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IStdDirectoryQuickFilter);

// Decides, row by row, which organisations and branches become cards.
struct IStdDirectoryDataRowFilter : IUnknown {
    static constexpr IID iid = make_guid("{36012FDB-8C0D-46B9-9BED-DED2A204B439}");
    using base = IUnknown;
    virtual HRESULT Check(IDataRow* record, VARIANT_BOOL* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IStdDirectoryDataRowFilter);

}  // namespace NorvCore
