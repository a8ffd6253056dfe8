// NorvRibbonBar: what every ribbon of the program adds to the toolkit's:
// tabs identified by a tag and ordered by a placement code, their creation
// and lookup, the per-city context, and two hooks that tell the ribbon when
// a control or a group has been added.
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/ribbon.h"

class NorvRibbonContext;
class NorvRibbonGroup;
class NorvRibbonTab;

class NorvRibbonBar : public CXTPRibbonBar {
public:
    NorvRibbonBar();
    ~NorvRibbonBar() override;

    // Set once, after creation.
    void SetContext(NorvRibbonContext* context) { context_ = context; }
    NorvRibbonContext* GetContext() const { return context_; }

    // A new tab at the lower bound of its code among the tabs (compared as
    // plain texts, so it goes before tabs with an equal code), with an id
    // from the control-id pool; it becomes the selected tab when none is and
    // the ribbon is not minimised.  Throws "invalid arguments" for an empty
    // caption, tag or code and "duplicate tab tag" for a tag in use.
    NorvRibbonTab* CreateTab(const std::u16string& caption, const std::u16string& tag,
                             const std::u16string& placement_code);
    // The tab with that tag, or null; an empty tag throws "invalid argument".
    NorvRibbonTab* FindTab(const std::u16string& tag) const;
    const std::vector<NorvRibbonTab*>& GetNorvTabs() const { return tabs_; }

    // A group's container has inserted a control (flag: no layout is
    // scheduled for it); a tab has inserted a group.  Nothing here.
    virtual void OnControlAdded(CXTPControl* control, bool flag) {}
    virtual void OnGroupAdded(NorvRibbonGroup* group) {}

    // Internal: a tab is going.
    void OnTabDestroyed(NorvRibbonTab* tab);

private:
    NorvRibbonContext* context_ = nullptr;
    std::vector<NorvRibbonTab*> tabs_;
};
