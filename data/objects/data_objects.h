// The data file of a city in the public object model: the database object
// with its tables, and the rows of rubrics, organisations and branches,
// cities, streets, addresses and buildings.
//
// One NorvCOMDatabase stands for one open city.  It owns the row caches,
// which hold rows weakly by their 1-based index, so that the same row object
// comes back while a client holds it.  Rows, tables and queries reach the
// city's data only through a weak link to the database's context: once the
// city has closed (the database is destroyed) they answer the values they
// have already stored and E_FAIL for everything else, and the public
// database and table objects answer E_FAIL to every call.
//
// Main thread only; no locking.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "api/com_wrapper.h"
#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"
#include "storage/base_file.h"

namespace NorvObjects {

class ObjectContext;
class NorvCOMTableOrg;

// What the database needs of the city's map window.  Without one (a city
// opened without its map) the buildings table cannot be made and features
// carry layer id 0.
class MapSource {
public:
    virtual ~MapSource() = default;
    // The id of the layer whose table tag this is; 0 when there is none.
    virtual int32_t LayerIdByTable(const char* tag) = 0;
    // The number of objects of the layer; -1 when the layer is not there.
    virtual int32_t ObjectCount(int32_t layer_id) = 0;
    // The table tag of the layer ("UMLRHOUS", ...); empty when it is not
    // there or is a plug-in's.
    virtual std::string LayerTable(int32_t layer_id) = 0;
};

class NorvCOMDatabase : public WrapperContentBase {
public:
    // A new empty criteria set (the directory's), for the queries.
    using criteria_maker = std::function<NorvCore::ICriteriaSetPtr()>;

    // The file must outlive the database.  Without a criteria maker no
    // query can be made (CreateQuery answers E_FAIL).
    explicit NorvCOMDatabase(NorvData::base_file& file, std::shared_ptr<MapSource> map = {},
                             criteria_maker criteria = {});
    ~NorvCOMDatabase() override;

    // The public object (one for the database's life), with a new reference.
    NorvCore::IDatabasePtr GetDatabase();

    // The table of that type name (exact, case-sensitive); null for a name
    // the object model does not know.  Throws when the table cannot be made
    // (the buildings table without a map).
    NorvCore::ITablePtr GetTable(std::u16string_view name);
    // A new query of that type ("map_building", "city", "street",
    // "address"); null for a type outside the list.
    NorvCore::IQueryPtr CreateQuery(std::u16string_view type);

    // The feature of an object of a map layer (IDataRow and IFeature), null
    // for a layer whose objects have none.
    NorvCore::IDataRowPtr CreateMapFeature(int32_t layer_id, uint32_t object_id);

    // The organisation row cache (the organisation directory's rows).
    NorvCOMTableOrg& GetOrgRows();

    class TableRef;

private:
    std::shared_ptr<ObjectContext> context_;
    criteria_maker criteria_;
    std::map<std::u16string, std::unique_ptr<TableRef>, std::less<>> tables_;
};

// The organisation row cache: rows of "norv_org" by organisation index.
class NorvCOMTableOrg {
public:
    virtual ~NorvCOMTableOrg() = default;
    virtual uint32_t Count() const = 0;
    // The row of that index, with a new reference; throws "invalid index"
    // for 0 or above the count.
    virtual NorvCore::IDataRowPtr GetRow(uint32_t index) = 0;
};

}  // namespace NorvObjects
