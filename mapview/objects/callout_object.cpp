/*
 * Offers the map's callouts and their tabs to COM clients. A callout object first owns its
 * callout; AttachToView hands it to the view, and from then on the object keeps a bare pointer
 * checked against a token. When the callout is closed, the object takes a copy back and fires the
 * close event, so it can be shown again. Calls that read or change the callout go through run,
 * which refuses once the window or the callout is gone and turns exceptions into E_FAIL. Tab
 * objects reach their tab by its id through the callout object, and their link clicks travel from
 * the HTML tab to the connected event sinks.
 */
#include "mapview/objects/callout_object.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "api/device_values.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/raster_sets.h"
#include "api/map_info.h"
#include "platform/html/dom.h"
#include "ui/html/element_htmlite.h"
#include "map/view/map_view.h"
#include "platform/com/bstr_t.h"
#include "platform/com/connection_point.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "util/utf8.h"

namespace NorvMap {
namespace {

using namespace NorvCore;

constexpr LCID kUserDefaultLocale = 0x0400;  // LOCALE_USER_DEFAULT

// Named ahead because the tab class keeps a pointer to it. with_tab, which calls into it, is
// defined after both classes.
class CalloutCOMObject;

// Lets the tab objects reach the callout through its object.
struct ICalloutTabInternal : IUnknown {
    static constexpr IID iid = make_guid("{E0987F97-A3A8-4E66-8AF2-F509C1327F86}");
    using base = IUnknown;
    // The number under which the callout knows the tab; find_tab uses it to get from an interface
    // pointer to the list entry.
    virtual int GetTabId() = 0;
    // Called by the callout object's destructor, since the tab's pointer to it is not counted.
    virtual void DetachFromCallout() = 0;
};

class CalloutTabCOMObject final
    : public com_object<CalloutTabCOMObject, ICalloutTab, ICalloutTabInternal,
                        NorvHidden::ICalloutTabPriv, IConnectionPointContainer>,
      private ICalloutTabObserver {
public:
    CalloutTabCOMObject(CalloutCOMObject* parent, int id);
    // No event from here: detach(true) takes a counted reference to this object, which is too late
    // when the count has already dropped to zero. The HTML tab still has to forget this observer.
    ~CalloutTabCOMObject() override { detach(false); }
    int GetTabId() override { return id_; }
    void DetachFromCallout() override { detach(true); }

    HRESULT get_Callout(ICallout** out) override;
    HRESULT get_Text(BSTR* out) override;
    HRESULT put_Text(BSTR html) override;
    HRESULT get_Title(BSTR* out) override;
    HRESULT put_Title(BSTR title) override;
    HRESULT get_Attribute(BSTR id, BSTR name, BSTR* out) override;
    HRESULT put_Attribute(BSTR id, BSTR name, BSTR value) override;
    // Title icons are not implemented: an attached tab answers E_NOTIMPL, a detached one E_FAIL,
    // and the out pointer is nulled in both cases.
    HRESULT get_TitleIcon(IUnknown** out) override { return not_here(out); }
    HRESULT putref_TitleIcon(IUnknown*) override { return parent_ ? E_NOTIMPL : E_FAIL; }
    HRESULT get_Images(IRasterSet** out) override;
    HRESULT putref_Images(IRasterSet* images) override;
    HRESULT get_StyleAttribute(BSTR id, BSTR name, BSTR* out) override;
    HRESULT put_StyleAttribute(BSTR id, BSTR name, BSTR value) override;
    HRESULT EnsureVisible(BSTR id) override;

    // NorvHidden::ICalloutTabPriv
    HRESULT SetElementHTML(BSTR id, int32_t placement, BSTR html) override;

    // IConnectionPointContainer (_ICalloutTabEvents)
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
        return points_.EnumConnectionPoints(out);
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        return points_.FindConnectionPoint(iid, out);
    }

private:
    // Forgets the callout (and the tab's link clicks); with notify the
    // sinks hear OnDestroyed.
    void detach(bool notify);
    // ICalloutTabObserver: a link clicked in the tab goes to the clients.
    void OnLink(ICalloutHTMLTab* tab, const std::u16string& url) override;

