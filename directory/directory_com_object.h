// DirectoryCOMObject: the directory pane as the object model shows it, as
// IDirectoryCollection (directories of plug-ins, the active directory, a
// search, the current search) and as ICustomPageCollection (plug-ins' own
// pages) over one DirectoryCollection.  When the pane goes, the object's
// content is cleared and every method answers E_FAIL (E_POINTER for a null
// out-pointer first).
#pragma once

#include "api/com_wrapper.h"

namespace NorvDirectory {

class DirectoryCollection;

// A new object with one reference for the caller.
NorvPrivate::ICOMWrapper* CreateDirectoryCOMObject(DirectoryCollection* collection);

}  // namespace NorvDirectory
