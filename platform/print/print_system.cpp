#include "platform/print/print_system.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/gdi/surfaces.h"
#include "platform/shell/private_random.h"
#include "platform/shell/temp_files.h"
#include "util/utf8.h"

namespace platform_print {

namespace {

constexpr int kMaxDestinations = 256;
constexpr int kMaxPapers = 256;
// Papers larger than this (a side in hundredths of a millimetre) are not
// offered: 2 m.
constexpr int kMaxPaperSide = 200000;

std::mutex g_dcs_mutex;
std::map<HDC, RECT>& dc_margins() {
    static std::map<HDC, RECT> m;
    return m;
}

std::u16string widen(const std::string& s) { return unicore::from_utf8(s); }

bool usable(const paper& p) {
    return p.width > 0 && p.height > 0 && p.width <= kMaxPaperSide && p.height <= kMaxPaperSide &&
           p.margins.left >= 0 && p.margins.right >= 0 && p.margins.top >= 0 &&
           p.margins.bottom >= 0 && p.margins.left + p.margins.right < p.width &&
           p.margins.top + p.margins.bottom < p.height;
}

printer file_printer() {
    printer p;
    p.name = kFilePrinter;
    p.to_file = true;
    p.papers = standard_papers();
    p.default_paper = p.papers.front().id;
    return p;
}

printer from_dest(cups_dest_t* dest) {
    printer p;
    p.name = dest->name ? dest->name : "";
    p.is_default = dest->is_default != 0;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        int count = std::min(cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info,
                                                   CUPS_MEDIA_FLAGS_DEFAULT),
                             kMaxPapers);
        for (int i = 0; i < count; ++i) {
            cups_size_t size{};
            if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT,
                                         &size))
                continue;
            paper q;
            q.id = size.media;
            const char* shown =
                cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
            q.name = widen(shown ? shown : size.media);
            q.width = size.width;
            q.height = size.length;
            q.margins = RECT{size.left, size.top, size.right, size.bottom};
            if (usable(q)) p.papers.push_back(q);
        }
        cups_size_t def{};
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &def))
            p.default_paper = def.media;
        cupsFreeDestInfo(info);
    }
    // A queue that tells no papers (a raw queue) prints on the standard ones.
    if (p.papers.empty()) p.papers = standard_papers();
    if (!find_paper(p, p.default_paper)) p.default_paper = p.papers.front().id;
    return p;
}

std::vector<printer> spooler_printers() {
    std::vector<printer> out;
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n && i < kMaxDestinations; ++i)
        if (dests[i].instance == nullptr) out.push_back(from_dest(&dests[i]));
    cupsFreeDests(n, dests);
    return out;
}

// A new private temporary file for a document.
std::string new_temp_pdf(std::string* error) {
    std::string folder = platform::private_temp_folder();
    if (folder.empty()) {
        *error = "no private temporary folder";
        return {};
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "print-%08x.pdf",
                      static_cast<unsigned>(platform::random_uniform(0, UINT32_MAX)));
        std::string path = folder + name;
        if (platform::create_new_file(path)) return path;
    }
    *error = "cannot create a temporary file";
    return {};
}

HDC make_dc(const std::string& path, const paper& p, int orientation) {
    bool landscape = orientation == 2;
    double w = (landscape ? p.height : p.width) / 100.0;
    double h = (landscape ? p.width : p.height) / 100.0;
    HDC dc = gdi::CreatePrinterDC(path, w, h, kDeviceDpi);
    if (!dc) return nullptr;
    RECT m = p.margins;
    if (landscape) m = RECT{p.margins.top, p.margins.right, p.margins.bottom, p.margins.left};
    std::lock_guard<std::mutex> lock(g_dcs_mutex);
    dc_margins()[dc] = m;
    return dc;
}

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) {
        *error = "cannot read the printed document";
        return false;
    }
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        *error = "cannot write " + to;
        return false;
    }
    char buf[65536];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) ok = false;
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) *error = "cannot write " + to;
    return ok;
}

}  // namespace

const std::vector<paper>& standard_papers() {
    static const std::vector<paper> papers = {
        {"iso_a4_210x297mm", u"A4", 21000, 29700, {0, 0, 0, 0}},
        {"iso_a3_297x420mm", u"A3", 29700, 42000, {0, 0, 0, 0}},
        {"na_letter_8.5x11in", u"Letter", 21590, 27940, {0, 0, 0, 0}},
    };
    return papers;
}

