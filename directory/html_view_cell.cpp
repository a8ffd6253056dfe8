/*
 * Shows one result card as an HTML document: the controller supplies the body, the shared page
 * frame goes around it, and the document is measured, drawn and searched for the element under a
 * point. valid_ ties the steps together: Update or a new controller clears it, and the next
 * Measure makes and loads the text again. Layout can also be split: PrepareLayout makes the text
 * and looks up pictures, its work loads and lays out without the cell, and FinishLayout must
 * follow to end the detached state. Documents of cells left without a controller go to a store
 * kept by thread.
 */
#include "directory/html_view_cell.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "api/raster_objects.h"
#include "directory/html_param_context.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_guard.h"
#include "platform/win32/input.h"
#include "ui/html/element_htmlite.h"
#include "ui/html/html_param_context.h"

namespace NorvDirectory {

namespace {

// Errors of a controller's call, as the cell treats them: an exception is
// a failure like any other.
template <class Fn>
HRESULT ask(Fn&& fn) {
    try {
        return fn();
    } catch (...) {
        return E_FAIL;
    }
}

// Documents of cells that let go of their controllers, taken apart at the
// grids' next idle pass instead of while the next results are laid out and
// painted (taking a card's document apart costs about a fifth of building
// it).  Kept by thread: the windows of each city run on a thread of their
// own, and a document is taken apart on the thread that built it.  Those
// left at exit are kept for good, when nothing is left to take them apart
// with.
struct retired_store {
    std::mutex lock;
    std::map<std::thread::id, std::vector<std::shared_ptr<ElementHTMLite>>> by_thread;
};
retired_store& retired_documents() {
    static auto* store = new retired_store();
    return *store;
}
constexpr size_t kMaxRetiredDocuments = 256;

char16_t lower_ascii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// The values of the attributes "src" and "background" as an HTML text
// writes them (quoted or not, character references left as written).
std::vector<std::u16string> picture_names(std::u16string_view text) {
    // A plain scan of the text, not a parse, as it runs before the document is loaded. For an img
    // tag with src="a.png" it gives a.png; data-src is passed over, since no white space comes
    // before its src. Words in the card's text that look like an attribute give a name too, which
    // costs only a needless lookup.
    std::vector<std::u16string> names;
    auto space = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
    };
    for (std::u16string_view key : {std::u16string_view(u"src"), std::u16string_view(u"background")}) {
        for (size_t at = 0; at + key.size() < text.size(); ++at) {
            size_t k = 0;
            while (k < key.size() && lower_ascii(text[at + k]) == key[k]) ++k;
            if (k < key.size() || at == 0 || !space(text[at - 1])) continue;
            size_t i = at + key.size();
            while (i < text.size() && space(text[i])) ++i;
            if (i >= text.size() || text[i] != u'=') continue;
            ++i;
            while (i < text.size() && space(text[i])) ++i;
            if (i >= text.size()) break;
            size_t end;
            if (text[i] == u'"' || text[i] == u'\'') {
                end = text.find(text[i], i + 1);
                // A quote that never closes ends the search for this name only; the other name is
                // still looked for.
                if (end == std::u16string_view::npos) break;
                ++i;
            } else {
                end = i;
                while (end < text.size() && !space(text[end]) && text[end] != u'>') ++end;
            }
            names.emplace_back(text.substr(i, end - i));
            // Goes on behind the value, so that text inside it is not taken for another attribute.
            at = end;
        }
    }
    return names;
}

void retire(std::shared_ptr<ElementHTMLite> doc) {
    if (!doc) return;
    // Taken apart outside the lock.
    std::vector<std::shared_ptr<ElementHTMLite>> full;
    retired_store& store = retired_documents();
    std::lock_guard<std::mutex> guard(store.lock);
    auto& mine = store.by_thread[std::this_thread::get_id()];
    // The 257th document pushes out the 256 before it, which bounds the list if no idle pass
    // comes. They are destroyed after the guard lets go, because full is declared before it.
    if (mine.size() >= kMaxRetiredDocuments) full.swap(mine);
    mine.push_back(std::move(doc));
}

// The values of "src" and "background" of a loaded document's elements.
std::vector<std::u16string> picture_names(const ElementHTMLite& doc) {
    std::vector<std::u16string> names;
    // An explicit stack, so deep nesting does not use up the call stack. Repeated names are
    // allowed, as BeginDetached drops them.
    std::vector<html::element> stack{doc.GetRootElement()};
    while (!stack.empty()) {
        html::element e = std::move(stack.back());
        stack.pop_back();
        if (!e) continue;
        std::u16string v;
        if (e.get_attribute("src", v)) names.push_back(v);
        if (e.get_attribute("background", v)) names.push_back(v);
        for (html::element& c : e.children()) stack.push_back(std::move(c));
    }
    return names;
}

}  // namespace

