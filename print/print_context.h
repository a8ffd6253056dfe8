// What the print preview, the print command and the printed elements need
// of their city window.  The frame and the per-city context are built above
// this folder; the city window implements this interface (what it does not
// give answers "none").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/menus.h"
#include "map/style/raster.h"
#include "platform/win32/window_types.h"
#include "ui/menus/command_button_context.h"

class IVLMapView;
class IVLGraphic;

namespace NorvPrint {

class PrintService;
class IPrintElement;

// One card of the directory's current page as it prints.
struct PrintableCard {
    std::u16string html;                 // the card's print content
    std::shared_ptr<IImageMap> images;   // its pictures by name (may be null)
};

// The user's comment for the printout, kept HTML-escaped.
class PrintComment {
public:
    // Plain text of the user; line breaks "\r\n" (and "\n") are kept.
    void SetText(const std::u16string& plain);
    void Clear() { text_.clear(), has_ = false; }
    bool HasComment() const { return has_; }
    const std::u16string& GetCommentText() const { return text_; }

private:
    std::u16string text_;
    bool has_ = false;
};

class PrintCityContext {
public:
    virtual ~PrintCityContext() = default;
    // Icons of the program's PNG resources.
    virtual NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() = 0;
    // Switches the frame's view mode (1 standard, 2 print preview).
    virtual void SwitchViewMode(int mode) = 0;

    // The full name of the open city ("Name (month year)").
    virtual std::u16string GetCityFullName() { return {}; }
    // The cards of the directory's current page in display order, those
    // that print; false without a directory or without a current page.
    virtual bool GetPrintableCards(std::vector<PrintableCard>* cards) { return false; }
    // The description (XML) of the directory's current search.
    virtual std::u16string GetCurrentSearchDescription() { return {}; }
    // The map window's engine view (null: no map to print).
    virtual IVLMapView* GetPrintMapView() { return nullptr; }
    // The map's axes: x grows to the right with code 2, y upwards with 1.
    virtual int GetMapXAxis() { return 2; }
    virtual int GetMapYAxis() { return 1; }
    // Whether a callout's balloon lies in the map window's client area.
    virtual bool IsCalloutShown(IVLGraphic* callout) { return true; }
    // The frame's print service (made on first use; null: none).
    virtual PrintService* GetPrintService() { return nullptr; }
    // The window the print dialogs and messages belong to.
    virtual HWND GetPrintDialogOwner() { return nullptr; }
    // The frame's view mode (1 standard, 2 print preview).
    virtual int GetViewMode() { return 1; }
    // A pop-up menu of the frame's object factory (a new reference; null:
    // none).
    virtual NorvCore::IPopupMenu* CreatePopupMenu() { return nullptr; }
    // Shows the preview's current page again (what prints changed).
    virtual void RefreshPrintPreview() {}
    // An element of the printout was switched on (highlighted for a while)
    // or off.
    virtual void OnPrintElementSwitched(const IPrintElement* element, bool on) {}
};

}  // namespace NorvPrint