const paper* find_paper(const printer& p, const std::string& id) {
    for (const paper& q : p.papers)
        if (q.id == id) return &q;
    return nullptr;
}

std::vector<printer> list_printers() {
    std::vector<printer> out = spooler_printers();
    out.push_back(file_printer());
    return out;
}

bool spooler_has_printers() {
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cupsFreeDests(n, dests);
    return n > 0;
}

printer default_printer() {
    std::vector<printer> all = spooler_printers();
    for (const printer& p : all)
        if (p.is_default) return p;
    if (!all.empty()) return all.front();
    return file_printer();
}

bool find_printer(const std::string& name, printer* out) {
    if (name == kFilePrinter) {
        *out = file_printer();
        return true;
    }
    for (const printer& p : spooler_printers())
        if (p.name == name) {
            *out = p;
            return true;
        }
    return false;
}

HDC create_info_dc(const paper& p, int orientation) {
    if (!usable(p)) return nullptr;
    std::string error;
    std::string path = new_temp_pdf(&error);
    if (path.empty()) return nullptr;
    HDC dc = make_dc(path, p, orientation);
    // The surface keeps the open file; nothing is ever written to it.
    ::unlink(path.c_str());
    return dc;
}

void delete_dc(HDC dc) {
    if (!dc) return;
    {
        std::lock_guard<std::mutex> lock(g_dcs_mutex);
        dc_margins().erase(dc);
    }
    DeleteDC(dc);
}

RECT physical_margins(HDC dc) {
    std::lock_guard<std::mutex> lock(g_dcs_mutex);
    auto it = dc_margins().find(dc);
    return it == dc_margins().end() ? RECT{0, 0, 0, 0} : it->second;
}

std::unique_ptr<document> document::start(const device_mode& mode, const std::u16string& title,
                                          std::string* error) {
    std::unique_ptr<document> d(new document);
    d->mode_ = mode;
    d->title_ = title;
    if (!find_printer(mode.printer, &d->printer_)) {
        *error = "the printer \"" + mode.printer + "\" is not available";
        return nullptr;
    }
    if (d->printer_.to_file && mode.file.empty()) {
        *error = "no file to print into";
        return nullptr;
    }
    const paper* p = find_paper(d->printer_, mode.paper);
    if (!p) p = find_paper(d->printer_, d->printer_.default_paper);
    if (!p || !usable(*p)) {
        *error = "the paper is not usable";
        return nullptr;
    }
    d->mode_.paper = p->id;
    d->temp_ = new_temp_pdf(error);
    if (d->temp_.empty()) return nullptr;
    d->dc_ = make_dc(d->temp_, *p, mode.orientation);
    if (!d->dc_) {
        ::unlink(d->temp_.c_str());
        *error = "cannot create the printer's page";
        return nullptr;
    }
    gdi::StartDoc(d->dc_);
    return d;
}

document::~document() {
    if (!done_) abort();
}

bool document::start_page() { return dc_ && gdi::StartPage(dc_) > 0; }
bool document::end_page() { return dc_ && gdi::EndPage(dc_) > 0; }

bool document::finish(std::string* error, int* job_id) {
    if (done_ || !dc_) return false;
    gdi::EndDoc(dc_);
    delete_dc(dc_);
    dc_ = nullptr;
    done_ = true;
    bool ok;
    if (printer_.to_file) {
        ok = copy_file(temp_, mode_.file, error);
    } else {
        // The printer may have gone while the pages were made.
        cups_option_t* options = nullptr;
        int n = 0;
        n = cupsAddOption("media", mode_.paper.c_str(), n, &options);
        n = cupsAddOption("orientation-requested", mode_.orientation == 2 ? "4" : "3", n, &options);
        std::string title = unicore::to_utf8(title_);
        int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer_.name.c_str(), temp_.c_str(),
                                title.c_str(), n, options);
        cupsFreeOptions(n, options);
        ok = id > 0;
        if (ok && job_id) *job_id = id;
        if (!ok) {
            const char* why = cupsLastErrorString();
            *error = "the printer \"" + printer_.name + "\" did not take the document" +
                     (why && *why ? std::string(": ") + why : std::string());
        }
    }
    ::unlink(temp_.c_str());
    return ok;
}

void document::abort() {
    if (done_) return;
    done_ = true;
    if (dc_) {
        gdi::EndDoc(dc_);
        delete_dc(dc_);
        dc_ = nullptr;
    }
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

}  // namespace platform_print
