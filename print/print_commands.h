// The print preview's page parameters on its ribbon tab: the page set-up
// button, and the margins, orientation and paper-size pop-ups whose menu
// items are commands too.  They act on the process's printer settings,
// which tell every frame in preview to lay its pages out again.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "print/print_context.h"
#include "print/print_element.h"

namespace NorvPrint {

class CalloutPrintElement;

// The page-set-up dialog, then its choice applied; a choice that cannot
// be applied is told to the user.
void RunPageSetup(PrintCityContext* context);

// The commands of the "page parameters" group: page set-up, margins,
// orientation, paper size.
std::vector<_com_ptr_t<IUnknown>> CreatePageParamsCommands(PrintCityContext* context);
// The page set-up button alone ("Norv.PrintCommandButtonPrintParams").
_com_ptr_t<IUnknown> CreatePageSetupCommand(PrintCityContext* context);

// The column commands of a container's menu: n = 1 to the columns that
// fit (at most 9); none when only one fits.
std::vector<_com_ptr_t<IUnknown>> CreateColumnCommands(
    PrintCityContext* context, std::shared_ptr<PrintElementAndJobWithColumnLayoutImpl> container);
// The switches of a callout's menu in the preview: the view switch
// ("Norv.PrintCalloutViewMode", to the other view; only while the full
// view is allowed) and the printing switch ("Norv.PrintCalloutPrinting",
// the opposite of its printing).
std::vector<_com_ptr_t<IUnknown>> CreateCalloutCommands(
    PrintCityContext* context, std::shared_ptr<CalloutPrintElement> callout);
// What the two switches do (also without a menu).
void SwitchCalloutView(PrintCityContext* context, CalloutPrintElement& callout, bool full);
void SwitchCalloutPrinting(PrintCityContext* context, CalloutPrintElement& callout, bool on);

// "1 столбец", "3 столбца", "7 столбцов".
std::u16string ColumnCaption(int n);

// "{name} {cx} см x {cy} см" with the sizes in centimetres, two decimals
// (width and height in hundredths of a millimetre).
std::u16string PaperCaption(const std::u16string& name, int width_hmm, int height_hmm);

}  // namespace NorvPrint
