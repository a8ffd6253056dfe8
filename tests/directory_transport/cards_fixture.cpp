/*
 * Builds small transport networks by hand for the card tests. Stations, bays, pieces and routes
 * are numbered in the order they are created, and the tests name those numbers outright, so a new
 * item belongs after the existing ones. Each hop names the bay it ends at, so a ring's last hop
 * returns to the first stop.
 */
#include "tests/directory_transport/cards_fixture.h"

using transport_test::net;

namespace cards_test {

net journey_net() {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B", 300, 2), c = n.station(u"C"),
             d = n.station(u"D"), e = n.station(u"E");
    uint32_t p1 = n.piece(), p2 = n.piece(), p3 = n.piece();
    // Both directions share p1, so the whole bundle adds piece 5001 to a map selection just once.
    for (auto [name, type] : {std::pair{u"1", 1}, {u"2<b>", 1}, {u"3", 2}})
        n.route(name, uint32_t(type), a, b, {{n.bay(b), 100, 0, {p1}}, {n.bay(a), 100, 0, {p1}}});
    n.route(u"4", 3, b, c, {{n.bay(c), 200, 0, {p2}}, {n.bay(b, 1), 200, 0, {p2}}});
    n.walk(c, d, 300);
    n.route(u"M1", 5, d, e, {{n.bay(e), 200, 0, {p3}}, {n.bay(d), 200, 0, {p3}}});
    return n;
}

net three_journeys_net() {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), x = n.station(u"X"), y = n.station(u"Y");
    auto there_and_back = [&](const char16_t* name, uint32_t type, uint32_t from, uint32_t to,
                              uint32_t weight) {
        n.route(name, type, from, to,
                {{n.bay(to), weight, 0, {n.piece()}}, {n.bay(from), weight, 0, {n.piece()}}});
    };
    // The direct ride weighs 1000, each detour 100 + 100 = 200.
    there_and_back(u"1", 1, a, b, 1000);
    there_and_back(u"2", 1, a, x, 100);
    there_and_back(u"3", 2, x, b, 100);
    there_and_back(u"4", 1, a, y, 100);
    there_and_back(u"5", 3, y, b, 100);
    return n;
}

net loop_net() {
    net n;
    uint32_t p = n.station(u"P"), q = n.station(u"Q"), r = n.station(u"R"),
             s = n.station(u"S", 300, 2);
    std::vector<net::hop> ring;
    // Pieces run 5001 to 5007 in hop order: 5004 joins S's two bays, and the way back takes 5005
    // to 5007.
    for (uint32_t bay : {n.bay(q), n.bay(r), n.bay(s, 0), n.bay(s, 1), n.bay(r), n.bay(q), n.bay(p)})
        ring.push_back({bay, 100, 0, {n.piece()}});
    n.route(u"7", 1, p, s, ring);
    n.route(u"8 «кольцо»", 4, p, p,
            {{n.bay(q), 100, 0, {n.piece()}}, {n.bay(r), 100, 0, {n.piece()}},
             {n.bay(p), 100, 0, {n.piece()}}});
    return n;
}

}  // namespace cards_test
