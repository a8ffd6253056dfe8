// The page of a plug-in's own page object (ICustomPage with
// IControlAppearance and IControlPlacement).  The program hosts no ActiveX
// controls: the object's Control answers ICustomPageWindow, and the page's
// host window asks it for its window once, when the host first gets a
// positive size; a control that fails (or answers something else) is never
// asked again and the page stays empty.  A custom page takes no part in
// searches.
#pragma once

#include <memory>
#include <string>

#include "api/commands.h"
#include "api/directory.h"
#include "directory/directory_page.h"
#include "ui/banners/window_impl.h"

namespace NorvDirectory {

class DirectoryCityContext;

// The plug-in's appearance and placement as a page.
class DirectoryPageBase : public IDirectoryPage {
public:
    std::u16string GetCaption() override;
    // The caption when the description cannot be read.
    std::u16string GetDescription() override;
    // "1000:" + the plug-in's code, read once.
    std::u16string GetPlacementCode() override;
    std::u16string GetTag() override;
    NorvCore::IDirectoryPtr GetDirectory() override;
    _com_ptr_t<NorvCore::ICommandAction> GetActivateCommand() override;
    bool IsExternal() override { return true; }

protected:
    // Throws std::runtime_error "invalid page" for an object that lacks
    // ICustomPage, IControlAppearance or IControlPlacement.
    DirectoryPageBase(DirectoryCityContext* context, IUnknown* page);

    NorvCore::ICustomPagePtr page_;
    DirectoryCityContext* context_;

private:
    bool tag_read_ = false, code_read_ = false;
    std::u16string tag_, code_;
    NorvCore::IControlAppearancePtr appearance_;
    NorvCore::IControlPlacementPtr placement_;
    _com_ptr_t<NorvCore::ICommandAction> activate_;
};

class DirectoryPageCOMCustom : public DirectoryPageBase {
public:
    DirectoryPageCOMCustom(DirectoryCityContext* context, IUnknown* page);
    ~DirectoryPageCOMCustom() override;

    HWND GetWindow() override;
    HWND Create(HWND parent) override;
    bool CanRemove() override;
    int GetMinWidth() override { return 0; }
    std::optional<ToolInfo> GetToolTipInfo(POINT) override { return std::nullopt; }
    std::shared_ptr<DirectoryResultList> Search(NorvCore::ICriteriaSet*) override { return {}; }
    void SetResults(std::shared_ptr<DirectoryResultList>) override {}
    std::shared_ptr<DirectoryResultList> GetResults() override { return {}; }

    // The plug-in's window (null until made, or when it failed).
    HWND GetControlWindow() const;
    // The plug-in was asked for its control and did not give a window.
    bool HasFailed() const;

private:
    class Host;
    std::unique_ptr<Host> host_;
};

}  // namespace NorvDirectory
