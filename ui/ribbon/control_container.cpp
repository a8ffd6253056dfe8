/*
 * Turns command objects into toolkit controls and keeps them ordered by placement code. AddControl
 * wraps the object in an item, finds its slot with a binary search, has the item register an id
 * and make its control, then hands that control to the owner through InsertControl. The item keeps
 * a plain pointer to the control after the hand-over, and RemoveControl uses it to take the
 * control out again. Visibility travels from the command's state through UpdateState to the
 * controls in the clone list.
 */
#include "ui/ribbon/control_container.h"

#include <algorithm>
#include <stdexcept>

#include "platform/com/variant_t.h"
#include "ui/commands/accelerator_table.h"
#include "ui/commands/action_container.h"
#include "ui/commands/placement_code.h"
#include "ui/commands/push_button_ext.h"
#include "ui/ribbon/clone_controller.h"
#include "ui/ribbon/control_popup_wrapper.h"
#include "ui/ribbon/control_pos.h"
#include "ui/ribbon/norv_ribbon_push_button.h"
#include "ui/ribbon/ribbon_context.h"
#include "util/shortcut_text.h"

using namespace NorvCore;

namespace {

std::u16string text_of(BSTR b) {
    return std::u16string(bstr_view(b));
}

// A BSTR getter's text; empty when it fails.
template <class Get>
std::u16string read_text(Get get) {
    BSTR b = nullptr;
    std::u16string out;
    if (SUCCEEDED(get(&b))) out = text_of(b);
    // Freed whether or not the getter succeeded; SysFreeString accepts null.
    SysFreeString(b);
    return out;
}

// The order of items: a control_pos text is ordered by its sort code.
std::u16string ordering_code(const std::u16string& code) {
    if (!ControlsPositionsUtils::IsControlPosXml(code)) return code;
    try {
        ControlsPositionsUtils::panel_pos pos;
        pos.Parse(code);
        return pos.SortCode();
    } catch (const std::exception&) {
        // Well-formed XML that is not a valid control_pos, such as one without a size element, is
        // ordered by its raw text instead of failing the command.
        return code;
    }
}

// A command turned into a toolkit button (or pop-up control).
class ItemCommandButton : public NorvXTPControlContainer::IItem {
public:
    ItemCommandButton(NorvXTPControlContainer* container, IUnknown* object)
        : container_(container) {
        context_ = container->GetContext();
        // COM returns the same IUnknown pointer for an object whichever interface is asked, so
        // identity_ can serve as the key in the accelerator table, the action container and
        // OwnsObject.
        if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity_))) ||
            !identity_)
            throw std::runtime_error("invalid command");
        placement_ = IControlPlacementPtr(object);
        appearance_ = IControlAppearancePtr(object);
        if (!placement_ || !appearance_) throw std::runtime_error("invalid command");
        raw_code_ = read_text([&](BSTR* b) { return placement_->get_PlacementCode(b); });
        code_ = ordering_code(raw_code_);
        // These three are optional and stay null when the object lacks the interface; UpdateState
        // and CreateControlButton branch on that.
        state_ = IControlStatePtr(object);
        action_ = ICommandActionPtr(object);
        popup_ = ICommandPopupPtr(object);
        if (action_ && context_)
            if (NorvUtil::AcceleratorTable* table = context_->GetAcceleratorTable())
                in_table_ = SUCCEEDED(table->AddControl(identity_));
    }

    ~ItemCommandButton() override {
        // An exception leaving a destructor would end the program, so errors while unregistering
        // are dropped.
        try {
            if (in_table_ && context_)
                if (NorvUtil::AcceleratorTable* table = context_->GetAcceleratorTable())
                    table->RemoveControl(identity_);
            // A zero id_ means GetCommandId never registered the command, so there is nothing to
            // undo.
            if (id_ && context_)
                if (auto container = context_->GetActionContainer())
                    container->Unregister(identity_);
        } catch (...) {
        }
        // Balances the reference QueryInterface added in the constructor. It comes last because
        // both removals above still pass identity_.
        if (identity_) identity_->Release();
    }

    const std::u16string& GetPlacementCode() const override { return code_; }
    const std::u16string& GetRawPlacementCode() const { return raw_code_; }

    uint16_t GetCommandId() override {
        if (!id_) {
            std::shared_ptr<NorvUtil::ActionContainer> container =
                context_ ? context_->GetActionContainer() : nullptr;
            if (!container) throw std::runtime_error("invalid command");
            id_ = container->Register(identity_);
        }
        return id_;
    }

    CXTPControl* GetControl() override {
        if (!control_) {
            // The id comes first, so a command that cannot be registered throws before a control
            // is made.
            uint16_t id = GetCommandId();
            std::unique_ptr<CXTPControl> made =
                container_->CreateControlButton(popup_, action_, appearance_);
            if (!made) throw std::runtime_error("can't create control button");
            made->SetID(id);
            // control_ only observes. Ownership sits in pending_ until TakeControl passes it on,
            // and from then the pointer is good only while the owner keeps the control.
            control_ = made.get();
            // The list of the control and its copies, kept here, so that the
            // state reaches every copy alive.
            if (auto* cc = dynamic_cast<IRibbonControlCloneController*>(control_))
                clones_ = cc->SharedClones();
            pending_ = std::move(made);
        }
        return control_;
    }

    // The move empties pending_, so a second call returns null.
    std::unique_ptr<CXTPControl> TakeControl() override { return std::move(pending_); }

    void UpdateState() override {
        if (!control_ || !state_) return;
        VARIANT_BOOL available = VARIANT_TRUE;
        // A failed read keeps the visibility the controls have.
        if (FAILED(state_->get_Available(&available))) return;
        bool visible = available != VARIANT_FALSE;
        if (clones_) {
            // Walks a copy, so a change to the shared list during SetVisible cannot invalidate the
            // loop.
            IRibbonControlCloneController::clone_list members = *clones_;
            for (CXTPControl* c : members) c->SetVisible(visible);
        } else if (!pending_) {
            // Without a clone list only the one control is reached, and only once the owner has
            // taken it.
            control_->SetVisible(visible);
        }
    }

    bool OwnsObject(IUnknown* object) const override {
        if (!object) return false;
        // Asking for IUnknown lets a caller that holds another interface of the same command still
        // match; the added reference is given back before returning.
        IUnknown* other = nullptr;
        if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&other))) ||
            !other)
            return false;
        bool same = other == identity_;
        other->Release();
        return same;
    }

