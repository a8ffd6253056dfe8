// The print service of a frame: the tree of print elements built from what
// the frame shows (header, criteria line, map with callouts, comment,
// callout cards, directory cards), the drawer over it and the user's
// comment.
#pragma once

#include <memory>

#include "print/print_context.h"
#include "print/print_drawer.h"
#include "print/print_element.h"

namespace NorvPrint {

class PrintElementTree {
public:
    PrintElementTree(PrintCityContext* context, PrintComment* comment, int* callout_counter);

    // A new root with the six parts, all enabled, in the order header,
    // criteria line, map, comment, callout set, directory.
    void Build();
    PrintElementPtr GetRoot();
    bool IsElementEnabled(int index) const;
    PrintElementPtr GetElement(int index) const;
    // -1 until built.
    int HeaderIndex() const { return header_; }
    int CriteriaIndex() const { return criteria_; }
    int MapIndex() const { return map_; }
    int CommentIndex() const { return comment_; }
    int CalloutsIndex() const { return callouts_; }
    int DirectoryIndex() const { return directory_; }
    // Switches a part on or off; the drawer lays out again.
    void SetElementEnabled(int index, bool enable, NorvPrintDrawer* drawer);
    void SetMapFillSheet(bool fill, NorvPrintDrawer* drawer);

private:
    PrintCityContext* context_;
    PrintComment* comment_text_;
    int* counter_;
    PrintElementPtr root_;
    int header_ = -1, map_ = -1, callouts_ = -1, comment_ = -1, directory_ = -1, criteria_ = -1;
};

class PrintService {
public:
    // printable: the printable rectangle of a DC (the printer settings').
    PrintService(PrintCityContext* context, NorvPrintDrawer::PrintableRect printable);

    // Builds the tree afresh from the frame and hands it to the drawer.
    void Prepare();
    NorvPrintDrawer& GetDrawer() { return drawer_; }
    PrintElementTree& GetTree() { return tree_; }
    PrintComment& GetComment() { return comment_; }
    int GetCalloutCounter() const { return counter_; }
    PrintCityContext* GetContext() const { return context_; }

private:
    PrintCityContext* context_;
    NorvPrintDrawer drawer_;
    PrintComment comment_;
    int counter_ = 0;
    PrintElementTree tree_;
};

}  // namespace NorvPrint
