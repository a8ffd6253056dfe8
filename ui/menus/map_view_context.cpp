/*
 * Holds the positions of one click on the map for its context menu: the three getters share
 * give(), which hands out counted references, query_extra() adds this class's own interface to the
 * base's query, and the free function at the end makes the object.
 */
#include "ui/menus/map_view_context.h"

#include <new>

namespace NorvUtil {
namespace {

template <class I>
HRESULT give(const _com_ptr_t<I>& held, I** out) {
    if (!out) return E_POINTER;
    *out = held.GetInterfacePtr();
    // S_FALSE passes SUCCEEDED, so a caller must also test the pointer before using it.
    if (!*out) return S_FALSE;
    (*out)->AddRef();
    return S_OK;
}

}  // namespace

HRESULT ContextMenuMapViewContext::get_ScreenPos(NorvCore::IDevPoint** out) {
    return give(screen_, out);
}

HRESULT ContextMenuMapViewContext::get_ClientPos(NorvCore::IDevPoint** out) {
    return give(client_, out);
}

HRESULT ContextMenuMapViewContext::get_MapPos(NorvCore::IMapPoint** out) {
    return give(map_, out);
}

bool ContextMenuMapViewContext::query_extra(REFIID iid, void** out) {
    // The cast matters because the class has several bases: void** must receive the address of
    // this interface's own subobject.
    if (iid != NorvCore::IPopupMenuMapViewContext::iid) return false;
    *out = static_cast<NorvCore::IPopupMenuMapViewContext*>(this);
    return true;
}

NorvCore::IPopupMenuMapViewContext* CreateContextMenuMapViewContext(NorvCore::IDevPoint* screen,
                                                                    NorvCore::IDevPoint* client,
                                                                    NorvCore::IMapPoint* map) {
    ContextMenuMapViewContext* made;
    try {
        made = new ContextMenuMapViewContext(screen, client, map);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    made->AddRef();
    return made;
}

}  // namespace NorvUtil
