// What the directory pane and the criteria line need of their city window.
// The per-city context and the frame are built above this folder; the city
// window implements this interface and hands it to both.  It is also what
// the result grids of the pages see of the window (DirectoryViewContext):
// the parts a pane without a window lacks answer null there.
#pragma once

#include <cstdint>

#include <memory>

#include "api/directory.h"
#include "api/map_info.h"
#include "directory/view_context.h"
#include "platform/win32/message_pump.h"

class NorvPaintManager;
class NorvRibbonContext;

namespace NorvData {
class base_file;
}
namespace imaging {
struct picture;
}

namespace NorvDirectory {

class DirectoryCollection;
class DelayedSearch;
class NorvCriteriaView;

class DirectoryCityContext : public DirectoryViewContext {
public:
    ~DirectoryCityContext() override = default;
    // The open city file; null only for a pane without a city (tests).
    virtual NorvData::base_file* GetBaseFile() = 0;
    // The frame's message loop; null while there is none.
    message_pump* GetMessageLoop() override = 0;
    // The window's theme; never null.
    virtual NorvPaintManager& GetPaintManager() = 0;
    // The city file carries a transport network.
    virtual bool HasRouterData() = 0;
    // The parts of the standard view, null while they are not made.
    virtual DirectoryCollection* GetDirectoryCollection() = 0;
    virtual NorvCriteriaView* GetCriteriaView() = 0;

    // The city's own directories, made when the pane is created (null: no
    // such page).  Each answers IDirectory, IControlAppearance,
    // IControlPlacement and Private::IDirectoryInternal.
    virtual NorvCore::IDirectoryPtr CreateDirectoryOrg() { return nullptr; }
    virtual NorvCore::IDirectoryPtr CreateDirectoryTransport() { return nullptr; }
    // What the pages' own tool bars need of the ribbon (null: pages have
    // no tool bar of their own).
    virtual NorvRibbonContext* GetRibbonContext() { return nullptr; }
    // The window's busy indicator (nested uses count).
    virtual void BeginBusy() {}
    virtual void EndBusy() {}
    // The map's rubric layer after a remembered search is shown again: the
    // rubric's layer (a level-3 rubric), or none (0).
    virtual void ShowRubricLayer(uint32_t rubric) { (void)rubric; }
    // Runs the search at the window's next idle time, unless it has gone
    // by then (the window's one delayed search; a later one replaces it).
    virtual void PostDelayedSearch(std::weak_ptr<DelayedSearch> search) { (void)search; }

    // ---- what the organisation cards do in the window (its view actions);
    // a pane without a window does nothing
    // Selects the building on the map in close-up and opens its callout.
    virtual void ShowBuildingOnMap(uint32_t building) { (void)building; }
    // Web sites and mail addresses as stored (without scheme).
    virtual void OpenWebSite(const std::u16string& site) { (void)site; }
    virtual void OpenMailTo(const std::u16string& address) { (void)address; }
    virtual void OpenOrgArticle(uint32_t org) { (void)org; }
    virtual void SearchByRubric(uint32_t rubric, const std::u16string& description) {
        (void)rubric;
        (void)description;
    }
    virtual void SearchAtAddress(uint32_t address, const std::u16string& description) {
        (void)address;
        (void)description;
    }
    // The usage statistics of organisations (by their stable id): a card
    // shown, opened (drawn) and expanded.  Expansions count only while the
    // window allows counting.
    enum class OrgUse { Shown, Opened, Expanded };
    virtual void CountOrgUse(OrgUse use, uint32_t org_id) {
        (void)use;
        (void)org_id;
    }
    virtual bool CanCountOrgOpen() { return true; }
    virtual bool GetAdArticleAutoOpenMark() { return false; }
    virtual void SetAdArticleAutoOpenMark(bool on) { (void)on; }
    // The banner picture of an organisation; null for none.
    virtual std::shared_ptr<const imaging::picture> GetOrgBanner(uint32_t org) {
        (void)org;
        return nullptr;
    }

    // Registers a directory's block on the buildings' information layer of
    // the map (as the program's own, trusted); nothing without a map.
    virtual void RegisterBuildingBlock(NorvCore::IMapInfoLayerBlock* block) { (void)block; }
    // Adds a command to the map's popup menu; nothing without a map.
    virtual void AddMapPopupCommand(IUnknown* command) { (void)command; }
    virtual void RedrawMap() {}

    // ---- what the pages' result grids see of the window
    NorvPaintManager* GetWindowTheme() override { return &GetPaintManager(); }
    NorvCore::IContextBase* GetExecContext(bool create) override {
        (void)create;
        return nullptr;
    }
    NorvCore::IPopupMenu* CreatePopupMenu() override { return nullptr; }
    NorvShell::IOptionValueT<bool>* GetAnimationOption() override { return nullptr; }
    // The grid's busy spans are the window's busy indicator.
    void SetBusy(bool busy) override {
        if (busy)
            BeginBusy();
        else
            EndBusy();
    }
    // The pane's current search (empty without a pane).
    std::u16string GetCurrentSearchDescription() override;
    // While on, cards opened are not counted as opened organisations (the
    // pane's "expand all" switches it on for its pass).
    virtual void SetStatOpenCounterBlockMark(bool on) { (void)on; }
};

}  // namespace NorvDirectory
