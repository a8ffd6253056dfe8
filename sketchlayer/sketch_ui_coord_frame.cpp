/*
 * Holds the state behind a coordinate page and carries it between an editable copy and the fields'
 * texts. Load fills the texts and sets the mode, the change and enter calls keep the three address
 * lists in step, Validate puts the result to the host, and GetValues writes it back. In between
 * the position exists only as text, in hundredths of a second, and is parsed with the digit count
 * Load chose. Each list hangs on the one before it, so a new city drops the streets and houses,
 * and a new street the houses.
 */
#include "sketchlayer/sketch_ui_coord_frame.h"

#include "sketchlayer/sketch_ui_coords.h"
#include "util/utf8.h"

namespace sketch {

namespace {

std::u16string u16(const std::string& s) {
    return unicore::from_utf8(s);
}

std::string u8(const std::u16string& s) {
    return unicore::to_utf8(s);
}

NamedRows call(const std::function<NamedRows(int)>& f, int index) {
    return f ? f(index) : NamedRows{};
}

}  // namespace

// The comparison is exact, and of two equal names the first wins.
int CoordList::Find(const std::u16string& name) const {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].first == name) return static_cast<int>(i);
    return -1;
}

SketchCoordFrame::SketchCoordFrame(AddressSource source, CoordFrameHost& host)
    : source_(std::move(source)), host_(host) {
    // Asks the member, since the parameter has just been moved from.
    if (source_.cities) city.items = source_.cities();
}

void SketchCoordFrame::enable_lists() {
    city.enabled = address_mode_;
    street.enabled = address_mode_ && city.selected >= 0;
    // The house list needs a selected city but only some street text, so a street typed by hand is
    // enough here.
    house.enabled = address_mode_ && city.selected >= 0 && !street.text.empty();
}

void SketchCoordFrame::Load(const TUIProxy& proxy, double map_east_longitude) {
    is_point_ = proxy.kind == UIKind::Point;
    // Has to come before the longitude is formatted: with the object at 37.6 and the map's east
    // edge at 142 the count is 3, and the field reads E 037° 36' 00.00".
    digits_ = DetectDegreeDigits(proxy.longitude, map_east_longitude);
    latitude = u16(FormatCoord(proxy.latitude, false, 2));
    longitude = u16(FormatCoord(proxy.longitude, true, digits_));
    street.Clear();
    house.Clear();
    if (!is_point_ || !proxy.address_mode) {
        address_mode_ = false;
        city.selected = -1;
        city.text.clear();
    } else {
        address_mode_ = true;
        city.selected = city.Find(u16(proxy.city));
        city.text = city.selected >= 0 ? city.items[city.selected].first : std::u16string();
        // Only the texts are set here; the rows come with StreetEnter and HouseEnter, which look
        // these texts up again.
        street.text = u16(proxy.street);
        house.text = u16(proxy.house);
    }
    enable_lists();
}

void SketchCoordFrame::SetAddressMode(bool address) {
    if (address && !is_point_) return;  // only a point is placed by its address
    address_mode_ = address;
    enable_lists();
}

bool SketchCoordFrame::LatitudeAccepted() {
    if (ParseCoord(u8(latitude), false, 2)) return true;
    host_.FormatError(CoordFormatError(digits_));
    return false;
}

bool SketchCoordFrame::LongitudeAccepted() {
    if (ParseCoord(u8(longitude), true, digits_)) return true;
    host_.FormatError(CoordFormatError(digits_));
    return false;
}

void SketchCoordFrame::SetCoords(double lat, double lon) {
    latitude = u16(FormatCoord(lat, false, 2));
    longitude = u16(FormatCoord(lon, true, digits_));
}

void SketchCoordFrame::CityChanged(const std::u16string& text, int selected) {
    city.text = text;
    city.selected = selected;
    // Both belong to the old city, and the emptied items are what makes StreetEnter fetch again.
    street.Clear();
    house.Clear();
    house.enabled = false;
    street.enabled = !text.empty();
}

