// The directory pane in the object model: directories and their search
// cursors, the collection of pages (directories and plug-ins' own pages),
// the criteria helper that tells whether a directory understood a whole
// query, and area filters of a search.
#pragma once

#include <cstdint>

#include "api/criteria.h"
#include "api/map_point.h"
#include "api/map_rect.h"
#include "api/menus.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/win32/window_types.h"

namespace NorvCore {

struct IDirectoryViewCell;

// Makes the cells in which a page's view draws its cards.
struct IDirectoryViewCellFactory : IUnknown {
    static constexpr IID iid = make_guid("{43B4D19E-F522-4484-93F3-E913D19280B6}");
    using base = IUnknown;
    virtual HRESULT CreateViewCell(IDirectoryViewCell** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryViewCellFactory);

// A directory: a page of the directory pane that answers searches.
struct IDirectory : IUnknown {
    static constexpr IID iid = make_guid("{37B1AA55-E9B9-4A86-9985-4E6CA398D7CE}");
    using base = IUnknown;
};
_COM_SMARTPTR_TYPEDEF(IDirectory);

// What the pane offers a plug-in directory: its page's own tool bar.
struct IDirectoryService : IUnknown {
    static constexpr IID iid = make_guid("{52EC6A48-C44E-43C2-807F-9D3403DDAB0E}");
    using base = IUnknown;
    virtual HRESULT get_PersonalToolbar(IControlSet** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryService);

// A directory that wants the pane's service.
struct IDirectoryEx : IUnknown {
    static constexpr IID iid = make_guid("{C1CB6B80-9AE1-425E-B211-B66FDF5D0B20}");
    using base = IUnknown;
    virtual HRESULT SetDirectoryService(IDirectoryService* service) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryEx);

// The controller of one result card.
struct IDirectoryViewCellController : IUnknown {
    static constexpr IID iid = make_guid("{DB7DD085-68FE-4417-8790-60FB4E369041}");
    using base = IUnknown;
    virtual HRESULT OnAttach(IDirectoryViewCell* cell) = 0;
    virtual HRESULT OnDetach() = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryViewCellController);

// Bit 0 of Flags: the card does not count as a result.
constexpr int32_t DirectoryViewCellControllerFlagNonCountable = 1;

struct IDirectoryViewCellControllerProp : IUnknown {
    static constexpr IID iid = make_guid("{99A4FD24-CF2E-44CB-A3A8-E326D18C93DA}");
    using base = IUnknown;
    virtual HRESULT get_Flags(int32_t* out) = 0;
    virtual HRESULT put_Flags(int32_t value) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryViewCellControllerProp);

// The cards of one search, one by one: S_FALSE and null when none is left.
struct IDirectorySearchCursor : IUnknown {
    static constexpr IID iid = make_guid("{1D0C5342-9AE5-48FB-BB8A-E7530DF641F3}");
    using base = IUnknown;
    virtual HRESULT Next(IDirectoryViewCellController** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectorySearchCursor);

// A directory of a plug-in.
struct IDirectoryCustom : IDirectory {
    static constexpr IID iid = make_guid("{9ABE39D8-9045-4091-A2F6-4F6EE763A92F}");
    using base = IDirectory;
    virtual HRESULT CanRemove(VARIANT_BOOL* out) = 0;
    virtual HRESULT get_MinWidth(int32_t* out) = 0;
    virtual HRESULT get_ViewCellFactory(IDirectoryViewCellFactory** out) = 0;
    virtual HRESULT Search(ICriteriaSet* criteria, IDirectorySearchCursor** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryCustom);

// A plug-in's own page: a control shown in a page of the pane.
struct ICustomPage : IUnknown {
    static constexpr IID iid = make_guid("{D1A64629-C474-4FAD-9123-92C45B9252B5}");
    using base = IUnknown;
    virtual HRESULT CanRemove(VARIANT_BOOL* out) = 0;
    virtual HRESULT get_Control(IUnknown** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(ICustomPage);

// What ICustomPage::get_Control hands out: the program hosts no ActiveX
// controls, so a plug-in's page is a window of its own that it makes in the
// page's host window.  The host asks once, when it first gets a positive
// size, and keeps the window sized to its client area.  Every call comes on
// the window's thread.
struct ICustomPageWindow : IUnknown {
    static constexpr IID iid = make_guid("{3F5A2B71-8C4E-4D19-A6B3-0E7D95C21F48}");
    using base = IUnknown;
    // Makes the page's window as a child of `host` and gives it (S_OK).
    virtual HRESULT CreatePageWindow(HWND host, HWND* out) = 0;
    // The host is going: the plug-in lets go of its window (the host
    // destroys it with its own).
    virtual HRESULT OnHostDestroyed() = 0;
};
_COM_SMARTPTR_TYPEDEF(ICustomPageWindow);

// The directory pane of a city window.
struct IDirectoryCollection : IUnknown {
    static constexpr IID iid = make_guid("{1E933F83-308A-4D07-A0F5-AA93329B432B}");
    using base = IUnknown;
    virtual HRESULT AddDirectory(IDirectory* directory) = 0;
    virtual HRESULT RemoveDirectory(IDirectory* directory) = 0;
    virtual HRESULT get_Directory(BSTR tag, IDirectory** out) = 0;
    virtual HRESULT get_ActiveDirectory(IDirectory** out) = 0;
    virtual HRESULT Search(ICriteriaSet* criteria, BSTR caption, BSTR description) = 0;
    virtual HRESULT putref_ActiveDirectory(IDirectory* directory) = 0;
    virtual HRESULT get_CurrentSearchCriteria(ICriteriaSet** out) = 0;
    virtual HRESULT get_CurrentSearchCaption(BSTR* out) = 0;
    virtual HRESULT get_CurrentSearchDescription(BSTR* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryCollection);

// The same pane as the collection of plug-ins' own pages.
struct ICustomPageCollection : IUnknown {
    static constexpr IID iid = make_guid("{B92F4E88-BC43-49C7-BFAB-298EC73B62CF}");
    using base = IUnknown;
    virtual HRESULT get_Page(BSTR tag, ICustomPage** out) = 0;
    virtual HRESULT AddPage(ICustomPage* page) = 0;
    virtual HRESULT RemovePage(ICustomPage* page) = 0;
    virtual HRESULT ActivatePage(ICustomPage* page) = 0;
    virtual HRESULT get_ActivePage(ICustomPage** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(ICustomPageCollection);

// A snapshot of a criteria set that remembers which criteria were read.
struct IDirectoryCriteriaHelper : IUnknown {
    static constexpr IID iid = make_guid("{C36A012D-A413-406C-A739-AC3D64240628}");
    using base = IUnknown;
    virtual HRESULT get_Exists(BSTR name, VARIANT_BOOL* out) = 0;
    virtual HRESULT get_Criterion(BSTR name, VARIANT* out) = 0;
    virtual HRESULT get_UsedAll(VARIANT_BOOL* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryCriteriaHelper);

// The area of a search (the criterion norv_spatial).
struct ISpatialFilter : IUnknown {
    static constexpr IID iid = make_guid("{31AEA029-7E7B-44B7-80DE-AFD0F1190D3B}");
    using base = IUnknown;
    virtual HRESULT Check(IMapPoint* position, VARIANT_BOOL* out) = 0;
    virtual HRESULT get_Bounds(IMapRect** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(ISpatialFilter);

}  // namespace NorvCore
