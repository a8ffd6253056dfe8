/*
 * Builds layer tags by putting a fixed prefix before a table name, and tells the kind of a given
 * tag by its prefix or its place in a range. Tags are UTF-16 and table names UTF-8, so names are
 * converted on the way in and back on the way out. Nothing here keeps state between calls.
 */
#include "mapview/layer_tags.h"

#include "map/layers/map_layer.h"
#include "ui/commands/placement_code.h"
#include "util/utf8.h"

namespace NorvMap {

namespace {

// Folds ASCII letters only; any other character has to match exactly.
char16_t fold(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

bool starts_with_nocase(const std::u16string& text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (fold(text[i]) != fold(prefix[i])) return false;
    return true;
}

}  // namespace

std::u16string LayerTableName(const IVLMapLayer& layer) {
    return unicore::from_utf8(layer.GetTable());
}

std::u16string MakeMapLayerTag(const std::u16string& table) {
    return kMapLayerPrefix + table;
}

std::u16string MakeInfoLayerTag(const IVLMapLayer& layer) {
    return kInfoLayerPrefix + LayerTableName(layer);
}

std::u16string MakeInfoLayerOrder(const IVLMapLayer& layer) {
    return kPluginLayerRangeEnd + LayerTableName(layer);
}

// A bare prefix is refused, since no table name follows it.
bool IsMapLayerTag(const std::u16string& tag) {
    std::u16string_view prefix = kMapLayerPrefix;
    return tag.size() > prefix.size() && starts_with_nocase(tag, prefix);
}

// Cuts by length without looking at the prefix, so check IsMapLayerTag first. The 9 characters of
// Norv_Map_ go: Norv_Map_UMLRHOUS gives UMLRHOUS.
std::string MapLayerTagTable(const std::u16string& tag) {
    std::u16string_view prefix = kMapLayerPrefix;
    if (tag.size() <= prefix.size()) return std::string();
    return unicore::to_utf8(tag.substr(prefix.size()));
}

bool HasNoReservedPrefix(const std::u16string& tag) {
    return !tag.empty() && !starts_with_nocase(tag, kReservedLayerPrefix);
}

bool IsPluginLayerTag(const std::u16string& tag) {
    std::u16string_view start = kPluginLayerRangeStart, end = kPluginLayerRangeEnd;
    using NorvUtil::PlacementCodeLess;
    return PlacementCodeLess::less(start.data(), start.size(), tag.c_str(), tag.size()) &&
           PlacementCodeLess::less(tag.c_str(), tag.size(), end.data(), end.size());
}

bool IsTransportTable(const std::string& table) {
    return table == "UMLROSTP" || table == "UMLRZVEN";
}

}  // namespace NorvMap
