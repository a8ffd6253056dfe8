/*
 * Appends controllers to the result list and counts those that are not flagged as non-countable.
 */
#include "directory/directory_result_list.h"

#include <stdexcept>

namespace NorvDirectory {

void DirectoryResultList::Add(NorvCore::IDirectoryViewCellController* controller) {
    if (!controller) throw std::invalid_argument("invalid controller");
    controllers_.emplace_back(controller);
    bool countable = true;
    // A controller without the property interface, or whose flags cannot be read, is counted.
    try {
        NorvCore::IDirectoryViewCellControllerPropPtr prop(controller);
        int32_t flags = 0;
        if (prop && SUCCEEDED(prop->get_Flags(&flags)) &&
            (flags & NorvCore::DirectoryViewCellControllerFlagNonCountable))
            countable = false;
    } catch (...) {
    }
    if (countable) ++countable_;
}

}  // namespace NorvDirectory
