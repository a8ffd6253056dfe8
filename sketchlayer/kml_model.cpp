/*
 * Holds a KML document as a tree of objects that read themselves from XML elements and write
 * themselves back. Load and Save handle the element and its id, then pass to ReadFrom and WriteTo,
 * where a derived type usually runs its base class first and adds its own part. Optional parts sit
 * in owning slots that stay null until they are read or asked for. Factories choose the type of a
 * child by its element name, and names they don't know are passed over. Values stay as text in the
 * objects; the functions at the end turn them into numbers and back.
 */
#include "sketchlayer/kml_model.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sketch {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's characters, so it must not outlive them; callers that
// keep it copy it into a string.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Creates the part on the first request and returns the same object afterwards. The slot keeps
// ownership; the pointer dies when the slot is reset, for instance by the next load.
template <class T>
T* make_sub(std::unique_ptr<T>& slot, TKMLObject* owner) {
    if (!slot) slot = std::make_unique<T>(owner);
    return slot.get();
}

// The slot is emptied first, so after a load it is null exactly when the element was absent, and
// nothing of an earlier load remains.
template <class T>
void load_sub(std::unique_ptr<T>& slot, TKMLObject* owner, TXMLObject e, const char* name) {
    slot.reset();
    if (TXMLObject c = XMLFindChildElement(e, name)) make_sub(slot, owner)->Load(c);
}

// A null slot writes nothing, which keeps parts that were neither read nor requested out of the
// file.
template <class T>
void save_sub(const std::unique_ptr<T>& slot, TXMLObject e) {
    if (slot) slot->Save(e);
}

// Declared ahead because containers create their children through it, while its definition needs
// the feature list further down.
std::unique_ptr<TKMLFeature> make_feature(std::string_view name, TKMLObject* parent);

}  // namespace

// ---- texts ----

KmlTexts::KmlTexts(std::initializer_list<const char*> names) {
    // The order of the names is kept, and write() emits the elements in that same order.
    items_.reserve(names.size());
    for (const char* n : names) items_.emplace_back(n, std::string());
}

// Matches the exact spelling, unlike the element lookups that go through xml_name_equal. The
// pointer refers to the stored value, so writing through it changes what is saved.
std::string* KmlTexts::find(std::string_view name) {
    for (auto& [n, v] : items_)
        if (name == n) return &v;
    return nullptr;
}

void KmlTexts::read(TXMLObject e) {
    for (auto& [n, v] : items_) v = XMLReadTextElement(e, n);
}

void KmlTexts::write(TXMLObject e) const {
    for (const auto& [n, v] : items_) XMLAddTextElement(e, n, v);
}

void KmlTexts::clear() {
    for (auto& item : items_) item.second.clear();
}

// Never fails: an unknown name yields the scratch string, emptied on each such call. Text assigned
// to it is not saved, and two unknown names share the one string.
std::string& TKMLObject::text(std::string_view name) {
    if (std::string* t = find_text(name)) return *t;
    scratch_.clear();
    return scratch_;
}

// Expects the object's own element, not its parent, and doesn't compare the element's name with
// element_name; the caller has already chosen the type.
void TKMLObject::Load(TXMLObject e) {
    id = XMLGetAttribute(e, "id");
    ReadFrom(e);
}

// Takes the parent element and adds a new child to it, named by element_name at the time of the
// call. TKMLContainer relies on that to save its refresh link under another name.
void TKMLObject::Save(TXMLObject parent_element) {
    TXMLObject e = XMLAddChildElement(parent_element, element_name);
    if (!id.empty()) XMLSetAttributeValue(e, "id", id);
    WriteTo(e);
}

// Unlike ReadFrom of the other types, this takes the owning element and looks for its own child in
// it. The attributes are cleared first, so an absent element leaves all four empty.
void TKMLVec2::ReadFrom(TXMLObject owner) {
    x = y = xunits = yunits = "";
    if (TXMLObject e = XMLFindChildElement(owner, element_name)) {
        x = XMLGetAttribute(e, "x");
        y = XMLGetAttribute(e, "y");
        xunits = XMLGetAttribute(e, "xunits");
        yunits = XMLGetAttribute(e, "yunits");
    }
}

void TKMLVec2::WriteTo(TXMLObject owner) const {
    // One attribute with a value is enough to write the element; with none the owner gets no empty
    // tag.
    if (x.empty() && y.empty() && xunits.empty() && yunits.empty()) return;
    TXMLObject e = XMLAddChildElement(owner, element_name);
    XMLSetAttribute(e, "x", x);
    XMLSetAttribute(e, "y", y);
    XMLSetAttribute(e, "xunits", xunits);
    XMLSetAttribute(e, "yunits", yunits);
}

// ---- links and styles ----

void TKMLLink::ReadFrom(TXMLObject e) { texts.read(e); }
void TKMLLink::WriteTo(TXMLObject e) { texts.write(e); }
void TKMLColorStyle::ReadFrom(TXMLObject e) { texts.read(e); }
void TKMLColorStyle::WriteTo(TXMLObject e) { texts.write(e); }
// The base class goes first in both directions, so its elements stand before the type's own in the
// saved file. The line and polygon styles keep the same order.
void TKMLLabelStyle::ReadFrom(TXMLObject e) { TKMLColorStyle::ReadFrom(e); texts.read(e); }
void TKMLLabelStyle::WriteTo(TXMLObject e) { TKMLColorStyle::WriteTo(e); texts.write(e); }
void TKMLLineStyle::ReadFrom(TXMLObject e) { TKMLColorStyle::ReadFrom(e); texts.read(e); }
void TKMLLineStyle::WriteTo(TXMLObject e) { TKMLColorStyle::WriteTo(e); texts.write(e); }
void TKMLPolyStyle::ReadFrom(TXMLObject e) { TKMLColorStyle::ReadFrom(e); texts.read(e); }
void TKMLPolyStyle::WriteTo(TXMLObject e) { TKMLColorStyle::WriteTo(e); texts.write(e); }
void TKMLBalloonStyle::ReadFrom(TXMLObject e) { texts.read(e); }
void TKMLBalloonStyle::WriteTo(TXMLObject e) { texts.write(e); }

TKMLIcon* TKMLIconStyle::GetIcon() { return make_sub(icon_, this); }

void TKMLIconStyle::ReadFrom(TXMLObject e) {
    TKMLColorStyle::ReadFrom(e);
    texts.read(e);
    load_sub(icon_, this, e, "Icon");
    hotSpot.ReadFrom(e);
}

