// Opening web addresses in the user's browser without blocking the program:
// each address gets a thread of its own, which asks the browser registered
// for "http" through its DDE service and falls back to the shell's "open".
//
// This system has no DDE: the conversation is a hook that nothing installs
// in the program, so every address ends at the shell (xdg-open, see
// platform/shell/shell_execute.h, which opens only http, https and mailto).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace NorvShell {

// Returns once the address's thread has taken the request over; reports
// nothing about the outcome.
void OpenURL(const std::u16string& url, bool new_window);

// Makes OpenURL (in a new window) the opener of every outside link of the
// program's documents (NorvUtil::OpenExternalLink: help topics, dialogs,
// cards); the program does so at its start.  Removes it when on is false.
void InstallExternalLinkOpener(bool on = true);

// The work of that thread, done on the calling thread.
void OpenURLNow(const std::u16string& url, bool new_window);

// The DDE services to ask for a browser's open command (lower-cased), in
// order: "firefox", "mozilla", "netscape" for Mozilla browsers; "iexplore"
// for Internet Explorer and "msimn"; "opera"; none for anything else.
std::vector<std::u16string> BrowserDdeServices(const std::u16string& command);

// The item of the "WWW_OpenURL" request: the address in quotes, two commas
// and the window: "0" a new one, "-1" the last active one.
std::u16string DdeOpenURLItem(const std::u16string& url, bool new_window);

// One DDE request (service, topic "WWW_OpenURL", item); true when the
// browser answered with data.  Empty: no DDE (this system).
using DdeOpenURLRequest =
    std::function<bool(const std::u16string& service, const std::u16string& item)>;
DdeOpenURLRequest SetDdeOpenURLRequest(DdeOpenURLRequest request);

}  // namespace NorvShell
