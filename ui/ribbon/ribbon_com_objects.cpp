/*
 * Wraps the ribbon's bar, tabs, plug-in groups and external tool bars in COM objects. A wrapper
 * holds a plain pointer to its content, and the Get...Object functions at the end obtain it
 * through the content's own WrapperContentBase side. Methods typically check the out pointer and
 * arguments first, then the content, and run the real work inside guarded. Objects made along the
 * way, such as a new tab or group, stay in the ribbon; the caller receives a reference to their
 * wrapper.
 */
#include "ui/ribbon/ribbon_com_objects.h"

#include <exception>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "ui/ribbon/norv_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "ui/ribbon/norv_ribbon_tool_bar.h"
#include "ui/ribbon/ribbon_context.h"
#include "ui/ribbon/ribbon_group_external.h"

using namespace NorvCore;

namespace {

// Copies the text, so the ribbon doesn't depend on the caller's string after the call.
std::u16string text_of(BSTR b) {
    return std::u16string(bstr_view(b));
}

// Runs a method body: exceptions of the ribbon become E_FAIL.
template <class Body>
HRESULT guarded(Body&& body) {
    try {
        return body();
    } catch (...) {
        // An exception must not cross a COM call. The cause is lost here: an empty text refused by
        // a tab and a duplicate group tag both come out as E_FAIL.
        return E_FAIL;
    }
}

// Passes the reference already held on object to the caller without another AddRef. A null object
// gives S_FALSE, which still counts as success in COM, so callers have to look at the pointer too.
template <class I>
HRESULT hand_out(I* object, I** out) {
    *out = object;
    return object ? S_OK : S_FALSE;
}

// ---- the control sets of groups and tool bars ----

template <class Derived, class Container>
HRESULT add_control(Container* container, IUnknown* control) {
    if (!control) return E_INVALIDARG;
    if (!container) return E_FAIL;
    return guarded([&] {
        container->AddControl(control);
        return S_OK;
    });
}

template <class Container>
HRESULT remove_control(Container* container, IUnknown* control) {
    if (!control) return E_INVALIDARG;
    if (!container) return E_FAIL;
    return guarded([&] {
        // The qualified name picks the container's version that takes a command object, not the
        // tool bar's overload for a toolkit control, and calls it without virtual dispatch.
        container->NorvXTPControlContainer::RemoveControl(control);
        return S_OK;
    });
}

class RibbonBarCOMObject
    : public com_object<RibbonBarCOMObject, IRibbonBar, NorvPrivate::ICOMWrapper>,
      public WrapperCOMBase<NorvRibbonBar> {
public:
    explicit RibbonBarCOMObject(NorvRibbonBar* bar) : WrapperCOMBase(bar) {}
    bool query_extra(REFIID, void**) { return false; }
    // The content pointer can be replaced or cleared while plug-ins still hold the object; with
    // null content the methods answer E_FAIL.
    void SetContent(void* c) override { SetContentPointer(c); }

    HRESULT get_Tab(BSTR tag, IRibbonTab** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (bstr_view(tag).empty()) return E_INVALIDARG;
        if (!content_) return E_FAIL;
        // An unknown tag runs through as null: no tab, hence no wrapper, hence S_FALSE.
        return guarded(
            [&] { return hand_out(GetRibbonTabObject(content_->FindTab(text_of(tag))), out); });
    }

    HRESULT CreateTab(BSTR tag, BSTR code, BSTR name, IRibbonTab** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (bstr_view(tag).empty() || bstr_view(name).empty() || bstr_view(code).empty())
            return E_INVALIDARG;
        if (!content_) return E_FAIL;
        return guarded([&] {
            // The bar wants name, tag, code, while the interface has tag, code, name. The three
            // share one type, so a mix-up would compile.
            NorvRibbonTab* tab = content_->CreateTab(text_of(name), text_of(tag), text_of(code));
            return hand_out(tab ? GetRibbonTabObject(tab) : nullptr, out);
        });
    }

private:
    module_lock lock_;
};

class RibbonTabCOMObject
    : public com_object<RibbonTabCOMObject, IRibbonTab, NorvPrivate::ICOMWrapper>,
      public WrapperCOMBase<NorvRibbonTab> {
public:
    explicit RibbonTabCOMObject(NorvRibbonTab* tab) : WrapperCOMBase(tab) {}
    bool query_extra(REFIID, void**) { return false; }
    void SetContent(void* c) override { SetContentPointer(c); }

    HRESULT get_Group(BSTR tag, IRibbonGroup** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (bstr_view(tag).empty()) return E_INVALIDARG;
        if (!content_) return E_FAIL;
        return guarded([&] {
            // With no such tag the pointer is null, both casts below give null as well, and the
            // answer is the same S_FALSE as for a search group.
            NorvRibbonGroup* group = content_->FindGroup(text_of(tag));
            // Only the plain and info-positioning groups of plug-ins are
            // reached by tag.
            if (!dynamic_cast<NorvRibbonGroupExternal*>(group) &&
                !dynamic_cast<NorvRibbonGroupInfoPositioningExternal*>(group))
                return S_FALSE;
            return hand_out(GetRibbonGroupObject(group), out);
        });
    }

    HRESULT CreateGroup(RibbonGroupType type, BSTR tag, BSTR code, BSTR name,
                        IRibbonGroup** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (bstr_view(tag).empty() || bstr_view(name).empty() || bstr_view(code).empty())
            return E_INVALIDARG;
        if (!content_) return E_FAIL;
        return guarded([&]() -> HRESULT {
            NorvRibbonTab::GroupFactory factory;
            // Set for the search type alone, where it also tells the code after CreateGroup that
            // the group still has to be built.
            NorvStandardRibbonParts* parts = nullptr;
            switch (type) {
                case RibbonGroupTypeSimple:
                    factory = &NorvRibbonGroupExternal::Create;
                    break;
                case RibbonGroupTypeEx:
                    factory = &NorvRibbonGroupInfoPositioningExternal::Create;
                    break;
                case RibbonGroupTypeSearch: {
                    // The search panels make plug-in search groups; without
                    // them the window has none to give.
                    NorvRibbonContext* context = content_->GetContext();
                    parts = context ? context->GetStandardParts() : nullptr;
                    if (!parts) return E_FAIL;
                    factory = [parts](NorvRibbonContext*, NorvRibbonTab* tab,
                                      const std::u16string& caption, const std::u16string& t,
                                      const std::u16string& c, uint16_t id) {
                        auto group = parts->CreateGroup(NorvStandardGroupKind::plugin_search, tab,
                                                        caption, t, c, id);
                        // Catches a null group as well as one of another class, which
                        // GetRibbonGroupObject could not wrap as a search group. The throw leaves
                        // through the tab's CreateGroup before the group is entered in its lists,
                        // and guarded turns it into E_FAIL.
                        if (!dynamic_cast<NorvSearchGroupExternalBase*>(group.get()))
                            throw std::runtime_error("can't create search group");
                        return group;
                    };
                    break;
                }
                default:
                    // An unknown type is turned down before the tab is touched, with the out
                    // pointer already null.
                    return S_FALSE;
            }
            // Texts change order here too, to name, tag, code. A second call with a tag the tab
            // already has throws in there and ends as E_FAIL.
            NorvRibbonGroup* group =
                content_->CreateGroup(text_of(name), text_of(tag), text_of(code), factory);
            if (!group) return S_FALSE;
            // Second step for a search group, run when it already sits in its tab.
            if (parts) parts->BuildGroup(NorvStandardGroupKind::plugin_search, *group);
            return hand_out(GetRibbonGroupObject(group), out);
        });
    }

private:
    module_lock lock_;
};

// IRibbonGroup and IControlSet of a plug-in group of class Group.
template <class Derived, class Group, class... Extra>
class RibbonGroupObjectBase
    : public com_object<Derived, IRibbonGroup, IControlSet, Extra..., NorvPrivate::ICOMWrapper>,
      public WrapperCOMBase<Group> {
public:
    explicit RibbonGroupObjectBase(Group* group) : WrapperCOMBase<Group>(group) {}
    bool query_extra(REFIID, void**) { return false; }
    // The this-> is needed because the base class depends on a template parameter, so its members
    // aren't found by plain name.
    void SetContent(void* c) override { this->SetContentPointer(c); }

    HRESULT SetIcon(IUnknown* icon) override {
        if (!icon) return E_INVALIDARG;
        NorvRibbonGroup* g = group();
        if (!g) return E_FAIL;
        return guarded([&] {
            g->SetIcon(icon);
            return S_OK;
        });
    }
    HRESULT AddControl(IUnknown* control) override {
        return add_control<Derived>(group(), control);
    }
    HRESULT RemoveControl(IUnknown* control) override { return remove_control(group(), control); }

protected:
    // Casting at run time means Group itself need not derive from NorvRibbonGroup. Null content
    // gives null, which the callers turn into E_FAIL.
    NorvRibbonGroup* group() const { return dynamic_cast<NorvRibbonGroup*>(this->content_); }

private:
    module_lock lock_;
};

class RibbonGroupCOMObject
    : public RibbonGroupObjectBase<RibbonGroupCOMObject, NorvRibbonGroupExternal> {
public:
    using RibbonGroupObjectBase::RibbonGroupObjectBase;
};

class RibbonGroupExCOMObject
    : public RibbonGroupObjectBase<RibbonGroupExCOMObject, NorvRibbonGroupInfoPositioningExternal> {
public:
    using RibbonGroupObjectBase::RibbonGroupObjectBase;
};

class RibbonGroupSearchCOMObject
    : public RibbonGroupObjectBase<RibbonGroupSearchCOMObject, NorvSearchGroupExternalBase,
                                   ISearchRibbonGroup> {
public:
    using RibbonGroupObjectBase::RibbonGroupObjectBase;

    // A null icon goes through to the group here, whereas SetIcon refuses one.
    HRESULT SetGroupImage(IUnknown* icon) override {
        return call([&](NorvSearchGroupExternalBase& g) { g.SetGroupImage(icon); });
    }
    // Only a null disabled text falls back to the normal one: "Find" with null gives "Find" for
    // both, while an empty but non-null string is kept as empty.
    HRESULT SetSearchButtonTooltips(BSTR tooltip, BSTR disabled) override {
        return call([&](NorvSearchGroupExternalBase& g) {
            g.SetSearchButtonTooltips(text_of(tooltip), text_of(disabled ? disabled : tooltip));
        });
    }
    HRESULT SetClearButtonTooltips(BSTR tooltip, BSTR disabled) override {
        return call([&](NorvSearchGroupExternalBase& g) {
            g.SetClearButtonTooltips(text_of(tooltip), text_of(disabled ? disabled : tooltip));
        });
    }
    // The out value is written only when the group answers, so after a failure it must not be
    // read.
    HRESULT IsSearchEnabled(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        return call([&](NorvSearchGroupExternalBase& g) {
            *out = g.IsSearchEnabled() ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT IsClearEnabled(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        return call([&](NorvSearchGroupExternalBase& g) {
            *out = g.IsClearEnabled() ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT DoSearch() override {
        return call([&](NorvSearchGroupExternalBase& g) { g.StartSearch(); });
    }
    HRESULT ClearAll() override {
        return call([&](NorvSearchGroupExternalBase& g) { g.ClearAll(); });
    }
    HRESULT SetQueryDescription(BSTR title, BSTR text) override {
        return call([&](NorvSearchGroupExternalBase& g) {
            g.SetQueryDescription(text_of(title), text_of(text));
        });
    }
    HRESULT SetGroupImageTooltip(BSTR tooltip) override {
        return call(
            [&](NorvSearchGroupExternalBase& g) { g.SetGroupImageTooltip(text_of(tooltip)); });
    }

private:
    // Shared path of the search methods: body gets the group by reference, never null, and its
    // return value is dropped, so S_OK means just that nothing was thrown.
    template <class Body>
    HRESULT call(Body&& body) {
        if (!content_) return E_FAIL;
        return guarded([&] {
            body(*content_);
            return S_OK;
        });
    }
};

class RibbonToolBarCOMObject
    : public com_object<RibbonToolBarCOMObject, IControlSet, NorvPrivate::ICOMWrapper>,
      public WrapperCOMBase<NorvRibbonToolBarExternal> {
public:
    explicit RibbonToolBarCOMObject(NorvRibbonToolBarExternal* bar) : WrapperCOMBase(bar) {}
    bool query_extra(REFIID, void**) { return false; }
    void SetContent(void* c) override { SetContentPointer(c); }
    HRESULT AddControl(IUnknown* control) override {
        return add_control<RibbonToolBarCOMObject>(content_, control);
    }
    HRESULT RemoveControl(IUnknown* control) override { return remove_control(content_, control); }

private:
    module_lock lock_;
};

// The same object comes in twice: as its concrete class, which Object's constructor needs, and as
// the WrapperContentBase that hands out the wrapper. Both are null for a null content, and the
// result is then null.
template <class Object, class I, class Content>
I* wrapper_of(Content* content, WrapperContentBase* side) {
    if (!content || !side) return nullptr;
    IUnknown* unknown = side->GetWrapper([content]() -> NorvPrivate::ICOMWrapper* {
        return Object::template create<NorvPrivate::ICOMWrapper>(content);
    });
    if (!unknown) return nullptr;
    I* out = nullptr;
    // Takes the reference the caller will own; the Release after it gives back the one from
    // GetWrapper. If the interface isn't supported, out stays null.
    unknown->QueryInterface(I::iid, reinterpret_cast<void**>(&out));
    unknown->Release();
    return out;
}

}  // namespace

IRibbonBar* GetRibbonBarObject(NorvRibbonBar* bar) {
    return wrapper_of<RibbonBarCOMObject, IRibbonBar>(bar, bar);
}

IRibbonTab* GetRibbonTabObject(NorvRibbonTab* tab) {
    return wrapper_of<RibbonTabCOMObject, IRibbonTab>(tab, tab);
}

// Tries the plug-in group classes in turn, so the wrapper is made for the concrete class its
// methods use. A group of none of these classes, or a null one, gives null, which hand_out reports
// as S_FALSE.
IRibbonGroup* GetRibbonGroupObject(NorvRibbonGroup* group) {
    if (auto* g = dynamic_cast<NorvRibbonGroupExternal*>(group))
        return wrapper_of<RibbonGroupCOMObject, IRibbonGroup>(g, g);
    if (auto* g = dynamic_cast<NorvRibbonGroupInfoPositioningExternal*>(group))
        return wrapper_of<RibbonGroupExCOMObject, IRibbonGroup>(g, g);
    if (auto* g = dynamic_cast<NorvSearchGroupExternalBase*>(group))
        return wrapper_of<RibbonGroupSearchCOMObject, IRibbonGroup>(g, g);
    return nullptr;
}

// Accepts the external class alone, so an ordinary NorvRibbonToolBar can't be handed to plug-ins
// this way.
IControlSet* GetRibbonToolBarObject(NorvRibbonToolBarExternal* bar) {
    return wrapper_of<RibbonToolBarCOMObject, IControlSet>(bar, bar);
}
