// What the search groups and fields need of their city window, beside the
// ribbon: the city data, the directory pane, the window's delayed search,
// the frame's message loop and the map.
#pragma once

#include <memory>

#include "directory/delayed_search.h"
#include "directory/directory_collection.h"
#include "platform/win32/message_pump.h"

namespace NorvData {
class base_file;
}
namespace NorvMap {
class MapView;
}

namespace NorvSearch {

class SearchContext {
public:
    virtual ~SearchContext() = default;
    // Null while the window has no city data.
    virtual NorvData::base_file* GetBaseFile() = 0;
    // Null while the window has no directory pane.
    virtual NorvDirectory::DirectoryCollection* GetDirectoryCollection() = 0;
    // Runs the search from the window's next idle pass (one search waits at
    // most; a later post replaces it); a search whose owner is gone by then
    // does not run.
    virtual void PostDelayedSearch(std::weak_ptr<NorvDirectory::DelayedSearch> search) = 0;
    // The frame's message loop, null when there is none.
    virtual message_pump* GetMessageLoop() = 0;
    // The map of the window, null when it has none.
    virtual NorvMap::MapView* GetMapView() { return nullptr; }
};

}  // namespace NorvSearch
