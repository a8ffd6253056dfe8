// The root object of the program for code of any layer: the application
// (above) installs how the root is reached, everything below asks here.
#pragma once

#include <functional>

#include "api/norv.h"

namespace NorvShell {

using root_object_provider = std::function<NorvCore::INorvPtr()>;

// Installs the way to the root (an empty function removes it); returns the
// previous one.
root_object_provider set_root_object_provider(root_object_provider provider);

// The root object for the calling thread, or null when none can be had (or
// none is installed).  COM failures on the way are raised as _com_error.
NorvCore::INorvPtr GetRootObject();

}  // namespace NorvShell
