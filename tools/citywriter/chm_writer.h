// Writer of compiled HTML help files (ITSF, version 3) with every file in
// the uncompressed content section: the header with its section table, the
// directory (ITSP header, listing chunks "PMGL" with their quick-reference
// areas, and an index chunk "PMGI" when there is more than one listing
// chunk), then the content.  Besides the given files it writes
// "::DataSpace/NameList" (one section, "Uncompressed") and "/#SYSTEM"
// (the default topic, title and language), which help viewers read first.
// The advertising articles of city files are help files of this kind
// (readers: the help service through chmlib).
#pragma once

#include <string>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct chm_entry {
    std::string path;  // "/article.htm", UTF-8, beginning with '/'
    bytes data;
};

struct chm_options {
    std::string title;           // the help window's title (ANSI bytes)
    std::string default_topic;   // "article.htm"
    uint32_t language = 0x0419;  // Russian
    uint32_t timestamp = 0;
};

// Throws std::invalid_argument for a path that does not begin with '/', is
// empty after it, repeats another or is longer than 1000 bytes.
bytes chm_file(const std::vector<chm_entry>& files, const chm_options& options);

}  // namespace citywriter
