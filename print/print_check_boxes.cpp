/*
 * Shows and switches parts of the printed sheet through ribbon check boxes. The boxes and their
 * set keep no checked state: each query goes through the set to the print service's element tree,
 * so changes made elsewhere show at the next query. A toggle reads the current state, writes the
 * opposite into the tree, has the preview refreshed and then reports the switched element to the
 * context. Without a context or service, states read as unchecked and disabled, and toggles do
 * nothing.
 */
#include "print/print_check_boxes.h"

#include <stdexcept>

#include "print/print_root.h"
#include "print/print_service.h"
#include "ui/ribbon/norv_check_box.h"
#include "ui/ribbon/norv_ribbon_group.h"
#include "util/resource_string.h"

namespace NorvPrint {

namespace {

void check_type(int type) {
    if (type < 0 || type > 3) throw std::runtime_error("Wrong value from CheckBoxType enum");
}

// Null when the tree has no map element or it is of another type, so callers test the result.
std::shared_ptr<MapPrintElement> map_of(PrintElementTree& tree) {
    return std::dynamic_pointer_cast<MapPrintElement>(tree.GetElement(tree.MapIndex()));
}

// A missing element and one without a container both count as empty.
int count_of(const PrintElementPtr& e) {
    IPrintElementContainerInt* c = e ? e->GetContainerInt() : nullptr;
    return c ? c->GetCount() : 0;
}

// The toolkit's check box over one type of the set.
class PreviewCheckBox : public NorvCheckBox {
public:
    PreviewCheckBox(NorvRibbonContext* ribbon, PreviewCheckBoxSet* owner, int type)
        : NorvCheckBox(ribbon), owner_(owner), type_(type) {}
    PreviewCheckBox(NorvRibbonContext* ribbon, PreviewCheckBoxSet* owner, int type,
                    std::shared_ptr<NorvCheckBoxIDKeeper> keeper)
        : NorvCheckBox(ribbon, std::move(keeper)), owner_(owner), type_(type) {}

    int ToggleState() override {
        if (!owner_) return kUnchecked;
        // The state is read before the toggle, because the result is worked out from it. A partly
        // checked box (2) becomes checked, in step with Toggle, which then switches all callouts
        // on.
        const int before = owner_->GetState(type_);
        owner_->Toggle(type_);
        return before == 1 ? kUnchecked : kChecked;
    }
    int QueryState() override {
        if (!owner_) return kUnchecked;
        switch (owner_->GetState(type_)) {
            case 1: return kChecked;
            case 2: return kIndeterminate;
            default: return kUnchecked;
        }
    }
    const CXTPImageManagerIcon* GetIcon() override { return nullptr; }
    void OnUpdate() override {
        NorvCheckBox::OnUpdate();
        try {
            // The set's IsEnabled can throw; the box is then disabled and the exception does not
            // leave the update.
            SetEnabled(owner_ && owner_->IsEnabled(type_));
        } catch (...) {
            SetEnabled(false);
        }
    }
    void OnBodyClick() override {
        if (IsEnabled()) Toggle();
    }
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        // The copy points to the same set and type, so it shows and switches the same state as
        // this box.
        return std::unique_ptr<CXTPControl>(new PreviewCheckBox(GetContext(), owner_, type_, nullptr));
    }
    void CopyFrom(const CXTPControl& src) override {
        NorvCheckBox::CopyFrom(src);
        // A source of another class leaves the set and type as they were.
        if (auto* s = dynamic_cast<const PreviewCheckBox*>(&src)) {
            owner_ = s->owner_;
            type_ = s->type_;
        }
    }

private:
    // Not owned: the set must outlive its boxes and their copies.
    PreviewCheckBoxSet* owner_;
    int type_;
};

}  // namespace

int PreviewCheckBoxSet::GetState(int type) {
    // The check comes first, so a wrong type throws even when there is no service.
    check_type(type);
    PrintService* service = context_ ? context_->GetPrintService() : nullptr;
    if (!service) return 0;
    PrintElementTree& tree = service->GetTree();
    switch (type) {
        case kCheckBoxMap:
            return tree.IsElementEnabled(tree.MapIndex()) ? 1 : 0;
        case kCheckBoxFillSheet: {
            auto map = map_of(tree);
            return map && map->GetFillSheet() ? 1 : 0;
        }
        case kCheckBoxDirectory:
            return tree.IsElementEnabled(tree.DirectoryIndex()) ? 1 : 0;
        // Only the map cards get here, as check_type has refused other values.
        default: {
            auto map = map_of(tree);
            const int n = map ? map->GetCount() : 0;
            int printing = 0;
            for (int i = 0; i < n; ++i) printing += map->IsElementEnabled(i) ? 1 : 0;
            // With three callouts, none printing gives 0, one or two give 2, and all three give 1.
            // A map without callouts counts as unchecked.
            if (n == 0 || printing == 0) return 0;
            return printing == n ? 1 : 2;
        }
    }
}

