/*
 * Keeps the process's sorted list of city files and serves it by iterator or by lookup of a name
 * or path. final_construct fills the list from the registry and then from the program folder;
 * FindBase later adds a readable file that the list lacks, records it in the registry and fires
 * the change event. mutex_ guards the list_ pointer, while the vector behind it is shared with the
 * iterators and stays as it is. References are made by CreateBaseReference, whose exceptions mean
 * here that the file is not usable.
 */
#include "shell/collection/base_collection.h"

#include <dirent.h>

#include <algorithm>

#include "platform/com/com_guard.h"
#include "platform/com/dispatch.h"
#include "shell/collection/known_bases.h"
#include "shell/collection/program_folder.h"
#include "util/path.h"
#include "util/registry.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr LCID kUserDefaultLocale = 0x0400;

// The order of the list: compatible first, then by name (the program's
// case-insensitive collation), equal names newest first.
bool comes_before(const BaseCollection::entry& a, const BaseCollection::entry& b) {
    // A compatible "Z" goes before an incompatible "A", as the name is not reached. Entries equal
    // in all three keys give false both ways, the strict ordering that std::upper_bound needs.
    if (a.compatible != b.compatible) return a.compatible;
    int c = unicore::text_compare(a.name, b.name);
    if (c != 0) return c < 0;
    return a.issue_date > b.issue_date;
}

// Lowers ASCII letters only, so the result does not depend on the locale: "omsk.VLDAT" passes. The
// bare ".vldat" has 6 characters, no more than n, and fails for want of a name.
bool has_city_extension(const std::string& name) {
    static const char kExtension[] = ".vldat";
    const std::size_t n = sizeof kExtension - 1;
    if (name.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

// Walks one list from start to end. The shared pointer keeps that list and its references alive
// even when the collection has moved on to another, and the mutex lets several threads draw from
// one iterator without getting the same entry twice.
class BaseReferenceIterator : public com_object<BaseReferenceIterator, NorvCore::IBaseIterator> {
public:
    explicit BaseReferenceIterator(std::shared_ptr<const BaseCollection::list_type> list)
        : list_(std::move(list)) {}

    HRESULT GetNext(NorvCore::IBaseReference** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return com_guarded([&]() -> HRESULT {
            std::lock_guard lock(mutex_);
            // At the end the position stays put, so further calls go on giving S_FALSE and a null
            // pointer.
            if (position_ >= list_->size()) return S_FALSE;
            BaseReference* ref = (*list_)[position_++].ref.GetInterfacePtr();
            ref->AddRef();
            *out = ref;
            return S_OK;
        });
    }

private:
    module_lock module_;
    std::mutex mutex_;
    std::shared_ptr<const BaseCollection::list_type> list_;
    std::size_t position_ = 0;
};

}  // namespace

// list_ starts as an empty list and not as null, because list() and FindBase use it without a
// check.
BaseCollection::BaseCollection() : list_(std::make_shared<const list_type>()), points_(this) {
    points_.add(NorvCore::DIID__IBaseCollectionEvents);
}

BaseCollection::~BaseCollection() = default;

std::shared_ptr<const BaseCollection::list_type> BaseCollection::list() const {
    std::lock_guard lock(mutex_);
    return list_;
}

// The sort keys are copied into the entry, so a later Load of the reference does not disturb the
// order. Duplicates are not refused here: callers run find_in first.
void BaseCollection::insert(list_type& list, _com_ptr_t<BaseReference> ref) {
    BaseReference::state s = ref->snapshot();
    entry e;
    e.compatible = IsBaseCompatible(ref.GetInterfacePtr());
    e.name = s.name;
    e.issue_date = s.issue_date;
    e.ref = std::move(ref);
    auto at = std::upper_bound(list.begin(), list.end(), e, comes_before);
    list.insert(at, std::move(e));
}

// The first hit in list order wins: when two equally compatible files share a name, the bare name
// finds the newer one and the full name tells them apart. The pointer returned points into the
// list and lives no longer than it. The caller works out the identity once for the whole walk.
const BaseCollection::entry* BaseCollection::find_in(const list_type& list, std::u16string_view key,
                                                     const file_identity& key_identity) {
    for (const entry& e : list)
        if (e.ref->matches_name(key) || e.ref->matches_file(key, key_identity)) return &e;
    return nullptr;
}

void BaseCollection::read_known_bases(list_type& list) {
    try {
        std::vector<std::pair<std::u16string, std::u16string>> values =
            read_string_values(known_bases_key());
        std::vector<std::u16string> dead;
        for (const auto& [name, path] : values) {
            if (find_in(list, path, identity_of_path(path))) {
                dead.push_back(name);  // a second value for a file already listed
                continue;
            }
            try {
                insert(list, CreateBaseReference(path));
            } catch (const std::exception&) {
                dead.push_back(name);  // gone, or no longer a city file
            }
        }
        if (!dead.empty()) {
            // All in one change: each change rewrites the whole hive.
            NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, known_bases_key());
            key.delete_values(dead);
        }
    } catch (const std::exception&) {
        // No registry: the collection holds what the folder gives.
    }
}

