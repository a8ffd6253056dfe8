/*
 * Wraps directory COM objects as pages of the directory pane. A page's Search pulls card
 * controllers from the directory's cursor into a result list; SetResults then hands such a list to
 * the page's view, which shows it in a grid made together with the page's window. The two concrete
 * page classes differ in the interface they search through, and each builds the view in its
 * constructor. Failures of a directory mostly end here as defaults: an empty text, a zero width or
 * a shorter list.
 */
#include "directory/directory_page.h"

#include <stdexcept>

#include "directory/directory_collection.h"
#include "directory/directory_context.h"
#include "directory/html_view_cell.h"
#include "directory/view_grid.h"
#include "directory/directory_switch.h"
#include "platform/com/bstr_t.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "ui/banners/window_impl.h"

namespace NorvDirectory {

// ---- the result list ----------------------------------------------------------------------

void DirectoryResultList::Add(NorvCore::IDirectoryViewCellController* controller) {
    if (!controller) throw std::invalid_argument("invalid controller");
    // A controller counts unless it clearly says otherwise: a missing property interface, a failed
    // call or an exception all leave it counted. Three controllers, one of them flagged
    // non-countable, give three entries and a countable_ of 2.
    bool counts = true;
    try {
        NorvCore::IDirectoryViewCellControllerPropPtr prop(controller);
        int32_t flags = 0;
        if (prop && SUCCEEDED(prop->get_Flags(&flags)))
            counts = (flags & NorvCore::DirectoryViewCellControllerFlagNonCountable) == 0;
    } catch (...) {
        counts = true;
    }
    controllers_.emplace_back(controller);
    // Raised only after the controller is stored, so a failed insertion leaves the count in step
    // with the list.
    if (counts) ++countable_;
}

// ---- the view of a page: the result grid ---------------------------------------------------

namespace {

// The grid is made with the page's window (its animation window comes with
// it); a list handed over before then is shown once it is made.
class GridResultView : public DirectoryResultView {
public:
    GridResultView(DirectoryCityContext* context, NorvCore::IDirectoryViewCellFactory* cells)
        : context_(context), cells_(cells) {}
    HWND GetWindow() override { return grid_ ? grid_->GetSafeHwnd() : nullptr; }
    HWND Create(HWND parent) override {
        // A repeated call returns the window already made and ignores the new parent. A grid
        // without a window does not stop here and is replaced below.
        if (grid_ && grid_->GetSafeHwnd()) return grid_->GetSafeHwnd();
        try {
            // Attach takes over the reference that Create returns; an ordinary assignment would
            // add a second one and leak the factory.
            if (!cells_)
                cells_.Attach(DirectoryHTMLViewCellFactoryCOMObject::Create(context_));
            grid_ = std::make_unique<DirectoryViewGrid>(context_, cells_);
            if (!grid_->Create(parent, RECT{0, 0, 0, 0})) {
                grid_.reset();
                return nullptr;
            }
            if (results_) grid_->SetResults(results_);
        } catch (...) {
            // A grid that cannot take the pending list is dropped together with its window.
            // results_ stays, so a later Create can try again.
            grid_.reset();
            return nullptr;
        }
        return grid_->GetSafeHwnd();
    }
    void SetResults(std::shared_ptr<DirectoryResultList> results) override {
        // Stored before the grid is checked, because Create reads it from here when the window is
        // made later.
        results_ = std::move(results);
        if (!grid_) return;
        try {
            grid_->SetResults(results_);
        } catch (...) {
            // A failing cell factory: the grid keeps the list it showed.
        }
    }
    std::optional<ToolInfo> GetToolTipInfo(POINT point) override {
        return grid_ ? grid_->GetToolTipInfo(point) : std::nullopt;
    }

private:
    // Borrowed, not owned: it must stay alive at least until Create has run, which passes it to
    // the grid.
    DirectoryCityContext* context_;
    NorvCore::IDirectoryViewCellFactoryPtr cells_;
    std::unique_ptr<DirectoryViewGrid> grid_;
    std::shared_ptr<DirectoryResultList> results_;
};

// The text has to come in by reference. Callers fill it in the same call expression that yields
// hr, and a copy could be taken before the getter had written to it.
std::u16string text_of(HRESULT hr, const _bstr_t& text) {
    return SUCCEEDED(hr) ? std::u16string(text.view()) : std::u16string();
}

}  // namespace

std::unique_ptr<DirectoryResultView> CreateResultView(DirectoryCityContext* context,
                                                      NorvCore::IDirectoryViewCellFactory* cells) {
    return std::make_unique<GridResultView>(context, cells);
}

std::u16string DirectoryCityContext::GetCurrentSearchDescription() {
    DirectoryCollection* pane = GetDirectoryCollection();
    return pane ? pane->GetCurrentSearchDescription() : std::u16string();
}

// ---- pages of a directory ----------------------------------------------------------------------

DirectoryPageDirectory::DirectoryPageDirectory(DirectoryCityContext* context, IUnknown* directory)
    : context_(context), appearance_(directory), placement_code_(directory), directory_(directory) {
    // Both interfaces are required, so the getters below use these pointers without a null check.
    if (!appearance_ || !placement_code_) throw std::runtime_error("invalid directory");
}

// Left to the derived constructors, since one of them must first ask its directory for a cell
// factory. Until it is called view_ is null, which the window methods allow for.
void DirectoryPageDirectory::MakeView(NorvCore::IDirectoryViewCellFactory* cells) {
    view_ = CreateResultView(context_, cells);
}

std::u16string DirectoryPageDirectory::GetCaption() {
    try {
        _bstr_t caption;
        return text_of(appearance_->get_Caption(caption.GetAddress()), caption);
    } catch (...) {
        return {};
    }
}

// Falls back to the caption only when the call fails; a description that is read successfully but
// is empty is returned as it is.
std::u16string DirectoryPageDirectory::GetDescription() {
    try {
        _bstr_t description;
        HRESULT hr = appearance_->get_Description(description.GetAddress());
        if (SUCCEEDED(hr)) return std::u16string(description.view());
    } catch (...) {
    }
    return GetCaption();
}

std::u16string DirectoryPageDirectory::GetPlacementCode() {
    // Cached after the first success. The colon keeps even an empty code from giving an empty
    // string, so a prefix "p" with code "7" gives "p:7" and the directory is not asked again.
    // After a failure the next call retries.
    if (placement_.empty()) try {
            _bstr_t code;
            if (SUCCEEDED(placement_code_->get_PlacementCode(code.GetAddress())))
                placement_ = GetPlacementPrefix() + u":" + std::u16string(code.view());
        } catch (...) {
            placement_.clear();
        }
    return placement_;
}

std::u16string DirectoryPageDirectory::GetTag() {
    // Here an empty tag looks the same as one not yet read, so a directory without a tag is asked
    // at each call.
    if (tag_.empty()) try {
            _bstr_t tag;
            if (SUCCEEDED(appearance_->get_Tag(tag.GetAddress()))) tag_ = tag.view();
        } catch (...) {
            tag_.clear();
        }
    return tag_;
}

_com_ptr_t<NorvCore::ICommandAction> DirectoryPageDirectory::GetActivateCommand() {
    // The texts are read when the command is made; a caption that changes afterwards does not
    // reach the cached command.
    if (!activate_)
        activate_ = MakeDirectoryActivateCommand(context_, directory_, GetTag(), GetCaption(),
                                                 GetDescription(), GetPlacementCode());
    return activate_;
}

HWND DirectoryPageDirectory::GetWindow() {
    return view_ ? view_->GetWindow() : nullptr;
}

HWND DirectoryPageDirectory::Create(HWND parent) {
    return view_ ? view_->Create(parent) : nullptr;
}

int DirectoryPageDirectory::GetMinWidth() {
    // The cards' width and the vertical scroll bar beside them.
    return GetDirectoryMinWidth() + GetSystemMetrics(SM_CXVSCROLL);
}

std::optional<ToolInfo> DirectoryPageDirectory::GetToolTipInfo(POINT point) {
    return view_ ? view_->GetToolTipInfo(point) : std::nullopt;
}

// Only collects the cards; showing them takes a separate SetResults call. The result is never
// null: no cursor, or a failure before the first card, gives an empty list.
std::shared_ptr<DirectoryResultList> DirectoryPageDirectory::Search(
    NorvCore::ICriteriaSet* criteria) {
    auto list = std::make_shared<DirectoryResultList>();
    try {
        NorvCore::IDirectorySearchCursorPtr cursor = DoSearch(criteria);
        if (cursor) {
            for (;;) {
                NorvCore::IDirectoryViewCellControllerPtr controller;
                // A failed call and a null controller both mean the end, so no null reaches Add,
                // which would throw.
                if (FAILED(cursor->Next(&controller)) || !controller) break;
                list->Add(controller);
            }
        }
    } catch (...) {
        // The list keeps the cards given before the failure.
    }
    return list;
}

void DirectoryPageDirectory::SetResults(std::shared_ptr<DirectoryResultList> results) {
    results_ = std::move(results);
    if (view_) view_->SetResults(results_);
}

DirectoryPageDirectoryInt::DirectoryPageDirectoryInt(DirectoryCityContext* context,
                                                     IUnknown* directory)
    : DirectoryPageDirectory(context, directory), internal_(directory) {
    if (!internal_) throw std::runtime_error("invalid directory");
    // With no factory given, the view makes its own HTML cell factory when its window is created.
    MakeView(nullptr);
}

int DirectoryPageDirectoryInt::GetDirectoryMinWidth() {
    int32_t width = 0;
    try {
        // Reset because a failing call may already have written to width.
        if (FAILED(internal_->get_MinWidth(&width))) width = 0;
    } catch (...) {
        width = 0;
    }
    return width;
}

NorvCore::IDirectorySearchCursorPtr DirectoryPageDirectoryInt::DoSearch(
    NorvCore::ICriteriaSet* criteria) {
    NorvCore::IDirectorySearchCursorPtr cursor;
    check_hresult(internal_->Search(criteria, &cursor));
    return cursor;
}

DirectoryPageDirectoryExt::DirectoryPageDirectoryExt(DirectoryCityContext* context,
                                                     IUnknown* directory)
    : DirectoryPageDirectory(context, directory), custom_(directory) {
    if (!custom_) throw std::runtime_error("invalid directory");
    _com_ptr_t<NorvCore::IDirectoryViewCellFactory> cells;
    // A directory that fails to supply a factory is still usable: cells stays null and the view
    // falls back to HTML cells.
    try {
        custom_->get_ViewCellFactory(&cells);
    } catch (...) {
    }
    MakeView(cells);
}

// Only a successful call that answers VARIANT_FALSE keeps the page; a directory that fails or
// throws can still be removed.
bool DirectoryPageDirectoryExt::CanRemove() {
    VARIANT_BOOL yes = VARIANT_TRUE;
    try {
        if (FAILED(custom_->CanRemove(&yes))) return true;
    } catch (...) {
        return true;
    }
    return yes != VARIANT_FALSE;
}

int DirectoryPageDirectoryExt::GetDirectoryMinWidth() {
    int32_t width = 0;
    try {
        if (FAILED(custom_->get_MinWidth(&width))) width = 0;
    } catch (...) {
        width = 0;
    }
    return width;
}

// Failures become a null cursor, which Search turns into an empty list.
NorvCore::IDirectorySearchCursorPtr DirectoryPageDirectoryExt::DoSearch(
    NorvCore::ICriteriaSet* criteria) {
    NorvCore::IDirectorySearchCursorPtr cursor;
    try {
        if (FAILED(custom_->Search(criteria, &cursor))) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return cursor;
}

}  // namespace NorvDirectory
