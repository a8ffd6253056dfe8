// The cards of the transport page: a journey card for every journey the
// route finder found between two stops, and a route card for every route a
// route or stop search found, each a cell controller of the result grid.
//
// Link texts carry numbers written as unsigned decimals: a journey card's
// own number and its legs' numbers come from one process-wide counter (so a
// number names one card or one leg for the process's life), stop links the
// station row, route links the route row.  Stop names and route numbers are
// HTML-escaped where they are written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/directory_view.h"
#include "transport/network.h"
#include "transport/route_results.h"

namespace NorvDirectory {

// What the cards ask of the city window's map.  Selection kinds: 1 the
// transport selection, 2 the sub-route selection.
class TransportMap {
public:
    virtual ~TransportMap() = default;
    virtual void ShowRouteOnMap(uint32_t route, bool sub_selection) = 0;
    virtual void ShowStopOnMap(uint32_t station, bool sub_selection) = 0;
    virtual void ShowStopCallout(uint32_t station) = 0;
    virtual void StartSelection(int kind) = 0;
    virtual void SetSelectionKind(int kind) = 0;
    virtual bool HasLayer(std::string_view layer) = 0;
    virtual void AddToSelection(std::string_view layer, uint32_t object) = 0;
    virtual void ShowSelectionAndFocus() = 0;
};

// Layers of the transport objects: route line pieces and stop bays.
constexpr std::string_view kRouteLineLayer = "UMLRZVEN";
constexpr std::string_view kStopLayer = "UMLROSTP";

// What all cards of one transport page share.
struct TransportCardContext {
    // The map of the city window; null when it has none (the window is
    // closing): a map action then fails.
    std::function<TransportMap*()> map;
    // The named pictures of the cards (null: the cards have none).
    NorvCore::IRasterSetPtr images;
};

// The word of a route type 1 to 5 ("автобус" .. "метро"), empty for another.
std::u16string_view RouteTypeWord(int32_t type);
// The picture name of a route type, empty for another.
std::u16string_view RouteTypePicture(int32_t type);

// The unsigned decimal after a link prefix; nothing when the link does not
// start with the prefix or the rest is not a number that fits 32 bits.
std::optional<uint32_t> LinkNumber(std::u16string_view link, std::u16string_view prefix);

// The links both card kinds share ("norv_routestop:", "norv_showroute:"):
// true when a prefix matched (also when its number does not read; then
// nothing is done).
bool HandleCommonTransportLink(TransportCardContext& context, std::u16string_view link,
                               bool sub_selection);

// ---- journey cards ---------------------------------------------------------------------------

// A journey card (expanded or collapsed) for one journey of the result.
NorvCore::IDirectoryViewCellControllerPtr MakeJourneyCard(
    std::shared_ptr<TransportCardContext> context, std::shared_ptr<const NorvRouter::CRoute> journey,
    bool expanded);

// The card's number as its links carry it (0 for another object).
uint32_t JourneyCardNumber(NorvCore::IDirectoryViewCellController* card);

// ---- route cards -----------------------------------------------------------------------------

// One stop of a route's direction: its bay (a map object), its station row
// and the line pieces of the hop that ends there.
struct RouteStopEntry {
    uint32_t platform = 0;
    uint32_t stop = 0;
    std::vector<uint32_t> lines;
};

struct RouteDirections {
    bool circular = false;
    std::vector<RouteStopEntry> direction1, direction2;
};

// The two directions of a route from its hops in order (s) and its two
// terminal stations; nothing when a terminal is not in s, s is empty or
// the directions do not fit together.
std::optional<RouteDirections> BuildRouteDirections(const std::vector<RouteStopEntry>& s,
                                                    uint32_t first, uint32_t last);
// The hops of a network route as direction entries, in row order.
std::vector<RouteStopEntry> RouteStopSequence(const NorvRouter::DBRecRoute& route);

// A collapsed route card for a route of the network.
NorvCore::IDirectoryViewCellControllerPtr MakeRouteCard(
    std::shared_ptr<TransportCardContext> context, std::shared_ptr<const NorvRouter::Network> network,
    uint32_t route_row);

// The card HTML as MakeContent gives it (empty when it fails or for another
// object).
std::u16string TransportCardContent(NorvCore::IDirectoryViewCellController* card);

}  // namespace NorvDirectory
