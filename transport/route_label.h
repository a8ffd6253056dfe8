// The label of a partial or complete journey: two costs and three counters,
// compared with percentage-and-slack tolerances so that the search keeps
// near-cheapest alternatives as well as the cheapest journey.
//
// pct(x, p) is x * p / 100 in 64 bits, rounded half away from zero.  The
// tolerances (percentage of the cost, or the cost plus a multiple of the
// slack, whichever is larger):
//                    same transfers            more transfers
//   MergeAtNode      avg 130, std 120, 3 slack avg 120, std 115, 2 slack
//   MergeBound,      avg 120, std 110, 1 slack avg 105, std 105, 1 slack
//   WithinBound
// Costs add up saturating at the 32-bit limit instead of wrapping round.
#pragma once

#include <cstdint>

namespace NorvRouter {

struct CRouteLabel {
    uint32_t slack = 0;  // the network's transfer cost
    bool unset = true;   // nothing known yet
    uint32_t cost_std = 0;
    uint32_t cost_avg = 0;
    uint32_t bay_parts = 0;  // every boarding and every ride step counts one
    uint32_t transfers = 0;  // boardings after the first ride
    uint32_t walks = 0;      // walking changes

    CRouteLabel() = default;
    explicit CRouteLabel(uint32_t transfer_cost) : slack(transfer_cost) {}

    // Adds both costs and the three counters of another label.
    void Add(const CRouteLabel& other) {
        cost_std = Saturated(cost_std, other.cost_std);
        cost_avg = Saturated(cost_avg, other.cost_avg);
        bay_parts = Saturated(bay_parts, other.bay_parts);
        transfers = Saturated(transfers, other.transfers);
        walks = Saturated(walks, other.walks);
        unset = false;
    }
    // Adds to both costs.
    void AddCost(uint32_t std_cost, uint32_t avg_cost) {
        cost_std = Saturated(cost_std, std_cost);
        cost_avg = Saturated(cost_avg, avg_cost);
        unset = false;
    }
    void AddCosts(uint32_t both) { AddCost(both, both); }
    void AddBayPart() {
        bay_parts = Saturated(bay_parts, 1);
        unset = false;
    }
    void AddTransfer() {
        transfers = Saturated(transfers, 1);
        unset = false;
    }
    void AddWalk() {
        walks = Saturated(walks, 1);
        unset = false;
    }

    // Merges a part's label into the node label of its bay; true when the
    // part survives.
    static bool MergeAtNode(CRouteLabel& node, const CRouteLabel& incoming);
    // Merges a label into a best or bound label; true when it is within the
    // tolerance.
    static bool MergeBound(CRouteLabel& bound, const CRouteLabel& incoming);
    // MergeBound's answer without changing the bound.
    static bool WithinBound(const CRouteLabel& bound, const CRouteLabel& candidate);
    // Fewer transfers, then fewer walks, then smaller cost_std.
    static bool Less(const CRouteLabel& a, const CRouteLabel& b);

    static uint64_t pct(uint32_t x, uint32_t percent) { return (uint64_t(x) * percent + 50) / 100; }
    static uint32_t Saturated(uint32_t a, uint32_t b) {
        uint32_t s = a + b;
        return s < a ? UINT32_MAX : s;
    }
};

}  // namespace NorvRouter
