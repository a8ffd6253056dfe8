// Clone controllers: the shared list of a ribbon control and every copy the
// toolkit makes of it (on the quick-access toolbar, in the pop-up of a
// collapsed group), so that a change the program makes after creation
// (visibility, texts, states) reaches all of them.
//
// The list is made when the first copy is made (or when someone asks for it
// with SharedClones); every copy shares its source's list and appends
// itself; a member leaves the list when it is destroyed, so the list only
// ever holds live controls.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/toolkit/control.h"

class IRibbonControlCloneController {
public:
    using clone_list = std::vector<CXTPControl*>;

    explicit IRibbonControlCloneController(CXTPControl* owner) : owner_(owner) {}
    virtual ~IRibbonControlCloneController();
    IRibbonControlCloneController(const IRibbonControlCloneController&) = delete;
    IRibbonControlCloneController& operator=(const IRibbonControlCloneController&) = delete;

    CXTPControl* GetOwner() const { return owner_; }
    // Null until the first copy.
    const std::shared_ptr<clone_list>& GetClones() const { return clones_; }
    // The list, made (holding the owner alone) when there is none yet.
    std::shared_ptr<clone_list> SharedClones();
    // Joins the source's list (made first when it has none).
    void AttachClone(IRibbonControlCloneController& source);

private:
    CXTPControl* owner_;
    std::shared_ptr<clone_list> clones_;
};

// A toolkit control class T with a clone controller.  T must be
// default-constructible; its CopyFrom copies what its constructor would take.
template <class T>
class RibbonControlCloneController : public T, public IRibbonControlCloneController {
public:
    template <class... Args>
    explicit RibbonControlCloneController(Args&&... args)
        : T(std::forward<Args>(args)...), IRibbonControlCloneController(this) {}

    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<RibbonControlCloneController<T>>();
    }
    void CopyFrom(const CXTPControl& src) override {
        T::CopyFrom(src);
        if (auto* s = dynamic_cast<const IRibbonControlCloneController*>(&src))
            AttachClone(const_cast<IRibbonControlCloneController&>(*s));
    }
};

// Calls setter(control, value) on every control of the control's clone list,
// or on the control alone when it has none.
template <class Setter, class Value>
void ApplyToAll(CXTPControl* control, Setter setter, const Value& value) {
    if (!control) return;
    auto* cc = dynamic_cast<IRibbonControlCloneController*>(control);
    if (cc && cc->GetClones()) {
        // Over a copy of the list: a setter may lead to new copies being made.
        IRibbonControlCloneController::clone_list members = *cc->GetClones();
        for (CXTPControl* c : members) setter(c, value);
        return;
    }
    setter(control, value);
}
