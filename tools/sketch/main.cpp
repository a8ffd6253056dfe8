// norv-sketch: the drawing-layer plug-in's import and export from the command
// line.
//   norv-sketch read FILE         the layer document of FILE (.kml or .kmz) as
//                                 the layers panel imports it, one object a line
//   norv-sketch convert IN OUT    imports IN, exports the imported folder's
//                                 content to OUT (.kml or .kmz)
// Errors: "error: <text>" on standard error and status 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sketchlayer/file_safety.h"
#include "sketchlayer/layer_document.h"
#include "sketchlayer/tree_text.h"

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    return 1;
}

int usage() {
    return fail("usage: norv-sketch read FILE | norv-sketch convert IN OUT");
}

std::string absolute(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return p;
    return std::string(cwd) + "/" + p;
}

// The import's resources go to a private folder that goes with the process.
struct Import {
    sketch::PrivateTempFolder resources;
    sketch::TUIDocument doc{"norv-sketch"};
    sketch::TUIFolder* folder = nullptr;
    std::string error;

    bool run(const std::string& in) {
        if (resources.path().empty()) {
            error = "cannot create a temporary folder";
            return false;
        }
        doc.parser().set_base_folder(resources.path());
        doc.parser().set_resource_subfolder("files");
        std::string path = absolute(in);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            error = in + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = in + ": not a regular file";
            return false;
        }
        folder = doc.ImportFile(path);
        if (!folder) {
            error = in + ": " + doc.error();
            return false;
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "read" && argc == 3) {
        Import im;
        if (!im.run(argv[2])) return fail(im.error);
        std::string out;
        sketch::describe_tree(im.folder, 0, out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (cmd == "convert" && argc == 4) {
        Import im;
        if (!im.run(argv[2])) return fail(im.error);
        std::string out = absolute(argv[3]);
        if (!im.doc.ExportContent(out, im.folder)) return fail(argv[3] + std::string(": ") + im.doc.error());
        return 0;
    }
    return usage();
}
