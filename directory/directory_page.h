// The pages of the directory pane.  The pane knows a page only through
// IDirectoryPage: a directory together with the window that shows its
// results.  DirectoryPageDirectory is the page of a directory that gives its
// cards through a search cursor (the program's own directories through
// Private::IDirectoryInternal, plug-in directories through
// IDirectoryCustom); it hands each result list to its result view
// (DirectoryResultView), the window that shows the cards.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/commands.h"
#include "api/directory.h"
#include "directory/directory_result_list.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"
#include "ui/ribbon/ribbon_tooltips_helper.h"

namespace Private {

// What the program's own directories (organisations, transport) answer
// besides IDirectory, IControlAppearance and IControlPlacement.
struct IDirectoryInternal : IUnknown {
    static constexpr IID iid = make_guid("{5B0E3C61-7A24-4F0B-9E53-2D8C41A6F7B2}");
    using base = IUnknown;
    virtual HRESULT get_MinWidth(int32_t* out) = 0;
    // A null cursor: the directory has no answer to the criteria.
    virtual HRESULT Search(NorvCore::ICriteriaSet* criteria,
                           NorvCore::IDirectorySearchCursor** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryInternal);

}  // namespace Private

namespace NorvDirectory {

class DirectoryCityContext;
using ToolInfo = RibbonToolTipsHelper::ToolInfo;

class IDirectoryPage {
public:
    virtual ~IDirectoryPage() = default;
    virtual std::u16string GetCaption() = 0;
    virtual std::u16string GetDescription() = 0;
    virtual std::u16string GetPlacementCode() = 0;
    virtual std::u16string GetTag() = 0;
    // The page's window, null while it is not made.
    virtual HWND GetWindow() = 0;
    virtual HWND Create(HWND parent) = 0;
    virtual bool CanRemove() = 0;
    virtual int GetMinWidth() = 0;
    // The directory (a new reference for the caller).
    virtual NorvCore::IDirectoryPtr GetDirectory() = 0;
    // The command that activates the page; null without one.
    virtual _com_ptr_t<NorvCore::ICommandAction> GetActivateCommand() = 0;
    // A point of the page's window.
    virtual std::optional<ToolInfo> GetToolTipInfo(POINT point) = 0;
    // The page's results for the criteria (empty for a page that keeps no
    // result list).  Errors of the directory never leave it.
    virtual std::shared_ptr<DirectoryResultList> Search(NorvCore::ICriteriaSet* criteria) = 0;
    virtual void SetResults(std::shared_ptr<DirectoryResultList> results) = 0;
    virtual std::shared_ptr<DirectoryResultList> GetResults() = 0;
    virtual bool IsExternal() = 0;
};

// The window in which a page shows its result list: the result grid.
class DirectoryResultView {
public:
    virtual ~DirectoryResultView() = default;
    virtual HWND GetWindow() = 0;
    // Made on the first call, a child of parent.
    virtual HWND Create(HWND parent) = 0;
    virtual void SetResults(std::shared_ptr<DirectoryResultList> results) = 0;
    virtual std::optional<ToolInfo> GetToolTipInfo(POINT point) = 0;
};

// The view of a page with the given cell factory (the standard cells' when
// null).
std::unique_ptr<DirectoryResultView> CreateResultView(DirectoryCityContext* context,
                                                      NorvCore::IDirectoryViewCellFactory* cells);

class DirectoryPageDirectory : public IDirectoryPage {
public:
    std::u16string GetCaption() override;
    std::u16string GetDescription() override;
    std::u16string GetPlacementCode() override;
    std::u16string GetTag() override;
    HWND GetWindow() override;
    HWND Create(HWND parent) override;
    int GetMinWidth() override;
    NorvCore::IDirectoryPtr GetDirectory() override { return directory_; }
    // Made on the first call (directory_switch.h).
    _com_ptr_t<NorvCore::ICommandAction> GetActivateCommand() override;
    std::optional<ToolInfo> GetToolTipInfo(POINT point) override;
    std::shared_ptr<DirectoryResultList> Search(NorvCore::ICriteriaSet* criteria) override;
    void SetResults(std::shared_ptr<DirectoryResultList> results) override;
    std::shared_ptr<DirectoryResultList> GetResults() override { return results_; }

    virtual int GetDirectoryMinWidth() = 0;
    virtual NorvCore::IDirectorySearchCursorPtr DoSearch(NorvCore::ICriteriaSet* criteria) = 0;
    virtual std::u16string GetPlacementPrefix() = 0;

protected:
    // Throws std::runtime_error "invalid directory" for a directory without
    // IControlAppearance or IControlPlacement.
    DirectoryPageDirectory(DirectoryCityContext* context, IUnknown* directory);
    void MakeView(NorvCore::IDirectoryViewCellFactory* cells);

    DirectoryCityContext* context_;

private:
    std::shared_ptr<DirectoryResultList> results_;
    std::u16string tag_, placement_;
    NorvCore::IControlAppearancePtr appearance_;
    NorvCore::IControlPlacementPtr placement_code_;
    NorvCore::IDirectoryPtr directory_;
    std::unique_ptr<DirectoryResultView> view_;
    _com_ptr_t<NorvCore::ICommandAction> activate_;
};

// A page of one of the program's own directories.
class DirectoryPageDirectoryInt : public DirectoryPageDirectory {
public:
    DirectoryPageDirectoryInt(DirectoryCityContext* context, IUnknown* directory);
    bool CanRemove() override { return false; }
    bool IsExternal() override { return false; }
    int GetDirectoryMinWidth() override;
    NorvCore::IDirectorySearchCursorPtr DoSearch(NorvCore::ICriteriaSet* criteria) override;
    std::u16string GetPlacementPrefix() override { return u"0000"; }

private:
    ::Private::IDirectoryInternalPtr internal_;
};

// A page of a plug-in's directory.
class DirectoryPageDirectoryExt : public DirectoryPageDirectory {
public:
    DirectoryPageDirectoryExt(DirectoryCityContext* context, IUnknown* directory);
    bool CanRemove() override;
    bool IsExternal() override { return true; }
    int GetDirectoryMinWidth() override;
    NorvCore::IDirectorySearchCursorPtr DoSearch(NorvCore::ICriteriaSet* criteria) override;
    std::u16string GetPlacementPrefix() override { return u"0010"; }

private:
    NorvCore::IDirectoryCustomPtr custom_;
};

}  // namespace NorvDirectory
