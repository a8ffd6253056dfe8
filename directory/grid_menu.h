// The result grid's context menu (collapse, expand and copy a card, then
// the card's own items), the copy of a card to the clipboard as "HTML
// Format" and as text, and the object a cell fills with its tool tip.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/directory_view.h"
#include "platform/com/com_object.h"
#include "platform/types/win32_types.h"
#include "ui/ribbon/ribbon_tooltips_helper.h"

namespace NorvDirectory {

class DirectoryViewGrid;
class DirectoryViewContext;

// What the menu's commands act on: one holder per grid, whose targets are
// replaced at every menu.  Commands of a menu still alive when the grid
// goes are unbound (they then fail).
struct GridMenuTargets {
    GridMenuTargets() = default;
    ~GridMenuTargets();
    GridMenuTargets(const GridMenuTargets&) = delete;
    GridMenuTargets& operator=(const GridMenuTargets&) = delete;

    DirectoryViewGrid* grid = nullptr;
    DirectoryViewContext* context = nullptr;
    NorvCore::IDirectoryExpandableViewCellControllerPtr collapse, expand;
    NorvCore::IDirectoryClipboardViewCellControllerPtr copy;
    // The commands made so far, for unbinding.
    std::vector<_com_ptr_t<IUnknown>> commands;
    void Unbind();
};

// Commands of the menu: ids, placement codes and the caption of the copy.
constexpr const char16_t* kCollapseCommandId = u"Norv.CellCtx.Collapse";
constexpr const char16_t* kExpandCommandId = u"Norv.CellCtx.Expand";
constexpr const char16_t* kCopyCommandId = u"Norv.CellCtx.Copy";
constexpr const char16_t* kCollapsePlacement = u"01000CellCtxCtl:0100";
constexpr const char16_t* kExpandPlacement = u"01000CellCtxCtl:0200";
constexpr const char16_t* kCopyPlacement = u"02000CellCtx:0500";
constexpr unsigned kCollapseCaption = 521, kExpandCaption = 522;
constexpr unsigned kCollapseIcon = 360, kExpandIcon = 362;
constexpr const char16_t* kCopyCaption = u"Копировать";
// The property of the execution context set while the expand command runs.
constexpr const char16_t* kAdArticleAutoOpenMark = u"Norv.DirOrg.AdArticleAutoOpenMark";
// What the user is told when the clipboard takes nothing.
constexpr const char* kCopyFailedText = "Не удалось скопировать карточку в буфер обмена.";

// The "HTML Format" text of a fragment (UTF-8): the header with the
// offsets StartHTML, EndHTML, StartFragment and EndFragment as eight
// decimal digits, the fragment, the footer.
std::string MakeClipboardHtmlFormat(const std::u16string& fragment);

// The command holders of a grid, replaced at every menu.
std::unique_ptr<GridMenuTargets> MakeGridMenuTargets();

// The tool tip a cell fills in for one request.
class TooltipInfoFiller : public com_object<TooltipInfoFiller, NorvCore::IHitTestFill> {
public:
    // Null clears the icon; otherwise it must be an IRaster or IRasterBag
    // (else E_INVALIDARG, the icon stays).
    HRESULT SetImage(IUnknown* icon) override;
    HRESULT SetCaption(BSTR caption) override;
    HRESULT SetDescription(BSTR description) override;
    HRESULT SetRect(NorvCore::IDevRect* rect) override;

    // The record: the description as text (the caption when there is no
    // description), the caption as title, id 0, the rectangle; none when the
    // rectangle or the text is empty.  The icon stays with the filler.
    std::optional<RibbonToolTipsHelper::ToolInfo> TakeToolInfo() const;
    IUnknown* GetIcon() const { return icon_; }
    const std::u16string& GetCaption() const { return caption_; }
    const std::u16string& GetDescription() const { return description_; }
    const RECT& GetRect() const { return rect_; }

protected:
    friend class com_object<TooltipInfoFiller, NorvCore::IHitTestFill>;
    TooltipInfoFiller() = default;

private:
    std::u16string caption_, description_;
    _com_ptr_t<IUnknown> icon_;
    RECT rect_{0, 0, 0, 0};
};

}  // namespace NorvDirectory
