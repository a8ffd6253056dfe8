// The context of the map's right-click menu: the screen, client and map
// positions of the click, next to the custom information of every context.
#pragma once

#include "api/menus.h"
#include "ui/commands/context_base.h"

namespace NorvUtil {

class ContextMenuMapViewContext : public ContextBase, public NorvCore::IPopupMenuMapViewContext {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return ContextBase::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return ContextBase::AddRef(); }
    ULONG Release() override { return ContextBase::Release(); }

    // E_POINTER for a null out; S_FALSE with null when the point is not set.
    HRESULT get_ScreenPos(NorvCore::IDevPoint** out) override;
    HRESULT get_ClientPos(NorvCore::IDevPoint** out) override;
    HRESULT get_MapPos(NorvCore::IMapPoint** out) override;

protected:
    friend NorvCore::IPopupMenuMapViewContext* CreateContextMenuMapViewContext(
        NorvCore::IDevPoint*, NorvCore::IDevPoint*, NorvCore::IMapPoint*);
    ContextMenuMapViewContext(NorvCore::IDevPoint* screen, NorvCore::IDevPoint* client,
                              NorvCore::IMapPoint* map)
        : screen_(screen), client_(client), map_(map) {}
    bool query_extra(REFIID iid, void** out) override;

private:
    NorvCore::IDevPointPtr screen_, client_;
    NorvCore::IMapPointPtr map_;
};

// A new context (each point may be null) with one reference for the caller;
// throws _com_error(E_OUTOFMEMORY).
NorvCore::IPopupMenuMapViewContext* CreateContextMenuMapViewContext(NorvCore::IDevPoint* screen,
                                                                    NorvCore::IDevPoint* client,
                                                                    NorvCore::IMapPoint* map);

}  // namespace NorvUtil
