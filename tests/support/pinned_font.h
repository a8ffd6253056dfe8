// One bundled font for the tests that compare pictures: fontconfig is given
// a private configuration that knows only tests/support/fonts (Liberation
// Sans, SIL Open Font License, from Debian's fonts-liberation2), so every
// face a test asks for is drawn with that file whatever fonts the machine
// has.  Bold is synthesised by the rule in the configuration.
//
// Call pin_bundled_font() before anything draws text, for example from a
// static initialiser of the test program:
//   static const bool pinned = norv_test::pin_bundled_font();
// Child processes (the tools a test runs) inherit the setting.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace norv_test {

inline std::string bundled_font_dir() {
    const char* src = getenv("NORV_SOURCE_DIR");
    std::filesystem::path base = src && *src ? std::filesystem::path(src) / "tests" / "support"
                                             : std::filesystem::path(__FILE__).parent_path();
    return (base / "fonts").string();
}

inline bool pin_bundled_font() {
    std::string dir = bundled_font_dir();
    if (!std::filesystem::exists(std::filesystem::path(dir) / "LiberationSans-Regular.ttf"))
        return false;
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/norv-font-XXXXXX";
    if (!mkdtemp(folder.data())) return false;
    // The private folder goes when the test program ends.
    static struct remover {
        std::string path;
        ~remover() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } cleanup;
    cleanup.path = folder;
    std::string conf = folder + "/fonts.conf";
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        << "  <dir>" << dir << "</dir>\n"
        << "  <cachedir>" << folder << "/cache</cachedir>\n"
        << "  <match target=\"font\">\n"
        << "    <edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>\n"
        << "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
        << "  </match>\n"
        << "  <match target=\"font\">\n"
        << "    <test target=\"pattern\" name=\"weight\" compare=\"more_eq\"><const>bold</const>"
        << "</test>\n"
        << "    <test target=\"font\" name=\"weight\" compare=\"less_eq\"><const>medium</const>"
        << "</test>\n"
        << "    <edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>\n"
        << "  </match>\n"
        << "</fontconfig>\n";
    out.close();
    if (!out) return false;
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    return true;
}

}  // namespace norv_test