void TKMLIconStyle::WriteTo(TXMLObject e) {
    TKMLColorStyle::WriteTo(e);
    texts.write(e);
    // The icon needs the null check of save_sub, while hotSpot is a plain member that leaves
    // itself out when it is empty.
    save_sub(icon_, e);
    hotSpot.WriteTo(e);
}

// Searches in the order in which WriteTo emits the parts. The state has its own branch because it
// lies inside ItemIcon and can't be part of the flat text lists.
std::string* TKMLListStyle::find_text(std::string_view n) {
    if (auto* t = head.find(n)) return t;
    if (n == "state") return &state;
    if (auto* t = tail.find(n)) return t;
    return nullptr;
}

void TKMLListStyle::ReadFrom(TXMLObject e) {
    head.read(e);
    state.clear();
    if (TXMLObject item = XMLFindChildElement(e, "ItemIcon")) state = XMLReadTextElement(item, "state");
    tail.read(e);
}

void TKMLListStyle::WriteTo(TXMLObject e) {
    head.write(e);
    // The ItemIcon wrapper is created only together with a state, so an unset state leaves no
    // empty wrapper between head and tail.
    if (!state.empty()) XMLAddTextElement(XMLAddChildElement(e, "ItemIcon"), "state", state);
    tail.write(e);
}

// These getters create what they return, and a created sub-style is saved as an element even if
// nothing is set in it. Call them to fill a style in, not to test whether it has one.
TKMLIconStyle* TKMLStyle::GetIconStyle() { return make_sub(icon_, this); }
TKMLLabelStyle* TKMLStyle::GetLabelStyle() { return make_sub(label_, this); }
TKMLLineStyle* TKMLStyle::GetLineStyle() { return make_sub(line_, this); }
TKMLPolyStyle* TKMLStyle::GetPolyStyle() { return make_sub(poly_, this); }
TKMLBalloonStyle* TKMLStyle::GetBalloonStyle() { return make_sub(balloon_, this); }
TKMLListStyle* TKMLStyle::GetListStyle() { return make_sub(list_, this); }

void TKMLStyle::ReadFrom(TXMLObject e) {
    load_sub(icon_, this, e, "IconStyle");
    load_sub(label_, this, e, "LabelStyle");
    load_sub(line_, this, e, "LineStyle");
    load_sub(poly_, this, e, "PolyStyle");
    load_sub(balloon_, this, e, "BalloonStyle");
    load_sub(list_, this, e, "ListStyle");
}

// The order is fixed here and doesn't depend on the order in which the sub-styles were created or
// read.
void TKMLStyle::WriteTo(TXMLObject e) {
    save_sub(icon_, e);
    save_sub(label_, e);
    save_sub(line_, e);
    save_sub(poly_, e);
    save_sub(balloon_, e);
    save_sub(list_, e);
}

// Prefers the pair whose trimmed key is "normal" and falls back to the first one. Keys "highlight"
// and " normal " give the second pair; "highlight" alone gives that pair. Null means the map is
// empty. The pointer goes into the vector, so changing pairs invalidates it.
const TKMLStyleMapPair* TKMLStyleMap::normal_pair() const {
    for (const auto& p : pairs)
        if (xml_name_equal(std::string(trim(p.key)), "normal")) return &p;
    return pairs.empty() ? nullptr : &pairs.front();
}

void TKMLStyleMap::ReadFrom(TXMLObject e) {
    pairs.clear();
    // Each child element becomes a pair without a check of its name; WriteTo leaves out those that
    // have neither key nor URL.
    for (TXMLObject c : e.child_elements())
        pairs.push_back({XMLReadTextElement(c, "key"), XMLReadTextElement(c, "styleUrl")});
}

void TKMLStyleMap::WriteTo(TXMLObject e) {
    for (const auto& p : pairs) {
        if (p.key.empty() && p.styleUrl.empty()) continue;
        TXMLObject pe = XMLAddChildElement(e, "Pair");
        XMLAddTextElement(pe, "key", p.key);
        XMLAddTextElement(pe, "styleUrl", p.styleUrl);
    }
}

TKMLLatLonAltBox* TKMLRegion::GetLatLonAltBox() { return make_sub(box_, this); }
TKMLLod* TKMLRegion::GetLod() { return make_sub(lod_, this); }

void TKMLRegion::ReadFrom(TXMLObject e) {
    load_sub(box_, this, e, "LatLonAltBox");
    load_sub(lod_, this, e, "Lod");
}

void TKMLRegion::WriteTo(TXMLObject e) {
    save_sub(box_, e);
    save_sub(lod_, e);
}

// ---- geometries ----

TKMLCoordinate TKMLCoordinates::ParseTuple(std::string_view t) {
    TKMLCoordinate c;
    std::size_t c1 = t.find(',');
    // A tuple needs at least one comma. Without it the default coordinate is returned, and the
    // lone number is not taken as a longitude.
    if (c1 == std::string_view::npos) return c;
    c.longitude = std::string(trim(t.substr(0, c1)));
    std::size_t c2 = t.find(',', c1 + 1);
    // With two parts the altitude is left as it was constructed; an empty one becomes "0" when the
    // tuple is written.
    if (c2 == std::string_view::npos) {
        c.latitude = std::string(trim(t.substr(c1 + 1)));
        return c;
    }
    c.latitude = std::string(trim(t.substr(c1 + 1, c2 - c1 - 1)));
    // A fourth part is cut off: for "1,2,3,4" the commas are at 1, 3 and 5, so the altitude is the
    // one character from position 4, "3".
    std::size_t c3 = t.find(',', c2 + 1);
    c.altitude = std::string(trim(t.substr(c2 + 1, c3 == std::string_view::npos ? std::string_view::npos
                                                                                 : c3 - c2 - 1)));
    return c;
}

void TKMLCoordinates::ReadFrom(TXMLObject e) {
    // Each run of non-space characters adds one tuple, even when ParseTuple finds no comma in it,
    // so the number of tuples equals the number of tokens in the text.
    tuples_.clear();
    std::string text = XMLGetText(e);
    std::string_view rest(text);
    // Tuples are separated by any white space (other tools write tabs too).
    while (!rest.empty()) {
        while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        std::size_t end = 0;
        while (end < rest.size() && !is_space(rest[end])) ++end;
        // ParseTuple copies its pieces into strings, so the tuples don't depend on the local text
        // that rest points into.
        tuples_.push_back(ParseTuple(rest.substr(0, end)));
        rest.remove_prefix(end);
    }
}

