// The label rules: rounding, the tolerances of the node, bound and
// within-bound tests, and the result order.
#include <gtest/gtest.h>

#include "transport/route_label.h"

using NorvRouter::CRouteLabel;

namespace {

// Builds a set label whose bay_parts stays at the constructor's 0. The default slack of 5000 is
// the one the tables below do their sums with.
CRouteLabel label(uint32_t cost_std, uint32_t cost_avg, uint32_t transfers = 0, uint32_t walks = 0,
                  uint32_t slack = 5000) {
    CRouteLabel l(slack);
    // The constructor leaves the label unset, and an unset label skips the tolerance tests, so
    // without this line the cost cases would not be tested.
    l.unset = false;
    l.cost_std = cost_std;
    l.cost_avg = cost_avg;
    l.transfers = transfers;
    l.walks = walks;
    return l;
}

TEST(RouteLabel, PercentRoundsHalfAwayFromZero) {
    // 5 * 1.30 is 6.5 and goes up to 7; below, 10.5 goes up to 11 while 10.4 goes down to 10.
    EXPECT_EQ(CRouteLabel::pct(5, 130), 7u);
    EXPECT_EQ(CRouteLabel::pct(10, 105), 11u);
    EXPECT_EQ(CRouteLabel::pct(10, 104), 10u);
    EXPECT_EQ(CRouteLabel::pct(0, 120), 0u);
    // The product 1651910497 * 130 is far beyond 32 bits, though the result, 2147483646.1 rounded
    // down, fits again.
    EXPECT_EQ(CRouteLabel::pct(1651910497u, 130), 2147483646u);
    // Here the result itself, 5583457483.5 rounded up, needs more than 32 bits, so the return type
    // has to be wider than the cost fields.
    EXPECT_EQ(CRouteLabel::pct(UINT32_MAX, 130), 5583457484u);  // computed in 64 bits
}

TEST(RouteLabel, FreshLabelsAndAdding) {
    CRouteLabel fresh(5000);
    EXPECT_TRUE(fresh.unset);
    EXPECT_EQ(fresh.slack, 5000u);
    EXPECT_EQ(fresh.cost_std + fresh.cost_avg + fresh.bay_parts + fresh.transfers + fresh.walks,
              0u);
    CRouteLabel a = fresh;
    // Counting a bay part also marks the label as set. This 1 and the 3 of b make the 4 expected
    // after Add.
    a.AddBayPart();
    EXPECT_FALSE(a.unset);
    CRouteLabel b = label(10, 20, 1, 2);
    b.bay_parts = 3;
    a.Add(b);
    EXPECT_EQ(a.cost_std, 10u);
    EXPECT_EQ(a.cost_avg, 20u);
    EXPECT_EQ(a.bay_parts, 4u);
    EXPECT_EQ(a.transfers, 1u);
    EXPECT_EQ(a.walks, 2u);
    // The slack is a setting and not a sum: adding b, which has 5000 too, must not give 10000.
    EXPECT_EQ(a.slack, 5000u);
    // Costs stop at the 32-bit limit instead of wrapping round.
    CRouteLabel big = label(UINT32_MAX - 5, 7);
    // UINT32_MAX - 5 + 10 would wrap to 4 and make the dearest label look the cheapest. Each cost
    // is limited by itself, so cost_avg simply goes from 7 to 8.
    big.AddCost(10, 1);
    EXPECT_EQ(big.cost_std, UINT32_MAX);
    EXPECT_EQ(big.cost_avg, 8u);
}

// Limits are exclusive: with a node at 1000 and three slacks of 5000, 15999 is kept and 16000 is
// dropped. Passing on either cost is enough, as the cases with 200000 in the other cost show.
TEST(RouteLabel, MergeAtNode) {
    struct {
        const char* what;
        CRouteLabel node, incoming;
        bool kept;
        // Each cost is lowered by itself, so the node can hold a pair that no single label had:
        // 100000/100000 merged with 90000/200000 leaves 90000/100000. A label kept only by
        // tolerance leaves both costs alone.
        uint32_t node_std, node_avg;  // the node label afterwards
    } cases[] = {
        // An unset node takes the incoming label.
        {"unset node", CRouteLabel(5000), label(900, 800), true, 900, 800},
        // Small costs: the slack decides (1000 + 3 * 5000 exceeds 1300).
        {"inside the slack", label(1000, 1000), label(15999, 15999), true, 1000, 1000},
        {"beyond the slack", label(1000, 1000), label(16000, 16000), false, 1000, 1000},
        // Large costs: the percentage decides (130 % of 100000 avg, 120 % std).
        {"avg inside 130 %", label(100000, 100000), label(200000, 129999), true, 100000, 100000},
        {"std inside 120 %", label(100000, 100000), label(119999, 200000), true, 100000, 100000},
        {"beyond both", label(100000, 100000), label(120000, 130000), false, 100000, 100000},
        // Equal costs count as improvements.
        {"equal", label(100000, 100000), label(100000, 100000), true, 100000, 100000},
        {"cheaper std only", label(100000, 100000), label(90000, 200000), true, 90000, 100000},
        // Fewer transfers always survive, even dearer.
        {"fewer transfers", label(1000, 1000, 2), label(900000, 900000, 1), true, 1000, 1000},
        // More transfers: 120 % and 115 % or 2 slacks.
        {"more transfers, inside", label(1000, 1000), label(10999, 10999, 1), true, 1000, 1000},
        {"more transfers, beyond", label(1000, 1000), label(11000, 11000, 1), false, 1000, 1000},
        {"more transfers, avg 120 %", label(100000, 100000), label(500000, 119999, 1), true, 100000,
         100000},
        {"more transfers, std 115 %", label(100000, 100000), label(114999, 500000, 1), true, 100000,
         100000},
        // Fewer walks improve; the label is kept when nothing else keeps it.
        {"fewer walks", label(1000, 1000, 0, 2), label(99999, 99999, 0, 1), true, 1000, 1000},
    };
    for (auto& c : cases) {
        CRouteLabel node = c.node;
        // The merge writes to its first argument, so the return value and the node's costs are
        // checked separately.
        EXPECT_EQ(CRouteLabel::MergeAtNode(node, c.incoming), c.kept) << c.what;
        EXPECT_EQ(node.cost_std, c.node_std) << c.what;
        EXPECT_EQ(node.cost_avg, c.node_avg) << c.what;
        EXPECT_FALSE(node.unset) << c.what;
    }
    // The table checks only costs afterwards. Here the dearer label still brings the node's
    // transfers and walks down from 2 to 1.
    CRouteLabel node = label(1000, 1000, 2, 2);
    CRouteLabel::MergeAtNode(node, label(5000, 5000, 1, 1));
    EXPECT_EQ(node.transfers, 1u);
    EXPECT_EQ(node.walks, 1u);
}

// The bound is tighter than a node: over 1000 it allows one slack, so 5999 passes and 6000 fails,
// where a node would take up to 15999. Fewer transfers pass at any of the costs tried, even 900000
// against 100.
TEST(RouteLabel, MergeBoundAndWithinBound) {
    struct {
        const char* what;
        CRouteLabel bound, incoming;
        bool merged;
    } cases[] = {
        {"unset bound", CRouteLabel(5000), label(1, 1), true},
        {"inside one slack", label(1000, 1000), label(5999, 5999), true},
        {"beyond one slack", label(1000, 1000), label(6000, 6000), false},
        {"avg inside 120 %", label(100000, 100000), label(500000, 119999), true},
        {"std inside 110 %", label(100000, 100000), label(109999, 500000), true},
        {"beyond both", label(100000, 100000), label(110000, 120000), false},
        {"more transfers, 105 %", label(100000, 100000), label(104999, 500000, 1), true},
        {"more transfers, beyond", label(100000, 100000), label(105000, 105000, 1), false},
        {"fewer transfers", label(100, 100, 3), label(900000, 900000, 2), true},
        {"cheaper avg", label(1000, 1000), label(90000, 999), true},
    };
    for (auto& c : cases) {
        CRouteLabel bound = c.bound;
        // Asked before MergeBound, so that both calls judge the incoming label against the same
        // untouched bound.
        EXPECT_EQ(CRouteLabel::WithinBound(bound, c.incoming), c.merged) << c.what;
        EXPECT_EQ(CRouteLabel::MergeBound(bound, c.incoming), c.merged) << c.what;
    }
    // Without changing the bound; either label unset passes.
    CRouteLabel bound = label(1000, 1000);
    // 7000 lies beyond 1000 plus one slack, which is 6000.
    EXPECT_FALSE(CRouteLabel::WithinBound(bound, label(7000, 7000)));
    EXPECT_EQ(bound.cost_std, 1000u);
    EXPECT_TRUE(CRouteLabel::WithinBound(bound, CRouteLabel(5000)));
    EXPECT_TRUE(CRouteLabel::WithinBound(CRouteLabel(5000), label(7000, 7000)));
}

TEST(RouteLabel, LessOrdersByTransfersWalksAndCostStd) {
    // Each key counts only when the ones before it are equal: no transfer with cost 9000 and two
    // walks still comes before one transfer with cost 10.
    EXPECT_TRUE(CRouteLabel::Less(label(9000, 9000, 0, 2), label(10, 10, 1, 0)));
    EXPECT_TRUE(CRouteLabel::Less(label(9000, 9000, 1, 0), label(10, 10, 1, 1)));
    EXPECT_TRUE(CRouteLabel::Less(label(10, 9000, 1, 1), label(11, 10, 1, 1)));
    // cost_avg and bay_parts take no part.
    CRouteLabel a = label(10, 1), b = label(10, 99);
    b.bay_parts = 50;
    // False both ways makes the two labels equivalent, so a stable sort leaves them in the order
    // they came in.
    EXPECT_FALSE(CRouteLabel::Less(a, b));
    EXPECT_FALSE(CRouteLabel::Less(b, a));
}

}  // namespace