bool PreviewCheckBoxSet::IsEnabled(int type) {
    check_type(type);
    PrintService* service = context_ ? context_->GetPrintService() : nullptr;
    if (!service) return false;
    PrintElementTree& tree = service->GetTree();
    // The fill and the map cards can be chosen only while the map itself is printed.
    const bool map_on = tree.IsElementEnabled(tree.MapIndex());
    switch (type) {
        case kCheckBoxMap:
            return true;
        case kCheckBoxFillSheet:
            return map_on;
        case kCheckBoxDirectory:
            return count_of(tree.GetElement(tree.DirectoryIndex())) > 0;
        default: {
            auto map = map_of(tree);
            return map_on && map && map->GetCount() > 0;
        }
    }
}

void PreviewCheckBoxSet::Toggle(int type) {
    // GetState also refuses a wrong type, before anything is changed.
    const int c = GetState(type);
    PrintService* service = context_ ? context_->GetPrintService() : nullptr;
    if (!service) return;
    PrintElementTree& tree = service->GetTree();
    NorvPrintDrawer* drawer = &service->GetDrawer();
    PrintElementPtr switched;
    bool on = c != 1;
    switch (type) {
        case kCheckBoxMap:
            tree.SetElementEnabled(tree.MapIndex(), c == 0, drawer);
            switched = tree.GetElement(tree.MapIndex());
            on = c == 0;
            // The callouts go with the map (and do not come back with it).
            if (c != 0) tree.SetElementEnabled(tree.CalloutsIndex(), false, drawer);
            break;
        case kCheckBoxFillSheet:
            tree.SetMapFillSheet(c == 0, drawer);
            switched = tree.GetElement(tree.MapIndex());
            // The element reported is the map, and it is reported as on whether the fill was
            // switched on or off.
            on = true;
            break;
        case kCheckBoxDirectory:
            tree.SetElementEnabled(tree.DirectoryIndex(), c == 0, drawer);
            switched = tree.GetElement(tree.DirectoryIndex());
            on = c == 0;
            break;
        default: {
            // Only a full set is switched off. With two of five callouts printing, c is 2, so v is
            // true and all five go on.
            const bool v = c != 1;
            if (auto map = map_of(tree))
                for (int i = 0; i < map->GetCount(); ++i) map->SetElementEnabled(i, v);
            // The callout set follows its members, so its own switch agrees with them afterwards.
            tree.SetElementEnabled(tree.CalloutsIndex(), v, drawer);
            switched = tree.GetElement(tree.CalloutsIndex());
            on = v;
            break;
        }
    }
    // The tree is already changed here, so the new pages show the new choice. The context can't be
    // null, as the service came from it.
    context_->RefreshPrintPreview();
    if (switched) context_->OnPrintElementSwitched(switched.get(), on);
}

void PreviewCheckBoxSet::AddToGroup(NorvRibbonContext* ribbon, NorvRibbonGroup& group) {
    struct box {
        int type;
        uint32_t caption, description;
    };
    CXTPControls* controls = group.GetControls();
    // The list's order is the order on the ribbon, which differs from the enum's. The numbers are
    // string resources; the caption serves as the tooltip too.
    for (box b : {box{kCheckBoxMap, 485, 574}, box{kCheckBoxDirectory, 486, 576},
                  box{kCheckBoxMapCards, 568, 573}, box{kCheckBoxFillSheet, 488, 575}}) {
        auto made = std::make_unique<PreviewCheckBox>(ribbon, this, b.type);
        made->SetCaption(unicore::load_resource_string(b.caption));
        made->SetTooltip(unicore::load_resource_string(b.caption));
        made->SetDescription(unicore::load_resource_string(b.description));
        // Read before the call below, since the box pointer is empty once it has been moved.
        const int id = made->GetID();
        controls->Add(std::move(made), id);
    }
}

}  // namespace NorvPrint