void TKMLCoordinates::WriteTo(TXMLObject e) {
    std::string out;
    for (auto& t : tuples_) {
        // Fills the altitude in the model itself, not only in the output, so a save can change the
        // tuples. Longitude 24.1 and latitude 56.9 without an altitude are written as
        // "24.1,56.9,0".
        if (t.altitude.empty()) t.altitude = "0";
        // The space goes before every tuple but the first, so the text neither starts nor ends
        // with a separator.
        if (!out.empty()) out += ' ';
        out += t.longitude;
        out += ',';
        out += t.latitude;
        out += ',';
        out += t.altitude;
    }
    XMLSetText(e, out);
}

TKMLCoordinates* TKMLPoint::NeedCoordinates() { return make_sub(coords_, this); }

void TKMLPoint::ReadFrom(TXMLObject e) {
    // Cleared before the lookup, so a geometry loaded a second time from an element without
    // coordinates doesn't keep the old ones.
    coords_.reset();
    texts.read(e);
    ReadExtra(e);
    if (TXMLObject c = XMLFindChildElement(e, "coordinates")) NeedCoordinates()->Load(c);
}

void TKMLPoint::WriteTo(TXMLObject e) {
    texts.write(e);
    // Runs between the texts and the coordinates, so what a derived geometry adds here stands
    // ahead of the coordinates element.
    WriteExtra(e);
    save_sub(coords_, e);
}

// tessellate is a member outside the text list, so it is answered here before the base class
// searches its own names.
std::string* TKMLLineString::find_text(std::string_view n) {
    if (n == "tessellate") return &tessellate;
    return TKMLPoint::find_text(n);
}

void TKMLLinearRing::WriteTo(TXMLObject e) {
    if (coords_) {
        // Closes an open ring before it is written: (0,0) (1,0) (1,1) gets a fourth tuple (0,0).
        // The tuples are taken by reference, so the model is changed too, and a second save finds
        // the ring closed and adds nothing.
        auto& t = coords_->Tuples();
        // A single point has no second end to compare with, and front() and back() need a
        // non-empty list.
        if (t.size() >= 2) {
            const auto& a = t.front();
            const auto& b = t.back();
            // The ends are compared as numbers, so "1" and "1.0" count as the same place and no
            // duplicate is added. Altitude plays no part in the test.
            if (KMLStrToFloat(a.longitude) != KMLStrToFloat(b.longitude) ||
                KMLStrToFloat(a.latitude) != KMLStrToFloat(b.latitude))
                t.push_back(t.front());
        }
    }
    TKMLLineString::WriteTo(e);
}

TKMLLinearRing* TKMLPolygon::GetOuterRing() { return make_sub(outer_, this); }
TKMLLinearRing* TKMLPolygon::GetInnerRing() { return make_sub(inner_, this); }

void TKMLPolygon::ReadFrom(TXMLObject e) {
    // Also picks up a coordinates element placed directly in the polygon; it waits in coords_
    // until the rings have been looked for.
    TKMLPoint::ReadFrom(e);
    tessellate = XMLReadTextElement(e, "tessellate");
    outer_.reset();
    inner_.reset();
    if (TXMLObject b = XMLFindChildElement(e, "outerBoundaryIs"))
        if (TXMLObject r = XMLFindChildElement(b, "LinearRing")) GetOuterRing()->Load(r);
    if (TXMLObject b = XMLFindChildElement(e, "innerBoundaryIs"))
        if (TXMLObject r = XMLFindChildElement(b, "LinearRing")) GetInnerRing()->Load(r);
    // A "coordinates" element directly inside the polygon (not valid KML) is
    // taken as the outer ring when the polygon has none.
    if (!outer_ && coords_) {
        // Only the tuples are copied, into a coordinates object that the new ring owns, so
        // resetting coords_ below can't affect them.
        GetOuterRing()->NeedCoordinates()->Tuples() = coords_->Tuples();
    }
    // Without this reset TKMLPoint::WriteTo would save the same tuples directly inside the polygon
    // as well as in the ring.
    coords_.reset();
}

void TKMLPolygon::WriteTo(TXMLObject e) {
    TKMLPoint::WriteTo(e);
    XMLAddTextElement(e, "tessellate", tessellate);
    // The ring saves itself into a boundary element that is made only when the ring exists,
    // matching the two-level lookup in ReadFrom.
    if (outer_) outer_->Save(XMLAddChildElement(e, "outerBoundaryIs"));
    if (inner_) inner_->Save(XMLAddChildElement(e, "innerBoundaryIs"));
}

TKMLLocation* TKMLModel::GetLocation() { return make_sub(location_, this); }
TKMLOrientation* TKMLModel::GetOrientation() { return make_sub(orientation_, this); }
TKMLScale* TKMLModel::GetScale() { return make_sub(scale_, this); }
TKMLLink* TKMLModel::GetLink() { return make_sub(link_, this); }

void TKMLModel::ReadFrom(TXMLObject e) {
    texts.read(e);
    load_sub(location_, this, e, "Location");
    load_sub(orientation_, this, e, "Orientation");
    load_sub(scale_, this, e, "Scale");
    load_sub(link_, this, e, "Link");
}

void TKMLModel::WriteTo(TXMLObject e) {
    texts.write(e);
    save_sub(location_, e);
    save_sub(orientation_, e);
    save_sub(scale_, e);
    save_sub(link_, e);
}

// Returns null for a name that is no geometry, which callers use to skip other elements. The new
// object gets this multi-geometry as its parent, and since MultiGeometry is itself in the list,
// they can nest.
std::unique_ptr<TKMLGeometry> TKMLMultiGeometry::CreateGeometry(std::string_view name) {
    std::string n(name);
    if (xml_name_equal(n, "Point")) return std::make_unique<TKMLPoint>(this);
    if (xml_name_equal(n, "LineString")) return std::make_unique<TKMLLineString>(this);
    if (xml_name_equal(n, "LinearRing")) return std::make_unique<TKMLLinearRing>(this);
    if (xml_name_equal(n, "Polygon")) return std::make_unique<TKMLPolygon>(this);
    if (xml_name_equal(n, "Model")) return std::make_unique<TKMLModel>(this);
    if (xml_name_equal(n, "MultiGeometry")) return std::make_unique<TKMLMultiGeometry>(this);
    return nullptr;
}

