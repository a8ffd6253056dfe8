/*
 * Supplies two directory pages, for organisations and for transport, as COM objects that differ
 * only in the values passed to one shared class. The factories give the tag, string resource ids,
 * placement code and minimum width; the getters hand these out, loading caption and description
 * from resources at each call.
 */
#include "directory/builtin_directories.h"

#include <string>

#include "api/commands.h"
#include "directory/directory_page.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "util/resource_string.h"

namespace NorvDirectory {

namespace {

class FirstFormDirectory
    : public com_object<FirstFormDirectory, NorvCore::IDirectory, NorvCore::IControlAppearance,
                        NorvCore::IControlPlacement, Private::IDirectoryInternal> {
public:
    FirstFormDirectory(const char16_t* tag, uint32_t caption, uint32_t description,
                       const char16_t* placement, int32_t min_width)
        : tag_(tag),
          caption_(caption),
          description_(description),
          placement_(placement),
          min_width_(min_width) {}
    bool query_extra(REFIID, void**) { return false; }

    HRESULT get_Tag(BSTR* out) override { return text(out, tag_); }
    HRESULT get_Caption(BSTR* out) override {
        return text(out, unicore::load_resource_string(caption_));
    }
    HRESULT get_Description(BSTR* out) override {
        return text(out, unicore::load_resource_string(description_));
    }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // S_FALSE is a success code, so a caller must test the pointer to learn that there is no
        // icon.
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return text(out, placement_); }
    HRESULT get_MinWidth(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = min_width_;
        return S_OK;
    }
    HRESULT Search(NorvCore::ICriteriaSet*, NorvCore::IDirectorySearchCursor** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // No cursor is produced whatever the criteria; S_FALSE with a null pointer tells this
        // apart from a failure.
        return S_FALSE;
    }

private:
    // Copies the value into a new BSTR that the caller must free. An exception while copying
    // becomes E_FAIL with a null output, so it does not cross the COM boundary.
    static HRESULT text(BSTR* out, const std::u16string& value) {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            *out = _bstr_t(std::u16string_view(value)).Detach();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    std::u16string tag_;
    uint32_t caption_, description_;
    std::u16string placement_;
    int32_t min_width_;
};

}  // namespace

NorvCore::IDirectoryPtr CreateDirectoryOrgFirstForm() {
    // The false argument makes the smart pointer take over the reference from create without
    // adding one.
    return NorvCore::IDirectoryPtr(FirstFormDirectory::create<NorvCore::IDirectory>(
                                       u"Norv.DirPage.Org", 223, 411, u"0010DirOrg", 292),
                                   false);
}

NorvCore::IDirectoryPtr CreateDirectoryTransportFirstForm() {
    return NorvCore::IDirectoryPtr(FirstFormDirectory::create<NorvCore::IDirectory>(
                                       u"Norv.DirPage.Transport", 224, 412, u"0020DirTransport", 0),
                                   false);
}

}  // namespace NorvDirectory
