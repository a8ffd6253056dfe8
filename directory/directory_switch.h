// Switching between the pages of the directory pane.  Every page has an
// activation command (DirectoryActivateCmd: makes the page active; checked
// while it is); the directories drop-down of the pane's tool bar lists one
// row per page (DirectoryActivateAndEnableCmd): a click on a row activates
// its page, and a plug-in page's row carries a check box that hides and
// shows the page in the pane (its disabled flag; a hidden page is still
// searched).  The rows of the program's own directories have no check box.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/commands.h"
#include "api/directory.h"
#include "platform/com/com_ptr.h"
#include "platform/toolkit/control.h"

namespace NorvDirectory {

class DirectoryCityContext;
class IDirectoryPage;

// The page's activation command: tag "Norv.DirectoryActivations." + page
// tag, the page's placement code, caption and description, the icon of its
// directory.  A new reference.
_com_ptr_t<NorvCore::ICommandAction> MakeDirectoryActivateCommand(
    DirectoryCityContext* context, NorvCore::IDirectory* directory, const std::u16string& tag,
    const std::u16string& caption, const std::u16string& description,
    const std::u16string& placement_code);

// One row of the directories drop-down.
class DirectoryActivateAndEnableCmd : public CXTPControlButton {
public:
    // Check states of a row.
    static constexpr int kNoCheckBox = 0, kEnabled = 1, kDisabled = 2;

    // Caption, description and icon come from the command (failures give
    // empty texts and no icon).
    DirectoryActivateAndEnableCmd(DirectoryCityContext* context, NorvCore::IDirectory* directory,
                                  _com_ptr_t<NorvCore::ICommandAction> command, bool always_on);

    NorvCore::IDirectory* GetDirectory() const { return directory_; }
    bool IsAlwaysOn() const { return always_on_; }
    // 0 for the rows of the program's own directories; else 2 while the
    // page is hidden, 1 while it is shown.
    int GetCheckState() const;
    // The check box: always-on rows activate their page instead (0); other
    // rows flip the page's disabled flag (the new state).
    int Toggle();
    // Makes the page active and closes the drop-down.
    void Activate();
    // The page is the pane's active one.
    bool IsActive() const;

    void OnUpdate() override;
    void OnPopupClick(POINT pt) override;
    void OnExecute() override;
    void Draw(HDC dc, XTPBarPosition pos) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    DirectoryCityContext* context_;
    NorvCore::IDirectoryPtr directory_;
    _com_ptr_t<NorvCore::ICommandAction> command_;
    bool always_on_ = false;
};

// The rows of the directories drop-down, in the pane's page order.
class DirectoryDropDownFiller {
public:
    // Throws std::runtime_error "плохой выпадающий комманд-бар для списка
    // справочников" when the control has no pop-up bar.
    DirectoryDropDownFiller(CXTPControlPopup* popup, DirectoryCityContext* context);

    // A row for the page at a position among the rows.
    void AddPage(int position, IDirectoryPage& page);
    // Removes the first row of the directory (compared as objects).
    void RemoveDirectory(IUnknown* directory);
    std::vector<DirectoryActivateAndEnableCmd*> GetRows() const;

private:
    CXTPPopupBar* bar_;
    DirectoryCityContext* context_;
};

}  // namespace NorvDirectory
