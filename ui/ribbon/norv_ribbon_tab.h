// NorvRibbonTab: a ribbon tab of the program, with a tag (unique among the
// tabs of its bar), a placement code, and its groups ordered by their
// placement codes compared as plain texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/ribbon.h"

class NorvRibbonBar;
class NorvRibbonContext;
class NorvRibbonGroup;

class NorvRibbonTab : public CXTPRibbonTab {
public:
    // Makes a group of one kind: (context, tab, caption, tag, code, id).
    using GroupFactory = std::function<std::unique_ptr<NorvRibbonGroup>(
        NorvRibbonContext*, NorvRibbonTab*, const std::u16string&, const std::u16string&,
        const std::u16string&, uint16_t)>;

    NorvRibbonTab(NorvRibbonContext* context, NorvRibbonBar* ribbon, const std::u16string& caption,
                  const std::u16string& tag, const std::u16string& placement_code, uint16_t id);
    // Destroys its groups, gives its id back to the pool and leaves its bar.
    ~NorvRibbonTab() override;

    NorvRibbonContext* GetContext() const { return context_; }
    NorvRibbonBar* GetNorvRibbonBar() const { return norv_ribbon_; }
    const std::u16string& GetTag() const { return tag_; }
    const std::u16string& GetPlacementCode() const { return code_; }
    const std::vector<NorvRibbonGroup*>& GetGroups() const { return groups_; }

    // The group with that tag, or null; an empty tag throws "invalid argument".
    NorvRibbonGroup* FindGroup(const std::u16string& tag) const;
    // The index of the first group whose code is not less than code.
    int LowerBound(const std::u16string& code) const;
    // A new group made by the factory (a plain group without one), inserted
    // at the lower bound of its code, with an id from the control-id pool;
    // the ribbon bar is told.  Throws "invalid arguments" for an empty
    // caption, tag or code and "duplicate group tag" for a tag the tab has.
    NorvRibbonGroup* CreateGroup(const std::u16string& caption, const std::u16string& tag,
                                 const std::u16string& placement_code,
                                 const GroupFactory& factory = {});

    // Internal: a group of the tab is going.
    void OnGroupDestroyed(NorvRibbonGroup* group);
    // Internal: the bar is going first.
    void DetachRibbon() { norv_ribbon_ = nullptr; }

private:
    NorvRibbonContext* context_;
    NorvRibbonBar* norv_ribbon_;
    std::u16string tag_, code_;
    uint16_t own_id_;
    std::vector<NorvRibbonGroup*> groups_;
};
