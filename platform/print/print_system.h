// Printers and the spooler: the destinations of the CUPS server (libcups,
// the server of CUPS_SERVER or the system's), their papers with the
// unprintable borders, the default printer, and jobs; besides them a
// printer that writes the document into a PDF file, as Linux print dialogs
// offer.
//
// A printer DC is a PDF surface of the whole sheet at a fixed resolution
// (kDeviceDpi), so that layouts keep whole device units; a document is
// written into a private temporary file page by page and goes to the
// spooler (or to the chosen file) when it ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace platform_print {

constexpr int kDeviceDpi = 300;
// The name of the printer that writes PDF files (not a CUPS destination).
constexpr const char* kFilePrinter = "Печать в файл PDF";

struct paper {
    std::string id;           // the spooler's media name ("iso_a4_210x297mm", "A4")
    std::u16string name;      // shown to the user
    int width = 0, height = 0;  // hundredths of a millimetre, portrait
    RECT margins{0, 0, 0, 0};   // the unprintable border, hundredths of a millimetre
};

struct printer {
    std::string name;
    bool is_default = false;
    bool to_file = false;
    std::vector<paper> papers;
    std::string default_paper;  // an id of papers
};

// What a job prints with (the "device mode").
struct device_mode {
    std::string printer;
    std::string paper;     // an id of the printer's papers
    int orientation = 1;   // 1 portrait, 2 landscape
    std::string file;      // the PDF file of the file printer
};

// The standard papers: A4, A3 and Letter (no border).
const std::vector<paper>& standard_papers();
// The paper of an id among a printer's (or the standard ones); null when none.
const paper* find_paper(const printer& p, const std::string& id);

// The spooler's destinations (those it answers within its timeout), then
// the file printer; at most 256 destinations and 256 papers each.
std::vector<printer> list_printers();
// True when the spooler has at least one destination.
bool spooler_has_printers();
// The spooler's default destination, else its first one, else the file
// printer.
printer default_printer();
// The printer of a name from a fresh list (false when it is gone).
bool find_printer(const std::string& name, printer* out);

// A DC of the sheet for measuring (nothing is printed); delete it with
// delete_dc.
HDC create_info_dc(const paper& paper, int orientation);
void delete_dc(HDC dc);
// The unprintable border of a printer DC made here, in hundredths of a
// millimetre (zero for any other DC).
RECT physical_margins(HDC dc);

// A document in the making.
class document {
public:
    // Null with the reason when the printer is unknown, the paper is not
    // usable or the temporary file cannot be made.
    static std::unique_ptr<document> start(const device_mode& mode, const std::u16string& title,
                                           std::string* error);
    ~document();
    document(const document&) = delete;
    document& operator=(const document&) = delete;

    HDC dc() const { return dc_; }
    bool start_page();
    bool end_page();
    // Completes the PDF and hands it to the spooler (or writes the chosen
    // file); false with the reason when that fails.  job_id: the spooler's.
    bool finish(std::string* error, int* job_id = nullptr);
    // Drops the document.
    void abort();

private:
    document() = default;
    device_mode mode_;
    printer printer_;
    std::u16string title_;
    std::string temp_;
    HDC dc_ = nullptr;
    bool done_ = false;
};

}  // namespace platform_print
