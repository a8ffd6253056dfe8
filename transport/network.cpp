#include "transport/network.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "data/tbl_station_name.h"
#include "data/tbl_tr_route.h"
#include "data/tbl_tr_segment.h"
#include "data/tbl_tr_st_dist.h"
#include "data/transport_indexes.h"
#include "storage/base_file.h"

namespace NorvRouter {

bool SegmentByRoute::operator()(const DBRecSegment* a, const DBRecSegment* b) const {
    if (a->route->id != b->route->id) return a->route->id < b->route->id;
    return a->id < b->id;
}

namespace {

[[noreturn]] void insufficient() {
    throw std::runtime_error("insufficient route data");
}

// The transfer sets cost the sum, over the stations, of the square of the
// number of routes at a station and its walking neighbours.  Real networks
// stay far below this; a file above it is refused rather than left to run
// for hours.
constexpr uint64_t kMaxTransferWork = uint64_t(1) << 26;

// The values an index lists under a key, in stored order.
template <class F>
void for_each_value(NorvData::idx_cursor& cursor, uint32_t key, F&& f) {
    if (!cursor.seek(key)) return;
    do f(cursor.current_row());
    while (cursor.next());
}

}  // namespace

class NetworkBuilder {
public:
    explicit NetworkBuilder(NorvData::base_file* base) : base_(base) {}

    std::shared_ptr<const Network> Build() {
        if (!base_) throw std::runtime_error("datafile not specified");
        std::shared_ptr<Network> net(new Network());
        net_ = net.get();
        net_->transfer_cost_ = base_->options().trchc;
        if (!base_->directory().find("data")) throw std::runtime_error("no db in database");
        NorvData::table_cache& tables = base_->tables();
        stations_ = tables.get<NorvData::tbl_station_name>();
        routes_ = tables.get<NorvData::tbl_tr_route>();
        segments_ = tables.get<NorvData::tbl_tr_segment>();
        walks_ = tables.get<NorvData::tbl_tr_st_dist>();
        station_to_map_ = tables.get<NorvData::idx_station_to_map>();
        segment_to_map_ = tables.get<NorvData::idx_segment_to_map>();
        if (!stations_ || !routes_ || !segments_ || !walks_ || !station_to_map_ || !segment_to_map_)
            insufficient();
        ReadStations();
        ReadWalks();
        ReadRoutes();
        ReadSegments();
        MakeTransferRoutes();
        return net;
    }

private:
    // Reads a table's rows into records with ids from 1, exactly `count` of
    // them (the table's row count): a scan that gives more or fewer is damaged.
    template <class Rec, class Query, class Fill>
    static void ReadRows(std::vector<Rec>& out, uint32_t count, Query& q, Fill fill) {
        for (bool ok = q.start(); ok; ok = q.next()) {
            if (out.size() == count) insufficient();
            Rec r;
            r.id = uint32_t(out.size() + 1);
            fill(r);
            out.push_back(std::move(r));
        }
        if (out.size() != count) insufficient();
    }

    void ReadStations() {
        auto& stations = net_->stations_;
        auto q = stations_->new_query_scan_tr();
        ReadRows(stations, stations_->size(), *q, [&](DBRecStation& s) {
            s.name = q->name();
            s.av_weight = q->av_weight();
        });
        // Bays, in index order; the first station listing a map object keeps it.
        auto cursor = station_to_map_->open_cursor();
        uint32_t key = 0;
        for (DBRecStation& s : stations) {
            for_each_value(*cursor, s.id, [&](uint32_t oid) {
                DBRecBay b;
                b.map_object_id = oid;
                b.station = &s;
                b.key = key++;
                s.bays.push_back(std::move(b));
            });
            for (DBRecBay& b : s.bays) bay_of_.emplace(b.map_object_id, &b);
        }
        net_->bay_count_ = key;
        net_->bays_.resize(key);
        for (DBRecStation& s : stations)
            for (DBRecBay& b : s.bays) net_->bays_[b.key] = &b;
    }

