// Hand-made transport networks for the router tests, written as city files
// with citywriter: stations with bays, routes as rings of hops, walks.
//
//   net n;
//   uint32_t a = n.station(u"A"), b = n.station(u"B", 300, 2);
//   n.route(u"Bus 1", 1, a, b, {{n.bay(b), 100}, {n.bay(a), 100}});
//   net_file f(n);
//   auto network = f.network();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/city_tables_writer.h"
#include "transport/network.h"
#include "transport/route_calculator.h"

namespace transport_test {

struct net {
    // One segment of a ring: the hop to a bay.
    struct hop {
        uint32_t bay;
        uint32_t weight_std = 100;
        uint32_t weight_avg = 0;  // 0: the same as weight_std
        std::vector<uint32_t> lines = {};
    };

    citywriter::city_model model;
    std::optional<uint32_t> trchc = 5000;  // none: the "opt" block has no "trchc"
    bool with_opt = true;                  // false: the file has no "opt" block

    // A station with `bays` bays (map objects from 1001 on); returns its row.
    uint32_t station(const std::u16string& name, uint32_t av_weight = 300, uint32_t bays = 1);
    // The k-th bay of a station.
    uint32_t bay(uint32_t station, uint32_t k = 0) const;
    // A route whose ring ends its segments at the hops' bays, in order (the
    // last hop closes the ring at the first stop); returns its row.
    uint32_t route(const std::u16string& name, uint32_t type, uint32_t first, uint32_t last,
                   const std::vector<hop>& ring);
    void walk(uint32_t from, uint32_t to, uint32_t weight);
    // A fresh map object id for a line piece (from 5001 on).
    uint32_t piece();

private:
    uint32_t next_bay_ = 1001, next_piece_ = 5001;
};

// A city file of the network's transport sections (edit may drop or replace
// sections) with an "opt" block as the net asks.
class net_file {
public:
    using edit_fn = std::function<void(citywriter::named_sections&)>;
    explicit net_file(const net& n, const edit_fn& edit = {});
    // A file whose block "data" holds these sections (none: no block "data").
    explicit net_file(const std::optional<citywriter::named_sections>& sections);

    NorvData::base_file& base() { return *base_; }
    const std::string& path() const { return file_.path(); }
    std::shared_ptr<const NorvRouter::Network> network() {
        return NorvRouter::Network::Create(base_.get());
    }

private:
    void open(const std::optional<citywriter::named_sections>& sections,
              const std::optional<citywriter::bytes>& opt);
    norv_test::temp_file file_;
    std::unique_ptr<NorvData::base_file> base_;
};

void drop(citywriter::named_sections& s, const std::string& name);
void put(citywriter::named_sections& s, const std::string& name, citywriter::bytes section);

// A journey in the words of `norv-inspect route`, one line per part
// ("station 1 3 C", "ride 1:2 stops=... objects=...").
std::vector<std::string> describe(const NorvRouter::CRoute& journey);
// The routes of a ride part as "type:rows;type:rows".
std::string routes_of(const NorvRouter::CResultRouteDrive& ride);

// Runs norv-inspect (beside the test program) with the arguments.
struct run_result {
    std::string out;
    int status;
};
run_result inspect(const std::string& args);

}  // namespace transport_test
