// The city window as the splashes see it (main thread): the city's data file
// and reference, the window's actions and help service, and whether a
// window of the process already shows a city.  The city window's context
// implements it.
#pragma once

#include <memory>
#include <string>

#include "api/base_collection.h"
#include "storage/base_file.h"

namespace NorvShell {

class BaseViewActions;
class CHelpSvc;

class SplashHost {
public:
    virtual ~SplashHost() = default;
    virtual NorvData::base_file* GetBaseFile() const = 0;
    virtual NorvCore::IBaseReference* GetBaseReference() const = 0;
    virtual BaseViewActions* GetViewActions() = 0;
    virtual std::shared_ptr<CHelpSvc> GetHelpService() = 0;
    // Whether a window of the process shows the city of that full name (the
    // start-up splash offers only the others).
    virtual bool IsCityOpen(const std::u16string& full_name) const = 0;
};

}  // namespace NorvShell
