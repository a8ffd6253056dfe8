/*
 * Assembles the parts of a printout into one element tree and gives its root to the drawer. The
 * tree keeps the index that the root returned for each part, and later queries and switches go
 * through it. The comment and the callout counter belong to the service; the tree only points at
 * them, so they must live as long as it does.
 */
#include "print/print_service.h"

#include "print/print_html.h"
#include "print/print_root.h"

namespace NorvPrint {

PrintElementTree::PrintElementTree(PrintCityContext* context, PrintComment* comment,
                                   int* callout_counter)
    : context_(context), comment_text_(comment), counter_(callout_counter) {}

void PrintElementTree::Build() {
    auto root = std::make_shared<MainPrintElement>(context_);
    root_ = root;
    auto header = std::make_shared<HeaderPrintElement>(context_);
    auto map = std::make_shared<MapPrintElement>(context_, counter_);
    auto comment = std::make_shared<CommentPrintElement>(comment_text_);
    auto callouts = std::make_shared<CalloutSetPrintElement>(map);
    auto directory = std::make_shared<DirectoryPrintElement>(context_);
    // The criteria line takes a plain pointer to the directory, so the directory is made before it
    // although it is added last.
    auto criteria = std::make_shared<CriteriaLinePrintElement>(context_, directory.get());
    header_ = root->AddElement(header, true);
    criteria_ = root->AddElement(criteria, true);
    map_ = root->AddElement(map, true);
    comment_ = root->AddElement(comment, true);
    callouts_ = root->AddElement(callouts, true);
    directory_ = root->AddElement(directory, true);
}

PrintElementPtr PrintElementTree::GetRoot() {
    // Built on first use; the const queries below do not build and answer false or null until
    // then.
    if (!root_) Build();
    return root_;
}

bool PrintElementTree::IsElementEnabled(int index) const {
    if (!root_ || index == -1) return false;
    return root_->GetContainerInt()->IsElementEnabled(index);
}

PrintElementPtr PrintElementTree::GetElement(int index) const {
    if (!root_ || index == -1) return nullptr;
    return root_->GetContainerInt()->GetElement(index);
}

void PrintElementTree::SetElementEnabled(int index, bool enable, NorvPrintDrawer* drawer) {
    if (!root_ || index == -1) return;
    root_->GetContainerInt()->SetElementEnabled(index, enable);
    if (drawer) drawer->ClearLayout();
}

void PrintElementTree::SetMapFillSheet(bool fill, NorvPrintDrawer* drawer) {
    auto map = std::dynamic_pointer_cast<MapPrintElement>(GetElement(map_));
    // Before Build the index is -1 and GetElement gives null, so the call does nothing.
    if (!map) return;
    map->SetFillSheet(fill);
    SetElementEnabled(map_, true, drawer);
}

PrintService::PrintService(PrintCityContext* context, NorvPrintDrawer::PrintableRect printable)
    : context_(context), drawer_(std::move(printable)), tree_(context, &comment_, &counter_) {}

void PrintService::Prepare() {
    // Each call makes a new root, so parts switched off earlier are on again and the drawer must
    // be given the new tree.
    tree_.Build();
    drawer_.SetRoot(tree_.GetRoot());
}

}  // namespace NorvPrint
