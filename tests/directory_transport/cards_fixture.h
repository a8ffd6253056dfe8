// Hand-made networks for the card tests, and a map that records what the
// cards ask of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory/transport_cards.h"
#include "tests/transport/network_fixture.h"

namespace cards_test {

// Stations 1 A, 2 B (two bays), 3 C, 4 D, 5 E.  Buses "1" and "2<b>" and
// trolleybus "3" ride A -> B over the same line piece (a bundle of routes
// and of types), tram "4" rides from B's second bay to C (a transfer at B),
// a walk C -> D, metro "M1" D -> E.  One journey A -> E: 2 transfers, 1 walk.
transport_test::net journey_net();

// Stations 1 A, 2 B, 3 X, 4 Y: bus "1" A -> B directly, bus "2" A -> X with
// trolleybus "3" X -> B, bus "4" A -> Y with tram "5" Y -> B: three
// journeys A -> B.
transport_test::net three_journeys_net();

// Stations 1 P, 2 Q, 3 R, 4 S (two bays): bus "7" from P to S and back
// with a loop at its terminal S over both bays (P Q R S S' R Q P), and
// "8 «кольцо»" (route taxi) round P Q R back to P.
transport_test::net loop_net();

// Every call as one line: "route 4 sub", "stop 2 sub", "callout 2",
// "start 1", "kind 1", "add UMLRZVEN 5001", "show".
class RecordingMap : public NorvDirectory::TransportMap {
public:
    void ShowRouteOnMap(uint32_t route, bool sub) override {
        calls.push_back("route " + std::to_string(route) + (sub ? " sub" : ""));
    }
    void ShowStopOnMap(uint32_t station, bool sub) override {
        calls.push_back("stop " + std::to_string(station) + (sub ? " sub" : ""));
    }
    void ShowStopCallout(uint32_t station) override {
        calls.push_back("callout " + std::to_string(station));
    }
    void StartSelection(int kind) override { calls.push_back("start " + std::to_string(kind)); }
    void SetSelectionKind(int kind) override { calls.push_back("kind " + std::to_string(kind)); }
    bool HasLayer(std::string_view layer) override {
        for (const std::string& l : layers)
            if (l == layer) return true;
        return false;
    }
    void AddToSelection(std::string_view layer, uint32_t object) override {
        calls.push_back("add " + std::string(layer) + ' ' + std::to_string(object));
    }
    void ShowSelectionAndFocus() override { calls.push_back("show"); }

    std::vector<std::string> layers = {"UMLRZVEN", "UMLROSTP"};
    std::vector<std::string> calls;
};

}  // namespace cards_test