void TKMLMultiGeometry::ReadFrom(TXMLObject e) {
    // Children are kept in file order whatever their type. Elements the factory doesn't know are
    // not stored, so they are missing after a save.
    geometries.clear();
    for (TXMLObject c : e.child_elements())
        if (auto g = CreateGeometry(XMLGetNodeName(c))) {
            g->Load(c);
            geometries.push_back(std::move(g));
        }
}

void TKMLMultiGeometry::WriteTo(TXMLObject e) {
    for (auto& g : geometries) g->Save(e);
}

// ---- features ----

TKMLAbstractView* TKMLFeature::GetCamera() {
    // Camera and look-at share one slot. If a look-at is already there, GetCamera returns that
    // one, so check the real type before casting the result.
    if (!view_) view_ = std::make_unique<TKMLCamera>(this);
    return view_.get();
}
TKMLAbstractView* TKMLFeature::GetLookAt() {
    // The same slot as in GetCamera: an existing camera is returned, not replaced.
    if (!view_) view_ = std::make_unique<TKMLLookAt>(this);
    return view_.get();
}
TKMLTimePrimitive* TKMLFeature::GetTimeSpan() {
    // Time span and time stamp share a slot in the same way; whichever was made first is returned
    // by both getters.
    if (!time_) time_ = std::make_unique<TKMLTimeSpan>(this);
    return time_.get();
}
TKMLTimePrimitive* TKMLFeature::GetTimeStamp() {
    if (!time_) time_ = std::make_unique<TKMLTimeStamp>(this);
    return time_.get();
}
TKMLRegion* TKMLFeature::GetRegion() { return make_sub(region_, this); }

// Styles and style maps share this list. The cast is sound because the object was pushed just
// before, and the pointer stays valid while the list grows, since the list holds owning pointers.
TKMLStyle* TKMLFeature::AddStyle() {
    styles.push_back(std::make_unique<TKMLStyle>(this));
    return static_cast<TKMLStyle*>(styles.back().get());
}

TKMLStyleMap* TKMLFeature::AddStyleMap() {
    styles.push_back(std::make_unique<TKMLStyleMap>(this));
    return static_cast<TKMLStyleMap*>(styles.back().get());
}

void TKMLFeature::ReadFrom(TXMLObject e) {
    // A feature object can be loaded again, so lists, slots and texts are emptied before reading;
    // an element missing this time must not leave its old value behind.
    styles.clear();
    view_.reset();
    time_.reset();
    texts.read(e);
    author_name.clear();
    link_href.clear();
    if (TXMLObject a = XMLFindChildElement(e, "atom:author")) author_name = XMLReadTextElement(a, "atom:name");
    if (TXMLObject l = XMLFindChildElement(e, "atom:link")) link_href = XMLGetAttribute(l, "href");
    for (auto& p : address_parts) p.clear();
    address_whole.clear();
    if (TXMLObject a = XMLFindChildElement(e, "Address")) {
        // The whole text is kept beside the parts, which are cut at the first three commas and not
        // trimmed. The fourth part takes the remainder with its commas: "a, b,c,d,e" gives "a", "
        // b", "c" and "d,e".
        address_whole = std::string(trim(XMLGetText(a)));
        std::string_view s(address_whole);
        std::size_t c1 = s.find(',');
        if (c1 != std::string_view::npos) {
            address_parts[0] = std::string(s.substr(0, c1));
            std::size_t c2 = s.find(',', c1 + 1);
            if (c2 != std::string_view::npos) {
                address_parts[1] = std::string(s.substr(c1 + 1, c2 - c1 - 1));
                std::size_t c3 = s.find(',', c2 + 1);
                if (c3 != std::string_view::npos) {
                    address_parts[2] = std::string(s.substr(c2 + 1, c3 - c2 - 1));
                    address_parts[3] = std::string(s.substr(c3 + 1));
                }
            }
        }
    }
    auto& d = address_details;
    // The details are nested, and each level is searched only when the one above was found.
    // Resetting the struct first leaves the fields below a missing level empty.
    d = {};
    if (TXMLObject x = XMLFindChildElement(e, "xal:AddressDetails"))
        if (TXMLObject country = XMLFindChildElement(x, "Country")) {
            d.CountryName = XMLReadTextElement(country, "CountryName");
            if (TXMLObject loc = XMLFindChildElement(country, "Locality")) {
                d.LocalityName = XMLReadTextElement(loc, "LocalityName");
                if (TXMLObject pc = XMLFindChildElement(loc, "PostalCode"))
                    d.PostalCodeNumber = XMLReadTextElement(pc, "PostalCodeNumber");
                if (TXMLObject dep = XMLFindChildElement(loc, "DependentLocality")) {
                    d.DependentLocalityName = XMLReadTextElement(dep, "DependentLocalityName");
                    if (TXMLObject th = XMLFindChildElement(dep, "Thoroughfare")) {
                        d.ThoroughfareName = XMLReadTextElement(th, "ThoroughfareName");
                        d.ThoroughfareNumber = XMLReadTextElement(th, "ThoroughfareNumber");
                    }
                }
            }
        }
    phoneNumber = XMLReadTextElement(e, "phoneNumber");
    snippet_max_lines.clear();
    snippet_text.clear();
    if (TXMLObject s = XMLFindChildElement(e, "Snippet")) {
        snippet_max_lines = XMLGetAttribute(s, "maxLines");
        snippet_text = XMLGetText(s);
    }
    description.clear();
    if (TXMLObject s = XMLFindChildElement(e, "description")) description = XMLGetText(s);
    // The view slot holds one object, so a Camera wins when the element has both and the LookAt is
    // ignored.
    if (TXMLObject v = XMLFindChildElement(e, "Camera")) {
        view_ = std::make_unique<TKMLCamera>(this);
        view_->Load(v);
    } else if (TXMLObject v2 = XMLFindChildElement(e, "LookAt")) {
        view_ = std::make_unique<TKMLLookAt>(this);
        view_->Load(v2);
    }
    // As with the view, only one time is kept, and a TimeSpan is preferred to a TimeStamp.
    if (TXMLObject t = XMLFindChildElement(e, "TimeSpan")) {
        time_ = std::make_unique<TKMLTimeSpan>(this);
        time_->Load(t);
    } else if (TXMLObject t2 = XMLFindChildElement(e, "TimeStamp")) {
        time_ = std::make_unique<TKMLTimeStamp>(this);
        time_->Load(t2);
    }
    styleUrl = XMLReadTextElement(e, "styleUrl");
    load_sub(region_, this, e, "Region");
    // Lets a type leave these children alone. TKMLDocument gathers the same elements into
    // doc_styles, and both lists are saved, so taking them here as well would write each of them
    // twice.
    if (reads_feature_styles()) {
        for (TXMLObject c : e.child_elements()) {
            std::string n = XMLGetNodeName(c);
            if (xml_name_equal(n, "Style")) AddStyle()->Load(c);
            else if (xml_name_equal(n, "StyleMap")) AddStyleMap()->Load(c);
        }
    }
}