// ---- the image bridge ----------------------------------------------------------------------

void DirectoryHTMLViewCellCOMObject::ImageMapBridge::SetController(
    NorvCore::IDirectoryHTMLViewCellController* controller) {
    // The old set goes first, so a null controller or a failed call leaves no pictures rather than
    // those of the previous card.
    set_.Release();
    if (!controller) return;
    NorvCore::IRasterSetPtr set;
    if (SUCCEEDED(ask([&] { return controller->get_Images(&set); }))) set_ = set;
}

void DirectoryHTMLViewCellCOMObject::ImageMapBridge::BeginDetached(
    const std::vector<std::u16string>& names) {
    // Each name is looked up while Find still asks the image set; detached_ is set last for that
    // reason, or Find would search the unfinished list. A name without a picture is kept with
    // null, so asking for it later is not a miss.
    given_.clear();
    for (const std::u16string& name : names) {
        bool known = false;
        for (const auto& g : given_) known = known || g.first == name;
        if (!known) given_.emplace_back(name, Find(name));
    }
    missed_ = false;
    detached_ = true;
}

bool DirectoryHTMLViewCellCOMObject::ImageMapBridge::EndDetached() {
    // Sends Find back to the image set. The result tells whether the layout wanted a picture that
    // had not been looked up.
    detached_ = false;
    given_.clear();
    return missed_;
}

std::shared_ptr<VLImage> DirectoryHTMLViewCellCOMObject::ImageMapBridge::Find(
    const std::u16string& name) const {
    // The detached layout may run on another thread, so only the list made beforehand is read and
    // the image set is not called. A name outside the list gives no picture and has the layout
    // made again in FinishLayout.
    if (detached_) {
        for (const auto& [given, picture] : given_)
            if (given == name) return picture;
        missed_ = true;
        return nullptr;
    }
    if (!set_ || name.empty()) return nullptr;
    try {
        _bstr_t tag(name);
        NorvCore::IRasterPtr raster;
        if (FAILED(set_->get_Raster(tag.raw(), &raster)) || !raster) return nullptr;
        return std::const_pointer_cast<VLImage>(NorvUtil::RasterOfIRaster(raster));
    } catch (...) {
        return nullptr;
    }
}

IUnknown* DirectoryHTMLViewCellCOMObject::ImageMapBridge::GetIcon(
    const std::u16string& name) const {
    if (!set_ || name.empty()) return nullptr;
    try {
        _bstr_t tag(name);
        NorvCore::IRasterPtr raster;
        if (FAILED(set_->get_Raster(tag.raw(), &raster)) || !raster) return nullptr;
        // The caller gets this reference and must release it; Resolve attaches it without adding
        // another.
        return static_cast<IUnknown*>(raster.Detach());
    } catch (...) {
        return nullptr;
    }
}

// ---- the cell ------------------------------------------------------------------------------

NorvCore::IDirectoryViewCell* DirectoryHTMLViewCellCOMObject::Create(
    DirectoryViewContext* context, std::shared_ptr<DirectoryViewContext> keep) {
    return create<NorvCore::IDirectoryViewCell>(context, std::move(keep));
}

DirectoryHTMLViewCellCOMObject::~DirectoryHTMLViewCellCOMObject() {
    // An exception leaving a destructor would end the program; ask turns it into a result, which
    // is ignored.
    if (controller_) ask([&] { return controller_->OnDetach(); });
}

void DirectoryHTMLViewCellCOMObject::BuildContent() {
    std::u16string text, fallback;
    if (!MakeText(text, fallback)) return;
    // MakeText has cleared the flag on return, so it is set a second time for the load. If the
    // load throws, the guard clears it and valid_ stays false.
    building_ = true;
    struct guard {
        bool& flag;
        ~guard() { flag = false; }
    } g{building_};
    std::shared_ptr<ElementHTMLite> doc = doc_;  // kept while it loads
    LoadText(*doc, text, fallback);
    valid_ = true;
}

