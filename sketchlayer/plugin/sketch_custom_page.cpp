/*
 * Wraps the plug-in's side page in a reference-counted COM object that the host can go on holding
 * after the plug-in's own wrapper is gone. SketchCustomPage sets the object's state and moves it
 * in and out of a page collection, while the host reads it through the interface methods. Detach
 * cuts the link back to the plug-in, and the destructor runs it before giving up its reference.
 */
#include "sketch_custom_page.h"

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

using namespace NorvCore;

namespace sketch_plugin {

PageAppearance SketchPageAppearance() {
    return PageAppearance{u"Дополнительные слои", u"Дополнительные слои", u"SKETCHLAYER_PAGE",
                          u"1001SketchlayerPage:0"};
}

// The page's COM object.  The host may hold it longer than the plug-in's
// page: once detached, its Control answers E_NOTIMPL.
class SketchCustomPage::Object final
    : public com_object<Object, ICustomPage, IControlAppearance, IControlPlacement> {
public:
    explicit Object(const PageAppearance& a) : appearance(a) {}

    HRESULT CanRemove(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = removable ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Three answers: E_NOTIMPL without a getter, S_FALSE when the getter gives null or throws,
    // S_OK with a reference the caller must release. The exception is caught because it must not
    // cross a COM call.
    HRESULT get_Control(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!getter) return E_NOTIMPL;
        try {
            *out = getter();
        } catch (...) {
            *out = nullptr;
        }
        return *out ? S_OK : S_FALSE;
    }
    HRESULT get_Tag(BSTR* out) override { return text(out, appearance.tag); }
    HRESULT get_Caption(BSTR* out) override { return text(out, appearance.caption); }
    HRESULT get_Description(BSTR* out) override { return text(out, appearance.description); }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return text(out, appearance.placement_code); }

    PageAppearance appearance;
    bool removable = false;
    PageControlGetter getter;
    _com_ptr_t<ICustomPageCollection> collection;

private:
    // An empty text is answered as one U+0000, never as a null string.
    static HRESULT text(BSTR* out, const std::u16string& s) {
        if (!out) return E_POINTER;
        *out = s.empty() ? bstr_from(std::u16string(1, u'\0')) : bstr_from(s);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
};

SketchCustomPage::SketchCustomPage(const PageAppearance& appearance)
    : object_(Object::create<Object>(appearance)) {}

SketchCustomPage::~SketchCustomPage() {
    Detach();
    object_->Release();
}

ICustomPage* SketchCustomPage::page() const {
    return object_;
}

void SketchCustomPage::SetRemovable(bool removable) {
    object_->removable = removable;
}

void SketchCustomPage::SetControlGetter(PageControlGetter getter) {
    object_->getter = std::move(getter);
}

HRESULT SketchCustomPage::AddToFrame(ICustomPageCollection* collection) {
    // A null collection is refused before the page leaves the one it is in.
    if (!collection) return E_INVALIDARG;
    RemoveFromFrame();
    HRESULT hr = collection->AddPage(object_);
    // Other success codes, such as S_FALSE, do not count as taken, and RemoveFromFrame would then
    // have nothing to undo.
    if (hr == S_OK) object_->collection = collection;
    return hr;
}

void SketchCustomPage::RemoveFromFrame() {
    // Taken out of the object first, so a nested call during RemovePage finds no collection and
    // returns; the local pointer keeps the collection alive meanwhile.
    _com_ptr_t<ICustomPageCollection> collection = std::move(object_->collection);
    object_->collection = nullptr;
    if (!collection) return;
    bool was = object_->removable;
    // A collection that asks CanRemove during the call gets yes; the earlier setting is put back
    // afterwards.
    object_->removable = true;
    collection->RemovePage(object_);
    object_->removable = was;
}

void SketchCustomPage::Detach() {
    // Cleared before the removal, so a host that asks for the control while removing the page gets
    // E_NOTIMPL.
    object_->getter = nullptr;
    RemoveFromFrame();
}

}  // namespace sketch_plugin
