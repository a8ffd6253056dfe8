// The private side of a view cell that the result grid uses to keep memory
// bounded: a cell far from view lets go of its laid-out document and keeps
// its measured height; it builds the document again when it is drawn or
// measured next.  Cells of plug-ins do not answer it and keep theirs.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace NorvDirectory {
namespace Private {

struct IDirectoryViewCellLayout : IUnknown {
    static constexpr IID iid = make_guid("{E3A95D20-7C1B-4F8E-9A64-2B0D8C5F1E73}");
    using base = IUnknown;
    // S_OK when a document was dropped, S_FALSE when there was none.
    virtual HRESULT DropLayout() = 0;
    // S_OK while the cell holds a laid-out document.
    virtual HRESULT HasLayout() = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryViewCellLayout);

}  // namespace Private
}  // namespace NorvDirectory