void SketchCoordFrame::StreetChanged(const std::u16string& text, int selected) {
    street.text = text;
    street.selected = selected;
    house.Clear();
    house.enabled = !text.empty();
}

void SketchCoordFrame::HouseChanged(const std::u16string& text, int selected) {
    house.text = text;
    house.selected = selected;
}

void SketchCoordFrame::StreetEnter() {
    if (!street.items.empty()) return;
    std::u16string remembered = street.text;
    int c = city.Find(city.text);
    if (c < 0) return;
    // The host is asked by its own row index, the pair's second value, not by the position in
    // items.
    street.items = call(source_.streets, city.items[c].second);
    street.selected = street.Find(remembered);
}

void SketchCoordFrame::HouseEnter() {
    // The street's row index is needed below, so its list has to be filled first.
    StreetEnter();
    if (!house.items.empty()) return;
    std::u16string remembered = house.text;
    int s = street.selected >= 0 ? street.selected : street.Find(street.text);
    if (s < 0) return;
    house.items = call(source_.houses, street.items[s].second);
    house.selected = house.Find(remembered);
}

void SketchCoordFrame::ReadAddress(const std::u16string& c, const std::u16string& s, const std::u16string& h) {
    if (!address_mode_ || c.empty()) return;
    // Works from city down to house because each change clears the lists below it. A part that is
    // the same keeps its rows, and each enter call fills the list that the next Find searches.
    if (c != city.text) CityChanged(c, city.Find(c));
    StreetEnter();
    if (s != street.text) StreetChanged(s, street.Find(s));
    HouseEnter();
    if (h != house.text) HouseChanged(h, house.Find(h));
    city.enabled = street.enabled = house.enabled = true;
}

CoordControl SketchCoordFrame::NextFocus(CoordControl from) const {
    switch (from) {
        case CoordControl::ByCoords: return CoordControl::Latitude;
        case CoordControl::Latitude: return CoordControl::Longitude;
        case CoordControl::Longitude: return is_point_ ? CoordControl::ByAddress : CoordControl::ByCoords;
        case CoordControl::ByAddress: return CoordControl::City;
        case CoordControl::City: return street.enabled ? CoordControl::Street : CoordControl::City;
        case CoordControl::Street: return house.enabled ? CoordControl::House : CoordControl::Street;
        case CoordControl::House: break;
    }
    return CoordControl::ByCoords;
}

bool SketchCoordFrame::Validate() {
    if (address_mode_) {
        if (std::optional<GeoPoint> found = host_.FindBuilding(u8(city.text), u8(street.text), u8(house.text))) {
            // GetValues reads the fields, so the building's centre has to be put there; after a
            // Yes to the unknown address they keep the position they had.
            SetCoords(found->lat, found->lon);
            return true;
        }
        return host_.Ask(kUnknownAddressQuestion);
    }
    std::optional<double> lat = ParseCoord(u8(latitude), false, 2);
    std::optional<double> lon = ParseCoord(u8(longitude), true, digits_);
    if (!lat || !lon) {
        // Blanks or letters left in a field: the format message, not a save.
        host_.FormatError(CoordFormatError(digits_));
        return false;
    }
    if (host_.OnMap(GeoPoint{*lon, *lat})) return true;
    return host_.Ask(kOutOfMapQuestion);
}

void SketchCoordFrame::GetValues(TUIProxy& proxy) const {
    // A text that does not parse leaves the copy's old value in place.
    if (std::optional<double> lat = ParseCoord(u8(latitude), false, 2)) proxy.latitude = *lat;
    if (std::optional<double> lon = ParseCoord(u8(longitude), true, digits_)) proxy.longitude = *lon;
    if (is_point_ && address_mode_) {
        proxy.address_mode = true;
        proxy.city = u8(city.text);
        proxy.street = u8(street.text);
        proxy.house = u8(house.text);
    } else {
        // The copy's city, street and house stay as they were; only the mode is cleared.
        proxy.address_mode = false;
    }
}

}  // namespace sketch
