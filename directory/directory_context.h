// What the directory pane and the criteria line need of their city window.
// The per-city context and the frame are built above this folder; the city
// window implements this interface and hands it to both.
#pragma once

#include "platform/win32/message_pump.h"

class NorvPaintManager;

namespace NorvData {
class base_file;
}

namespace NorvDirectory {

class DirectoryCollection;
class NorvCriteriaView;

class DirectoryCityContext {
public:
    virtual ~DirectoryCityContext() = default;
    // The open city file; never null.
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
};

}  // namespace NorvDirectory
