// norv-mkhelp: writes the program's help file.
//   norv-mkhelp --title TITLE --default TOPIC OUT.chm PAGE...
// Each page goes into the help file under its own file name ("/karto.htm").
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/citywriter/chm_writer.h"

namespace {

// Packs pages into one help file held in memory. main sorts the arguments into options, an output
// path and pages, reads every page through read_file, and hands them to chm_file in command-line
// order. The output is opened only after that succeeds, so an unreadable page leaves an existing
// file as it was.
int usage() {
    std::cerr << "usage: norv-mkhelp --title TITLE --default TOPIC OUT.chm PAGE...\n";
    return 1;
}

bool read_file(const std::string& path, citywriter::bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Reaching the end of the file does not set bad(), so an empty page counts as read.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    citywriter::chm_options options;
    std::string out;
    std::vector<std::string> pages;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--title" && i + 1 < argc) {
            options.title = argv[++i];
        } else if (a == "--default" && i + 1 < argc) {
            options.default_topic = argv[++i];
        } else if (!a.empty() && a[0] != '-') {
            (out.empty() ? out : pages.emplace_back()) = a;
        } else {
            return usage();
        }
    }
    // The title may be omitted, the default topic may not.
    if (out.empty() || pages.empty() || options.default_topic.empty()) return usage();
    try {
        std::vector<citywriter::chm_entry> files;
        for (const std::string& page : pages) {
            citywriter::chm_entry entry;
            // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole
            // name; "help/karto.htm" becomes "/karto.htm".
            entry.path = "/" + page.substr(page.find_last_of('/') + 1);
            if (!read_file(page, entry.data)) {
                std::cerr << "error: cannot read " << page << "\n";
                return 1;
            }
            files.push_back(std::move(entry));
        }
        citywriter::bytes chm = citywriter::chm_file(files, options);
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(chm.data()), static_cast<std::streamsize>(chm.size()));
        // Stream errors persist, so this one test also catches a failed open or write.
        if (!file.flush()) {
            std::cerr << "error: cannot write " << out << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
