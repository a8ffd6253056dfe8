/*
 * Keeps a tab's groups in two parallel lists: the toolkit's, which owns them, and groups_, raw
 * pointers sorted by placement code. CreateGroup checks the texts and the tag, takes an id, runs
 * the factory, then enters the group at one index in both lists and tells the bar. Groups leave
 * groups_ through OnGroupDestroyed, and the destructor empties the toolkit's list while that call
 * can still be served.
 */
#include "ui/ribbon/norv_ribbon_tab.h"

#include <algorithm>
#include <stdexcept>

#include "ui/commands/command_id_pool.h"
#include "ui/ribbon/norv_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_group.h"

NorvRibbonTab::NorvRibbonTab(NorvRibbonContext* context, NorvRibbonBar* ribbon,
                             const std::u16string& caption, const std::u16string& tag,
                             const std::u16string& placement_code, uint16_t id)
    : context_(context), norv_ribbon_(ribbon), tag_(tag), code_(placement_code), own_id_(id) {
    SetID(id);
    SetCaption(caption);
}

NorvRibbonTab::~NorvRibbonTab() {
    // The groups go while this tab is whole: they leave its list as they go.
    while (GetGroupCount() > 0) RemoveGroup(GetGroup(GetGroupCount() - 1));
    groups_.clear();
    // Skipped when the bar went first and DetachRibbon cleared the pointer.
    if (norv_ribbon_) norv_ribbon_->OnTabDestroyed(this);
    // An id of 0 counts as none.
    if (own_id_) NorvUtil::ReleaseCommandId(own_id_);
}

NorvRibbonGroup* NorvRibbonTab::FindGroup(const std::u16string& tag) const {
    if (tag.empty()) throw std::invalid_argument("invalid argument");
    for (NorvRibbonGroup* g : groups_)
        if (g->GetTag() == tag) return g;
    return nullptr;
}

int NorvRibbonTab::LowerBound(const std::u16string& code) const {
    // Relies on groups_ being sorted. With the codes "A1" and "A3", "A2" gives 1, and so does
    // "A3": a new group goes ahead of one with an equal code.
    auto it = std::lower_bound(groups_.begin(), groups_.end(), code,
                               [](const NorvRibbonGroup* g, const std::u16string& c) {
                                   return g->GetPlacementCode() < c;
                               });
    return static_cast<int>(it - groups_.begin());
}

NorvRibbonGroup* NorvRibbonTab::CreateGroup(const std::u16string& caption,
                                            const std::u16string& tag,
                                            const std::u16string& placement_code,
                                            const GroupFactory& factory) {
    if (caption.empty() || tag.empty() || placement_code.empty())
        throw std::invalid_argument("invalid arguments");
    if (FindGroup(tag)) throw std::runtime_error("duplicate group tag");
    uint16_t id = NorvUtil::AllocateCommandId();
    std::unique_ptr<NorvRibbonGroup> group;
    try {
        group = factory ? factory(context_, this, caption, tag, placement_code, id)
                        : NorvRibbonGroup::Create(context_, this, caption, tag, placement_code, id);
    } catch (...) {
        NorvUtil::ReleaseCommandId(id);
        throw;
    }
    if (!group) {
        NorvUtil::ReleaseCommandId(id);
        throw std::runtime_error("invalid arguments");
    }
    // Worked out once the factory has succeeded, so it fits groups_ as it stands now, and used for
    // both lists to keep their order the same.
    int index = LowerBound(placement_code);
    NorvRibbonGroup* raw = group.get();
    InsertGroup(index, std::move(group));
    groups_.insert(groups_.begin() + index, raw);
    if (norv_ribbon_) norv_ribbon_->OnGroupAdded(raw);
    return raw;
}

void NorvRibbonTab::OnGroupDestroyed(NorvRibbonGroup* group) {
    // Only the tab's entry for the tag, when it is this group.
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const NorvRibbonGroup* g) {
        return g->GetTag() == group->GetTag();
    });
    if (it != groups_.end() && *it == group) groups_.erase(it);
}
