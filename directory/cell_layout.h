// The private side of a view cell that the result grid uses to keep memory
// bounded: a cell far from view lets go of its laid-out document and keeps
// its measured height; it builds the document again when it is drawn or
// measured next.  Cells of plug-ins do not answer it and keep theirs.
//
// The grid also lays out the cells coming into view side by side: each
// cell asks its controller for the card's text and looks up its pictures on
// the window's thread (PrepareLayout), the document is loaded and laid out
// on other threads while the window's thread waits, and each cell takes its
// layout back on the window's thread (FinishLayout); the measure that
// follows only reads it.
#pragma once

#include <functional>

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
    // Gets the document ready for a measure at `width` (its text made, or
    // the document kept) and gives the work of loading and laying it out,
    // which may run on another thread until FinishLayout and which alone
    // uses the document meanwhile: S_OK with work, S_FALSE when there is
    // nothing to lay out (no document, or laid out at that width already).
    virtual HRESULT PrepareLayout(int32_t width, std::function<void()>* work) = 0;
    // After the work ran (or failed: it threw), on the window's thread.  A
    // layout that failed, or that wanted what only the window's thread may
    // ask for, is made again by the next measure.
    virtual HRESULT FinishLayout(bool failed) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryViewCellLayout);

}  // namespace Private
}  // namespace NorvDirectory
