// The coordinates page of a point's, line's or polygon's properties
// ("Установить центр объекта по": "Координатам" or "Адресу") as a model: the
// latitude and longitude fields, the city, street and house lists filled
// from the address lookup, which controls are enabled, where Tab and Enter
// move the focus, the check before saving and the values written into the
// editable copy.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <utility>
#include <vector>

#include "sketchlayer/sketch_ui_proxy.h"

namespace sketch {

// Names with the row indexes the host knows them by.
using NamedRows = std::vector<std::pair<std::u16string, int>>;

// Where the lists come from (the host's address lookup); an unset member
// gives an empty list.
struct AddressSource {
    std::function<NamedRows()> cities;
    std::function<NamedRows(int city_index)> streets;
    std::function<NamedRows(int street_index)> houses;
};

// What the page asks of the map and of the user.
class CoordFrameHost {
public:
    virtual ~CoordFrameHost() = default;
    // The centre of the building at the address; none when the map has none.
    virtual std::optional<GeoPoint> FindBuilding(const std::string& city, const std::string& street,
                                                 const std::string& house) = 0;
    // Whether the position lies on the map (its full extent).
    virtual bool OnMap(GeoPoint position) = 0;
    // A question with Yes and No (caption "Предупреждение"); true for Yes.
    virtual bool Ask(const std::string& question) = 0;
    // The format message of a field (caption "Ошибка ввода координат").
    virtual void FormatError(const std::string& message) = 0;
};

enum class CoordControl : std::uint8_t { ByCoords, Latitude, Longitude, ByAddress, City, Street, House };

// A drop-down list: its items (names with row indexes), the selected item
// (-1 none) and the text shown.
struct CoordList {
    NamedRows items;
    int selected = -1;
    std::u16string text;
    bool enabled = false;
    void Clear() {
        items.clear();
        selected = -1;
        text.clear();
    }
    int Find(const std::u16string& name) const;
};

class SketchCoordFrame {
public:
    // The city list is filled once, from the lookup (none: empty lists).
    SketchCoordFrame(AddressSource source, CoordFrameHost& host);

    // Shows the copy: its position in the fields (3 degree digits for a
    // longitude when the object or the map's east edge is past 99°), a
    // point with an address in address mode.
    void Load(const TUIProxy& proxy, double map_east_longitude);

    std::u16string latitude, longitude;  // the fields' texts
    CoordList city, street, house;
    bool address_mode() const { return address_mode_; }
    int degree_digits() const { return digits_; }
    bool coords_enabled() const { return !address_mode_; }
    bool address_choice_enabled() const { return is_point_; }
    bool fields_read_only() const { return !is_point_; }

    // The user picked a mode.
    void SetAddressMode(bool address);
    // The fields after the user left them: false (and the format message)
    // when a text does not fit, the hemisphere letter included.
    bool LatitudeAccepted();
    bool LongitudeAccepted();
    // The position a drawing tool reports for point 0.
    void SetCoords(double lat, double lon);

    // The lists as the user changes them.
    void CityChanged(const std::u16string& text, int selected);
    void StreetChanged(const std::u16string& text, int selected);
    void HouseChanged(const std::u16string& text, int selected);
    // Entering the street or house list fills it the first time.
    void StreetEnter();
    void HouseEnter();
    // A building picked on the map while in address mode.
    void ReadAddress(const std::u16string& city, const std::u16string& street, const std::u16string& house);

    // Where Tab or Enter goes from a control.
    CoordControl NextFocus(CoordControl from) const;

    // Whether the dialog may save: an address is looked up (found: the
    // fields take the building's centre; not found: the user decides);
    // coordinates are checked against the map (outside: the user decides).
    bool Validate();
    // The entry into the copy.
    void GetValues(TUIProxy& proxy) const;

private:
    void enable_lists();
    AddressSource source_;
    CoordFrameHost& host_;
    bool address_mode_ = false;
    bool is_point_ = false;
    int digits_ = 2;
};

}  // namespace sketch
