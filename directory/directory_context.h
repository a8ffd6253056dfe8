// What the directory pane and the criteria line need of their city window.
// The per-city context and the frame are built above this folder; the city
// window implements this interface and hands it to both.
#pragma once

#include <cstdint>

#include <memory>

#include "api/directory.h"
#include "platform/win32/message_pump.h"

class NorvPaintManager;
class NorvRibbonContext;

namespace NorvData {
class base_file;
}

namespace NorvDirectory {

class DirectoryCollection;
class DelayedSearch;
class NorvCriteriaView;

class DirectoryCityContext {
public:
    virtual ~DirectoryCityContext() = default;
    // The open city file; null only for a pane without a city (tests).
    virtual NorvData::base_file* GetBaseFile() = 0;
    // The frame's message loop; null while there is none.
    virtual message_pump* GetMessageLoop() = 0;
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
    // While on, cards opened are not counted as opened organisations (the
    // pane's "expand all" switches it on for its pass).
    virtual void SetStatOpenCounterBlockMark(bool on) { (void)on; }
};

}  // namespace NorvDirectory