// The fallback is the page frame without a body, so a card whose text does not load becomes an
// empty page. Works on its arguments alone, because the detached work calls it too.
void DirectoryHTMLViewCellCOMObject::LoadText(ElementHTMLite& doc, const std::u16string& text,
                                              const std::u16string& fallback) {
    if (!doc.LoadHtml(text)) doc.LoadHtml(fallback);
}

// Returns true only with a text ready to load. False means that the content is still valid, that
// there is no HTML controller (the cell then becomes valid without a document), or that a build is
// already running. On success valid_ is left to the caller: BuildContent sets it after loading,
// PrepareLayout before its work runs.
bool DirectoryHTMLViewCellCOMObject::MakeText(std::u16string& text, std::u16string& fallback) {
    if (valid_) return false;
    if (!html_) {
        doc_.reset();
        bridge_.reset();
        valid_ = true;
        return false;
    }
    // The engine loads synchronously; a call that comes back into this cell
    // while it builds (a controller asking for a measure) finds it invalid
    // and does nothing.
    if (building_) return false;
    building_ = true;
    struct guard {
        bool& flag;
        ~guard() { flag = false; }
    } g{building_};
    // The bridge comes first because the document is given it below. Both are kept, so a changed
    // text is loaded into the same document.
    if (!bridge_) {
        bridge_ = std::make_shared<ImageMapBridge>();
        bridge_->SetController(html_);
    }
    if (!doc_) {
        doc_ = std::make_shared<ElementHTMLite>(u"screen");
        doc_->SetImageMap(bridge_);
        // A card never scrolls: its whole height is measured and drawn.
        doc_->View().set_overflow_visible(true);
    }
    std::u16string head, tail;
    try {
        IHTMLParamContextPtr params = HTMLParamContext::FromContext(context_);
        head = params->GetPageHead();
        tail = params->GetPageTail();
    } catch (...) {
        NorvUtil::HTMLParamContext fallback;
        head = fallback.GetHead();
        tail = fallback.GetFoot();
    }
    std::u16string body;
    {
        BSTR raw = nullptr;
        HRESULT hr = ask([&] { return html_->MakeContent(&raw); });
        // Owns the string whatever the call returned. A failed call leaves the body empty, so the
        // card becomes the bare frame.
        _bstr_t holder(raw, false);
        if (SUCCEEDED(hr)) body = std::u16string(holder.view());
    }
    ++builds_;
    text = head + body + tail;
    fallback = head + tail;
    return true;
}

void DirectoryHTMLViewCellCOMObject::ReleaseRetiredDocuments() {
    // Swapped out first: a document's destruction may not find the list
    // half cleared.
    std::vector<std::shared_ptr<ElementHTMLite>> documents;
    retired_store& store = retired_documents();
    // Declared after documents and so released first: the documents are destroyed with the lock
    // open, and other threads need not wait.
    std::lock_guard<std::mutex> guard(store.lock);
    auto it = store.by_thread.find(std::this_thread::get_id());
    if (it == store.by_thread.end()) return;
    documents.swap(it->second);
    store.by_thread.erase(it);
}

bool DirectoryHTMLViewCellCOMObject::Measure(int width) {
    BuildContent();
    // Still invalid means that this call came from within a build; the earlier measures stay as
    // they are.
    if (!valid_) return false;
    if (!doc_) {
        // A cell without a document has height 0. The width is kept, so that Draw can measure
        // again after a change.
        measured_width_ = width;
        measured_height_ = 0;
        return false;
    }
    doc_->SetLayoutWidth(width);
    SIZE s = doc_->View().content_size();
    measured_width_ = width;
    measured_height_ = std::max<int>(0, s.cy);
    return true;
}

HRESULT DirectoryHTMLViewCellCOMObject::CalcHeight(HDC dc, int32_t width, int32_t* out) {
    if (!out) return E_POINTER;
    *out = 0;
    if (!dc || width <= 0) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        if (!Measure(width)) return valid_ ? S_FALSE : S_FALSE;
        *out = measured_height_;
        return S_OK;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::Draw(HDC dc, NorvCore::IDevRect* bounds) {
    if (!dc || !bounds) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        // A cell changed since its last measure is built again at the same width; one that was
        // never measured has no width to use and is not drawn.
        if (!valid_ && measured_width_ > 0) Measure(measured_width_);
        if (!valid_) return S_FALSE;
        if (!doc_ || measured_width_ <= 0 || measured_height_ <= 0) return S_FALSE;
        if (internal_) ask([&] { return internal_->OnBeforeDraw(); });
        // OnBeforeDraw may call back into the cell and drop the document, hence this second check
        // and the reference held while drawing.
        if (!doc_) return S_FALSE;
        std::shared_ptr<ElementHTMLite> doc = doc_;
        // The whole document at (0, 0), as laid out by the measure (drawing
        // through a view of another height would lay it out again).
        doc->View().draw_rows(dc, 0, measured_height_);
        return S_OK;
    });
}

