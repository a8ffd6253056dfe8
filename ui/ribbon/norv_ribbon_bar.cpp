/*
 * Keeps a ribbon's tabs sorted by placement code and findable by tag. CreateTab puts a new tab at
 * the same index in the toolkit's list, which takes ownership, and in tabs_, which holds plain
 * pointers; OnTabDestroyed takes a dying tab out of tabs_ so that FindTab does not meet a dangling
 * pointer.
 */
#include "ui/ribbon/norv_ribbon_bar.h"

#include <algorithm>
#include <stdexcept>

#include "ui/commands/command_id_pool.h"
#include "ui/ribbon/norv_ribbon_tab.h"

NorvRibbonBar::NorvRibbonBar() = default;

NorvRibbonBar::~NorvRibbonBar() {
    // The tabs go while this bar is whole: they leave its list as they go.
    while (GetTabCount() > 0) RemoveTab(GetTab(GetTabCount() - 1));
    tabs_.clear();
}

NorvRibbonTab* NorvRibbonBar::CreateTab(const std::u16string& caption, const std::u16string& tag,
                                        const std::u16string& placement_code) {
    if (caption.empty() || tag.empty() || placement_code.empty())
        throw std::invalid_argument("invalid arguments");
    if (FindTab(tag)) throw std::runtime_error("duplicate tab tag");
    // With codes 0010NorvSearch and 0030NorvLayers present, 0020NorvTools gets index 1.
    auto it = std::lower_bound(
        tabs_.begin(), tabs_.end(), placement_code,
        [](const NorvRibbonTab* t, const std::u16string& c) { return t->GetPlacementCode() < c; });
    int index = static_cast<int>(it - tabs_.begin());
    uint16_t id = NorvUtil::AllocateCommandId();
    std::unique_ptr<NorvRibbonTab> tab;
    try {
        tab = std::make_unique<NorvRibbonTab>(context_, this, caption, tag, placement_code, id);
    } catch (...) {
        // The constructor threw, so no tab exists to give the id back.
        NorvUtil::ReleaseCommandId(id);
        throw;
    }
    NorvRibbonTab* raw = tab.get();
    InsertTab(index, std::move(tab));
    // Both lists must stay in the same order, since the next index is computed from tabs_ alone.
    tabs_.insert(tabs_.begin() + index, raw);
    return raw;
}

NorvRibbonTab* NorvRibbonBar::FindTab(const std::u16string& tag) const {
    if (tag.empty()) throw std::invalid_argument("invalid argument");
    for (NorvRibbonTab* t : tabs_)
        if (t->GetTag() == tag) return t;
    return nullptr;
}

void NorvRibbonBar::OnTabDestroyed(NorvRibbonTab* tab) {
    tabs_.erase(std::remove(tabs_.begin(), tabs_.end(), tab), tabs_.end());
}