void TKMLFeature::WriteTo(TXMLObject e) {
    texts.write(e);
    if (!author_name.empty()) XMLAddTextElement(XMLAddChildElement(e, "atom:author"), "atom:name", author_name);
    if (!link_href.empty()) XMLSetAttribute(XMLAddChildElement(e, "atom:link"), "href", link_href);
    // One filled part is enough, and then all three commas are written so that each part keeps its
    // position: "a", "", "", "d" becomes "a,,,d", which reads back into the same four parts.
    if (!address_parts[0].empty() || !address_parts[1].empty() || !address_parts[2].empty() ||
        !address_parts[3].empty())
        XMLAddTextElement(e, "Address",
                          address_parts[0] + "," + address_parts[1] + "," + address_parts[2] + "," +
                              address_parts[3]);
    const auto& d = address_details;
    // Written as soon as any of the six fields has a value. The nested levels are then built
    // whole, because ReadFrom reaches the inner fields only through the outer elements.
    if (!d.PostalCodeNumber.empty() || !d.CountryName.empty() || !d.LocalityName.empty() ||
        !d.DependentLocalityName.empty() || !d.ThoroughfareName.empty() || !d.ThoroughfareNumber.empty()) {
        TXMLObject x = XMLAddChildElement(e, "xal:AddressDetails");
        // The prefix is declared on this element because SaveWithNamespace declares only the
        // default and the atom namespaces on the root.
        XMLSetAttribute(x, "xmlns:xal", kXalNamespace);
        XMLSetAttribute(x, "AddressType", "Residental");
        TXMLObject country = XMLAddChildElement(x, "Country");
        XMLAddTextElement(country, "CountryName", d.CountryName);
        TXMLObject loc = XMLAddChildElement(country, "Locality");
        XMLAddTextElement(loc, "LocalityName", d.LocalityName);
        TXMLObject dep = XMLAddChildElement(loc, "DependentLocality");
        XMLAddTextElement(dep, "DependentLocalityName", d.DependentLocalityName);
        TXMLObject th = XMLAddChildElement(dep, "Thoroughfare");
        XMLAddTextElement(th, "ThoroughfareName", d.ThoroughfareName);
        XMLAddTextElement(th, "ThoroughfareNumber", d.ThoroughfareNumber);
        // PostalCode belongs to the locality, not to the dependent locality; ReadFrom looks for it
        // there.
        if (!d.PostalCodeNumber.empty())
            XMLAddTextElement(XMLAddChildElement(loc, "PostalCode"), "PostalCodeNumber", d.PostalCodeNumber);
    }
    XMLAddTextElement(e, "phoneNumber", phoneNumber);
    // Either the line limit or the text alone is enough to write the element.
    if (!snippet_max_lines.empty() || !snippet_text.empty()) {
        TXMLObject s = XMLAddChildElement(e, "Snippet");
        XMLSetAttribute(s, "maxLines", snippet_max_lines);
        XMLSetText(s, snippet_text);
    }
    if (!description.empty()) {
        TXMLObject s = XMLAddChildElement(e, "description");
        // Text with a '<' usually carries markup, and in a CDATA section that needs no escaping.
        // Other descriptions go out as plain text.
        if (description.find('<') != std::string::npos) XMLAddCData(s, description);
        else XMLSetText(s, description);
    }
    save_sub(view_, e);
    save_sub(time_, e);
    XMLAddTextElement(e, "styleUrl", styleUrl);
    for (auto& s : styles) s->Save(e);
    save_sub(region_, e);
    // Comes last in the feature part, but still before TKMLContainer::WriteTo adds the child
    // features. TKMLDocument uses it to put shared styles and schemas ahead of the features.
    WriteTail(e);
}

// Defined here, where the feature classes are complete, as unique_ptr requires in order to delete
// what it holds.
TKMLContainer::~TKMLContainer() = default;

TKMLFolder* TKMLContainer::AddFolder() {
    features.push_back(std::make_unique<TKMLFolder>(this));
    return static_cast<TKMLFolder*>(features.back().get());
}

TKMLPlaceMark* TKMLContainer::AddPlacemark() {
    features.push_back(std::make_unique<TKMLPlaceMark>(this));
    return static_cast<TKMLPlaceMark*>(features.back().get());
}

TKMLNetworkLink* TKMLContainer::GetRefresh() {
    // The container is passed as the parent, but the link lives in its own slot and never appears
    // in features.
    if (!refresh_) refresh_ = std::make_unique<TKMLNetworkLink>(this);
    return refresh_.get();
}

void TKMLContainer::ReadFrom(TXMLObject e) {
    TKMLFeature::ReadFrom(e);
    refresh_.reset();
    features.clear();
    texts.read(e);
    // The factory returns null for children that are not features, such as styles and plain text
    // elements, so the loop can run over all of them and still keep the features in file order.
    for (TXMLObject c : e.child_elements())
        if (auto f = make_feature(XMLGetNodeName(c), this)) {
            f->Load(c);
            features.push_back(std::move(f));
        }
    // "refresh" is no name the factory knows, so the loop above skips it and it has to be looked
    // up separately.
    if (TXMLObject r = XMLFindChildElement(e, "refresh")) {
        refresh_ = std::make_unique<TKMLNetworkLink>(this);
        refresh_->Load(r);
    }
}

void TKMLContainer::WriteTo(TXMLObject e) {
    TKMLFeature::WriteTo(e);
    texts.write(e);
    for (auto& f : features) f->Save(e);
    if (refresh_) {
        // ReadFrom finds this link by the tag "refresh". Saved as "NetworkLink" it would come back
        // as an ordinary child feature.
        refresh_->element_name = "refresh";
        refresh_->Save(e);
    }
}

TKMLDocument::~TKMLDocument() = default;

// Adds to the document's shared styles, which KMLFindStyle searches. AddStyle fills the feature's
// own list, which it doesn't look at.
TKMLStyle* TKMLDocument::AddDocStyle() {
    doc_styles.push_back(std::make_unique<TKMLStyle>(this));
    return static_cast<TKMLStyle*>(doc_styles.back().get());
}

