/*
 * Presents one DirectoryCollection through two COM interfaces at once. Both act on the same
 * collection, so a page added as a custom page can also be looked up by its tag as a directory.
 * The methods check their arguments first and then go through call(), which refuses work while the
 * collection pointer is null and turns exceptions into E_FAIL. lookup() and text() build on call()
 * for methods that hand out an object or a string, and null the out value before they start.
 */
#include "directory/directory_com_object.h"

#include <exception>

#include "api/directory.h"
#include "directory/directory_collection.h"
#include "directory/query_description.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"

namespace NorvDirectory {

namespace {

class DirectoryCOMObject
    : public com_object<DirectoryCOMObject, NorvCore::IDirectoryCollection,
                        NorvCore::ICustomPageCollection, NorvPrivate::ICOMWrapper>,
      public WrapperCOMBase<DirectoryCollection> {
public:
    explicit DirectoryCOMObject(DirectoryCollection* c) : WrapperCOMBase(c) {}
    void SetContent(void* content) override { SetContentPointer(content); }
    bool query_extra(REFIID, void**) { return false; }

    // ---- IDirectoryCollection
    HRESULT AddDirectory(NorvCore::IDirectory* directory) override {
        if (!directory) return E_INVALIDARG;
        return call([&](DirectoryCollection& c) {
            c.AddDirectory(directory);
            return S_OK;
        });
    }
    HRESULT RemoveDirectory(NorvCore::IDirectory* directory) override {
        if (!directory) return E_INVALIDARG;
        // S_FALSE is a success code: it says the collection reported no removal, so callers that
        // test with FAILED see no error.
        return call(
            [&](DirectoryCollection& c) { return c.RemoveDirectory(directory) ? S_OK : S_FALSE; });
    }
    HRESULT get_Directory(BSTR tag, NorvCore::IDirectory** out) override {
        return lookup(out, [&](DirectoryCollection& c) -> IUnknown* {
            return c.GetDirectoryByTag(std::u16string(bstr_view(tag)));
        });
    }
    HRESULT get_ActiveDirectory(NorvCore::IDirectory** out) override {
        return lookup(out,
                      [&](DirectoryCollection& c) -> IUnknown* { return c.GetActiveDirectory(); });
    }
    HRESULT Search(NorvCore::ICriteriaSet* criteria, BSTR caption, BSTR description) override {
        if (!criteria) return E_INVALIDARG;
        int32_t count = 0;
        // A set whose count cannot be read, or is zero or negative, is refused like a null one: a
        // search needs at least one criterion.
        if (FAILED(criteria->get_Count(&count)) || count <= 0) return E_INVALIDARG;
        if (!caption || !caption[0] || !description || !description[0]) return E_INVALIDARG;
        // Tested here as well as in call() so that the description is neither copied nor parsed
        // when there is no collection to search.
        if (!content_) return E_FAIL;
        std::u16string text(bstr_view(description));
        if (!IsWellFormedXml(text)) return E_INVALIDARG;
        return call([&](DirectoryCollection& c) {
            c.Search(criteria, std::u16string(bstr_view(caption)), text);
            return S_OK;
        });
    }
    HRESULT putref_ActiveDirectory(NorvCore::IDirectory* directory) override {
        if (!directory) return E_INVALIDARG;
        return call([&](DirectoryCollection& c) {
            c.ActivateDirectory(directory);
            return S_OK;
        });
    }
    HRESULT get_CurrentSearchCriteria(NorvCore::ICriteriaSet** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return call([&](DirectoryCollection& c) {
            // The collection lends its pointer, so the caller's reference is added here. Having no
            // current criteria is not an error: the answer is S_OK with null, where lookup() would
            // say S_FALSE.
            if (NorvCore::ICriteriaSet* set = c.GetCurrentCriteria()) {
                set->AddRef();
                *out = set;
            }
            return S_OK;
        });
    }
    HRESULT get_CurrentSearchCaption(BSTR* out) override {
        return text(out, [](DirectoryCollection& c) { return c.GetCurrentSearchCaption(); });
    }
    HRESULT get_CurrentSearchDescription(BSTR* out) override {
        return text(out, [](DirectoryCollection& c) { return c.GetCurrentSearchDescription(); });
    }

    // ---- ICustomPageCollection
    HRESULT get_Page(BSTR tag, NorvCore::ICustomPage** out) override {
        // The same search by tag as in get_Directory. Only the interface asked for differs, so a
        // directory that does not answer ICustomPage gives S_FALSE and null.
        return lookup(out, [&](DirectoryCollection& c) -> IUnknown* {
            return c.GetDirectoryByTag(std::u16string(bstr_view(tag)));
        });
    }
    HRESULT AddPage(NorvCore::ICustomPage* page) override {
        if (!page) return E_INVALIDARG;
        return call([&](DirectoryCollection& c) {
            c.AddDirectory(page);
            return S_OK;
        });
    }
    HRESULT RemovePage(NorvCore::ICustomPage* page) override {
        if (!page) return E_INVALIDARG;
        return call(
            [&](DirectoryCollection& c) { return c.RemoveDirectory(page) ? S_OK : S_FALSE; });
    }
    HRESULT ActivatePage(NorvCore::ICustomPage* page) override {
        if (!page) return E_INVALIDARG;
        return call([&](DirectoryCollection& c) {
            c.ActivateDirectory(page);
            return S_OK;
        });
    }
    HRESULT get_ActivePage(NorvCore::ICustomPage** out) override {
        return lookup(out,
                      [&](DirectoryCollection& c) -> IUnknown* { return c.GetActiveDirectory(); });
    }

private:
    template <class F>
    HRESULT call(F&& f) {
        if (!content_) return E_FAIL;
        try {
            return f(*content_);
        } catch (...) {
            // A C++ exception must not cross a COM method boundary, so whatever the collection
            // throws ends here as a plain failure code.
            return E_FAIL;
        }
    }
    // The object found (asked for I): S_OK; S_FALSE with null when there is
    // none or it does not answer I.
    template <class I, class F>
    HRESULT lookup(I** out, F&& find) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return call([&](DirectoryCollection& c) {
            IUnknown* found = find(c);
            if (!found) return S_FALSE;
            HRESULT hr = found->QueryInterface(uuid_of<I>(), reinterpret_cast<void**>(out));
            if (FAILED(hr) || !*out) {
                *out = nullptr;
                return S_FALSE;
            }
            return S_OK;
        });
    }
    template <class F>
    HRESULT text(BSTR* out, F&& get) {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Detach gives the new string to the caller, who must free it. If get throws, the out
        // value is still null and call() answers E_FAIL.
        return call([&](DirectoryCollection& c) {
            *out = _bstr_t(get(c)).Detach();
            return S_OK;
        });
    }
};

}  // namespace

NorvPrivate::ICOMWrapper* CreateDirectoryCOMObject(DirectoryCollection* collection) {
    return DirectoryCOMObject::create<NorvPrivate::ICOMWrapper>(collection);
}

}  // namespace NorvDirectory