    DBRecStation* StationAt(uint32_t row) {
        auto& stations = net_->stations_;
        if (row == 0 || row > stations.size()) insufficient();
        return &stations[row - 1];
    }

    void ReadWalks() {
        auto q = walks_->new_query_scan_tr();
        // A scan that gives more or fewer rows than the table holds is
        // damaged, as for stations and routes.
        uint64_t rows = 0;
        for (bool ok = q->start(); ok; ok = q->next()) {
            if (++rows > walks_->size()) insufficient();
            DBRecStation* from = StationAt(q->from());
            DBRecStation* to = StationAt(q->to());
            uint32_t weight = q->weight();
            if (from == to) continue;
            to->links.push_back({to, from, weight});
            from->links.push_back({from, to, weight});
        }
        if (rows != walks_->size()) insufficient();
        // One link per neighbour: of several, the lightest keeps its weight,
        // so both sides of a pair agree whatever order the rows came in.
        for (DBRecStation& s : net_->stations_) {
            std::sort(s.links.begin(), s.links.end(),
                      [](const WalkingLink& a, const WalkingLink& b) {
                          if (a.other != b.other) return a.other < b.other;
                          return a.weight < b.weight;
                      });
            s.links.erase(std::unique(s.links.begin(), s.links.end(),
                                      [](const WalkingLink& a, const WalkingLink& b) {
                                          return a.other == b.other;
                                      }),
                          s.links.end());
        }
    }

    void ReadRoutes() {
        auto q = routes_->new_query_scan_tr();
        ReadRows(net_->routes_, routes_->size(), *q, [&](DBRecRoute& r) {
            r.type = int32_t(q->type());
            r.name = q->name();
            r.first = StationAt(q->first());
            r.last = StationAt(q->last());
        });
    }

    void ReadSegments() {
        auto& routes = net_->routes_;
        auto q = segments_->new_query_scan_tr();
        uint64_t rows = 0;
        for (bool ok = q->start(); ok; ok = q->next()) {
            if (++rows > segments_->size()) insufficient();
            uint32_t route = q->route();
            if (route == 0 || route > routes.size()) insufficient();
            auto bay = bay_of_.find(q->endbay());
            // A segment must end at a bay of some station: the ring and the
            // bay's arriving segments cannot do without it.
            if (bay == bay_of_.end()) insufficient();
            DBRecSegment s;
            s.id = q->row();
            s.route = &routes[route - 1];
            s.end_bay = bay->second;
            s.weight_std = q->weight_std();
            s.weight_avg = q->weight_avg();
            routes[route - 1].segments.push_back(std::move(s));
        }
        if (rows != segments_->size()) insufficient();
        auto cursor = segment_to_map_->open_cursor();
        for (DBRecRoute& r : routes) {
            if (r.segments.empty()) continue;
            DBRecSegment* prev = &r.segments.back();
            for (DBRecSegment& s : r.segments) {
                prev->next = &s;
                s.previous = prev;
                prev = &s;
                const_cast<DBRecBay*>(s.end_bay)->arriving.insert(&s);
                for_each_value(*cursor, s.id, [&](uint32_t oid) { s.map_objects.insert(oid); });
                s.map_objects.normalize();
            }
        }
        for (DBRecStation& st : net_->stations_)
            for (DBRecBay& b : st.bays) b.arriving.normalize();
        for (DBRecRoute& r : routes)
            for (DBRecSegment& s : r.segments) {
                s.index = uint32_t(net_->segments_.size());
                net_->segments_.push_back(&s);
                s.route_index = r.id - 1;
                s.bay_before = s.previous->end_bay;
                s.bay_after = s.next->end_bay;
            }
        for (DBRecStation& st : net_->stations_)
            for (DBRecBay& b : st.bays) {
                b.arrivals.reserve(b.arriving.size());
                for (const DBRecSegment* s : b.arriving)
                    b.arrivals.push_back({s, s->bay_before, s->bay_after, s->route_index,
                                          uint32_t(s - s->route->segments.data())});
                if (!b.arrivals.empty()) {
                    b.least_std = b.least_avg = UINT32_MAX;
                    for (const DBRecSegment* s : b.arriving) {
                        b.least_std = std::min(b.least_std, s->weight_std);
                        b.least_avg = std::min(b.least_avg, s->weight_avg);
                    }
                }
            }
        for (DBRecRoute& r : routes) {
            // Backwards round the ring twice: the distance to the next
            // segment ending at a terminal.
            const std::size_t n = r.segments.size();
            uint32_t to_terminal = uint32_t(n);
            for (std::size_t k = 2 * n; k-- > 0;) {
                DBRecSegment& s = r.segments[k % n];
                if (r.IsTerminal(s.end_bay->station)) {
                    s.run_left = 0;
                    to_terminal = 1;
                } else {
                    s.run_left = to_terminal;
                    if (to_terminal < n) ++to_terminal;
                }
            }
        }
    }

