// Tags of map layers: every layer of a city map carries one.  "Norv_"
// begins the program's own layers ("Norv_Map_" + table for the data layers,
// "Norv_Info_" + table for the information layers); the layers of plug-ins
// sort between "1000PluginLayer:" and "9000MapInfoLayer:".
#pragma once

#include <string>

class IVLMapLayer;

namespace NorvMap {

inline constexpr const char16_t* kReservedLayerPrefix = u"Norv_";
inline constexpr const char16_t* kMapLayerPrefix = u"Norv_Map_";
inline constexpr const char16_t* kInfoLayerPrefix = u"Norv_Info_";
inline constexpr const char16_t* kPluginLayerRangeStart = u"1000PluginLayer:";
inline constexpr const char16_t* kPluginLayerRangeEnd = u"9000MapInfoLayer:";

std::u16string LayerTableName(const IVLMapLayer& layer);
std::u16string MakeMapLayerTag(const std::u16string& table);
std::u16string MakeInfoLayerTag(const IVLMapLayer& layer);
std::u16string MakeInfoLayerOrder(const IVLMapLayer& layer);
bool IsMapLayerTag(const std::u16string& tag);
std::string MapLayerTagTable(const std::u16string& tag);
bool HasNoReservedPrefix(const std::u16string& tag);
bool IsPluginLayerTag(const std::u16string& tag);

// Stops and route links select with kind 1 ("tr"), everything else with 0.
bool IsTransportTable(const std::string& table);

}  // namespace NorvMap
