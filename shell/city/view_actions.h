// The shared actions of a city window: what cards, map objects, banners and
// splashes ask the window to do.
//
// This is its first form: the advertising articles, which go to the help
// service.  Searches, transport, web and mail links, command icons and
// banners come with the window's directories and map.  Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace NorvShell {

class BaseViewThreadContext;

class BaseViewActions {
public:
    explicit BaseViewActions(BaseViewThreadContext& context) : context_(context) {}

    // Opens the article `topic` of the city file's help file `file` (an
    // advertisement file id; 0: the program's own help).
    void ShowChmTopic(std::uint32_t file, const std::u16string& topic);

private:
    BaseViewThreadContext& context_;
};

}  // namespace NorvShell
