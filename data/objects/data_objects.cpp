/*
 * Serves an open city's tables, rows, features and queries through COM. A table asked for by name
 * is made once as a TableRef, a count plus closures that fetch rows from the shared context, and
 * stays in tables_ for the database's life. The COM wrappers forward to their content pointer and
 * answer E_FAIL when it is null, which is how they outlive the city. Because the closures refer to
 * the context without owning it, the tables must go before the context does.
 */
#include "data/objects/data_objects.h"

#include <functional>

#include "data/org_indexes.h"
#include "data/objects/object_context.h"
#include "data/objects/queries.h"
#include "platform/com/bstr.h"
#include "platform/com/com_guard.h"

namespace NorvObjects {
namespace {

// Borrows the BSTR's characters, so the view is good only while the caller's string lives. The
// length comes from the BSTR itself, so embedded nulls count, and a null BSTR gives an empty view.
std::u16string_view View(BSTR s) { return std::u16string_view(s, SysStringLen(s)); }

}  // namespace

// One table type that was asked for: its name, the count taken when it was
// made, and the row getters.
class NorvCOMDatabase::TableRef : public WrapperContentBase {
public:
    using getter = std::function<NorvCore::IDataRowPtr(uint32_t)>;
    TableRef(std::u16string name, uint32_t count, getter rows, getter stable)
        : name_(std::move(name)), count_(count), rows_(std::move(rows)),
          stable_(std::move(stable)) {}
    // Clients may still hold the public table, so it is cut off before the members it reads are
    // destroyed.
    ~TableRef() override { DetachWrapper(); }

    // The table object for clients, with a new reference.
    NorvCore::ITablePtr Public();

    std::u16string name_;
    // Taken once when the table is made; both the reported count and the bounds check of GetRecord
    // use it.
    uint32_t count_;
    getter rows_, stable_;  // stable_ empty: not a stable table
};

namespace {

using Ref = NorvCOMDatabase::TableRef;

// The table calls, shared by the plain and the stable table object.
HRESULT TableType(Ref* ref, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!ref) return E_FAIL;
    *out = SysAllocStringLen(ref->name_.data(), static_cast<uint32_t>(ref->name_.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT TableCount(Ref* ref, int32_t* out) {
    if (!out) return E_POINTER;
    *out = 0;
    if (!ref) return E_FAIL;
    *out = static_cast<int32_t>(ref->count_);
    return S_OK;
}

HRESULT TableRecord(Ref* ref, int32_t index, NorvCore::IDataRow** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!ref) return E_FAIL;
    // Rows run from 1 to the count: with 5 rows, 1 and 5 pass while 0 and 6 fail. The sign is
    // tested before the cast, since -1 would turn into 4294967295.
    if (index <= 0 || static_cast<uint32_t>(index) > ref->count_) return E_INVALIDARG;
    return com_guarded([&] {
        *out = ref->rows_(static_cast<uint32_t>(index)).Detach();
        // An index within the count must have a row, so null is a failure here, unlike in
        // TableStable, where an unknown id is an ordinary S_FALSE.
        return *out ? S_OK : E_FAIL;
    });
}

HRESULT TableStable(Ref* ref, int32_t id, NorvCore::IDataRow** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!ref) return E_FAIL;
    if (!ref->stable_) return E_NOTIMPL;
    // A negative id matches no row, so it is answered as not found instead of being cast to a
    // large unsigned id.
    if (id < 0) return S_FALSE;
    return com_guarded([&] {
        *out = ref->stable_(static_cast<uint32_t>(id)).Detach();
        return *out ? S_OK : S_FALSE;
    });
}

// A table without stable ids: answers ITable only.
class TableObject : public com_object<TableObject, NorvPrivate::ICOMWrapper, NorvCore::ITable>,
                    public WrapperCOMBase<Ref> {
public:
    explicit TableObject(Ref* content) : WrapperCOMBase(content) {}
    void SetContent(void* content) override { SetContentPointer(content); }
    HRESULT get_Type(BSTR* out) override { return TableType(content_, out); }
    HRESULT get_RecordCount(int32_t* out) override { return TableCount(content_, out); }
    HRESULT GetRecord(int32_t i, NorvCore::IDataRow** out) override {
        return TableRecord(content_, i, out);
    }
};

// The organisations: IStableTable and ITable.
class StableTableObject
    : public com_object<StableTableObject, NorvPrivate::ICOMWrapper, NorvCore::IStableTable>,
      public WrapperCOMBase<Ref> {
public:
    explicit StableTableObject(Ref* content) : WrapperCOMBase(content) {}
    void SetContent(void* content) override { SetContentPointer(content); }
    HRESULT get_Type(BSTR* out) override { return TableType(content_, out); }
    HRESULT get_RecordCount(int32_t* out) override { return TableCount(content_, out); }
    HRESULT GetRecord(int32_t i, NorvCore::IDataRow** out) override {
        return TableRecord(content_, i, out);
    }
    HRESULT GetRecordByStableID(int32_t id, NorvCore::IDataRow** out) override {
        return TableStable(content_, id, out);
    }
};

class DatabaseObject
    : public com_object<DatabaseObject, NorvPrivate::ICOMWrapper, NorvCore::IDatabase>,
      public WrapperCOMBase<NorvCOMDatabase> {
public:
    explicit DatabaseObject(NorvCOMDatabase* content) : WrapperCOMBase(content) {}
    void SetContent(void* content) override { SetContentPointer(content); }

    HRESULT get_Table(BSTR type, NorvCore::ITable** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!type || SysStringLen(type) == 0) return E_INVALIDARG;
        if (!content_) return E_FAIL;
        // GetTable may throw, for instance for buildings without a map, and an exception must not
        // cross the COM boundary. Detach hands the reference to the caller; an unknown name leaves
        // null and gives S_FALSE.
        return com_guarded([&] {
            *out = content_->GetTable(View(type)).Detach();
            return *out ? S_OK : S_FALSE;
        });
    }
    HRESULT CreateQuery(BSTR type, NorvCore::IQuery** out) override {
        if (!content_) return E_FAIL;
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!type || SysStringLen(type) == 0) return E_INVALIDARG;
        return com_guarded([&] {
            *out = content_->CreateQuery(View(type)).Detach();
            return *out ? S_OK : S_FALSE;
        });
    }
};

}  // namespace

