// The groups that plug-ins create in the ribbon through the object model
// (IRibbonTab.CreateGroup): a plain group, an info-positioning group, and a
// plug-in search group.  Each is the internal side of its public COM object
// (ribbon_com_objects.h).
#pragma once

#include <string>

#include "api/com_wrapper.h"
#include "platform/com/bstr.h"
#include "ui/ribbon/info_positioning_group.h"
#include "ui/ribbon/norv_ribbon_group.h"

// RibbonGroupTypeSimple.
class NorvRibbonGroupExternal : public NorvRibbonGroup, public WrapperContentBase {
public:
    static std::unique_ptr<NorvRibbonGroup> Create(NorvRibbonContext* context, NorvRibbonTab* tab,
                                                   const std::u16string& caption,
                                                   const std::u16string& tag,
                                                   const std::u16string& placement_code,
                                                   uint16_t id) {
        return CreateAs<NorvRibbonGroupExternal>(context, tab, caption, tag, placement_code, id);
    }
    // Copies made by the toolkit are plain groups (the wrapper stays with
    // the original).
};

// RibbonGroupTypeEx.
class NorvRibbonGroupInfoPositioningExternal : public NorvRibbonGroupInfoPositioning,
                                               public WrapperContentBase {
public:
    static std::unique_ptr<NorvRibbonGroup> Create(NorvRibbonContext* context, NorvRibbonTab* tab,
                                                   const std::u16string& caption,
                                                   const std::u16string& tag,
                                                   const std::u16string& placement_code,
                                                   uint16_t id) {
        return CreateAs<NorvRibbonGroupInfoPositioningExternal>(context, tab, caption, tag,
                                                                placement_code, id);
    }
};

// RibbonGroupTypeSearch: what the public search-group object asks of a
// plug-in search group.  The search panels (which make such groups through
// NorvStandardRibbonParts, kind plugin_search) implement it on their group;
// errors are thrown as exceptions and answered E_FAIL.
class NorvSearchGroupExternalBase : public WrapperContentBase {
public:
    virtual void SetGroupImage(IUnknown* icon) = 0;
    virtual void SetSearchButtonTooltips(const std::u16string& tooltip,
                                         const std::u16string& disabled) = 0;
    virtual void SetClearButtonTooltips(const std::u16string& tooltip,
                                        const std::u16string& disabled) = 0;
    virtual bool IsSearchEnabled() = 0;
    virtual bool IsClearEnabled() = 0;
    // Starts the group's search (queued as a delayed action of the window).
    virtual void StartSearch() = 0;
    virtual void ClearAll() = 0;
    virtual void SetQueryDescription(const std::u16string& title, const std::u16string& text) = 0;
    virtual void SetGroupImageTooltip(const std::u16string& tooltip) = 0;
};
