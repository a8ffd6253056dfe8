// Addresses that documents link to outside the program.  Every link from a
// city file's or a plug-in's HTML that leaves the program goes through
// OpenExternalLink: only http, https and mailto addresses pass, and they are
// handed to the opener that the shell installs (URL opening); anything else
// (file:, javascript:, a program path, ...) is refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace NorvUtil {

using ExternalLinkOpener = std::function<void(const std::u16string& url)>;

// Installs the opener (an empty function removes it); returns the previous one.
ExternalLinkOpener SetExternalLinkOpener(ExternalLinkOpener opener);

// http://HOST..., https://HOST... or mailto:ADDRESS, at most 2048 units, no
// spaces or control characters.
bool IsAllowedExternalLink(std::u16string_view url);

// True when the address is allowed and an opener took it.
bool OpenExternalLink(const std::u16string& url);

}  // namespace NorvUtil