void TKMLDocument::ReadFrom(TXMLObject e) {
    // The base class has already loaded the features and the common fields; the loop below goes
    // over the same children again for what only a document holds.
    TKMLContainer::ReadFrom(e);
    doc_styles.clear();
    schemas.clear();
    mapName.clear();
    for (TXMLObject c : e.child_elements()) {
        std::string n = XMLGetNodeName(c);
        // Compared exactly, while the other names in this loop go through xml_name_equal.
        if (n == "mapName") {
            mapName = XMLGetText(c);
        } else if (xml_name_equal(n, "Style")) {
            doc_styles.push_back(std::make_unique<TKMLStyle>(this));
            doc_styles.back()->Load(c);
        } else if (xml_name_equal(n, "StyleMap")) {
            doc_styles.push_back(std::make_unique<TKMLStyleMap>(this));
            doc_styles.back()->Load(c);
        } else if (xml_name_equal(n, "Schema")) {
            schemas.push_back(std::make_unique<TKMLSchema>(this));
            schemas.back()->Load(c);
        }
    }
}

void TKMLDocument::WriteTo(TXMLObject e) {
    // Written before the base class runs, so the map name is the first child element of the
    // document.
    XMLAddTextElement(e, "mapName", mapName);
    TKMLContainer::WriteTo(e);
}

void TKMLDocument::WriteTail(TXMLObject e) {
    // Styles and style maps keep their relative order because they share one list; the schemas
    // follow as a block.
    for (auto& s : doc_styles) s->Save(e);
    for (auto& s : schemas) s->Save(e);
}

template <class T>
T* TKMLPlaceMark::create(KmlGeometryKind k) {
    // Replaces any earlier geometry, so pointers from a previous Create call become invalid. The
    // kind is set in the same place to keep it in step with the object.
    geometry_ = std::make_unique<T>(this);
    kind = k;
    return static_cast<T*>(geometry_.get());
}

TKMLPoint* TKMLPlaceMark::CreatePoint() { return create<TKMLPoint>(KmlGeometryKind::Point); }
TKMLLineString* TKMLPlaceMark::CreateLineString() { return create<TKMLLineString>(KmlGeometryKind::LineString); }
TKMLLinearRing* TKMLPlaceMark::CreateLinearRing() { return create<TKMLLinearRing>(KmlGeometryKind::LinearRing); }
TKMLPolygon* TKMLPlaceMark::CreatePolygon() { return create<TKMLPolygon>(KmlGeometryKind::Polygon); }
TKMLMultiGeometry* TKMLPlaceMark::CreateMultiGeometry() {
    return create<TKMLMultiGeometry>(KmlGeometryKind::MultiGeometry);
}
TKMLModel* TKMLPlaceMark::CreateModel() { return create<TKMLModel>(KmlGeometryKind::Model); }

void TKMLPlaceMark::ReadFrom(TXMLObject e) {
    TKMLFeature::ReadFrom(e);
    // Both are reset together: a placemark without a geometry element ends with a null geometry
    // and the kind None.
    geometry_.reset();
    kind = KmlGeometryKind::None;
    // A placemark holds one geometry, chosen by the order of these tests and not by the order in
    // the file: with a Polygon followed by a Point, the Point is loaded.
    if (TXMLObject g = XMLFindChildElement(e, "Point")) CreatePoint()->Load(g);
    else if (TXMLObject g2 = XMLFindChildElement(e, "LineString")) CreateLineString()->Load(g2);
    else if (TXMLObject g3 = XMLFindChildElement(e, "LinearRing")) CreateLinearRing()->Load(g3);
    else if (TXMLObject g4 = XMLFindChildElement(e, "Polygon")) CreatePolygon()->Load(g4);
    else if (TXMLObject g5 = XMLFindChildElement(e, "MultiGeometry")) CreateMultiGeometry()->Load(g5);
    else if (TXMLObject g6 = XMLFindChildElement(e, "Model")) CreateModel()->Load(g6);
}

void TKMLPlaceMark::WriteTo(TXMLObject e) {
    TKMLFeature::WriteTo(e);
    if (geometry_) geometry_->Save(e);
}

TKMLLink* TKMLNetworkLink::GetLink() { return make_sub(link_, this); }

void TKMLNetworkLink::ReadFrom(TXMLObject e) {
    TKMLFeature::ReadFrom(e);
    texts.read(e);
    load_sub(link_, this, e, "Link");
}

void TKMLNetworkLink::WriteTo(TXMLObject e) {
    // The common feature elements come first, then the link's own texts, and the Link element
    // last.
    TKMLFeature::WriteTo(e);
    texts.write(e);
    save_sub(link_, e);
}

TKMLIcon* TKMLOverlay::GetIcon() { return make_sub(icon_, this); }

void TKMLOverlay::ReadFrom(TXMLObject e) {
    TKMLFeature::ReadFrom(e);
    texts.read(e);
    load_sub(icon_, this, e, "Icon");
}

void TKMLOverlay::WriteTo(TXMLObject e) {
    TKMLFeature::WriteTo(e);
    texts.write(e);
    save_sub(icon_, e);
}

TKMLPoint* TKMLPhotoOverlay::GetPoint() { return make_sub(point_, this); }

void TKMLPhotoOverlay::ReadFrom(TXMLObject e) {
    TKMLOverlay::ReadFrom(e);
    texts.read(e);
    load_sub(point_, this, e, "Point");
}

void TKMLPhotoOverlay::WriteTo(TXMLObject e) {
    TKMLOverlay::WriteTo(e);
    // The two texts are written one by one, not with texts.write, because the Point element goes
    // between them.
    XMLAddTextElement(e, "rotation", text("rotation"));
    save_sub(point_, e);
    XMLAddTextElement(e, "shape", text("shape"));
}

TKMLScreenOverlay::TKMLScreenOverlay(TKMLObject* parent) : TKMLOverlay(parent, "ScreenOverlay") {
    // The four members share one type and are told apart only by these names, which they use both
    // to find and to write their elements. They must be set before the first read or write.
    overlayXY.element_name = "overlayXY";
    screenXY.element_name = "screenXY";
    rotationXY.element_name = "rotationXY";
    size.element_name = "size";
}

void TKMLScreenOverlay::ReadFrom(TXMLObject e) {
    TKMLOverlay::ReadFrom(e);
    overlayXY.ReadFrom(e);
    screenXY.ReadFrom(e);
    rotationXY.ReadFrom(e);
    size.ReadFrom(e);
    texts.read(e);
}

