/*
 * Gathers stations, routes and walks as rows of a city model, then writes them to a temporary city
 * file and opens that, so the router under test reads encoded tables rather than the model. Rows
 * count from 1, each being its table's size after the append, so rows must be added before other
 * rows can name them. Journeys and ride parts are turned into text for tests to compare or print.
 */
#include "tests/transport/network_fixture.h"

#include <algorithm>

#include "tests/support/inspect_tool.h"
#include "tools/citywriter/city_file_writer.h"
#include "transport/route_results.h"
#include "util/utf8.h"

namespace transport_test {

// Bay ids run on across stations: a first station with two bays takes 1001 and 1002, the next one
// starts at 1003.
uint32_t net::station(const std::u16string& name, uint32_t av_weight, uint32_t bays) {
    citywriter::city_model::station_row s;
    s.name = name;
    s.av_weight = av_weight;
    for (uint32_t k = 0; k < bays; ++k) s.bays.push_back(next_bay_++);
    model.stations.push_back(std::move(s));
    return uint32_t(model.stations.size());
}

// Throws std::out_of_range for row 0, which wraps to a huge index, and for a station without such
// a bay.
uint32_t net::bay(uint32_t station, uint32_t k) const {
    return model.stations.at(station - 1).bays.at(k);
}

uint32_t net::route(const std::u16string& name, uint32_t type, uint32_t first, uint32_t last,
                    const std::vector<hop>& ring) {
    model.routes.push_back({name, type, first, last});
    const uint32_t id = uint32_t(model.routes.size());
    for (const hop& h : ring) {
        citywriter::city_model::segment_row s;
        s.route = id;
        s.endbay = h.bay;
        s.weight_std = h.weight_std;
        // A hop given as {bay, 100} weighs 100 in both columns.
        s.weight_avg = h.weight_avg ? h.weight_avg : h.weight_std;
        s.line_oids = h.lines;
        // unique drops only neighbouring duplicates, hence the sort first: {p2, p2} is stored as
        // {p2}.
        std::sort(s.line_oids.begin(), s.line_oids.end());
        s.line_oids.erase(std::unique(s.line_oids.begin(), s.line_oids.end()), s.line_oids.end());
        model.segments.push_back(std::move(s));
    }
    return id;
}

void net::walk(uint32_t from, uint32_t to, uint32_t weight) {
    model.walks.push_back({from, to, weight});
}

uint32_t net::piece() {
    return next_piece_++;
}

net_file::net_file(const net& n, const edit_fn& edit) {
    citywriter::city_model m = n.model;
    // Sorts a copy, so the net stays as built; walks with the same from keep the order they were
    // added in.
    std::stable_sort(m.walks.begin(), m.walks.end(),
                     [](const auto& a, const auto& b) { return a.from < b.from; });
    citywriter::named_sections sections = citywriter::transport_sections(m);
    // Runs on the encoded sections, so an edit can damage bytes that no model could express.
    if (edit) edit(sections);
    std::optional<citywriter::bytes> opt;
    // With trchc empty the block is still written, holding the other key alone.
    if (n.with_opt) {
        citywriter::option_keys keys;
        keys.trchc = n.trchc;
        keys.abtct = 7000;  // a key of another kind beside it
        opt = keys.finish();
    }
    open(sections, opt);
}

net_file::net_file(const std::optional<citywriter::named_sections>& sections) {
    open(sections, std::nullopt);
}

// An empty section list still writes a "data" block; only nullopt leaves it out.
void net_file::open(const std::optional<citywriter::named_sections>& sections,
                    const std::optional<citywriter::bytes>& opt) {
    citywriter::city_file_writer w;
    w.header.name = u"Сеть";
    if (sections) {
        citywriter::block_directory_writer data;
        citywriter::add_sections(data, *sections);
        w.blocks.add("data", data.finish());
    }
    if (opt) w.blocks.add("opt", *opt);
    file_.write(w.finish());
    base_ = std::make_unique<NorvData::base_file>(file_.wpath());
}

void drop(citywriter::named_sections& s, const std::string& name) {
    std::erase_if(s, [&](const auto& e) { return e.first == name; });
}

// A replaced section keeps its place in the order; a new name goes last.
void put(citywriter::named_sections& s, const std::string& name, citywriter::bytes section) {
    for (auto& e : s)
        if (e.first == name) {
            e.second = std::move(section);
            return;
        }
    s.emplace_back(name, std::move(section));
}

namespace {

// An empty range gives "-", so the field never vanishes from a line.
template <class Range, class F>
std::string joined(const Range& items, F text) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ',';
        out += text(item);
    }
    return out.empty() ? "-" : out;
}

}  // namespace

// Routes 2 and 5 of type 1 with route 4 of type 3 give "1:2,5;3:4".
std::string routes_of(const NorvRouter::CResultRouteDrive& ride) {
    std::string out;
    for (const auto& [type, routes] : ride.routes_by_type) {
        if (!out.empty()) out += ';';
        out += std::to_string(type) + ':' + joined(routes, [](const NorvRouter::DBRecRoute* r) {
                   return std::to_string(r->id);
               });
    }
    return out;
}

// Lines follow the stored order of the parts, which runs from the journey's end back to its start.
std::vector<std::string> describe(const NorvRouter::CRoute& journey) {
    std::vector<std::string> out;
    auto id = [](uint32_t v) { return std::to_string(v); };
    for (const auto& part : journey.parts) {
        if (const auto* s = dynamic_cast<const NorvRouter::CResultRouteStation*>(part.get())) {
            out.push_back("station " + std::to_string(s->kind) + ' ' +
                          std::to_string(s->station->id) + ' ' +
                          unicore::to_utf8(s->station->name));
        } else if (const auto* d = dynamic_cast<const NorvRouter::CResultRouteDrive*>(part.get())) {
            out.push_back("ride " + routes_of(*d) + " stops=" + joined(d->stops, id) +
                          " objects=" + joined(d->map_objects, id));
        }
    }
    return out;
}

run_result inspect(const std::string& args) {
    norv_test::tool_result r = norv_test::run_inspect(args);
    return {r.out, r.status};
}

}  // namespace transport_test
