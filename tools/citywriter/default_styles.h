// The style ids of the city style library (city_graphlib, in
// default_styles.cpp): what the demo city's project refers to.  Sizes are
// tenths of a millimetre at symbol scale 1; layers that grow when zoomed in
// say so with ScaleSign and a negative StartScale in the project.
#pragma once

#include <cstdint>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

namespace city_style {

// Symbols.
constexpr int32_t kStopSymbol = 1;

// Pens.
constexpr int32_t kNoPen = 1;
constexpr int32_t kThinPen = 2;
constexpr int32_t kDistrictBoundary = 10;
constexpr int32_t kCasingHighway = 20, kFillHighway = 21;
constexpr int32_t kCasingAvenue = 22, kFillAvenue = 23;
constexpr int32_t kCasingMain = 24, kFillMain = 25;
constexpr int32_t kCasingStreet = 26, kFillStreet = 27;
constexpr int32_t kCasingLane = 28, kFillLane = 29;
constexpr int32_t kCasingSquare = 30, kFillSquare = 31;
constexpr int32_t kCasingBridge = 32;
constexpr int32_t kRailway = 40;
constexpr int32_t kRouteLine = 41;
constexpr int32_t kBuildingOutline = 50;
constexpr int32_t kParkOutline = 51;
constexpr int32_t kWaterOutline = 52;
constexpr int32_t kPlatformOutline = 53;
constexpr int32_t kSquareOutline = 54;

// Brushes.
constexpr int32_t kDistrictFill = 1;
constexpr int32_t kDistrictBoundaryArea = 2;
constexpr int32_t kSettlementFill = 3;
constexpr int32_t kPark = 4, kForest = 5, kCemetery = 6, kGarden = 7, kSquare = 8, kMarket = 9,
                  kStadium = 10, kIndustry = 11, kWater = 12, kPlatform = 13;
// Blocks by street pattern: old town, flats, private houses, industry.
constexpr int32_t kBlockFirst = 14;
// Buildings by kind, in the order of building_kind.
constexpr int32_t kBuildingFirst = 20;

// Fonts.
constexpr int32_t kDistrictName = 1;
constexpr int32_t kSettlementName = 2;
constexpr int32_t kMainStreetTown = 3;  // whole town: main streets
constexpr int32_t kMainStreetDistrict = 4;
constexpr int32_t kStreetClose = 5;   // street scales, growing
constexpr int32_t kStreetCloser = 6;  // closer still, fixed
constexpr int32_t kHouseNumber = 7;
constexpr int32_t kWaterName = 8;
constexpr int32_t kWaterNameClose = 9;
constexpr int32_t kParkName = 10;
constexpr int32_t kStopName = 11;
constexpr int32_t kRailwayStationName = 12;

// Sizes the project and the label placement need (tenths of a millimetre).
constexpr int kMainStreetTownHeight = 30;
constexpr int kMainStreetDistrictHeight = 30;
constexpr int kStreetCloseHeight = 32;
constexpr int kStreetCloserHeight = 52;
constexpr int kHouseNumberHeight = 42;
constexpr int kWaterNameHeight = 34;
constexpr int kWaterNameCloseHeight = 40;
// A stop's name: its capital letters at least 9 pixels high on the screen.
constexpr int kStopNameHeight = 38;

// The colour of street names (0xBBGGRR as COLORREF), for tests that look
// for their pixels.
constexpr uint32_t kStreetNameColour = 0x323232;

}  // namespace city_style

// The style library of generated city maps: streets by class with a casing
// under a fill, water, parks and forests, buildings by kind with outlines,
// the railway drawn as a railway, dashed district boundaries, and fonts for
// every label.
bytes city_graphlib();

}  // namespace citywriter
