// The maker's addresses shown by the shell's dialogs: the web site, the
// developers' mail, the update site and the plug-in catalogue.  Addresses
// of the reserved ".example" domain until the maker's own are set here.
#pragma once

namespace NorvShell {

inline constexpr char16_t kMakerSiteText[] = u"www.velloran.example";
inline constexpr char16_t kMakerSiteUrl[] = u"https://www.velloran.example/";
inline constexpr char16_t kDevelopersMailText[] = u"norv@velloran.example";
inline constexpr char16_t kDevelopersMailUrl[] = u"mailto:norv@velloran.example";
inline constexpr char16_t kUpdateSiteUrl[] = u"https://www.velloran.example/update/";
inline constexpr char16_t kPluginsSiteText[] = u"www.velloran.example/plugins";
inline constexpr char16_t kPluginsSiteUrl[] = u"https://www.velloran.example/plugins/";

}  // namespace NorvShell
