// What the plug-in's entry asks of the drawing-layer core, in standard C++
// only: the entry sees the host through the SDK's headers and nothing else,
// and the core sees no COM at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sketch_plugin {

class ToolHost;
class AddressLookup;

// The centre of the building at an address (city, street, house number), in
// degrees; false when the map has no such building.
using BuildingFinder = std::function<bool(const std::string& city, const std::string& street,
                                          const std::string& house, double& lon, double& lat)>;

// One drawn object of the layers as the map shows it: a point with its icon,
// a line or a polygon (its outer ring) with its colours, in degrees.
struct MapObject {
    enum class Kind : std::uint8_t { Point, Line, Polygon };
    Kind kind = Kind::Point;
    bool visible = true;
    std::string name;
    std::string description;                        // HTML, shown as it is
    std::string callout_html;  // the callout's text: the description and the edit link
    std::vector<std::pair<double, double>> lon_lat;  // longitude, latitude
    std::string icon_path;  // the icon's file; empty or unreadable: the default pin
    double hot_x = 0.5, hot_y = 1.0;  // fractions of the icon's size
    int line_width = 1;               // pixels
    std::uint32_t line_color = 0;     // 0x00BBGGRR
    std::uint32_t fill_color = 0;
    int fill_type = 1;  // 0 outline only, 1 filled with outline, 2 filled only
    bool show_label = false;  // the name shown beside the object
    // The label's font, its size in points and its colour (0x00BBGGRR).
    std::string label_font = "Arial";
    int label_size = 10;
    std::uint32_t label_color = 0;
    // A point placed by its postal address: the building found for city,
    // street and house number shows the point's icon and callout instead of
    // a shape of its own.
    bool address_mode = false;
    std::string city, street, house;
};

// One folder of the layers (a shape layer of the map), listed depth-first: a
// folder before the folders inside it.
struct MapFolder {
    std::string name, description;
    int parent = -1;     // index of the folder holding it, -1 for the root
    bool visible = true;  // the folder and every folder above it
    int max_scale = 0;    // largest scale denominator shown, 0 for any
    std::vector<MapObject> objects;
};

// The layers of one city window: the brand and user layer files of the city
// in the user's data folder, read on a thread of their own from Open on, and
// written back by Close.
class CityLayers {
public:
    virtual ~CityLayers() = default;
    // Lets a running load end, then writes the layer files (each previous
    // file kept as ".bak").  A user file that failed to read at start-up is
    // kept as it was.  Once only; later calls do nothing.
    virtual void Close() = 0;
    // Whether the background load has ended.
    virtual bool Loaded() const = 0;
    // Waits for the background load to end (it reads files of bounded size
    // and always ends).
    virtual void WaitLoaded() = 0;
    // What the map shows of the layers once loaded: every folder of the
    // document with the points, lines and polygons directly inside it.
    virtual std::vector<MapFolder> MapFolders() const = 0;
    // The place found on the map for an object placed by address (its
    // folder's and its own index in the last MapFolders): it becomes the
    // object's position, kept in the layer file.
    virtual void SetPlace(int folder, int object, double lon, double lat) = 0;

    // The side page's control for the host's page: an ICustomPageWindow
    // whose window is the layers panel, handed out as the IUnknown* it is
    // (one reference for the caller), null once closed.  Its drawing tools
    // go on the map through tools.
    // The properties dialog places points by address through addresses and
    // find_building (either may be null: no lists, no building).
    virtual void* NewPageControl(std::shared_ptr<ToolHost> tools, std::shared_ptr<AddressLookup> addresses,
                                 BuildingFinder find_building) = 0;
    // Called on the window's thread after the user changed what the map
    // shows (an accepted edit, a delete, a move, a check box).
    virtual void SetChanged(std::function<void()> changed) = 0;
    // The properties dialog for a new point (a note) at the place, in
    // degrees; false when the side page has no window or a dialog is open.
    virtual bool AddPointAt(double longitude, double latitude) = 0;
    // Restores the user layers from a backup copy the user chooses (the
    // side page and the map show them at once); reports the result in a
    // message box.
    virtual void RestoreBackupCopy() = 0;
    // Writes the user layers as a KMZ archive (with their icons) to a path
    // the user chooses in the save-file dialog (an existing file replaced
    // only when the user agrees); reports the result in a message box.
    virtual void SaveBackupCopy() = 0;
    // Once the load has ended, and only when the city had no user file yet:
    // the folder "Заметки на карте" with the notes of the program's map-notes
    // file, their map points (map units) turned into degrees by map_to_geo.
    // True when the folder was added.
    virtual bool ImportMapNotes(std::function<bool(double x, double y, double& lon, double& lat)> map_to_geo) = 0;
};

// The plug-in's options dialog "Дополнительные слои: Настройки", modal over
// the program's active window: the proxy settings of downloads are shown and
// written back however it closes; its backup buttons restore and save the
// layers of a city window (none: the buttons do nothing).  Never throws.
void ShowOptionDialog(CityLayers* layers);

// Opens a link of a callout: an http, https or mailto address through the
// program's URL opening; anything else (the edit link, local files, other
// schemes) is not opened.  Returns whether it was handed on.
bool OpenCalloutLink(const std::string& href);

// city_path: the city file's full path (its name without folder and
// extension names the layer files); city_name: its display name.  Null when
// the data folders cannot be made.  Never throws.
std::unique_ptr<CityLayers> OpenCityLayers(const std::string& city_path, const std::string& city_name);

}  // namespace sketch_plugin
