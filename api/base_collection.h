// The known city data files: the collection, its iterator and the reference
// of one city file, and the collection's event interface.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/date.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace NorvCore {

// "The collection of all known data files" (not creatable: reached through
// the root's BaseCollection).
constexpr CLSID CLSID_BaseCollection = make_guid("{F18C3BE8-90AC-44D3-8CDD-11EA2AA5AA3D}");
// "_IBaseCollectionEvents Interface", a dispatch interface:
// OnCollectionChanged() = 1, "The list of known data files has been changed".
constexpr IID DIID__IBaseCollectionEvents = make_guid("{98E734EB-E693-402E-807B-FBDC6FE183BA}");
constexpr DISPID DISPID_OnCollectionChanged = 1;

// "IBaseReference interface provides access to the properties of the data
// file for the particular city"
struct IBaseReference : IUnknown {
    static constexpr IID iid = make_guid("{EE719DD4-5C27-4441-AE57-B3DE040312F2}");
    using base = IUnknown;
    // "The name of the city"
    virtual HRESULT get_Name(BSTR* out) = 0;
    // "Issue date"
    virtual HRESULT get_IssueDate(DATE* out) = 0;
    // "Full name consists of city name and issue date"
    virtual HRESULT get_FullName(BSTR* out) = 0;
    // "Full path to the data file"
    virtual HRESULT get_FullPath(BSTR* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IBaseReference);

// "The iterator is used to look through the list of data files"
struct IBaseIterator : IUnknown {
    static constexpr IID iid = make_guid("{E495BB2E-B491-4EE3-AF33-220478FA0B5B}");
    using base = IUnknown;
    // "Retrieve the next data file reference": S_FALSE and null at the end.
    virtual HRESULT GetNext(IBaseReference** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IBaseIterator);

// "One may use IBaseCollection interface to gather the references to all
// known city data files"
struct IBaseCollection : IUnknown {
    static constexpr IID iid = make_guid("{110FDA1A-3EA5-44DE-8158-842D13F5F8B6}");
    using base = IUnknown;
    // "Iterate through known data files"
    virtual HRESULT GetBaseIterator(IBaseIterator** out) = 0;
    // "Search for specified base. The string may contains full path to data
    // file, city name or one of city aliases. The collection may add the new
    // reference if full path is specified for unknown base"
    virtual HRESULT FindBase(BSTR key, IBaseReference** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IBaseCollection);

}  // namespace NorvCore
