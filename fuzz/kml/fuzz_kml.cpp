// Imports any bytes as a KML or KMZ file into the layer document; what it
// reads must export and import again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sketchlayer/file_safety.h"
#include "sketchlayer/layer_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sketch::PrivateTempFolder tmp;
    if (tmp.path().empty()) return 0;
    const std::string in = tmp.path() + "/in.kml";
    const std::string out = tmp.path() + "/out.kml";
    ::unlink(in.c_str());
    std::string why;
    if (!sketch::write_new_file(in, std::string(reinterpret_cast<const char*>(data), size), why)) return 0;
    sketch::TUIDocument doc("fuzz");
    doc.parser().set_base_folder(tmp.path());
    sketch::TUIFolder* f = doc.ImportFile(in);
    if (!f) return 0;
    if (!doc.ExportContent(out, f)) std::abort();
    sketch::TUIDocument again("fuzz");
    again.parser().set_base_folder(tmp.path());
    if (!again.ImportFile(out)) std::abort();
    return 0;
}