NorvCore::ITablePtr NorvCOMDatabase::TableRef::Public() {
    IUnknown* w = GetWrapper([this]() -> NorvPrivate::ICOMWrapper* {
        // The presence of a stable getter decides the class, so a client can obtain IStableTable
        // only from a table that can look up ids.
        if (stable_) return StableTableObject::create<NorvPrivate::ICOMWrapper>(this);
        return TableObject::create<NorvPrivate::ICOMWrapper>(this);
    });
    NorvCore::ITablePtr table(w);  // QueryInterface for ITable
    // The smart pointer took its own reference through QueryInterface, so the one that came from
    // GetWrapper is given back; otherwise the wrapper would never die.
    if (w) w->Release();
    return table;
}

NorvCOMDatabase::NorvCOMDatabase(NorvData::base_file& file, std::shared_ptr<MapSource> map,
                                 criteria_maker criteria)
    : context_(std::make_shared<ObjectContext>(file, std::move(map))),
      criteria_(std::move(criteria)) {
    // The context can receive a shared pointer to itself only after make_shared has returned, so
    // this cannot happen in its own constructor.
    context_->SetSelf(context_);
}

// The order matters: first the public object loses its content, then the tables go with their
// closures over the context, and last the context itself.
NorvCOMDatabase::~NorvCOMDatabase() {
    DetachWrapper();
    tables_.clear();
    context_.reset();  // the caches; rows that clients hold keep their values
}

NorvCore::IDatabasePtr NorvCOMDatabase::GetDatabase() {
    IUnknown* w = GetWrapper([this] { return DatabaseObject::create<NorvPrivate::ICOMWrapper>(this); });
    NorvCore::IDatabasePtr db(w);
    if (w) w->Release();
    return db;
}

