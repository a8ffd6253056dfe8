/*
 * Keeps a ribbon group's controls, their visibility and their separators in step with its command
 * items. Init ties the group to its context and message loop; from then on idle passes and layouts
 * both lead to UpdateNow, the idle ones only while the group is shown. Copies made by the toolkit
 * go through Copy, which runs the same Init but leaves the icon, pool id and tab entry to the
 * original.
 */
#include "ui/ribbon/norv_ribbon_group.h"

#include <stdexcept>

#include "platform/win32/message_pump.h"
#include "ui/commands/command_id_pool.h"
#include "ui/commands/placement_code.h"
#include "ui/ribbon/norv_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "ui/ribbon/ribbon_context.h"

NorvRibbonGroup::NorvRibbonGroup() = default;

NorvRibbonGroup::~NorvRibbonGroup() {
    leave_idle();
    if (!copy_) {
        // The icon goes before the id is released: afterwards the id may be handed out again, and
        // this would remove the new holder's icon. An exception must not leave the destructor.
        if (own_id_ && context_) {
            try {
                context_->RemoveCommandIcon(own_id_);
            } catch (...) {
            }
        }
        if (norv_tab_) norv_tab_->OnGroupDestroyed(this);
        if (own_id_) NorvUtil::ReleaseCommandId(own_id_);
    }
    ReleaseItems();
}

void NorvRibbonGroup::Init(NorvRibbonContext* context, NorvRibbonTab* tab,
                           const std::u16string& caption, const std::u16string& tag,
                           const std::u16string& placement_code, uint16_t id) {
    context_ = context;
    norv_tab_ = tab;
    tag_ = tag;
    code_ = placement_code;
    if (!copy_) own_id_ = id;
    join_idle();
    SetID(id);
    SetCaption(caption);
}

void NorvRibbonGroup::join_idle() {
    // Dropping an earlier handler first keeps one registration per group if Init runs again.
    leave_idle();
    loop_ = context_ ? context_->GetMessageLoop() : nullptr;
    if (!loop_) return;
    // The loop runs a copy of its handler list: a group destroyed by an
    // earlier handler of the same pass must not be called.
    std::weak_ptr<int> alive = GetLifeToken();
    idle_id_ = loop_->add_idle_handler([this, alive](long) {
        if (!alive.expired()) IdleUpdate();
        return false;
    });
}

void NorvRibbonGroup::leave_idle() {
    if (loop_ && idle_id_) loop_->remove_idle_handler(idle_id_);
    loop_ = nullptr;
    idle_id_ = 0;
}

void NorvRibbonGroup::SetIcon(IUnknown* icon) {
    if (!context_ || !GetID()) return;
    uint16_t id = static_cast<uint16_t>(GetID());
    if (icon)
        context_->SetCommandIcon(id, icon);
    else
        context_->RemoveCommandIcon(id);
}

CXTPControl* NorvRibbonGroup::GetControlAt(int index) const {
    return index >= 0 && index < GetCount() ? GetAt(index) : nullptr;
}

CXTPControl* NorvRibbonGroup::GetControlById(int id) const {
    if (CXTPControl* c = GetControls()->FindControl(id)) return c;
    throw std::runtime_error("В группе не найден контрол с заданным ID");
}

void NorvRibbonGroup::InsertControl(std::unique_ptr<CXTPControl> control, uint16_t id, int index,
                                    const std::u16string&) {
    // The index counts items, while the toolkit's list may also hold controls added directly, so
    // it is translated first.
    CXTPControl* added =
        GetControls()->Add(std::move(control), id, ToolkitIndexFor(index, *GetControls()));
    if (auto* ribbon = dynamic_cast<NorvRibbonBar*>(GetRibbonBar()))
        ribbon->OnControlAdded(added, false);
}

void NorvRibbonGroup::RemoveControl(CXTPControl* control) {
    GetControls()->Remove(control);
}

std::unique_ptr<CXTPRibbonGroup> NorvRibbonGroup::CreateCopy() const {
    return std::make_unique<NorvRibbonGroup>();
}

void NorvRibbonGroup::Copy(const CXTPRibbonGroup* src) {
    CXTPRibbonGroup::Copy(src);
    if (auto* s = dynamic_cast<const NorvRibbonGroup*>(src)) {
        // Set before Init, which would otherwise record the original's id as this copy's own and
        // have the destructor release it a second time.
        copy_ = true;
        Init(s->context_, s->norv_tab_, s->GetCaption(), s->tag_, s->code_,
             static_cast<uint16_t>(s->GetID()));
        CopyItemsFrom(*s);
    }
}

bool NorvRibbonGroup::IsShown() const {
    if (!IsVisible() || !GetParentBar() || !GetParentBar()->GetSafeHwnd()) return false;
    const RECT& r = GetRect();
    return r.right > r.left && r.bottom > r.top;
}

void NorvRibbonGroup::OnBeforeCalcSize(HDC dc) {
    // There is no IsShown test here: a group not yet laid out would fail it and be measured with
    // stale controls.
    UpdateNow();
    CXTPRibbonGroup::OnBeforeCalcSize(dc);
}

void NorvRibbonGroup::IdleUpdate() {
    if (IsShown()) UpdateNow();
}

void NorvRibbonGroup::RefreshControls() {
    for (int i = 0; i < GetCount(); ++i) GetAt(i)->OnUpdate();
}

void NorvRibbonGroup::UpdateNow() {
    RefreshControls();
    // A separator wherever the group part of the placement code changes
    // between visible commands (the first one compares with the empty text).
    std::u16string previous;
    // Walks a copy of the list, so that a change to the items during UpdateState cannot invalidate
    // the loop.
    for (const item_ptr& item : std::vector<item_ptr>(GetItems())) {
        item->UpdateState();
        // A copy holds clones of the original's controls (under the same
        // ids); the original's may be gone by now.
        CXTPControl* control =
            copy_ ? GetControls()->FindControl(item->GetCommandId()) : item->GetControl();
        // Hidden commands leave previous alone: with parts A, B (hidden), A, the second A gets no
        // separator.
        if (!control || !control->IsVisible()) continue;
        std::u16string group(NorvUtil::placement_group_part(item->GetPlacementCode()));
        // Parts A, A, B give true, false, true; writing false as well clears a separator left from
        // an earlier pass.
        control->SetBeginGroup(group != previous);
        previous = std::move(group);
    }
}