void BaseCollection::scan_program_folder(list_type& list) {
    std::u16string folder = program_folder();
    std::vector<std::string> names;
    if (DIR* dir = opendir(unicore::fs::os_path(folder).c_str())) {
        while (dirent* d = readdir(dir))
            if (has_city_extension(d->d_name)) names.emplace_back(d->d_name);
        closedir(dir);
    }
    // readdir gives no fixed order; sorting makes the outcome repeatable when two names lead to
    // the same file, as only the first gets listed.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        try {
            std::u16string wide = unicore::from_utf8(name);
            if (wide.empty()) continue;  // a name that is not UTF-8
            // A program folder at the root would otherwise give "//name".
            std::u16string path = folder == u"/" ? u"/" + wide : folder + u"/" + wide;
            if (find_in(list, path, identity_of_path(path))) continue;
            _com_ptr_t<BaseReference> ref = CreateBaseReference(path);
            insert(list, ref);
            try {
                AddToKnownBases(ref.GetInterfacePtr());
            } catch (const std::exception&) {
                // Listed all the same; recorded at a later making.
            }
        } catch (const std::exception&) {
            // Not a city file: skipped.
        }
    }
}

HRESULT BaseCollection::final_construct() {
    auto list = std::make_shared<list_type>();
    // The registry has to come first. read_known_bases deletes a value whose file is already
    // listed, so with the folder scanned before it, the values of the folder's own files would be
    // dropped as duplicates.
    read_known_bases(*list);
    scan_program_folder(*list);
    std::lock_guard lock(mutex_);
    list_ = std::move(list);
    return S_OK;
}

HRESULT BaseCollection::GetBaseIterator(NorvCore::IBaseIterator** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return com_guarded([&]() -> HRESULT {
        *out = BaseReferenceIterator::create<NorvCore::IBaseIterator>(list());
        return S_OK;
    });
}

// Gives S_OK and a reference the caller must release, or S_FALSE and null when the key is neither
// a known name nor a readable city file.
HRESULT BaseCollection::FindBase(BSTR key, NorvCore::IBaseReference** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!key || SysStringLen(key) == 0) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        std::u16string k(bstr_view(key));
        _com_ptr_t<BaseReference> found;
        {
            // Held while a new file is read, so that two threads asking for
            // the same new file make one reference.
            std::lock_guard lock(mutex_);
            file_identity key_identity = identity_of_path(k);
            if (const entry* e = find_in(*list_, k, key_identity)) {
                e->ref->AddRef();
                *out = e->ref.GetInterfacePtr();
                return S_OK;
            }
            try {
                found = CreateBaseReference(k);
            } catch (const std::exception&) {
                return S_FALSE;
            }
            // With an insertion in place, a new first entry would shift the others, and an
            // iterator at position 1 would hand out the old first entry again.
            auto changed = std::make_shared<list_type>(*list_);
            insert(*changed, found);
            list_ = std::move(changed);
        }
        try {
            AddToKnownBases(found.GetInterfacePtr());
        } catch (const std::exception&) {
            // Listed for this process all the same.
        }
        // Fired after mutex_ is released: a sink may well call FindBase or ask for an iterator,
        // and both take that mutex, which is not recursive.
        fire_collection_changed();
        *out = found.Detach();
        return S_OK;
    });
}

void BaseCollection::fire_collection_changed() {
    connection_point* point = points_.get(NorvCore::DIID__IBaseCollectionEvents);
    if (!point) return;
    // The event has no arguments, so a sink must walk the collection again to learn what is new.
    // The result of Invoke is ignored, and a sink that returns an error does not make FindBase
    // fail.
    point->fire<IDispatch>([](IDispatch* sink) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        sink->Invoke(NorvCore::DISPID_OnCollectionChanged, GUID_NULL, kUserDefaultLocale,
                     DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    });
}

// Clients get the event's connection point by its id from FindConnectionPoint; there is no
// enumeration.
HRESULT BaseCollection::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (!points) return E_POINTER;
    *points = nullptr;
    return E_NOTIMPL;
}

HRESULT BaseCollection::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    return points_.FindConnectionPoint(iid, point);
}

// Once the last reference is released the collection is gone, and the next call here reads the
// registry and the folder anew. Holding a reference avoids that.
HRESULT GetBaseCollection(NorvCore::IBaseCollection** out) {
    return BaseCollection::create_instance(nullptr, NorvCore::IBaseCollection::iid,
                                           reinterpret_cast<void**>(out));
}

}  // namespace NorvShell