NorvCOMTableOrg& NorvCOMDatabase::GetOrgRows() { return context_->Orgs(); }

NorvCore::IDataRowPtr NorvCOMDatabase::CreateMapFeature(int32_t layer_id, uint32_t object_id) {
    // The qualification is needed: the bare name would find this member function, not the free
    // function that takes the context.
    return NorvObjects::CreateMapFeature(*context_, layer_id, object_id);
}

NorvCore::ITablePtr NorvCOMDatabase::GetTable(std::u16string_view name) {
    // The map's transparent comparison lets the view be looked up without building a string.
    auto it = tables_.find(name);
    if (it != tables_.end()) return it->second->Public();
    // The getters below capture this reference, not a shared pointer. That holds because the
    // destructor clears tables_ before it releases the context.
    ObjectContext& c = *context_;
    std::unique_ptr<TableRef> ref;
    // One maker for the three rubric levels. The level is captured by value because the getter
    // outlives this call; the null last argument marks a table without stable ids.
    auto rubric = [&](int level) {
        uint32_t n = c.Rubrics().Count(level);
        return std::make_unique<TableRef>(
            std::u16string(name), n,
            [&c, level](uint32_t i) { return c.Rubrics().GetRow(level, i); }, nullptr);
    };
    if (name == u"norv_rub1") {
        ref = rubric(1);
    } else if (name == u"norv_rub2") {
        ref = rubric(2);
    } else if (name == u"norv_rub3") {
        ref = rubric(3);
    } else if (name == u"norv_org") {
        ref = std::make_unique<TableRef>(
            std::u16string(name), c.Orgs().Count(),
            [&c](uint32_t i) { return c.Orgs().GetRow(i); },
            [&c](uint32_t id) -> NorvCore::IDataRowPtr {
                // The index is looked up on each call, not when the table is made. Without it, or
                // when the id is not in it, the result is null, which the client sees as S_FALSE;
                // otherwise the cursor's row is the organisation's index.
                auto* index = c.Table<NorvData::idx_id_to_org>();
                if (!index) return nullptr;
                auto cursor = index->open_cursor();
                if (!cursor || !cursor->seek(id)) return nullptr;
                return c.Orgs().GetRow(cursor->current_row());
            });
    } else if (name == u"norv_city") {
        ref = std::make_unique<TableRef>(
            std::u16string(name), c.Addresses().CityCount(),
            [&c](uint32_t i) { return c.Addresses().GetCityRow(i); }, nullptr);
    } else if (name == u"norv_street") {
        ref = std::make_unique<TableRef>(
            std::u16string(name), c.Addresses().StreetCount(),
            [&c](uint32_t i) { return c.Addresses().GetStreetRow(i); }, nullptr);
    } else if (name == u"norv_address") {
        ref = std::make_unique<TableRef>(
            std::u16string(name), c.Addresses().AddressCount(),
            [&c](uint32_t i) { return c.Addresses().GetAddressRow(i); }, nullptr);
    } else if (name == u"norv_map_building") {
        // If making the table throws, nothing has been put in tables_ yet, so a later request
        // starts afresh.
        ref = std::make_unique<TableRef>(
            std::u16string(name), c.Buildings().Count(),
            [&c](uint32_t i) { return c.Buildings().GetRow(i); }, nullptr);
    } else {
        return nullptr;
    }
    // Taken before the move, after which ref is null. The TableRef stays at its heap address, so
    // the reference remains good.
    TableRef& stored = *ref;
    tables_.emplace(std::u16string(name), std::move(ref));
    return stored.Public();
}

NorvCore::IQueryPtr NorvCOMDatabase::CreateQuery(std::u16string_view type) {
    // The type is tested first, so an unknown one gives null even when there is no criteria maker;
    // only a known type can reach the throw.
    if (type != u"map_building" && type != u"city" && type != u"street" && type != u"address")
        return nullptr;
    if (!criteria_) throw std::runtime_error("no criteria sets");
    // The maker is called for each query, so that queries do not share one criteria set.
    return CreateDataQuery(*context_, type, criteria_());
}

}  // namespace NorvObjects