bool DirectoryHTMLViewCellCOMObject::Resolve(POINT p, bool want_id, bool want_link, bool want_tip,
                                             Resolved& out) {
    if (!valid_ || !doc_) return false;
    // Walks from the innermost element outwards and takes each wanted item from the nearest
    // element that has it, ending early once nothing is wanted. For a bold word in a link with
    // href "x" inside a block with id "card7", the link is x and the id card7.
    html::element e = doc_->ElementFromPoint(p);
    for (; e && (want_id || want_link || want_tip); e = e.parent()) {
        if (!e.is_element()) continue;
        std::u16string v;
        if (want_id && e.get_attribute("id", v)) {
            out.id = v;
            want_id = false;
        }
        if (want_link && e.tag() == "a" && e.get_attribute("href", v)) {
            out.link = v;
            out.has_link = true;
            want_link = false;
        }
        if (want_tip && e.get_attribute("tooltip_caption", v)) {
            out.has_tip = true;
            out.caption = v;
            // Description and icon come from the element that has the caption, so one tip is not
            // mixed from two elements.
            out.has_description = e.get_attribute("tooltip_description", out.description);
            std::u16string icon;
            if (e.get_attribute("tooltip_icon", icon) && bridge_)
                out.icon = _com_ptr_t<IUnknown>(bridge_->GetIcon(icon), false);
            want_tip = false;
        }
    }
    return true;
}