private:
    // Not owned. It is used in the constructor and while making the control; items shared through
    // CopyItemsFrom keep pointing at the container that made them.
    NorvXTPControlContainer* container_;
    NorvRibbonContext* context_ = nullptr;
    uint16_t id_ = 0;
    CXTPControl* control_ = nullptr;
    std::unique_ptr<CXTPControl> pending_;
    std::shared_ptr<IRibbonControlCloneController::clone_list> clones_;
    std::u16string code_, raw_code_;
    IUnknown* identity_ = nullptr;
    IControlPlacementPtr placement_;
    IControlStatePtr state_;
    ICommandActionPtr action_;
    IControlAppearancePtr appearance_;
    ICommandPopupPtr popup_;
    bool in_table_ = false;
};

bool answers(IUnknown* object, REFIID iid) {
    void* p = nullptr;
    if (FAILED(object->QueryInterface(iid, &p)) || !p) return false;
    // This is only a probe, so the reference is returned at once. Every COM interface begins with
    // the IUnknown methods, which makes the cast sufficient.
    static_cast<IUnknown*>(p)->Release();
    return true;
}

}  // namespace

std::u16string AcceleratorDisplayText(int32_t accelerator) {
    if (accelerator == 0) return {};
    return unicore::shortcut_text(static_cast<uint32_t>(accelerator));
}

NorvXTPControlContainer::~NorvXTPControlContainer() = default;

NorvXTPControlContainer::item_ptr NorvXTPControlContainer::CreateRibbonControlItem(IUnknown*) {
    // Plug-ins' own ribbon controls are hosted by the ActiveX support of the
    // ribbon, which derives from this container.
    return nullptr;
}

std::unique_ptr<CXTPControl> NorvXTPControlContainer::CreateControlEx(IUnknown*, uint16_t) {
    throw std::runtime_error("can't create control button");
}

