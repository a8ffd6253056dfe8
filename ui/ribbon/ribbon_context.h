// What the ribbon reaches of its city window.
//
// The per-city service context, the frame, the help service, the city
// collection and the parts of the standard ribbon that other subsystems make
// (the search groups, the layers group, the map and print commands) are all
// built above this folder; the city window implements these interfaces and
// hands them to the ribbon.  Every operation runs on the window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

class CXTPCommandBars;
class message_pump;
class NorvPaintManager;
class NorvRibbonGroup;
class NorvRibbonTab;

namespace NorvUtil {
class ActionContainer;
class AcceleratorTable;
}  // namespace NorvUtil

// The standard groups that other subsystems make (a plain group when the
// window offers none).
enum class NorvStandardGroupKind { main_search, route_search, transport_search, layers };

// The parts of the standard ribbon that come from other subsystems.
class NorvStandardRibbonParts {
public:
    virtual ~NorvStandardRibbonParts() = default;
    // A new group of a standard kind for the tab (not inserted yet), or null
    // for a plain group.  The group is made with the given id.
    virtual std::unique_ptr<NorvRibbonGroup> CreateGroup(
        NorvStandardGroupKind kind, NorvRibbonTab* tab, const std::u16string& caption,
        const std::u16string& tag, const std::u16string& placement_code, uint16_t id) = 0;
    // Builds the controls of a group of a standard kind once it is inserted.
    virtual void BuildGroup(NorvStandardGroupKind kind, NorvRibbonGroup& group) = 0;
    // The commands of a plain standard group (by the group's tag), each with
    // one reference held by the returned pointer; the group's container
    // orders them by their placement codes.
    virtual std::vector<_com_ptr_t<IUnknown>> GetCommands(const std::u16string& group_tag) = 0;
    // Controls that a plain standard group gets directly (the check boxes of
    // the print preview), before its commands.
    virtual void AddOwnControls(const std::u16string& group_tag, NorvRibbonGroup& group) {}
    // The print-menu command ("Norv.PrintMenu") with an accelerator value.
    virtual _com_ptr_t<IUnknown> CreatePrintMenuCommand(int32_t accelerator) = 0;
};

// The per-city service context as the ribbon sees it.
class NorvRibbonContext {
public:
    virtual ~NorvRibbonContext() = default;

    // The window's action container (commands and their ids).
    virtual std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() = 0;
    // The window's accelerator table, null when it has none.
    virtual NorvUtil::AcceleratorTable* GetAcceleratorTable() = 0;
    // The frame's message loop, null when there is none (groups then
    // refresh their controls only before each layout).
    virtual message_pump* GetMessageLoop() = 0;
    // The frame's command bars: the image manager, the tooltips.
    virtual CXTPCommandBars* GetCommandBars() = 0;

    // The view's command icons: puts an icon (an IRaster or an IRasterBag)
    // into the frame's image manager under the id; false when it is neither.
    virtual bool SetCommandIcon(uint16_t id, IUnknown* icon) = 0;
    virtual void RemoveCommandIcon(uint16_t id) = 0;

    // The city file carries a transport network.
    virtual bool HasRouterData() = 0;
    // The frame is too small for some of its parts.
    virtual bool IsFrameCompact() = 0;
    // Shows a help topic (8-bit, the system code page) in the help viewer;
    // throws on failure.
    virtual void ShowHelpTopic(const std::string& topic) = 0;

    // Cities: the name of this window's city; the recently used cities, most
    // recent first; whether the collection still knows a city and finds it
    // compatible; and opening a city's window (started when needed, shown
    // maximised), which throws on failure.
    virtual std::u16string GetCurrentCityName() = 0;
    virtual std::vector<std::u16string> GetRecentCities() = 0;
    virtual bool IsKnownCompatibleCity(const std::u16string& name) = 0;
    virtual void OpenCity(const std::u16string& name) = 0;

    // The parts of the standard ribbon, null when the window has none.
    virtual NorvStandardRibbonParts* GetStandardParts() = 0;
};