    // The answer of a getter that has no implementation: the out value is cleared first, so the
    // caller does not read an undefined one.
    template <class T>
    HRESULT not_here(T* out) {
        if (!out) return E_POINTER;
        *out = T{};
        return parent_ ? E_NOTIMPL : E_FAIL;
    }
    template <class Fn>
    HRESULT with_tab(Fn&& body);
    // The tab's HTML view: E_FAIL without a parent, a tab or a view.
    template <class Fn>
    HRESULT with_element(Fn&& body) {
        return with_tab([&](VLCallout&, ICalloutHTMLTab& t) -> HRESULT {
            ElementHTMLite* e = t.GetElement();
            return e ? body(*e) : E_FAIL;
        });
    }

    CalloutCOMObject* parent_;  // not held; null once detached
    // Looked up anew on each use, so the tab object follows the callout when it is replaced by its
    // copy after closing.
    int id_;
    connection_point_set points_;
    // Holds the client's own set, so that get_Images can return the same object that was put in.
    _com_ptr_t<IRasterSet> images_;
};
using CalloutTabObjectPtr = _com_ptr_t<ICalloutTab>;

class CalloutCOMObject final
    : public com_object<CalloutCOMObject, ICallout, IConnectionPointContainer,
                        Private::ICalloutInternal> {
public:
    // custom_ is a plain VARIANT and must be initialised before VariantCopy or VariantClear may
    // touch it.
    CalloutCOMObject(std::unique_ptr<VLCallout> callout, std::weak_ptr<const bool> window)
        : owned_(std::move(callout)), window_(std::move(window)), points_(this) {
        points_.add(DIID__ICalloutEvents);
        VariantInit(&custom_);
    }
    ~CalloutCOMObject() override {
        *alive_ = false;
        // Must run in the destructor's body: detaching goes back through callout(), so owned_ and
        // tabs_ still have to exist. Clients that keep a tab object get its event and E_FAIL from
        // then on.
        for (auto& [id, tab] : tabs_) detach(tab);
        // The hook captured this. The shown callout itself stays on the map, as it belongs to the
        // view.
        if (VLCallout* shown = shown_callout()) shown->SetCloseHook(nullptr);
        VariantClear(&custom_);
    }

    // The callout while it may be touched: the owned one while the window
    // lives, the shown one while the window has not deleted it.
    VLCallout* callout() const {
        // A window token that has expired and one that reads false both mean that the window is
        // gone; then even the owned callout is out of reach.
        std::shared_ptr<const bool> w = window_.lock();
        if (!w || !*w) return nullptr;
        if (owned_) return owned_.get();
        return shown_callout();
    }

    // ---- IGraphicBase
    HRESULT get_Tag(BSTR* out) override {
        // The callout keeps its tag in UTF-8, COM strings are UTF-16; this and put_Tag convert
        // between them.
        return out_value(out, [&](VLCallout& c) {
            *out = _bstr_t(unicore::from_utf8(c.GetTag()).c_str()).copy();
            return S_OK;
        });
    }
    HRESULT put_Tag(BSTR tag) override {
        if (!tag) return E_INVALIDARG;
        return run([&](VLCallout& c) {
            c.SetTag(unicore::to_utf8(std::u16string_view(tag)));
            return S_OK;
        });
    }

    // ---- ICallout
    HRESULT get_AutoClose(VARIANT_BOOL* out) override {
        return out_value(out, [&](VLCallout& c) {
            *out = c.IsAutoClose() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT put_AutoClose(VARIANT_BOOL on) override {
        return run([&](VLCallout& c) {
            c.SetAutoClose(on != VARIANT_FALSE);
            return S_OK;
        });
    }
    HRESULT GetAnchor(IMapPoint** out) override {
        return out_value(out, [&](VLCallout& c) {
            *out = NorvUtil::MapPointFromGeoPoint(c.GetAnchor());
            return S_OK;
        });
    }
    // The way from the anchor to the balloon's upper left corner, in device pixels. With the
    // anchor at 300, 200 and the corner at 320, 80 it is 20, -120, so negative parts are normal.
    HRESULT GetVector(IDevPoint** out) override {
        return out_value(out, [&](VLCallout& c) {
            const RECT& b = c.GetBalloon();
            POINT a = c.GetDeviceAnchor();
            *out = NorvUtil::DevPointFromXY(b.left - a.x, b.top - a.y);
            return S_OK;
        });
    }
    HRESULT GetSize(IDevSize** out) override {
        return out_value(out, [&](VLCallout& c) {
            const RECT& b = c.GetBalloon();
            *out = NorvUtil::DevSizeFromXY(b.right - b.left, b.bottom - b.top);
            return S_OK;
        });
    }
    HRESULT IsMapPointInside(IMapPoint* point, VARIANT_BOOL* out) override {
        // The result is set to false before the point is checked, so it is defined on the later
        // error returns too.
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        if (!point) return E_INVALIDARG;
        return run([&](VLCallout& c) {
            *out = c.IsMapPointInside(NorvUtil::GeoPointFromMapPoint(point)) ? VARIANT_TRUE
                                                                             : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT AddStandardButton(CalloutStandardButtonType type, int32_t* out) override {
        return out_value(out, [&](VLCallout& c) -> HRESULT {
            // The callout belongs to the view while shown and can outlive this object. The
            // handlers capture a weak token and skip the event once it has expired, but they still
            // do the button's work.
            std::weak_ptr<bool> alive = alive_;
            if (type == CalloutStandardButtonTypeClose) {
                *out = c.AddStandardButton(
                    VLCallout::kCloseImage,
                    [this, alive](VLCallout* on, int index) {
                        if (!alive.expired()) FireOnButtonAction(index);
                        // Works on the callout passed in, not on the one the button was added to,
                        // and touches no member: a sink may have released this object during the
                        // event.
                        on->Close();
                    },
                    false, false);
            } else if (type == CalloutStandardButtonTypeLock) {
                // Checked means pinned, the opposite of auto-close: a callout that does not close
                // by itself starts with the button checked. A click sets auto-close from the
                // button's state, so checked turns it off and unchecked turns it on.
                int i = c.AddStandardButton(
                    VLCallout::kPinImage,
                    [this, alive](VLCallout* on, int index) {
                        if (!alive.expired()) FireOnButtonAction(index);
                        on->SetAutoClose(!on->GetButtonChecked(index));
                    },
                    !c.IsAutoClose(), true);
                // The picture for the pinned state can be given just when the button was really
                // added.
                if (i >= 0) c.SetStandardButtonImage(i, VLCallout::kPinnedImage);
                *out = i;
            } else {
                return E_INVALIDARG;
            }
            // A negative index means that the callout refused the button; it stays in the out
            // value next to E_FAIL.
            return *out >= 0 ? S_OK : E_FAIL;
        });
    }
    // Buttons with the client's own pictures are not implemented. The index comes back as 0 with
    // E_NOTIMPL, so callers have to look at the result code.
    HRESULT AddButton(IRaster*, int32_t* out) override { return not_yet(out); }
    HRESULT AddCheckButton(IRaster*, IRaster*, VARIANT_BOOL, int32_t* out) override {
        return not_yet(out);
    }
    HRESULT get_ButtonChecked(int32_t index, VARIANT_BOOL* out) override {
        return out_value(out, [&](VLCallout& c) -> HRESULT {
            // Checked here against the current number of buttons: with two buttons 0 and 1 are
            // accepted, while -1 and 2 are invalid arguments.
            if (index < 0 || index >= c.GetButtonCount()) return E_INVALIDARG;
            *out = c.GetButtonChecked(index) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT put_ButtonChecked(int32_t index, VARIANT_BOOL on) override {
        return run([&](VLCallout& c) -> HRESULT {
            if (index < 0 || index >= c.GetButtonCount()) return E_INVALIDARG;
            c.SetButtonChecked(index, on != VARIANT_FALSE);
            return S_OK;
        });
    }
    HRESULT get_Title(BSTR* out) override {
        return out_value(out, [&](VLCallout& c) {
            *out = _bstr_t(c.GetTitle().c_str()).copy();
            return S_OK;
        });
    }
    HRESULT put_Title(BSTR title) override {
        if (!title) return E_INVALIDARG;
        return run([&](VLCallout& c) {
            c.SetTitle(std::u16string(std::u16string_view(title)));
            return S_OK;
        });
    }
    HRESULT AddTab(BSTR title, ICalloutTab** out) override {
        return out_value(out, [&](VLCallout& c) -> HRESULT {
            if (!title) return E_INVALIDARG;
            int id = c.AddTab(std::u16string(std::u16string_view(title)));
            // Id 0 means that the callout made no tab.
            if (id == 0) return E_FAIL;
            // The tab must already be in the callout at this point, because the new tab object
            // looks it up by id to register for link clicks.
            tabs_.emplace_back(id, make_tab(id));
            return give(tabs_.back().second, out);
        });
    }
    HRESULT InsertTab(ICalloutTab* after, BSTR title, ICalloutTab** out) override {
        return out_value(out, [&](VLCallout& c) -> HRESULT {
            if (!title) return E_INVALIDARG;
            // Without a tab to follow, the new one goes to the front, for which the callout gets
            // the id 0. With tabs 1 and 2 and tab 1 given, a new tab 3 yields 1, 3, 2 in this
            // list.
            auto at = tabs_.begin();
            int after_id = 0;
            if (after) {
                at = find_tab(after);
                // A tab object that belongs to another callout is an error and does not fall back
                // to the front.
                if (at == tabs_.end()) return E_FAIL;
                after_id = at->first;
                ++at;
            }
            int id = c.InsertTab(after_id, std::u16string(std::u16string_view(title)));
            if (id == 0) return E_FAIL;
            at = tabs_.emplace(at, id, make_tab(id));
            return give(at->second, out);
        });
    }
    HRESULT RemoveTab(ICalloutTab* tab, VARIANT_BOOL* out) override {
        if (!tab) return E_INVALIDARG;
        return out_value(out, [&](VLCallout& c) -> HRESULT {
            auto at = find_tab(tab);
            if (at == tabs_.end()) return E_FAIL;
            *out = c.RemoveTab(at->first) ? VARIANT_TRUE : VARIANT_FALSE;
            tabs_.erase(at);
            return S_OK;
        });
    }
    HRESULT get_ActiveTab(ICalloutTab** out) override {
        return out_value(out, [&](VLCallout& c) -> HRESULT {
            int id = c.GetActiveTabId();
            // Fails when the callout has no active tab, and also when the active one has no object
            // in this list.
            auto at = id ? find_tab(id) : tabs_.end();
            if (at == tabs_.end()) return E_FAIL;
            return give(at->second, out);
        });
    }
    HRESULT putref_ActiveTab(ICalloutTab* tab) override {
        if (!tab) return E_INVALIDARG;
        return run([&](VLCallout& c) -> HRESULT {
            auto at = find_tab(tab);
            if (at == tabs_.end() || at->first == 0) return E_FAIL;
            return c.SetActiveTab(at->first) ? S_OK : E_FAIL;
        });
    }
    HRESULT get_CustomData(VARIANT* out) override {
        if (!out) return E_POINTER;
        // The caller's VARIANT may hold anything, and VariantCopy clears its target first, so it
        // must be made empty before.
        VariantInit(out);
        return run([&](VLCallout&) { return VariantCopy(out, &custom_); });
    }
    HRESULT put_CustomData(VARIANT value) override {
        // VariantCopy frees the value stored before. The data lives in this object and not in the
        // callout, so it is still there after the callout has been closed and replaced by its
        // copy.
        return run([&](VLCallout&) { return VariantCopy(&custom_, &value); });
    }

    // ---- IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
        return points_.EnumConnectionPoints(out);
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        return points_.FindConnectionPoint(iid, out);
    }

    // ---- ICalloutInternal
    VLCallout* AttachToView(IVLMapView* view) override {
        // Works just from the owned state, so a callout that is already on a map cannot be added a
        // second time.
        if (!owned_ || !callout() || !view) return nullptr;
        VLCallout* c = owned_.release();
        shown_ = c;
        // The token and the hook are in place before the view gets the callout, so its deletion or
        // closing is noticed from the start. The returned pointer is borrowed from the view.
        shown_alive_ = c->AliveToken();
        c->SetCloseHook([this](VLCallout* closing) { NotifyClosed(closing); });
        view->AddGraphic(c);  // the view owns it now
        return c;
    }
    bool CloseOnMap() override {
        // False means that nothing is on a map: the callout is still owned here, or it or its
        // window is gone.
        VLCallout* c = owned_ ? nullptr : callout();
        if (!c) return false;
        c->Close();
        return true;
    }
    VLCallout* GetShownCallout() override { return owned_ ? nullptr : callout(); }

    // The window closes the shown callout: the clients hear it, and this
    // object keeps a copy of it (it can be shown again).
    void NotifyClosed(VLCallout* closing) {
        _com_ptr_t<IUnknown> self(static_cast<ICallout*>(this));  // stays while the sinks run
        // Copied while the closing callout still exists. The state is back to owned before the
        // event is fired, so a sink that asks for the shown callout gets null and may already show
        // this object again.
        owned_ = std::make_unique<VLCallout>(*closing);
        shown_ = nullptr;
        shown_alive_.reset();
        fire(DISPID_OnClose, nullptr);
    }
    // Clients receive the button's index as a 32-bit integer, the same index that
    // AddStandardButton returned.
    void FireOnButtonAction(int index) {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_I4;
        arg.lVal = index;
        fire(DISPID_OnButtonAction, &arg);
    }

private:
    VLCallout* shown_callout() const {
        // The token is tested before the pointer is handed out, because the view may have deleted
        // the callout without telling this object.
        return shown_ && shown_alive_ && *shown_alive_ ? shown_ : nullptr;
    }
    void fire(DISPID id, const VARIANT* argument) {
        connection_point* point = points_.get(DIID__ICalloutEvents);
        if (!point) return;
        // A sink may release the last outside reference to this object; this one keeps it alive
        // until the loop has ended.
        _com_ptr_t<IUnknown> self(static_cast<ICallout*>(this));
        // Over a snapshot of the sinks, each held while the event runs.
        point->fire<IDispatch>([&](IDispatch* sink) {
            VARIANT arg;
            VariantInit(&arg);
            // Each sink gets its own copy of the argument, so one that alters it does not affect
            // the next. The result of Invoke is ignored.
            if (argument) VariantCopy(&arg, argument);
            DISPPARAMS params{argument ? &arg : nullptr, nullptr, argument ? 1u : 0u, 0};
            sink->Invoke(id, GUID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params, nullptr,
                         nullptr, nullptr);
            VariantClear(&arg);
        });
    }
    CalloutTabObjectPtr make_tab(int id) {
        // The false makes the smart pointer take over the reference that create returned without
        // adding another, which would leak the tab object.
        return CalloutTabObjectPtr(CalloutTabCOMObject::create<ICalloutTab>(this, id), false);
    }
    static void detach(const CalloutTabObjectPtr& tab) {
        // Goes through the internal interface, because ICalloutTab has no way to detach.
        _com_ptr_t<ICalloutTabInternal> in(tab);
        if (in) in->DetachFromCallout();
    }
    // The entry of one of this callout's tab objects (a tab of another
    // callout may have the same id).
    std::vector<std::pair<int, CalloutTabObjectPtr>>::iterator find_tab(ICalloutTab* tab) {
        _com_ptr_t<ICalloutTabInternal> in(tab);
        // An ICalloutTab that is not one of this module's objects lacks the internal interface and
        // counts as not found.
        if (!in) return tabs_.end();
        auto at = find_tab(in->GetTabId());
        return at != tabs_.end() && at->second.GetInterfacePtr() == tab ? at : tabs_.end();
    }
    std::vector<std::pair<int, CalloutTabObjectPtr>>::iterator find_tab(int id) {
        return std::find_if(tabs_.begin(), tabs_.end(), [id](const auto& e) { return e.first == id; });
    }
    // The list keeps its own reference, so the caller gets a further one to release.
    static HRESULT give(const CalloutTabObjectPtr& tab, ICalloutTab** out) {
        *out = tab.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }
    // The common way into the callout: it is looked up again on each call, and no C++ exception
    // gets out through the COM interface.
    template <class Fn>
    HRESULT run(Fn&& body) {
        VLCallout* c = callout();
        if (!c) return E_FAIL;
        try {
            return body(*c);
        } catch (...) {
            return E_FAIL;
        }
    }
    // Checks the out pointer, clears the value and then runs the body, so a failing call leaves
    // null, 0 or VARIANT_FALSE behind and not the caller's old contents.
    template <class T, class Fn>
    HRESULT out_value(T* out, Fn&& body) {
        if (!out) return E_POINTER;
        *out = T{};
        return run(body);
    }
    template <class T>
    HRESULT not_yet(T* out) {
        return out_value(out, [](VLCallout&) { return E_NOTIMPL; });
    }

    // Set while the callout is not on a map; empty from AttachToView until the callout is closed.
    std::unique_ptr<VLCallout> owned_;
    VLCallout* shown_ = nullptr;  // the view's, while shown
    // The token of the shown callout, shared with it; shown_ may be used just as long as this
    // reads true.
    std::shared_ptr<const bool> shown_alive_;
    std::weak_ptr<const bool> window_;
    // Other places get weak copies alone, so the token expires together with this object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    connection_point_set points_;
    VARIANT custom_;
    // The ids with their tab objects, a new tab being placed here where it was placed in the
    // callout.
    std::vector<std::pair<int, CalloutTabObjectPtr>> tabs_;
};

template <class Fn>
HRESULT CalloutTabCOMObject::with_tab(Fn&& body) {
    if (!parent_) return E_FAIL;
    VLCallout* c = parent_->callout();
    if (!c) return E_FAIL;
    try {
        // The shared pointer keeps the tab alive while the body runs, even if the body causes its
        // removal.
        std::shared_ptr<ICalloutHTMLTab> tab = c->GetTab(id_);
        if (!tab) return E_FAIL;
        return body(*c, *tab);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CalloutTabCOMObject::get_Callout(ICallout** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Asks for the parent alone and not for a living callout, so it still answers after the window
    // has gone.
    if (!parent_) return E_FAIL;
    *out = static_cast<ICallout*>(parent_);
    (*out)->AddRef();
    return S_OK;
}
HRESULT CalloutTabCOMObject::put_Text(BSTR html) {
    if (!html) return E_INVALIDARG;
    return with_tab([&](VLCallout&, ICalloutHTMLTab& t) {
        t.SetText(std::u16string(std::u16string_view(html)));
        return S_OK;
    });
}
HRESULT CalloutTabCOMObject::get_Title(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return with_tab([&](VLCallout&, ICalloutHTMLTab& t) {
        *out = _bstr_t(t.GetTitle().c_str()).copy();
        return S_OK;
    });
}
HRESULT CalloutTabCOMObject::put_Title(BSTR title) {
    if (!title) return E_INVALIDARG;
    return with_tab([&](VLCallout&, ICalloutHTMLTab& t) {
        t.SetTitle(std::u16string(std::u16string_view(title)));
        return S_OK;
    });
}


namespace {

bool empty_text(BSTR s) { return !s || SysStringLen(s) == 0; }
std::u16string text_of(BSTR s) { return s ? std::u16string(std::u16string_view(s)) : std::u16string(); }
// Has no test for null, unlike text_of; the callers reject empty names with empty_text first.
std::string name_of(BSTR s) { return unicore::to_utf8(std::u16string_view(s)); }

}  // namespace

// Registers this object as the tab's observer without adding a reference, which is why detach has
// to take it off again. A tab that cannot be found is ignored here and shows up as E_FAIL in later
// calls.
CalloutTabCOMObject::CalloutTabCOMObject(CalloutCOMObject* parent, int id)
    : parent_(parent), id_(id), points_(this) {
    points_.add(DIID__ICalloutTabEvents);
    // The clicks of the tab's links come to this object (and on to its
    // clients) while it is attached.
    with_tab([&](VLCallout&, ICalloutHTMLTab& t) {
        t.SetObserver(this);
        return S_OK;
    });
}

void CalloutTabCOMObject::detach(bool notify) {
    // A second call ends here, so the event is fired at most once.
    if (!parent_) return;
    with_tab([&](VLCallout&, ICalloutHTMLTab& t) {
        t.SetObserver(nullptr);
        return S_OK;
    });
    // Cleared after the observer was taken off, as with_tab needs the parent, and before the
    // event, so a sink that calls back already finds the tab detached.
    parent_ = nullptr;
    // The tab is gone for its clients (they let go of it).
    if (!notify) return;
    if (connection_point* point = points_.get(DIID__ICalloutTabEvents)) {
        _com_ptr_t<IUnknown> self(static_cast<ICalloutTab*>(this));
        point->fire<IDispatch>([&](IDispatch* sink) {
            DISPPARAMS params{nullptr, nullptr, 0u, 0};
            sink->Invoke(2, GUID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params, nullptr,
                         nullptr, nullptr);
        });
    }
}

void CalloutTabCOMObject::OnLink(ICalloutHTMLTab*, const std::u16string& url) {
    connection_point* point = points_.get(DIID__ICalloutTabEvents);
    if (!point) return;
    // Held while the sinks run: a sink may drop its references to the tab.
    _com_ptr_t<IUnknown> self(static_cast<ICalloutTab*>(this));
    point->fire<IDispatch>([&](IDispatch* sink) {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_BSTR;
        // A new string for each sink; VariantClear frees it after the call.
        arg.bstrVal = SysAllocStringLen(url.data(), static_cast<uint32_t>(url.size()));
        DISPPARAMS params{&arg, nullptr, 1u, 0};
        sink->Invoke(1, GUID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params, nullptr,
                     nullptr, nullptr);
        VariantClear(&arg);
    });
}

// The first body element under the element, depth first.
html::element find_body(const html::element& e) {
    // An empty element is returned as it is, and get_Text answers it with E_FAIL.
    if (!e) return e;
    if (e.tag() == "body") return e;
    for (const html::element& child : e.children())
        if (html::element b = find_body(child)) return b;
    return html::element();
}

HRESULT CalloutTabCOMObject::get_Text(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Returns the markup inside the body as the parsed document holds it, which may be written
    // differently from the text that put_Text received.
    return with_element([&](ElementHTMLite& e) -> HRESULT {
        html::element body = find_body(e.GetRootElement());
        if (!body) return E_FAIL;
        *out = _bstr_t(std::u16string_view(unicore::from_utf8(html::inner_html(*body.node()))))
                   .Detach();
        return S_OK;
    });
}

HRESULT CalloutTabCOMObject::get_Attribute(BSTR id, BSTR name, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Arguments are tested before the tab is, so a bad id is reported as such even on a detached
    // tab.
    if (empty_text(id) || empty_text(name)) return E_INVALIDARG;
    return with_element([&](ElementHTMLite& e) -> HRESULT {
        std::u16string value;
        // S_FALSE passes the SUCCEEDED test, so callers have to compare with S_OK to learn whether
        // there is a value; the out pointer is null otherwise.
        if (!e.GetAttribute(text_of(id), name_of(name), value)) return S_FALSE;
        *out = _bstr_t(std::u16string_view(value)).Detach();
        return S_OK;
    });
}

HRESULT CalloutTabCOMObject::put_Attribute(BSTR id, BSTR name, BSTR value) {
    // An empty value is allowed, a null one is not. S_FALSE tells that the view did not make the
    // change.
    if (empty_text(id) || empty_text(name) || !value) return E_INVALIDARG;
    return with_element([&](ElementHTMLite& e) -> HRESULT {
        return e.SetAttribute(text_of(id), name_of(name), text_of(value)) ? S_OK : S_FALSE;
    });
}

HRESULT CalloutTabCOMObject::get_StyleAttribute(BSTR id, BSTR name, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (empty_text(id) || empty_text(name)) return E_INVALIDARG;
    return with_element([&](ElementHTMLite& e) -> HRESULT {
        std::u16string value;
        if (!e.GetStyleAttribute(text_of(id), name_of(name), value)) return S_FALSE;
        *out = _bstr_t(std::u16string_view(value)).Detach();
        return S_OK;
    });
}

HRESULT CalloutTabCOMObject::put_StyleAttribute(BSTR id, BSTR name, BSTR value) {
    if (empty_text(id) || empty_text(name) || !value) return E_INVALIDARG;
    return with_element([&](ElementHTMLite& e) -> HRESULT {
        return e.SetStyleAttribute(text_of(id), name_of(name), text_of(value)) ? S_OK : S_FALSE;
    });
}

HRESULT CalloutTabCOMObject::EnsureVisible(BSTR id) {
    if (empty_text(id)) return E_INVALIDARG;
    return with_element([&](ElementHTMLite& e) -> HRESULT {
        // S_OK says that the view was asked, not that an element with this id exists.
        e.ScrollIntoView(text_of(id));
        return S_OK;
    });
}

HRESULT CalloutTabCOMObject::get_Images(IRasterSet** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Needs just the parent. A tab without images gives S_OK and null, so the pointer must be
    // tested as well.
    if (!parent_) return E_FAIL;
    *out = images_.GetInterfacePtr();
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT CalloutTabCOMObject::putref_Images(IRasterSet* images) {
    return with_element([&](ElementHTMLite& e) -> HRESULT {
        if (!images) {
            images_ = nullptr;
            e.SetImageMap(nullptr);
            return S_OK;
        }
        // Converted before anything is changed: a set that cannot be used leaves the previous one
        // in place, both in the view and in images_.
        std::shared_ptr<IImageMap> map = NorvUtil::ImageMapOfRasterSet(images);
        if (!map) return E_FAIL;
        e.SetImageMap(std::move(map));
        // Stored last, so that get_Images returns the set the view is really using.
        images_ = images;
        return S_OK;
    });
}

HRESULT CalloutTabCOMObject::SetElementHTML(BSTR id, int32_t placement, BSTR html) {
    // The placements are taken as one unbroken range between these two constants. A null html is
    // accepted and counts as empty text.
    if (empty_text(id) || placement < SIH_REPLACE_CONTENT || placement > SOH_INSERT_AFTER)
        return E_INVALIDARG;
    return with_element([&](ElementHTMLite& e) -> HRESULT {
        return e.SetHtmlAt(text_of(id), placement, text_of(html)) ? S_OK : S_FALSE;
    });
}

}  // namespace

// Takes over the callout and returns the object with a reference that the caller has to release,
// or null when there is no callout. The token must read true while the window lives; with an empty
// one, calls that need the callout fail.
ICallout* MakeCalloutObject(std::unique_ptr<VLCallout> callout, std::weak_ptr<const bool> window_alive) {
    if (!callout) return nullptr;
    return CalloutCOMObject::create<ICallout>(std::move(callout), std::move(window_alive));
}

}  // namespace NorvMap
