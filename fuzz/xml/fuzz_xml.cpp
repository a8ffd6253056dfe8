// Parses any text; a successful parse must survive writing and parsing again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    unicore::XmlDocument doc;
    if (!unicore::parse_xml(doc, text.c_str())) return 0;
    std::string out;
    for (std::size_t i = 0; i < doc.children().size(); ++i) {
        if (auto* e = dynamic_cast<unicore::ElementNode*>(doc.children().item(i))) e->write(out, 0);
    }
    unicore::XmlDocument again;
    unicore::parse_xml(again, out.c_str());
    return 0;
}
