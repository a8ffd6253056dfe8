// PrinterSettings: the printer, paper, orientation and margins that every
// frame of the process prints with; the printable rectangle of a DC; the
// frames whose print preview is shown, told when something changed.
//
// Margins are hundredths of a millimetre (left, top, right, bottom).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/print/print_system.h"

namespace NorvPrint {

// A frame whose preview lays out again when the printer settings change.
class IPrintSettingsListener {
public:
    virtual ~IPrintSettingsListener() = default;
    virtual void OnPrinterChanged() = 0;
};

struct MarginPreset {
    RECT margins;
    uint32_t name;  // string id
};

class PrinterSettings {
public:
    static constexpr RECT kDefaultMargins{1270, 1270, 1270, 1270};
    // Normal, narrow, middle, wide; margins that match none are custom (526).
    static const MarginPreset kPresets[4];
    static constexpr uint32_t kCustomName = 526;
    // The preset the margins equal exactly, or -1.
    static int FindPreset(const RECT& margins);

    // The process's settings.
    static PrinterSettings& Get();
    PrinterSettings();

    // True when a printer exists: a spooler destination or, our addition,
    // the file printer (unless it is switched off).
    bool IsPrinterAvailable();
    // Opens the default printer when none is chosen; false when none exists.
    bool EnsurePrinter();
    void ReleasePrinter();
    bool HasPrinter() const { return has_printer_; }
    const platform_print::printer& GetPrinter() const { return printer_; }
    platform_print::device_mode GetDeviceMode() const;
    // Chooses a printer and its settings (paper, orientation, file); false
    // when the printer does not exist.
    bool SetDeviceMode(const platform_print::device_mode& mode);
    // A measuring DC of the current printer and paper (null without one);
    // delete with platform_print::delete_dc.
    HDC CreatePrinterIC();

    RECT GetMargins() const { return margins_; }
    // Margins that leave no printable width or height are refused (false).
    bool SetMargins(const RECT& margins);
    int GetOrientation() const { return has_printer_ ? mode_.orientation : 0; }
    void SetOrientation(int orientation);
    std::string GetPaperSize() const { return has_printer_ ? mode_.paper : std::string(); }
    void SetPaperSize(const std::string& id);
    // Whether the file printer is offered (tests switch it off to stand for
    // a machine without printers).
    void SetFilePrinterOffered(bool offered) { file_printer_ = offered; }

    // The unprintable border (hundredths of a millimetre); without a DC the
    // current printer's; throws "Calc margins: printer is not defined"
    // without either.
    RECT GetPhysicalMargins(HDC dc);
    // The area of the sheet (device units) inside the margins and the
    // unprintable border.
    RECT GetPrintableRect(HDC dc);

    void AddFrame(IPrintSettingsListener* frame);
    void RemoveFrame(IPrintSettingsListener* frame);
    void NotifyFrames();

    // A margin raised to the next whole millimetre.
    static int RoundMargin(int hmm) { return hmm % 100 == 0 ? hmm : (hmm / 100 + 1) * 100; }

private:
    std::mutex mutex_;
    RECT margins_ = kDefaultMargins;
    bool has_printer_ = false;
    platform_print::printer printer_;
    platform_print::device_mode mode_;
    bool file_printer_ = true;
    std::vector<IPrintSettingsListener*> frames_;
};

}  // namespace NorvPrint
