// The collection of the known city data files: one per process, reached
// through the root's BaseCollection.  It is filled when it is made, from
// the registry list KnownBases and from the city files next to the program,
// and grows when it is asked for a file it does not know yet.
//
// The list is kept in order (compatible files first, then by name, equal
// names newest first) and is never changed in place: a change makes a new
// list, so iterators keep walking the list they started on while any thread
// looks things up.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "api/base_collection.h"
#include "platform/com/connection_point.h"
#include "platform/com/module_lock.h"
#include "shell/collection/actual_singleton.h"
#include "shell/collection/base_reference.h"

namespace NorvShell {

class BaseCollection : public actual_singleton<BaseCollection, NorvCore::IBaseCollection,
                                               IConnectionPointContainer> {
public:
    struct entry {
        _com_ptr_t<BaseReference> ref;
        bool compatible = false;
        std::u16string name;
        DATE issue_date = 0;
    };
    using list_type = std::vector<entry>;

    HRESULT GetBaseIterator(NorvCore::IBaseIterator** out) override;
    HRESULT FindBase(BSTR key, NorvCore::IBaseReference** out) override;
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // The list now (for the program's own walks).
    std::shared_ptr<const list_type> list() const;

    // Final construction: reads KnownBases, dropping dead and duplicate
    // values, and lists the program folder's city files.  Never fails.
    HRESULT final_construct();

    // Made only through create_pending (actual_singleton).
    BaseCollection();
    ~BaseCollection() override;

private:
    static void insert(list_type& list, _com_ptr_t<BaseReference> ref);
    static const entry* find_in(const list_type& list, std::u16string_view key,
                                const file_identity& key_identity);
    void read_known_bases(list_type& list);
    void scan_program_folder(list_type& list);
    void fire_collection_changed();

    module_lock module_;
    mutable std::mutex mutex_;
    std::shared_ptr<const list_type> list_;
    connection_point_set points_;
};

// The process's collection (made on the first request), with a new
// reference.
HRESULT GetBaseCollection(NorvCore::IBaseCollection** out);

}  // namespace NorvShell
