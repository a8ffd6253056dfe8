/*
 * Flattens a tree of layer folders into a list of map folders, each holding its own points, lines
 * and polygons with resolved icon paths. MapFoldersOf starts at the document with parent -1, and
 * add_folder recurses, passing down the folder's index, its effective visibility and whether it
 * belongs to the brand layers. A folder is appended before its children, so a parent index is
 * smaller than its children's. When the caller wants the source objects, a second list grows in
 * step, so one pair of indices addresses both.
 */
#include "sketchlayer/plugin/sketch_map_folders.h"

#include <utility>

#include "sketchlayer/kml_parser.h"

namespace sketch_plugin {
namespace {

struct Folders {
    const sketch::TUIDocument& document;
    const std::string& user;
    const std::string& brand;
    std::vector<std::vector<sketch::TUIMapObject*>>* objects;
};

// The icon's file: an own file by absolute path, else the name in the
// resource folder of the layers it belongs to; web icons not fetched
// have none.
std::string icon_path(const Folders& where, const std::string& file, bool brand) {
    // With user folder /data/user, "pin.png" gives /data/user/files/pin.png. A relative name
    // containing a slash gives no path.
    if (file.empty() || sketch::ClassifySource(file) == sketch::SourceKind::Web) return {};
    if (file.front() == '/') return file;
    if (file.find('/') != std::string::npos) return {};
    return (brand ? where.brand : where.user) + "/files/" + file;
}

void add_folder(const Folders& where, sketch::TUIFolder& folder, int parent, bool shown, bool brand,
                std::vector<MapFolder>& out) {
    // Recursion can reallocate out, so the folder is addressed by index afterwards; the reference
    // f must not outlive its block.
    const int index = static_cast<int>(out.size());
    out.emplace_back();
    if (where.objects) where.objects->emplace_back();
    {
        MapFolder& f = out.back();
        f.name = folder.name;
        f.description = folder.description;
        f.parent = parent;
        // A hidden ancestor hides the whole subtree, while an object's own flag is copied without
        // its folder's.
        f.visible = shown && folder.visible;
        f.max_scale = folder.MaxScale();
    }
    for (std::size_t i = 0; i < folder.GetCount(); ++i) {
        sketch::TUIObject* child = folder.GetChild(i);
        // The root's children before the split index are the brand layers.
        const bool child_brand = parent < 0 ? (where.document.split_index >= 0 && int(i) < where.document.split_index) : brand;
        if (auto* sub = dynamic_cast<sketch::TUIFolder*>(child)) {
            // With split_index 2, root children 0 and 1 count as brand, and everything below them
            // inherits that; a negative index means no brand layers.
            add_folder(where, *sub, index, out[std::size_t(index)].visible, child_brand, out);
            continue;
        }
        auto* item = dynamic_cast<sketch::TUIMapObject*>(child);
        auto* as_point = dynamic_cast<sketch::TUIPoint*>(child);
        // A point placed by address is shown at its building, which the map
        // finds; without an address and without points an object has no place.
        const bool by_address = as_point && as_point->address_mode;
        if (!item || (item->points.empty() && !by_address)) continue;
        MapObject o;
        o.visible = item->visible;
        o.name = item->name;
        o.description = item->description;
        o.callout_html = sketch::CalloutHtml(item->description);
        o.show_label = !item->label.hidden;
        o.label_font = item->label.font;
        o.label_size = item->label.size;
        o.label_color = item->label.color;
        if (by_address) {
            o.address_mode = true;
            o.city = item->address[1];
            o.street = item->address[2];
            o.house = item->address[3];
        }
        o.lon_lat.reserve(item->points.size());
        for (const sketch::GeoPoint& p : item->points) o.lon_lat.emplace_back(p.lon, p.lat);
        if (auto* point = dynamic_cast<sketch::TUIPoint*>(item)) {
            o.kind = MapObject::Kind::Point;
            // A point keeps just its first coordinate; one placed by address may have none.
            if (!o.lon_lat.empty()) o.lon_lat.resize(1);
            o.icon_path = icon_path(where, point->icon.file, child_brand);
            o.hot_x = point->icon.hot_x;
            o.hot_y = point->icon.hot_y;
        } else if (auto* line = dynamic_cast<sketch::TUILine*>(item)) {
            o.kind = MapObject::Kind::Line;
            o.line_width = line->line_width;
            o.line_color = line->line_color;
            // Tested inside the line branch because a polygon is also a line here: width and
            // colour are already copied, and the kind is then overridden.
            if (auto* polygon = dynamic_cast<sketch::TUIPolygon*>(item)) {
                o.kind = MapObject::Kind::Polygon;
                o.fill_color = polygon->fill_color;
                o.fill_type = polygon->fill_type;
            }
        } else {
            continue;
        }
        // Both lists are pushed together, after the last skip, or their indices would drift apart.
        out[std::size_t(index)].objects.push_back(std::move(o));
        if (where.objects) (*where.objects)[std::size_t(index)].push_back(item);
    }
}

}  // namespace

std::vector<MapFolder> MapFoldersOf(sketch::TUIDocument& document, const std::string& user_folder,
                                    const std::string& brand_folder,
                                    std::vector<std::vector<sketch::TUIMapObject*>>* objects) {
    std::vector<MapFolder> out;
    if (objects) objects->clear();
    add_folder(Folders{document, user_folder, brand_folder, objects}, document, -1, true, false, out);
    return out;
}

}  // namespace sketch_plugin
