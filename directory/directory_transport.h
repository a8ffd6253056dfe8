// The transport page of the directory pane (tag "Norv.DirPage.Transport",
// placement "0020DirTransport"): it answers the initial criteria with its
// start cell, route and stop searches with route cards, and a journey search
// between two stops with journey cards (expanded when fewer than 3 are
// found).  The network is built from the city file on the first search that
// needs it; a file whose transport tables cannot be read is reported once
// and then answers nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "api/directory.h"
#include "directory/transport_cards.h"
#include "transport/network.h"
#include "transport/route_results.h"

namespace NorvData {
class base_file;
}

namespace NorvDirectory {

struct TransportPageServices {
    // Shows an error to the user (the window's message box); a search that
    // shows one returns no cursor.  Null: nothing is shown.
    std::function<void(const std::u16string&)> notify;
    // The route calculation between two station rows (the window runs it
    // behind its progress dialog); null result: nothing found.  Null: it runs
    // on the calling thread.
    std::function<std::shared_ptr<NorvRouter::CRouteAccumulator>(
        std::shared_ptr<const NorvRouter::Network>, uint32_t, uint32_t)>
        calculate;
    // What the cards ask of the window's map.
    std::function<TransportMap*()> map;
    NorvCore::IRasterSetPtr images;
};

NorvCore::IDirectoryPtr CreateDirectoryTransport(NorvData::base_file* file,
                                                 TransportPageServices services);

// The named pictures of the transport cards ("norv:show_route", the route
// types' "norv:autobus" .. "norv:metro", "norv:transport_point" and the
// direction blocks' "norv:expanded" and "norv:collapsed").
NorvCore::IRasterSetPtr MakeTransportCardImages();

}  // namespace NorvDirectory
