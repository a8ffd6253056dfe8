// Fuzz target: the input is the block "data" of a city file whose transport
// tables the router builds its network from.  A damaged table may make the
// build fail with an error, but never crash, hang or allocate without
// bound; a network that builds is searched between a few station pairs
// with a small part limit, so that odd rings, terminals off their routes
// and bays shared by stations reach the search as well.
#include <cstdint>
#include <memory>

#include "fuzz/data_block_input.h"
#include "storage/base_file.h"
#include "transport/network.h"
#include "transport/route_calculator.h"

namespace {

void exercise(NorvData::base_file& file) {
    std::shared_ptr<const NorvRouter::Network> network;
    try {
        network = NorvRouter::Network::Create(&file);
    } catch (const std::exception&) {
        return;
    }
    const uint32_t n = uint32_t(network->Stations().size());
    if (n == 0) return;
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t from = 1 + (k * 7) % n, to = 1 + (k * 13 + n / 2) % n;
        try {
            auto calc = NorvRouter::RouteCalculator::Create(network, from, to);
            if (calc->StartAndEndOverlap()) continue;
            calc->SetPartLimit(20000);
            calc->SetMemoryLimit(std::size_t(16) << 20);
            calc->Calculate();
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    norv_fuzz::with_data_block(data, size, [](NorvData::base_file& base) { exercise(base); });
    return 0;
}
