// The four check boxes of the print preview's ribbon tab that choose what
// goes on the sheet: the map fragment, the directory cards, the map's
// callouts (map cards) and the map filling the whole sheet.  The set
// reaches the print element tree of the window's print service; the
// preview shows the pages again after every toggle.
#pragma once

#include <memory>

#include "print/print_context.h"

class NorvRibbonContext;
class NorvRibbonGroup;

namespace NorvPrint {

enum PreviewCheckBoxType : int {
    kCheckBoxMap = 0,
    kCheckBoxFillSheet = 1,
    kCheckBoxDirectory = 2,
    kCheckBoxMapCards = 3,
};

class PreviewCheckBoxSet {
public:
    explicit PreviewCheckBoxSet(PrintCityContext* context) : context_(context) {}

    // 0 unchecked, 1 checked, 2 partly checked (some of the callouts).
    // Every type other than 0 to 3 throws std::runtime_error "Wrong value
    // from CheckBoxType enum" (the three below too).
    int GetState(int type);
    bool IsEnabled(int type);
    void Toggle(int type);

    // Adds the four boxes to a ribbon group in the order map fragment,
    // directory cards, map cards, fill sheet.
    void AddToGroup(NorvRibbonContext* ribbon, NorvRibbonGroup& group);

private:
    PrintCityContext* context_;
};

}  // namespace NorvPrint
