// NorvRibbonGroup: a ribbon group of the program, whose controls come from
// command objects through its control container.
//
// A group has a tag (unique within its tab), a placement code (its order in
// the tab) and an id from the program's control-id pool, which is also the
// key of its icon among the view's command icons.  On every idle pass of the
// frame's message loop, and before every layout, a shown group refreshes its
// controls' states, shows or hides each command's control by the command's
// availability (on every copy of it too), and puts a separator before each
// visible command whose placement group part differs from that of the
// visible command before it.
//
// The toolkit copies groups (the pop-up of a collapsed group, the group's
// button on the quick-access row); a copy shares the original's items and
// refreshes itself the same way, but never removes the original's icon, id
// or place in its tab.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/toolkit/ribbon.h"
#include "ui/ribbon/control_container.h"

class NorvRibbonContext;
class NorvRibbonTab;
class message_pump;

class NorvRibbonGroup : public CXTPRibbonGroup, public NorvXTPControlContainer {
public:
    NorvRibbonGroup();
    ~NorvRibbonGroup() override;

    // A plain group, initialised.
    static std::unique_ptr<NorvRibbonGroup> Create(NorvRibbonContext* context, NorvRibbonTab* tab,
                                                   const std::u16string& caption,
                                                   const std::u16string& tag,
                                                   const std::u16string& placement_code,
                                                   uint16_t id) {
        return CreateAs<NorvRibbonGroup>(context, tab, caption, tag, placement_code, id);
    }
    // A group of a derived kind, made and initialised.
    template <class T>
    static std::unique_ptr<T> CreateAs(NorvRibbonContext* context, NorvRibbonTab* tab,
                                       const std::u16string& caption, const std::u16string& tag,
                                       const std::u16string& placement_code, uint16_t id) {
        auto g = std::make_unique<T>();
        g->Init(context, tab, caption, tag, placement_code, id);
        return g;
    }
    // Keeps context, tab, tag and code, joins the frame's idle handlers and
    // sets the toolkit id and caption.  The group owns the id from then on
    // (it goes back to the pool when the group is destroyed).
    void Init(NorvRibbonContext* context, NorvRibbonTab* tab, const std::u16string& caption,
              const std::u16string& tag, const std::u16string& placement_code, uint16_t id);

    NorvRibbonContext* GetContext() override { return context_; }
    NorvRibbonTab* GetNorvTab() const { return norv_tab_; }
    const std::u16string& GetTag() const { return tag_; }
    const std::u16string& GetPlacementCode() const { return code_; }
    // The group this one was copied from; null for a group of the program
    // (and once the source is gone).
    NorvRibbonGroup* GetSourceGroup() const {
        return dynamic_cast<NorvRibbonGroup*>(GetCopiedFrom());
    }
    bool IsCopy() const { return copy_; }

    // Registers the icon (an IRaster or IRasterBag) among the view's command
    // icons under the group id; null removes it.
    void SetIcon(IUnknown* icon);
    // The control at an index, null outside 0..count-1.
    CXTPControl* GetControlAt(int index) const;
    // Throws "В группе не найден контрол с заданным ID" when none has the id.
    CXTPControl* GetControlById(int id) const;

    // ---- container hooks ----------------------------------------------------------
    // Inserts before the control of the item that follows (at the end when
    // none does), so that controls the group got directly keep their place,
    // and tells the ribbon bar.
    void InsertControl(std::unique_ptr<CXTPControl> control, uint16_t id, int index,
                       const std::u16string& code) override;
    void RemoveControl(CXTPControl* control) override;
    using NorvXTPControlContainer::RemoveControl;

    // ---- toolkit passes -------------------------------------------------------------
    std::unique_ptr<CXTPRibbonGroup> CreateCopy() const override;
    void Copy(const CXTPRibbonGroup* src) override;
    // Refreshes the controls first, then measures.
    void OnBeforeCalcSize(HDC dc) override;

    // The idle update (nothing while the group is not shown).
    virtual void IdleUpdate();
    // Each control's own state refresh.
    virtual void RefreshControls();
    // Shown: visible, and laid out in its bar by the last layout.
    bool IsShown() const;

protected:
    // The idle update without the check whether the group is shown.
    virtual void UpdateNow();
    NorvRibbonContext* context_ = nullptr;

private:
    void join_idle();
    void leave_idle();

    NorvRibbonTab* norv_tab_ = nullptr;
    std::u16string tag_, code_;
    uint16_t own_id_ = 0;  // the pool id this group gives back
    bool copy_ = false;
    message_pump* loop_ = nullptr;
    int idle_id_ = 0;
};