void TKMLScreenOverlay::WriteTo(TXMLObject e) {
    // The four position elements follow the overlay's icon and stand before this type's own texts.
    TKMLOverlay::WriteTo(e);
    overlayXY.WriteTo(e);
    screenXY.WriteTo(e);
    rotationXY.WriteTo(e);
    size.WriteTo(e);
    texts.write(e);
}

TKMLLatLonBox* TKMLGroundOverlay::GetLatLonBox() { return make_sub(box_, this); }

void TKMLGroundOverlay::ReadFrom(TXMLObject e) {
    TKMLOverlay::ReadFrom(e);
    texts.read(e);
    load_sub(box_, this, e, "LatLonBox");
}

void TKMLGroundOverlay::WriteTo(TXMLObject e) {
    TKMLOverlay::WriteTo(e);
    texts.write(e);
    save_sub(box_, e);
}

void TKMLSchemaField::ReadFrom(TXMLObject e) {
    type = XMLGetAttribute(e, "type");
    name = XMLGetAttribute(e, "name");
    displayName.clear();
    if (TXMLObject d = XMLFindChildElement(e, "displayName")) displayName = XMLGetText(d);
}

void TKMLSchemaField::WriteTo(TXMLObject e) {
    XMLSetAttribute(e, "type", type);
    XMLSetAttribute(e, "name", name);
    // Written even when the display name is empty, and as CDATA whatever it contains.
    XMLAddCData(XMLAddChildElement(e, "displayName"), displayName);
}

void TKMLSchema::ReadFrom(TXMLObject e) {
    name = XMLGetAttribute(e, "name");
    fields.clear();
    // Other children of a schema are passed over and are not written back.
    for (TXMLObject c : e.child_elements())
        if (xml_name_equal(XMLGetNodeName(c), "SimpleField")) {
            fields.push_back(std::make_unique<TKMLSchemaField>(this));
            fields.back()->Load(c);
        }
}

void TKMLSchema::WriteTo(TXMLObject e) {
    XMLSetAttribute(e, "name", name);
    for (auto& f : fields) f->Save(e);
}

namespace {

// Maps an element name to a new feature, still empty, whose parent is the given object. The caller
// loads it and takes ownership; null means the name is not a feature.
std::unique_ptr<TKMLFeature> make_feature(std::string_view name, TKMLObject* parent) {
    std::string n(name);
    if (xml_name_equal(n, "NetworkLink")) return std::make_unique<TKMLNetworkLink>(parent);
    if (xml_name_equal(n, "Placemark")) return std::make_unique<TKMLPlaceMark>(parent);
    if (xml_name_equal(n, "PhotoOverlay")) return std::make_unique<TKMLPhotoOverlay>(parent);
    if (xml_name_equal(n, "ScreenOverlay")) return std::make_unique<TKMLScreenOverlay>(parent);
    if (xml_name_equal(n, "GroundOverlay")) return std::make_unique<TKMLGroundOverlay>(parent);
    if (xml_name_equal(n, "Folder")) return std::make_unique<TKMLFolder>(parent);
    if (xml_name_equal(n, "Document")) return std::make_unique<TKMLDocument>(parent);
    return nullptr;
}

std::unique_ptr<TKMLObject> make_top_level(std::string_view name) {
    if (auto f = make_feature(name, nullptr)) return f;
    std::string n(name);
    // A throwaway multi-geometry lends its factory, so the list of geometry names exists only
    // once.
    TKMLMultiGeometry factory(nullptr);
    if (auto g = factory.CreateGeometry(n)) {
        // The factory made itself the parent and is destroyed on return, so the pointer has to be
        // cleared or it would dangle.
        g->parent = nullptr;
        return g;
    }
    if (xml_name_equal(n, "Link")) return std::make_unique<TKMLLink>(nullptr);
    if (xml_name_equal(n, "Icon")) return std::make_unique<TKMLIcon>(nullptr);
    if (xml_name_equal(n, "Style")) return std::make_unique<TKMLStyle>(nullptr);
    if (xml_name_equal(n, "StyleMap")) return std::make_unique<TKMLStyleMap>(nullptr);
    if (xml_name_equal(n, "Schema")) return std::make_unique<TKMLSchema>(nullptr);
    if (xml_name_equal(n, "Camera")) return std::make_unique<TKMLCamera>(nullptr);
    if (xml_name_equal(n, "LookAt")) return std::make_unique<TKMLLookAt>(nullptr);
    if (xml_name_equal(n, "Region")) return std::make_unique<TKMLRegion>(nullptr);
    return nullptr;
}

}  // namespace

TKMLDocument* TKMLRoot::AddDocument() {
    objects.push_back(std::make_unique<TKMLDocument>(this));
    return static_cast<TKMLDocument*>(objects.back().get());
}

TKMLDocument* TKMLRoot::FirstDocument() const {
    // The root can hold objects of many types, so each is tested by a cast. Null means there is no
    // document at the top level, and GroupRefresher::finish treats that as a failed reload.
    for (const auto& o : objects)
        if (auto* d = dynamic_cast<TKMLDocument*>(o.get())) return d;
    return nullptr;
}

void TKMLRoot::ReadFrom(TXMLObject e) {
    objects.clear();
    for (TXMLObject c : e.child_elements())
        if (auto o = make_top_level(XMLGetNodeName(c))) {
            o->Load(c);
            objects.push_back(std::move(o));
        }
}

void TKMLRoot::WriteTo(TXMLObject e) {
    for (auto& o : objects) o->Save(e);
}

void TKMLRoot::SaveWithNamespace(TXMLObject root_element, const char* kml_namespace) {
    // The root element already exists, so the namespaces are set on it and WriteTo fills it
    // directly; Save would nest another element inside.
    XMLSetAttribute(root_element, "xmlns", kml_namespace);
    XMLSetAttribute(root_element, "xmlns:atom", kAtomNamespace);
    WriteTo(root_element);
}

// Resolves a style reference within one document. Shared styles are searched first, then schemas,
// then the document's direct features, so a style wins when the same id occurs twice. Folders are
// not searched for their contents, and null means no match.
TKMLObject* KMLFindStyle(std::string_view url, TKMLDocument* document) {
    if (url.empty() || !document) return nullptr;
    // Only a leading '#' is removed: "#road" and "road" find the same object, but a reference with
    // a file name before the '#' is compared whole.
    std::string_view id = url.front() == '#' ? url.substr(1) : url;
    std::string want(trim(id));
    for (auto& s : document->doc_styles)
        if (xml_name_equal(s->id, want)) return s.get();
    for (auto& s : document->schemas)
        if (xml_name_equal(s->id, want)) return s.get();
    for (auto& f : document->features)
        if (xml_name_equal(f->id, want)) return f.get();
    return nullptr;
}

