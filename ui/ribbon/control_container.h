// NorvXTPControlContainer: turns command objects into toolkit controls of a
// ribbon group or tool bar.
//
// Commands do not make controls themselves: they are handed to a container
// (IControlSet::AddControl), which makes an item for each (a command button,
// or a plug-in's own ribbon control), registers the command with the
// window's action container and accelerator table, makes its toolkit
// control, and keeps the items in the order of their placement codes (equal
// codes in the order they came).  A command whose placement code is a
// `control_pos` text is ordered by the text's sort code.  The owner (a group
// or a tool bar) puts the controls into its toolkit list through the
// InsertControl and RemoveControl hooks.
//
// Errors are thrown to the caller: "invalid control" (no item kind fits),
// "invalid command" (incomplete command object), "can't create control
// button" (no control could be made), "unknown control" (removing an object
// that was never added).  A failed AddControl leaves the container as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/commands.h"
#include "platform/com/bstr_t.h"
#include "platform/toolkit/control.h"

class NorvRibbonContext;

class NorvXTPControlContainer {
public:
    class IItem {
    public:
        virtual ~IItem() = default;
        // The code the item is ordered by (the sort code of a control_pos
        // text); empty for an object without placement.
        virtual const std::u16string& GetPlacementCode() const = 0;
        // Registers the command on the first call; its id from then on.
        virtual uint16_t GetCommandId() = 0;
        // Makes the control on the first call.
        virtual CXTPControl* GetControl() = 0;
        virtual void UpdateState() = 0;
        // True when the object is this item's (identity through IUnknown).
        virtual bool OwnsObject(IUnknown* object) const = 0;
        // The control made by GetControl, handed to the owner once.
        virtual std::unique_ptr<CXTPControl> TakeControl() = 0;
    };
    using item_ptr = std::shared_ptr<IItem>;

    NorvXTPControlContainer() = default;
    virtual ~NorvXTPControlContainer();
    NorvXTPControlContainer(const NorvXTPControlContainer&) = delete;
    NorvXTPControlContainer& operator=(const NorvXTPControlContainer&) = delete;

    // The backend of IControlSet::AddControl: the control made for the object.
    CXTPControl* AddControl(IUnknown* object);
    // The backend of IControlSet::RemoveControl.
    void RemoveControl(IUnknown* object);
    const std::vector<item_ptr>& GetItems() const { return items_; }
    // The item vector of another container, shared (copies of groups).
    void CopyItemsFrom(const NorvXTPControlContainer& other) { items_ = other.items_; }
    void ReleaseItems() { items_.clear(); }

    // ---- what owners and derived containers provide -----------------------------
    // An item for a plug-in's own ribbon control, or null (none here).
    virtual item_ptr CreateRibbonControlItem(IUnknown* object);
    // The toolkit control for a command (see control_container.cpp).
    virtual std::unique_ptr<CXTPControl> CreateControlButton(
        NorvCore::ICommandPopup* popup, NorvCore::ICommandAction* action,
        NorvCore::IControlAppearance* appearance);
    // The control of a plug-in's own ribbon control; throws "can't create
    // control button" when it cannot be made.
    virtual std::unique_ptr<CXTPControl> CreateControlEx(IUnknown* ribbon_control, uint16_t id);
    virtual NorvRibbonContext* GetContext() = 0;
    // Puts the control into the owner at the index under the id; code is the
    // object's own placement code (a control_pos text as it came).
    virtual void InsertControl(std::unique_ptr<CXTPControl> control, uint16_t id, int index,
                               const std::u16string& code) = 0;
    // Takes the control out of the owner (and destroys it).
    virtual void RemoveControl(CXTPControl* control) = 0;

protected:
    // Where the control of item `index` goes in the owner's toolkit list:
    // before the control of the next item that has one there, else last
    // (-1), so that controls the owner got directly keep their places.
    int ToolkitIndexFor(int index, const CXTPControls& controls) const;

    std::vector<item_ptr> items_;
};

// The display text of an accelerator value ("Ctrl+P"), empty for 0.
std::u16string AcceleratorDisplayText(int32_t accelerator);
