/*
 * Turns the choices of the print and page-setup dialogs into printer settings and printed pages.
 * ParsePageRanges can fill the ranges a PrintDialogResult carries; RunPrintDialogResult applies
 * the device mode, lays the drawer out if needed and runs one PrintJob over it between
 * BeginPrinting and EndPrinting. The settings have to change first, because the layout's DC and
 * the SpoolerTarget are both made from them. Failures come back as false with a reason, which
 * PrintAndReport shows to the user.
 */
#include "print/print_flow.h"

#include "platform/shell/message_box.h"
#include "print/print_spooler.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvPrint {

namespace {

// Moves i past the digits it reads. The bound is tested after each digit, so v cannot overflow:
// 1000000 is accepted, 1000001 is not. On failure *out is untouched, though i may have moved.
bool read_number(const std::u16string& t, std::size_t& i, int* out) {
    int64_t v = 0;
    std::size_t start = i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
        v = v * 10 + (t[i] - u'0');
        if (v > 1000000) return false;
        ++i;
    }
    if (i == start) return false;
    *out = static_cast<int>(v);
    return true;
}

void skip_spaces(const std::u16string& t, std::size_t& i) {
    while (i < t.size() && t[i] == u' ') ++i;
}

}  // namespace

// With max_page 10, "1-3, 5, 8-" gives 1 to 3, 5 to 5 and 8 to 10. A separator may end the text,
// since the loop then just stops, but two in a row fail for want of a number between them. On
// failure *out can still hold the ranges read so far, so the return value has to be checked first.
bool ParsePageRanges(const std::u16string& t, int max_page, std::vector<PageRange>* out,
                     std::string* error) {
    out->clear();
    std::size_t i = 0;
    skip_spaces(t, i);
    if (i == t.size()) {
        *error = "no pages given";
        return false;
    }
    while (i < t.size()) {
        PageRange r;
        if (!read_number(t, i, &r.from) || r.from < 1) {
            *error = "not a page number";
            return false;
        }
        r.to = r.from;
        skip_spaces(t, i);
        if (i < t.size() && t[i] == u'-') {
            ++i;
            skip_spaces(t, i);
            if (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
                if (!read_number(t, i, &r.to)) {
                    *error = "not a page number";
                    return false;
                }
            } else {
                // An open range that starts past the end becomes a single page: "12-" with
                // max_page 10 gives 12 to 12, not a range running backwards.
                r.to = std::max(max_page, r.from);
            }
        }
        if (static_cast<int>(out->size()) == PrintJob::kMaxRanges) {
            *error = "more than " + std::to_string(PrintJob::kMaxRanges) + " page ranges";
            return false;
        }
        out->push_back(r);
        skip_spaces(t, i);
        if (i < t.size()) {
            if (t[i] != u',' && t[i] != u';') {
                *error = "not a page range";
                return false;
            }
            ++i;
            skip_spaces(t, i);
        }
    }
    return true;
}

bool RunPrintDialogResult(PrinterSettings& settings, NorvPrintDrawer& drawer,
                          const PrintDialogResult& result, int current_page, std::string* error) {
    if (result.action == PrintDialogResult::Action::Cancel) return true;
    if (!settings.SetDeviceMode(result.mode)) {
        *error = "the printer \"" + result.mode.printer + "\" is not available";
        return false;
    }
    // Apply ends here, with the settings changed and nothing laid out or printed.
    if (result.action != PrintDialogResult::Action::Print) return true;
    // The page count of the settings just applied.
    if (!drawer.IsLaidOut()) {
        HDC ic = settings.CreatePrinterIC();
        if (!ic) {
            *error = "the printer's paper is not usable";
            return false;
        }
        // The information context serves the layout alone and is deleted before the job starts.
        drawer.Layout(ic);
        platform_print::delete_dc(ic);
    }
    SpoolerTarget target(settings.GetDeviceMode());
    PrintJob job;
    const std::u16string name = unicore::load_resource_string(174);
    drawer.BeginPrinting();
    bool ok;
    // A std::exception becomes ok = false here, so that EndPrinting below still runs and balances
    // BeginPrinting.
    try {
        switch (result.pages) {
            case PrintDialogResult::Pages::Current:
                ok = job.StartPrintJob(&target, &drawer, name, current_page, current_page,
                                       result.copies, result.collate);
                break;
            case PrintDialogResult::Pages::Ranges:
                ok = job.StartPrintJob(&target, &drawer, name, result.ranges, result.copies,
                                       result.collate);
                break;
            default:
                // A page count of 0 still asks for page 1 to 1, not for the backward range 1 to 0.
                ok = job.StartPrintJob(&target, &drawer, name, 1, std::max(1, drawer.GetPageCount()),
                                       result.copies, result.collate);
        }
    } catch (const std::exception& e) {
        ok = false;
        *error = e.what();
    }
    drawer.EndPrinting();
    // A reason already in *error, such as the exception's text, is kept. The caller therefore
    // passes an empty string in, or the job's own reason would not be stored.
    if (!ok && error->empty()) *error = job.GetError().empty() ? "printing failed" : job.GetError();
    return ok;
}

bool PrintAndReport(PrinterSettings& settings, NorvPrintDrawer& drawer,
                    const PrintDialogResult& result, int current_page, void* owner) {
    std::string error;
    if (RunPrintDialogResult(settings, drawer, result, current_page, &error)) return true;
    platform::message_box(unicore::to_utf8(unicore::load_resource_string(174)),
                          "Не удалось напечатать: " + error,
                          platform::MB_OK | platform::MB_ICONERROR, owner);
    return false;
}

bool ApplyPageSetup(PrinterSettings& settings, const platform_print::device_mode& mode,
                    const RECT& margins, std::string* error) {
    // Saved before the first change: the new paper has to be set before the margins can be checked
    // against it, so a refusal of the margins comes too late to leave the mode alone.
    const RECT before = settings.GetMargins();
    const platform_print::device_mode old_mode = settings.GetDeviceMode();
    const bool had = settings.HasPrinter();
    if (!settings.SetDeviceMode(mode)) {
        *error = "the printer \"" + mode.printer + "\" is not available";
        return false;
    }
    RECT rounded{PrinterSettings::RoundMargin(margins.left), PrinterSettings::RoundMargin(margins.top),
                 PrinterSettings::RoundMargin(margins.right),
                 PrinterSettings::RoundMargin(margins.bottom)};
    if (!settings.SetMargins(rounded)) {
        // The old paper goes back before the old margins, so that these are checked against the
        // paper they belonged to.
        if (had) settings.SetDeviceMode(old_mode);
        settings.SetMargins(before);
        *error = "the margins leave no room on the paper";
        return false;
    }
    return true;
}

}  // namespace NorvPrint