std::unique_ptr<CXTPControl> NorvXTPControlContainer::CreateControlButton(
    ICommandPopup* popup, ICommandAction* action, IControlAppearance* appearance) {
    std::unique_ptr<CXTPControl> control;
    // The pop-up is tested first: together with an action it gives a split button, alone a plain
    // pop-up button. A command with neither reaches the throw below. Each branch wraps its toolkit
    // class in RibbonControlCloneController, which is how GetControl later finds a clone list.
    if (popup) {
        auto made = std::make_unique<RibbonControlCloneController<CXTPControlPopup>>(
            action ? XTPControlType::xtpControlSplitButtonPopup
                   : XTPControlType::xtpControlButtonPopup);
        // Only the wrapper is made here; the pop-up's content is built when it opens.
        made->SetCommandBar(std::make_unique<NorvControlPopupWrapper>(GetContext(), popup));
        control = std::move(made);
    } else if (action) {
        NorvUtil::Private::INorvRibbonPushButtonExtPtr ext(appearance);
        if (ext)
            control = std::make_unique<RibbonControlCloneController<NorvRibbonPushButton>>(
                ext.GetInterfacePtr());
        else
            control = std::make_unique<RibbonControlCloneController<CXTPControlButton>>();
    }
    if (!control) throw std::runtime_error("can't create control button");
    if (appearance) {
        std::u16string caption = read_text([&](BSTR* b) { return appearance->get_Caption(b); });
        std::u16string description =
            read_text([&](BSTR* b) { return appearance->get_Description(b); });
        // A getter that failed reads as empty text, so caption and tooltip are then set to empty.
        control->SetCaption(caption);
        control->SetTooltip(caption);
        if (!description.empty() && description != caption) control->SetDescription(description);
        if (ICommandAcceleratorPtr acc(appearance); acc) {
            int32_t value = 0;
            if (SUCCEEDED(acc->get_Accelerator(&value)) && value != 0)
                control->SetShortcutText(AcceleratorDisplayText(value));
        }
        if (IPropertySetPtr props(appearance); props) {
            _bstr_t name(u"Norv.ButtonStyle");
            _variant_t value;
            // A failed read, VT_EMPTY, VT_NULL and an empty string all count as no style given,
            // and the control keeps the style it was made with.
            if (SUCCEEDED(props->get_Property(name.raw(), &value)) && value.vt != VT_EMPTY &&
                value.vt != VT_NULL && !(value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0)) {
                // A value that is not a number fails the control (the
                // conversion's error goes to the caller).
                value.ChangeType(VT_I4);
                // The text "2" converts to 2 and selects the icon alone; 0 or 4 matches no case
                // and leaves the style unchanged.
                switch (value.lVal) {
                    case 1:
                        control->SetStyle(XTPButtonStyle::xtpButtonCaption);
                        break;
                    case 2:
                        control->SetStyle(XTPButtonStyle::xtpButtonIcon);
                        break;
                    case 3:
                        control->SetStyle(XTPButtonStyle::xtpButtonIconAndCaption);
                        break;
                    default:
                        break;
                }
            }
        }
    }
    return control;
}

CXTPControl* NorvXTPControlContainer::AddControl(IUnknown* object) {
    if (!object) throw std::runtime_error("invalid control");
    // A derived container gets the first say; the command check below runs only when it returns
    // null.
    item_ptr item = CreateRibbonControlItem(object);
    std::u16string raw_code;
    if (!item) {
        // Requiring an action or a pop-up here ensures that CreateControlButton has something to
        // build from.
        bool command =
            answers(object, IControlAppearance::iid) && answers(object, IControlPlacement::iid) &&
            (answers(object, ICommandAction::iid) || answers(object, ICommandPopup::iid));
        if (!command) throw std::runtime_error("invalid control");
        auto button = std::make_shared<ItemCommandButton>(this, object);
        raw_code = button->GetRawPlacementCode();
        item = button;
    } else if (IControlPlacementPtr placement(object); placement) {
        raw_code = read_text([&](BSTR* b) { return placement->get_PlacementCode(b); });
    }
    const std::u16string& code = item->GetPlacementCode();
    // After every item whose code is not greater: equal codes keep their order.
    auto pos = std::upper_bound(items_.begin(), items_.end(), code,
                                [](const std::u16string& c, const item_ptr& i) {
                                    const std::u16string& other = i->GetPlacementCode();
                                    return NorvUtil::PlacementCodeLess::less(
                                        c.data(), c.size(), other.data(), other.size());
                                });
    // With items coded A, B, B, another B gets index 3, behind both equals.
    int index = static_cast<int>(pos - items_.begin());
    // The id and the control are obtained before items_ changes, so a throw from either needs no
    // undoing there.
    uint16_t id = item->GetCommandId();
    CXTPControl* control = item->GetControl();
    // The item goes in before the hook runs, because ToolkitIndexFor starts at index + 1 and so
    // expects the new item to be at index already.
    items_.insert(items_.begin() + index, item);
    try {
        InsertControl(item->TakeControl(), id, index, raw_code);
    } catch (...) {
        // Undoes the insertion by position, which relies on InsertControl leaving items_
        // unchanged.
        items_.erase(items_.begin() + index);
        throw;
    }
    return control;
}

int NorvXTPControlContainer::ToolkitIndexFor(int index, const CXTPControls& controls) const {
    // Suppose items_ holds a, b, c and the toolkit list holds a foreign control followed by c's.
    // For index 0, b is not found, c is found at 1, and 1 is returned, so a goes right before c
    // and the foreign control stays first.
    for (size_t i = static_cast<size_t>(index) + 1; i < items_.size(); ++i) {
        int at = controls.IndexOf(items_[i]->GetControl());
        if (at >= 0) return at;
    }
    return -1;
}

void NorvXTPControlContainer::RemoveControl(IUnknown* object) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const item_ptr& i) { return i->OwnsObject(object); });
    if (it == items_.end()) throw std::runtime_error("unknown control");
    // This reference keeps the item alive past the erase, so its destructor, which unregisters a
    // command, cannot run before the owner has given up the control.
    item_ptr item = *it;
    CXTPControl* control = item->GetControl();
    items_.erase(it);
    // The argument type selects the owner's hook, not this method again. By now items_ no longer
    // lists the item.
    RemoveControl(control);
}