HRESULT DirectoryHTMLViewCellCOMObject::OnSetCursor(NorvCore::IDevPoint* point, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    if (!point) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        if (!valid_ || measured_width_ < 1 || measured_height_ < 1) return S_FALSE;
        Resolved r;
        // The result is not checked: without a document or an element, r stays empty and the
        // controller is asked with an empty id.
        Resolve(NorvUtil::PointFromDevPoint(point), true, true, false, r);
        bool done = false;
        if (html_) {
            _bstr_t id(r.id);
            VARIANT_BOOL taken = VARIANT_FALSE;
            // The controller goes first; only S_OK together with a true flag keeps the cell from
            // setting the hand or the arrow.
            if (ask([&] { return html_->OnSetCursor(id.raw(), &taken); }) == S_OK && taken)
                done = true;
        }
        if (!done)
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(r.has_link ? IDC_HAND : IDC_ARROW)));
        *out = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::OnClick(NorvCore::IDevPoint* point) {
    if (!point) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        if (!valid_ || measured_width_ <= 0 || measured_height_ <= 0 || !html_) return S_FALSE;
        Resolved r;
        Resolve(NorvUtil::PointFromDevPoint(point), true, true, false, r);
        // Hold the controller: its handler may rebind this cell.
        NorvCore::IDirectoryHTMLViewCellControllerPtr html = html_;
        HRESULT hr;
        // A link wins over an id: a click inside a link goes to OnLink alone.
        if (r.has_link) {
            _bstr_t link(r.link);
            hr = ask([&] { return html->OnLink(link.raw()); });
        } else {
            _bstr_t id(r.id);
            hr = ask([&] { return html->OnClick(id.raw()); });
        }
        return FAILED(hr) ? S_FALSE : S_OK;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::FillContextMenu(NorvCore::IDevPoint* point,
                                                        NorvCore::IMenu* menu) {
    if (!point || !menu) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        if (!valid_ || !html_) return S_FALSE;
        Resolved r;
        Resolve(NorvUtil::PointFromDevPoint(point), true, false, false, r);
        _bstr_t id(r.id);
        NorvCore::IDirectoryHTMLViewCellControllerPtr html = html_;
        return FAILED(ask([&] { return html->FillContextMenu(id.raw(), menu); })) ? S_FALSE : S_OK;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::HitTest(NorvCore::IDevPoint* point,
                                                NorvCore::IHitTestFill* fill, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    if (!point || !fill) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        if (!valid_ || measured_width_ < 1 || measured_height_ < 1) return S_FALSE;
        Resolved r;
        Resolve(NorvUtil::PointFromDevPoint(point), true, true, true, r);
        NorvCore::IDevRectPtr unit(NorvUtil::DevRectFromXY(0, 0, 1, 1), false);
        if (html_) {
            // Set before the controller is asked, so one that fills in only texts still leaves a
            // non-empty rectangle; TakeToolInfo gives no record for an empty one.
            fill->SetRect(unit);
            _bstr_t id(r.id);
            VARIANT_BOOL taken = VARIANT_FALSE;
            if (ask([&] { return html_->HitTest(id.raw(), fill, &taken); }) == S_OK && taken) {
                *out = VARIANT_TRUE;
                return S_OK;
            }
        }
        if (!r.has_tip) return S_FALSE;
        _bstr_t caption(r.caption);
        fill->SetCaption(caption.raw());
        if (r.has_description) {
            _bstr_t description(r.description);
            fill->SetDescription(description.raw());
        }
        if (r.icon) fill->SetImage(r.icon);
        // Set once more, as the controller may have changed the rectangle before it declined.
        fill->SetRect(unit);
        *out = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::get_Controller(
    NorvCore::IDirectoryViewCellController** out) {
    if (!out) return E_POINTER;
    *out = controller_;
    if (!*out) return S_FALSE;
    (*out)->AddRef();
    return S_OK;
}

HRESULT DirectoryHTMLViewCellCOMObject::putref_Controller(
    NorvCore::IDirectoryViewCellController* c) {
    return com_guarded([&]() -> HRESULT {
        NorvCore::IDirectoryHTMLViewCellControllerPtr html;
        NorvCore::Private::IDirectoryViewCellControllerInternalPtr internal;
        // Both interfaces are fetched before anything changes, so a controller that is not for
        // HTML is refused with the old one still attached. The internal interface is optional and
        // may stay null.
        if (c) {
            html = NorvCore::IDirectoryHTMLViewCellControllerPtr(c);
            if (!html) return E_INVALIDARG;
            internal = NorvCore::Private::IDirectoryViewCellControllerInternalPtr(c);
        }
        // Keep this cell alive through the controllers' calls.
        _com_ptr_t<NorvCore::IDirectoryViewCell> self(this);
        if (controller_) {
            // Keeps the old controller alive through OnDetach even if that call rebinds the cell.
            // The members are released afterwards.
            NorvCore::IDirectoryViewCellControllerPtr old = controller_;
            ask([&] { return old->OnDetach(); });
            if (bridge_) bridge_->SetController(nullptr);
            controller_.Release();
            html_.Release();
            internal_.Release();
        }
        if (c) {
            controller_ = c;
            html_ = html;
            internal_ = internal;
            if (bridge_) bridge_->SetController(html_);
            // Called when members and bridge are in place, so that calls back into the cell find
            // the new controller.
            ask([&] { return c->OnAttach(this); });
        }
        // Asks the member, not c, because OnAttach may have changed it. With a controller the
        // document is kept for the next text; without one it is retired.
        if (!controller_) {
            retire(std::move(doc_));
            doc_.reset();
            bridge_.reset();
        }
        valid_ = false;
        return S_OK;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::get_View(NorvCore::IDirectoryView** out) {
    if (!out) return E_POINTER;
    *out = view_;
    if (!*out) return S_FALSE;
    (*out)->AddRef();
    return S_OK;
}

HRESULT DirectoryHTMLViewCellCOMObject::putref_View(NorvCore::IDirectoryView* view) {
    view_ = view;
    return S_OK;
}

HRESULT DirectoryHTMLViewCellCOMObject::Update() {
    return com_guarded([&]() -> HRESULT {
        // Cleared before the view is told, so a measure made from within OnCellChanged already
        // gets the new content.
        valid_ = false;
        if (!view_) return S_FALSE;
        NorvCore::IDirectoryViewPtr view = view_;
        view->OnCellChanged(this);
        return S_OK;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::GetParentElementID(BSTR element_id, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!element_id) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        if (doc_) {
            html::element e = doc_->FindById(std::u16string(bstr_view(element_id)));
            // Starts at the parent, so the element's own id is not returned. Unnamed ancestors are
            // skipped: for an element in a plain paragraph inside a block with id "card", the
            // answer is card. An unknown id, or no named ancestor, gives an empty string and
            // S_FALSE.
            for (e = e ? e.parent() : e; e; e = e.parent()) {
                std::u16string id;
                if (e.get_attribute("id", id)) {
                    *out = bstr_from(id);
                    return S_OK;
                }
            }
        }
        *out = bstr_from(u"");
        return S_FALSE;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::DropLayout() {
    // Refused during a build, which still works with these members. A detached layout keeps its
    // document through detached_doc_.
    if (!doc_ || building_) return S_FALSE;
    // The pictures' bridge goes too; the next build makes both again.
    doc_.reset();
    bridge_.reset();
    valid_ = false;
    return S_OK;
}

HRESULT DirectoryHTMLViewCellCOMObject::HasLayout() {
    return doc_ ? S_OK : S_FALSE;
}

HRESULT DirectoryHTMLViewCellCOMObject::PrepareLayout(int32_t width,
                                                      std::function<void()>* work) {
    if (!work) return E_POINTER;
    *work = nullptr;
    // One detached layout at a time: the next is refused until FinishLayout has cleared
    // detached_doc_.
    if (width <= 0 || building_ || detached_doc_) return S_FALSE;
    return com_guarded([&]() -> HRESULT {
        // The text is made here (the controller is the window thread's);
        // the work loads it and lays the document out.
        std::u16string text, fallback;
        const bool load = MakeText(text, fallback);
        if (!load && (!valid_ || !doc_)) return S_FALSE;
        if (!doc_ || !bridge_) return S_FALSE;
        // A document already loaded needs only a layout, and not even that if it is laid out at
        // this width.
        if (!load) {
            doc_->SetLayoutWidth(width);
            if (doc_->View().is_laid_out()) return S_FALSE;
        }
        // The pictures the text names, looked up here on the window's
        // thread; a picture asked for by another name (a style sheet's, an
        // attribute written with character references) has the layout
        // made again here.
        bridge_->BeginDetached(load ? picture_names(text) : picture_names(*doc_));
        // Set before the work has run, so that a measure in between does not load the text a
        // second time; FinishLayout takes it back if the load fails.
        valid_ = true;
        detached_doc_ = doc_;
        detached_bridge_ = bridge_;
        detached_loaded_ = load;
        *work = [doc = doc_, width, load, text = std::move(text), fallback = std::move(fallback)] {
            // Uses its captures only, not the cell, and shares ownership of the document, so the
            // cell may go away meanwhile. A throw marks the failure that FinishLayout must be told
            // of.
            if (load) {
                LoadText(*doc, text, fallback);
                doc->SetLayoutWidth(width);
            }
            if (!doc->View().layout_detached()) throw std::runtime_error("not laid out");
        };
        return S_OK;
    });
}

HRESULT DirectoryHTMLViewCellCOMObject::FinishLayout(bool failed) {
    if (!detached_doc_) return S_FALSE;
    // Moved into locals first, so that PrepareLayout can start again even if the calls below fail.
    std::shared_ptr<ElementHTMLite> doc = std::move(detached_doc_);
    std::shared_ptr<ImageMapBridge> bridge = std::move(detached_bridge_);
    detached_doc_.reset();
    detached_bridge_.reset();
    // Comes before any new layout, so that the pictures it asks for come from the image set again.
    const bool missed = bridge->EndDetached();
    const bool loaded = detached_loaded_;
    detached_loaded_ = false;
    return com_guarded([&]() -> HRESULT {
        doc->View().release_host_calls();
        // Made again by the next measure, here: a load that failed from
        // its text, a layout from the document.
        if (failed && loaded && doc == doc_) valid_ = false;
        // A missed picture asks for a new layout even though the work succeeded, because the
        // layout was made without that picture.
        if (failed || missed) doc->View().update();
        return S_OK;
    });
}

// ---- the factory ---------------------------------------------------------------------------

NorvCore::IDirectoryViewCellFactory* DirectoryHTMLViewCellFactoryCOMObject::Create(
    DirectoryViewContext* context) {
    // No shared pointer is handed over here, so the caller must keep the context alive for the
    // factory and its cells.
    return create<NorvCore::IDirectoryViewCellFactory>(context, nullptr);
}

NorvCore::IDirectoryViewCellFactory* DirectoryHTMLViewCellFactoryCOMObject::Create(
    std::shared_ptr<DirectoryViewContext> context) {
    // Read before the move below, which leaves context empty.
    DirectoryViewContext* raw = context.get();
    return create<NorvCore::IDirectoryViewCellFactory>(raw, std::move(context));
}

HRESULT DirectoryHTMLViewCellFactoryCOMObject::CreateViewCell(NorvCore::IDirectoryViewCell** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // keep_ is passed on so that a shared context can outlive the factory while cells still use
    // it. On an exception the output stays null.
    try {
        *out = DirectoryHTMLViewCellCOMObject::Create(context_, keep_);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace NorvDirectory