// ---- value texts ----

bool KMLBoolToBool(std::string_view text, bool absent_default) {
    std::string_view t = trim(text);
    if (t.empty()) return absent_default;
    // Only "0" and "false" mean false. Any other text, for example "2", counts as true, and empty
    // text gives the caller's default.
    if (t == "0" || xml_name_equal(std::string(t), "false")) return false;
    return true;
}

std::string BoolToKMLBool(bool flag) { return flag ? "1" : "0"; }

long long round_half_even(double v) {
    if (!std::isfinite(v)) return 0;
    // So 2.5 gives 2 and 3.5 gives 4.
    double r = std::nearbyint(v);  // the default rounding mode rounds halves to even
    // The limit lies just under 2 to the power of 63, about 9.223e18. Converting a larger double
    // to long long would be undefined, so such values become 0, as NaN and infinity do.
    if (r > 9.2e18) return 0;
    if (r < -9.2e18) return 0;
    return static_cast<long long>(r);
}

namespace {

bool parse_decimal(std::string_view t, long long& v) {
    if (t.empty()) return false;
    std::string_view s = t;
    // from_chars accepts a minus sign but no plus sign, so the plus is removed by hand.
    if (s.front() == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    // The whole text must be consumed, so "12px" is refused and not read as 12. On failure the
    // caller must not use v.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parse_hex(std::string_view s, unsigned long long& v) {
    // Accepts the prefixes 0x, # and $. The size test leaves a bare "0x" unstripped, and it then
    // fails because the parser stops at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    else if (!s.empty() && (s[0] == '#' || s[0] == '$')) s.remove_prefix(1);
    // Sixteen hex digits fill 64 bits exactly, so a longer text can't be held.
    if (s.empty() || s.size() > 16) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::int32_t clamp32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return std::int32_t(v);
}

}  // namespace

// Decimal is tried first, then hexadecimal, then a float: "12" gives 12, "ff" gives 255 and "2.5"
// gives 2. Text that fits none of them gives 0, and decimals out of range are clamped.
std::int32_t KMLStrToInt(std::string_view text) {
    std::string_view t = trim(text);
    long long d;
    if (parse_decimal(t, d)) return clamp32(d);
    unsigned long long h;
    // Passing through the unsigned type keeps the bit pattern, so "ffffffff" becomes -1 and is not
    // clamped to the maximum.
    if (parse_hex(t, h) && h <= 0xFFFFFFFFull) return std::int32_t(std::uint32_t(h));
    double f;
    if (KMLTryStrToFloat(t, f)) return clamp32(round_half_even(f));
    return 0;
}

// Tries hexadecimal first, the reverse of KMLStrToInt, so "10" is 16 here. Text that isn't
// hexadecimal falls through to the integer reader: "-1" gives 0xFFFFFFFF.
std::uint32_t KMLStrToColor(std::string_view text) {
    std::string_view t = trim(text);
    unsigned long long h;
    if (parse_hex(t, h) && h <= 0xFFFFFFFFull) return std::uint32_t(h);
    return std::uint32_t(KMLStrToInt(t));
}

std::int32_t KMLStrToWidth(std::string_view text) {
    std::string_view t = trim(text);
    unsigned long long h;
    // A text of exactly eight characters is tried as hexadecimal before decimal: "00000010" is 16
    // but "10" is 10. "1.500000" also has eight characters, fails here because of the dot, and
    // ends as the float 1.5, rounded to 2.
    if (t.size() == 8 && parse_hex(t, h)) return clamp32(static_cast<long long>(h));
    long long d;
    if (parse_decimal(t, d)) return clamp32(d);
    double f;
    if (KMLTryStrToFloat(t, f)) return clamp32(round_half_even(f));
    return 0;
}

// Reads the whole trimmed text with a dot as the decimal sign whatever the locale, so "1,5" is
// refused. NaN and infinity are refused too. out may already have been changed when the result is
// false, as with "12abc", so use it only on success.
bool KMLTryStrToFloat(std::string_view text, double& out) {
    std::string_view s = trim(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// Unreadable text gives 0, which can't be told from a real zero; use KMLTryStrToFloat where the
// difference matters.
double KMLStrToFloat(std::string_view text) {
    double v;
    if (KMLTryStrToFloat(text, v)) return v;
    long long d;
    if (parse_decimal(trim(text), d)) return double(d);
    return 0;
}

std::string FloatToKMLStr(double value) {
    if (!std::isfinite(value)) return "0";
    char buf[64];
    // Fifteen significant digits hide the noise of binary fractions, so 0.1 is written as "0.1".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    // to_chars' general form keeps no trailing zeros; an exponent form is
    // written out plainly, as KML readers expect.
    if (s.find('e') != std::string::npos) {
        // For 0.00001 the general form is "1e-05"; this gives "0.000010000000000", and stripping
        // the zeros leaves "0.00001".
        std::snprintf(buf, sizeof buf, "%.15f", value);
        s = buf;
        // Zeros are stripped only after a decimal point, so those of a whole number stay. The
        // point goes too when nothing is left behind it.
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
    }
    // Reached by negative zero and by tiny negative values: -1e-20 becomes "-0.000000000000000"
    // above and is stripped to "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string ColorToKMLColor(std::uint32_t value) {
    char buf[16];
    // Pads to eight digits, so 255 gives "000000ff", which KMLStrToColor reads back as the same
    // value.
    std::snprintf(buf, sizeof buf, "%08x", value);
    return buf;
}

// Returns the last path component, with either slash as separator, but only if it has a dot:
// "images/pin.png" gives "pin.png" and "images/pin" gives an empty string.
std::string KMLFileNameOf(std::string_view path) {
    std::size_t sep = path.find_last_of("/\\");
    std::string_view last = sep == std::string_view::npos ? path : path.substr(sep + 1);
    std::size_t colon = last.find_last_of(':');
    std::size_t dot = last.find_last_of('.');
    // A colon after the last dot, as in a host with a port such as "a.b:80", means the component
    // is not a file name. In "c:pin.png" the colon comes before the dot, so the text is accepted.
    if (dot == std::string_view::npos || (colon != std::string_view::npos && colon > dot)) return {};
    return std::string(last);
}

}  // namespace sketch
