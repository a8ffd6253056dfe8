// The address lookup over the host's queries ("street" and "address" of the
// city's database), seen through the SDK alone.
#pragma once

#include <memory>

#include "api/sdk/norv_core.h"
#include "sketch_address_face.h"

namespace sketch_plugin {

// Null when the database is null or makes neither query.
std::shared_ptr<AddressLookup> MakeAddressLookup(NorvCore::IDatabase* database);

}  // namespace sketch_plugin
