/*
 * Keeps one choice of printer, paper, orientation and margins and turns it into device units for a
 * given DC. A setter checks its input first, stores it, and then tells the registered frames,
 * while a refused or unchanged value tells nobody. Paper and orientation can be changed only once
 * EnsurePrinter or SetDeviceMode has chosen a printer; margins can be set without one. The mutex
 * is not recursive, so the setters leave its scope before they notify.
 */
#include "print/printer_settings.h"

#include <algorithm>
#include <stdexcept>

namespace NorvPrint {

const MarginPreset PrinterSettings::kPresets[4] = {
    {{3000, 2000, 1500, 2000}, 527},
    {{1270, 1270, 1270, 1270}, 528},
    {{1910, 2540, 1910, 2540}, 529},
    {{2540, 5080, 2540, 5080}, 530},
};

int PrinterSettings::FindPreset(const RECT& m) {
    // All four sides must match: 1270 on each side gives index 1, but 1271 on one of them gives
    // -1.
    for (int i = 0; i < 4; ++i)
        if (EqualRect(&kPresets[i].margins, &m)) return i;
    return -1;
}

PrinterSettings& PrinterSettings::Get() {
    static PrinterSettings settings;
    return settings;
}

PrinterSettings::PrinterSettings() = default;

bool PrinterSettings::IsPrinterAvailable() {
    if (platform_print::spooler_has_printers() || file_printer_) return true;
    // The query has a side effect: with no printer left, the chosen one is dropped as well.
    ReleasePrinter();
    return false;
}

bool PrinterSettings::EnsurePrinter() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A printer already chosen is kept, even if the system default has changed since.
    if (has_printer_) return true;
    platform_print::printer p = platform_print::default_printer();
    if (p.to_file && !file_printer_) return false;
    printer_ = p;
    mode_ = platform_print::device_mode{};
    mode_.printer = p.name;
    mode_.paper = p.default_paper;
    mode_.orientation = 1;
    has_printer_ = true;
    return true;
}

void PrinterSettings::ReleasePrinter() {
    // Takes the mutex itself, so it must not be called with the lock held. The margins survive the
    // release.
    std::lock_guard<std::mutex> lock(mutex_);
    has_printer_ = false;
    printer_ = platform_print::printer{};
    mode_ = platform_print::device_mode{};
}

platform_print::device_mode PrinterSettings::GetDeviceMode() const { return mode_; }

bool PrinterSettings::SetDeviceMode(const platform_print::device_mode& mode) {
    platform_print::printer p;
    // Both checks come before any change, so a refusal leaves the previous printer and mode in
    // place.
    if (!platform_print::find_printer(mode.printer, &p)) return false;
    if (p.to_file && !file_printer_) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        printer_ = p;
        mode_ = mode;
        // Paper this printer does not have falls back to its default, and any orientation other
        // than 2 becomes 1.
        if (!platform_print::find_paper(p, mode_.paper)) mode_.paper = p.default_paper;
        if (mode_.orientation != 2) mode_.orientation = 1;
        has_printer_ = true;
    }
    // The lock has ended with the block above, so a frame can call CreatePrinterIC from its
    // callback without blocking on the mutex.
    NotifyFrames();
    return true;
}

HDC PrinterSettings::CreatePrinterIC() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_printer_) return nullptr;
    const platform_print::paper* p = platform_print::find_paper(printer_, mode_.paper);
    return p ? platform_print::create_info_dc(*p, mode_.orientation) : nullptr;
}

bool PrinterSettings::SetMargins(const RECT& m) {
    if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0) return false;
    if (has_printer_) {
        const platform_print::paper* p = platform_print::find_paper(printer_, mode_.paper);
        if (p) {
            // Orientation 2 swaps the sides. For A4, 21000 by 29700, left and right may add up to
            // 20000 upright and to 28700 in landscape. The sums are 64-bit so that huge margins
            // cannot overflow.
            const bool land = mode_.orientation == 2;
            const int w = land ? p->height : p->width, h = land ? p->width : p->height;
            // At least a centimetre of the sheet stays printable.
            if (int64_t(m.left) + m.right > w - 1000 || int64_t(m.top) + m.bottom > h - 1000)
                return false;
        }
    }
    // Equal margins count as success but cause no new layout.
    if (EqualRect(&m, &margins_)) return true;
    margins_ = m;
    NotifyFrames();
    return true;
}

void PrinterSettings::SetOrientation(int orientation) {
    if (!has_printer_ || (orientation != 1 && orientation != 2) || orientation == mode_.orientation)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_.orientation = orientation;
    }
    NotifyFrames();
}

void PrinterSettings::SetPaperSize(const std::string& id) {
    if (!has_printer_ || id == mode_.paper || !platform_print::find_paper(printer_, id)) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_.paper = id;
    }
    NotifyFrames();
}

RECT PrinterSettings::GetPhysicalMargins(HDC dc) {
    if (dc) return platform_print::physical_margins(dc);
    // The measuring DC is made just for this query and deleted before returning.
    HDC ic = CreatePrinterIC();
    if (!ic) throw std::runtime_error("Calc margins: printer is not defined");
    RECT m = platform_print::physical_margins(ic);
    platform_print::delete_dc(ic);
    return m;
}

RECT PrinterSettings::GetPrintableRect(HDC dc) {
    RECT p = GetPhysicalMargins(dc);
    // There are 2540 hundredths of a millimetre to an inch: a margin of 1270 at 600 dpi is 300
    // device units. A resolution reported as 0 counts as 1.
    const int x = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)),
              y = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    // The DC is the whole sheet: each edge lies at the larger of the margin
    // and the unprintable border.
    RECT r{MulDiv(std::max(margins_.left, p.left), x, 2540),
           MulDiv(std::max(margins_.top, p.top), y, 2540),
           GetDeviceCaps(dc, HORZRES) - MulDiv(std::max(margins_.right, p.right), x, 2540),
           GetDeviceCaps(dc, VERTRES) - MulDiv(std::max(margins_.bottom, p.bottom), y, 2540)};
    // Margins larger than the sheet leave an empty area, not a reversed one.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void PrinterSettings::AddFrame(IPrintSettingsListener* frame) {
    // A frame is listed once however often it is added, so it gets one call per change. The list
    // does not own its frames, so they must remove themselves before they are destroyed.
    if (frame && std::find(frames_.begin(), frames_.end(), frame) == frames_.end())
        frames_.push_back(frame);
}

void PrinterSettings::RemoveFrame(IPrintSettingsListener* frame) {
    frames_.erase(std::remove(frames_.begin(), frames_.end(), frame), frames_.end());
}

void PrinterSettings::NotifyFrames() {
    // Loops over a copy because a callback may add or remove frames, which would invalidate
    // iterators into frames_.
    std::vector<IPrintSettingsListener*> frames = frames_;
    for (IPrintSettingsListener* f : frames) f->OnPrinterChanged();
}

}  // namespace NorvPrint
