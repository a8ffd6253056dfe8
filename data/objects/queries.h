// The query objects of the database (internal; reached through
// IDatabase::CreateQuery).
#pragma once

#include <string_view>

#include "api/sdk/norv_core.h"

namespace NorvObjects {

class ObjectContext;

// A new query of that type ("map_building", "city", "street", "address")
// over the context, keeping its criteria in `set`; null for another type.
NorvCore::IQueryPtr CreateDataQuery(ObjectContext& context, std::u16string_view type,
                                    NorvCore::ICriteriaSetPtr set);

}  // namespace NorvObjects
