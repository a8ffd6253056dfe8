/*
 * Decides whether a route label is worth keeping beside the best seen so far, and orders labels.
 * Both merges share one routine that lowers the stored label field by field, so it can end up
 * holding minima from different journeys. The read-only bound test repeats the bound merge's
 * percentages, and the two must change together.
 */
#include "transport/route_label.h"

#include <algorithm>

namespace NorvRouter {
namespace {

struct tolerance {
    uint32_t avg_percent, std_percent, slacks;
};

// The largest cost still inside the tolerance of x is below this.
uint64_t limit(uint32_t x, uint32_t percent, uint32_t slacks, uint32_t slack) {
    // With x 1000, 120 percent and one slack of 300, this is max(1200, 1300), so 1299 passes and
    // 1300 does not.
    return std::max(CRouteLabel::pct(x, percent), uint64_t(x) + uint64_t(slacks) * slack);
}

// The shared steps of MergeAtNode and MergeBound.
bool merge(CRouteLabel& node, const CRouteLabel& incoming, tolerance same, tolerance more) {
    if (node.unset || incoming.unset) {
        node = incoming;
        node.unset = false;
        return true;
    }
    bool improved = false;
    // A tie counts as an improvement for costs, but not for the counters below.
    if (node.cost_avg >= incoming.cost_avg) {
        node.cost_avg = incoming.cost_avg;
        improved = true;
    }
    if (node.cost_std >= incoming.cost_std) {
        node.cost_std = incoming.cost_std;
        improved = true;
    }
    if (node.walks > incoming.walks) {
        node.walks = incoming.walks;
        improved = true;
    }
    if (node.transfers > incoming.transfers) {
        node.transfers = incoming.transfers;
        return true;
    }
    // Transfers are no longer above the incoming ones here, so unequal means the incoming label
    // has more and gets the tighter limits.
    const tolerance& t = node.transfers == incoming.transfers ? same : more;
    if (incoming.cost_avg < limit(node.cost_avg, t.avg_percent, t.slacks, node.slack)) return true;
    if (incoming.cost_std < limit(node.cost_std, t.std_percent, t.slacks, node.slack)) return true;
    return improved;
}

}  // namespace

bool CRouteLabel::MergeAtNode(CRouteLabel& node, const CRouteLabel& incoming) {
    return merge(node, incoming, {130, 120, 3}, {120, 115, 2});
}

bool CRouteLabel::MergeBound(CRouteLabel& bound, const CRouteLabel& incoming) {
    return merge(bound, incoming, {120, 110, 1}, {105, 105, 1});
}

bool CRouteLabel::WithinBound(const CRouteLabel& bound, const CRouteLabel& candidate) {
    if (bound.unset || candidate.unset) return true;
    // Wherever the merge would report an improvement the answer is already true, so the limits
    // below can use the unchanged bound.
    if (bound.cost_avg >= candidate.cost_avg || bound.cost_std >= candidate.cost_std ||
        bound.walks > candidate.walks || bound.transfers > candidate.transfers)
        return true;
    const bool same = bound.transfers == candidate.transfers;
    const uint32_t avg_percent = same ? 120 : 105;
    const uint32_t std_percent = same ? 110 : 105;
    return candidate.cost_avg < limit(bound.cost_avg, avg_percent, 1, bound.slack) ||
           candidate.cost_std < limit(bound.cost_std, std_percent, 1, bound.slack);
}

bool CRouteLabel::Less(const CRouteLabel& a, const CRouteLabel& b) {
    if (a.transfers != b.transfers) return a.transfers < b.transfers;
    if (a.walks != b.walks) return a.walks < b.walks;
    return a.cost_std < b.cost_std;
}

}  // namespace NorvRouter