    void MakeTransferRoutes() {
        auto& stations = net_->stations_;
        auto& routes = net_->routes_;
        // Routes serving each station, as sorted route positions.
        std::vector<std::vector<uint32_t>> serving(stations.size());
        for (std::size_t i = 0; i < stations.size(); ++i) {
            auto& v = serving[i];
            for (const DBRecBay& b : stations[i].bays)
                for (const DBRecSegment* s : b.arriving) v.push_back(s->route->id - 1);
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
        }
        // C(S): the routes at S and at its walking neighbours.  Every route of
        // C(S) can change to every other route of C(S).
        std::vector<std::vector<uint32_t>> changes(stations.size());
        std::vector<std::vector<uint32_t>> stations_of(routes.size());
        uint64_t work = 0;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            auto& c = changes[i];
            c = serving[i];
            for (const WalkingLink& l : stations[i].links) {
                const auto& more = serving[l.other->id - 1];
                c.insert(c.end(), more.begin(), more.end());
            }
            std::sort(c.begin(), c.end());
            c.erase(std::unique(c.begin(), c.end()), c.end());
            work += uint64_t(c.size()) * c.size();
            if (work > kMaxTransferWork) insufficient();
            for (uint32_t r : c) stations_of[r].push_back(uint32_t(i));
        }
        // Route by route, the union of the C(S) it belongs to, without itself.
        std::vector<uint32_t> mark(routes.size(), UINT32_MAX);
        std::vector<uint32_t> found;
        for (uint32_t r = 0; r < routes.size(); ++r) {
            found.clear();
            mark[r] = r;
            for (uint32_t s : stations_of[r])
                for (uint32_t other : changes[s])
                    if (mark[other] != r) {
                        mark[other] = r;
                        found.push_back(other);
                    }
            std::sort(found.begin(), found.end());
            RouteSet& t = routes[r].transfer_routes;
            t.reserve(found.size());
            for (uint32_t other : found) t.insert(&routes[other]);
            t.normalize();
        }
    }

    NorvData::base_file* base_;
    Network* net_ = nullptr;
    NorvData::tbl_station_name* stations_ = nullptr;
    NorvData::tbl_tr_route* routes_ = nullptr;
    NorvData::tbl_tr_segment* segments_ = nullptr;
    NorvData::tbl_tr_st_dist* walks_ = nullptr;
    NorvData::idx_station_to_map* station_to_map_ = nullptr;
    NorvData::idx_segment_to_map* segment_to_map_ = nullptr;
    std::unordered_map<uint32_t, DBRecBay*> bay_of_;
};

std::shared_ptr<const Network> Network::Create(NorvData::base_file* base) {
    return NetworkBuilder(base).Build();
}

}  // namespace NorvRouter
