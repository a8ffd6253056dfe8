// journeycards: the journey cards of one journey search, as the transport
// page makes them (expanded when fewer than 3 journeys are found), in their
// screen HTML without the page's head and tail.
//   journey <k>
//   <the card's HTML>
// One pair of lines per journey, in the order `route` lists them; nothing
// when the search finds none (or the start and end sets meet).
//
// routecard: the card of one route (a row of tr_route), expanded, with its
// direction blocks.
#include <memory>
#include <stdexcept>
#include <string>

#include "directory/transport_cards.h"
#include "storage/base_file.h"
#include "tools/inspect/inspect.h"
#include "transport/network.h"
#include "transport/route_calculator.h"
#include "transport/route_results.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

constexpr const char* kJourneyCardsUsage = "journeycards FILE FROM TO";
constexpr const char* kRouteCardUsage = "routecard FILE ROUTE_ROW";

uint32_t row_arg(const std::string& text) { return uint32_t(parse_int(text, 0, UINT32_MAX)); }

int cmd_journeycards(context& ctx) {
    expect_args(ctx, 3, kJourneyCardsUsage);
    uint32_t from = row_arg(ctx.args[1]);
    uint32_t to = row_arg(ctx.args[2]);
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    auto network = NorvRouter::Network::Create(&file);
    auto calculator = NorvRouter::RouteCalculator::Create(network, from, to);
    if (calculator->StartAndEndOverlap()) return 0;
    auto result = calculator->Calculate();
    if (!result) return 0;
    auto cards = std::make_shared<NorvDirectory::TransportCardContext>();
    const bool expanded = result->journeys.size() < 3;
    std::size_t k = 0;
    for (const auto& j : result->journeys) {
        auto card = NorvDirectory::MakeJourneyCard(cards, j, expanded);
        ctx.out << "journey " << ++k << '\n'
                << unicore::to_utf8(NorvDirectory::TransportCardContent(card)) << '\n';
    }
    return 0;
}

int cmd_routecard(context& ctx) {
    expect_args(ctx, 2, kRouteCardUsage);
    uint32_t row = row_arg(ctx.args[1]);
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    auto network = NorvRouter::Network::Create(&file);
    auto cards = std::make_shared<NorvDirectory::TransportCardContext>();
    auto card = NorvDirectory::MakeRouteCard(cards, network, row);
    if (!card)
        throw std::runtime_error("no route " + std::to_string(row) + " (the file has " +
                                 std::to_string(network->Routes().size()) + ")");
    NorvCore::IDirectoryExpandableViewCellControllerPtr(card)->Expand();
    ctx.out << unicore::to_utf8(NorvDirectory::TransportCardContent(card)) << '\n';
    return 0;
}

NORV_INSPECT_COMMAND("journeycards", cmd_journeycards, kJourneyCardsUsage);
NORV_INSPECT_COMMAND("routecard", cmd_routecard, kRouteCardUsage);

}  // namespace
}  // namespace norv_inspect
