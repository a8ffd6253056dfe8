// route: one journey search between two station rows, on the calling thread.
//   journeys <n>                      (or "overlap": the start and end sets meet)
//   incomplete                        (only when the search reached its size limit)
//   journey <k> transfers=<t> walks=<w> cost_std=<s> cost_avg=<a> bay_parts=<b>
//     station <kind> <station row> <station name>
//     ride <type>:<route rows>[;<type>:<route rows>...] stops=<map ids> objects=<map ids>
// Parts are listed destination first; sets ascending, comma-separated, "-"
// when empty.
//
// network: the network as built.
//   station <row> <name> av_weight=<w> bays=<map ids> links=<row>:<weight>,...
//   route <row> <type> <name> first=<row> last=<row> segments=<count> transfers=<route rows>
#include <sstream>
#include <string>

#include "storage/base_file.h"
#include "tools/inspect/inspect.h"
#include "transport/network.h"
#include "transport/route_calculator.h"
#include "transport/route_results.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

constexpr const char* kRouteUsage = "route FILE FROM TO";
constexpr const char* kNetworkUsage = "network FILE";

// "a,b,c", or "-" for none.
template <class Range, class F>
std::string list(const Range& items, F text) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ',';
        out += text(item);
    }
    return out.empty() ? "-" : out;
}

std::string ids(const NorvRouter::MapObjectSet& set) {
    return list(set, [](uint32_t id) { return std::to_string(id); });
}

std::string route_rows(const NorvRouter::RouteSet& set) {
    return list(set, [](const NorvRouter::DBRecRoute* r) { return std::to_string(r->id); });
}

uint32_t station_row(const std::string& text) {
    return uint32_t(parse_int(text, 0, UINT32_MAX));
}

int cmd_route(context& ctx) {
    expect_args(ctx, 3, kRouteUsage);
    uint32_t from = station_row(ctx.args[1]);
    uint32_t to = station_row(ctx.args[2]);
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    auto network = NorvRouter::Network::Create(&file);
    auto calculator = NorvRouter::RouteCalculator::Create(network, from, to);
    if (calculator->StartAndEndOverlap()) {
        ctx.out << "overlap\n";
        return 0;
    }
    auto result = calculator->Calculate();
    if (!result) {
        ctx.out << "journeys 0\n";
        return 0;
    }
    ctx.out << "journeys " << result->journeys.size() << '\n';
    if (result->incomplete) ctx.out << "incomplete\n";
    std::size_t k = 0;
    for (const auto& j : result->journeys) {
        const auto& l = j->label;
        ctx.out << "journey " << ++k << " transfers=" << l.transfers << " walks=" << l.walks
                << " cost_std=" << l.cost_std << " cost_avg=" << l.cost_avg
                << " bay_parts=" << l.bay_parts << '\n';
        for (const auto& part : j->parts) {
            if (const auto* s = dynamic_cast<const NorvRouter::CResultRouteStation*>(part.get())) {
                ctx.out << "  station " << s->kind << ' ' << s->station->id << ' '
                        << escape(s->station->name) << '\n';
            } else if (const auto* d =
                           dynamic_cast<const NorvRouter::CResultRouteDrive*>(part.get())) {
                std::string types;
                for (const auto& [type, routes] : d->routes_by_type) {
                    if (!types.empty()) types += ';';
                    types += std::to_string(type) + ':' + route_rows(routes);
                }
                ctx.out << "  ride " << types << " stops=" << ids(d->stops)
                        << " objects=" << ids(d->map_objects) << '\n';
            }
        }
    }
    return 0;
}

int cmd_network(context& ctx) {
    expect_args(ctx, 1, kNetworkUsage);
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    auto network = NorvRouter::Network::Create(&file);
    for (const auto& s : network->Stations()) {
        ctx.out << "station " << s.id << ' ' << escape(s.name) << " av_weight=" << s.av_weight
                << " bays="
                << list(s.bays, [](const auto& b) { return std::to_string(b.map_object_id); })
                << " links="
                << list(s.links,
                        [](const auto& l) {
                            return std::to_string(l.other->id) + ':' + std::to_string(l.weight);
                        })
                << '\n';
    }
    for (const auto& r : network->Routes()) {
        ctx.out << "route " << r.id << ' ' << r.type << ' ' << escape(r.name)
                << " first=" << r.first->id << " last=" << r.last->id
                << " segments=" << r.segments.size()
                << " transfers=" << route_rows(r.transfer_routes) << '\n';
    }
    return 0;
}

NORV_INSPECT_COMMAND("route", cmd_route, kRouteUsage);
NORV_INSPECT_COMMAND("network", cmd_network, kNetworkUsage);

}  // namespace
}  // namespace norv_inspect
