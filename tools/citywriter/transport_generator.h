// The public-transport network of a synthetic city (part of the city model).
//
// Surface stations stand at the nodes of a street grid 400 m apart; every
// fourth street is an avenue.  Buses and route taxis run anywhere,
// trolleybuses and trams along avenues only, so lines share corridors and
// stops.  Metro lines cross the city with stations every third node, each a
// station of its own beside the surface stop, linked to it by a walk; lines
// that cross share an interchange station, and big cities get a circle line
// in both directions.
//
// Routes are rings of segments: out and back along the same streets; or
// back along a parallel street for part of the way (a one-way section); or
// round a block at the far end (a terminal loop, its apex the last stop) or
// in the middle (the route passes one station twice); or round a block for
// good (a circular route whose two terminals are one station).  Some routes
// skip stops, and some buses have an express twin stopping at every third
// node.  A stop has a bay per direction of travel (trams their own), or one
// bay for everything; segments list the line pieces of the streets they run
// along, shared by every route on that street.  Walks join each metro
// station to its surface stop and some neighbouring stops to each other;
// some pairs are listed twice or in both directions, and a few rows walk
// from a station to itself.
//
// Weights are tenths of a second: a ride's weight_std is the timetable time
// of the hop, weight_avg the time with the usual delays; av_weight is the
// time to cross between two bays of a station; a walk's weight its time at
// walking pace.  Everything follows from the random source, so one seed
// always gives one network.
#pragma once

#include <cstdint>

#include "tools/citywriter/city_model.h"
#include "tools/citywriter/random_source.h"

namespace citywriter {

// The number of stations of a city of that many addresses (about one stop
// per eighteen addresses, at least 12).
uint32_t default_station_count(uint32_t addresses);

// Fills the stations, routes, segments and walks of the model with a network
// of `stations` stations (at least 12), handing out map object ids from the
// model.
void generate_transport(city_model& model, uint32_t stations, random_source& rnd);

}  // namespace citywriter
