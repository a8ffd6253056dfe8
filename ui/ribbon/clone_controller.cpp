/*
 * Joins and leaves the shared clone list; the pointer's use count tells whether owner_ must be
 * erased or the list can simply be dropped.
 */
#include "ui/ribbon/clone_controller.h"

#include <algorithm>

IRibbonControlCloneController::~IRibbonControlCloneController() {
    if (clones_ && clones_.use_count() > 1)
        clones_->erase(std::remove(clones_->begin(), clones_->end(), owner_), clones_->end());
    clones_.reset();
}

std::shared_ptr<IRibbonControlCloneController::clone_list>
IRibbonControlCloneController::SharedClones() {
    if (!clones_) clones_ = std::make_shared<clone_list>(clone_list{owner_});
    return clones_;
}

void IRibbonControlCloneController::AttachClone(IRibbonControlCloneController& source) {
    if (&source == this) return;
    std::shared_ptr<clone_list> list = source.SharedClones();
    // A second attach to the same source stops here, so owner_ keeps its place in the list.
    if (clones_ == list) return;
    if (clones_ && clones_.use_count() > 1)
        clones_->erase(std::remove(clones_->begin(), clones_->end(), owner_), clones_->end());
    clones_ = std::move(list);
    clones_->push_back(owner_);
}
