// The KML object model: one class per KML element, each reading itself from an
// XML element and writing itself into one through the XML layer.  Values are
// kept as the texts found in the file; users of the tree convert them with the
// value-text functions at the end of this header.
//
// The model reads more than the layer document uses: holes beyond the first,
// ExtendedData, tracks and the insides of photo overlays are not read at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sketchlayer/xml_document.h"

namespace sketch {

// The two KML namespaces differ only in the host that defines them. SaveWithNamespace takes the
// KML namespace as an argument, so which of the two ends up on the root element is the caller's
// choice at save time.
inline constexpr const char* kKmlNamespaceOwn = "http://earth.google.com/kml/2.2";
inline constexpr const char* kKmlNamespaceOgc = "http://www.opengis.net/kml/2.2";
inline constexpr const char* kAtomNamespace = "http://www.w3.org/2005/Atom";
inline constexpr const char* kXalNamespace = "urn:oasis:names:tc:ciq:xsdschema:xAL:2.0";

// The text children of one class, in write order.
class KmlTexts {
public:
    // items_ keeps the name pointers, not copies of the characters, so every name passed here must
    // outlive the object. String literals, which the classes in this header pass, do.
    KmlTexts(std::initializer_list<const char*> names);
    // Returns a pointer to the stored text, or null when the name is not in this list. Callers
    // rely on the null to go on searching in the base class, so an existing but empty text has to
    // come back as a pointer, not as null.
    std::string* find(std::string_view name);
    void read(TXMLObject e);
    void write(TXMLObject e) const;
    void clear();

private:
    std::vector<std::pair<const char*, std::string>> items_;
};

// Base of the element classes. Ownership runs downwards through unique_ptr members and vectors,
// while each child points back through a raw parent pointer. Copying is deleted, and that also
// rules out implicit moves, because a copied or moved object would leave its children pointing at
// the old parent.
class TKMLObject {
public:
    TKMLObject(TKMLObject* parent, const char* element_name) : parent(parent), element_name(element_name) {}
    virtual ~TKMLObject() = default;
    TKMLObject(const TKMLObject&) = delete;
    TKMLObject& operator=(const TKMLObject&) = delete;

    // Not owned. Null for TKMLRoot, which passes nullptr, so a walk up the tree ends there.
    TKMLObject* parent;
    std::string id;
    // Set per object rather than per class, since one class can stand for several elements:
    // TKMLLink is used as "Link" and, through TKMLIcon, as "Icon".
    std::string element_name;

    virtual void ReadFrom(TXMLObject e) {}
    virtual void WriteTo(TXMLObject e) {}
    // The text child of that name of this class or one of its bases; a name no
    // class declares gives a scratch text.
    std::string& text(std::string_view name);
    // Shares the lookup of the non-const overload and hands the result out as const. An undeclared
    // name is no error here either, so a misspelt name reads as a scratch text instead of failing.
    const std::string& text(std::string_view name) const {
        return const_cast<TKMLObject*>(this)->text(name);
    }

    // Load and Save are not virtual; a class changes what is read or written by overriding
    // ReadFrom and WriteTo. Mind the differing arguments: Save is given the element of the parent,
    // WriteTo the element to fill.
    void Load(TXMLObject e);
    void Save(TXMLObject parent_element);

protected:
    // End of the lookup chain. Overrides search their own list and then call the base version;
    // null from here means that no level declares the name, which is when text() falls back to its
    // scratch text.
    virtual std::string* find_text(std::string_view name) { return nullptr; }

private:
    // One per object, not one per name: two undeclared names asked of the same object share this
    // string, so it is no place to keep a value.
    std::string scratch_;
};

// Not a TKMLObject: it has no parent, id or text list. The owner must set element_name before
// reading or writing, as the TKMLIconStyle constructor does with "hotSpot".
struct TKMLVec2 {
    std::string x, y, xunits, yunits;
    std::string element_name;
    void ReadFrom(TXMLObject owner);
    void WriteTo(TXMLObject owner) const;
};

struct TKMLStyleMapPair {
    std::string key, styleUrl;
};

// Kept as text so that the digits of the file survive a read and write unchanged; use
// KMLTryStrToFloat or KMLStrToFloat to calculate with them.
struct TKMLCoordinate {
    std::string longitude, latitude, altitude;
};

// Gives a class its own text list and links it into the lookup. Base must be the direct base, or
// the lists of the levels in between are skipped. Each level's texts member hides the one below
// it, so ReadFrom and WriteTo must call the base version to cover inherited texts. Example:
// text("color") on a TKMLLineStyle misses in {"width"}, goes on to TKMLColorStyle and is found
// there. The macro ends in public:, so the members after it are public.
#define SKETCH_KML_TEXTS(Base, ...)                                          \
public:                                                                       \
    KmlTexts texts{__VA_ARGS__};                                              \
                                                                              \
protected:                                                                    \
    std::string* find_text(std::string_view n) override {                    \
        if (auto* t = texts.find(n)) return t;                               \
        return Base::find_text(n);                                            \
    }                                                                         \
                                                                              \
public:

class TKMLLink : public TKMLObject {
    SKETCH_KML_TEXTS(TKMLObject, "href", "refreshMode", "refreshInterval", "viewRefreshMode",
                     "viewRefreshTime", "viewBoundScale", "viewFormat", "httpQuery")
    explicit TKMLLink(TKMLObject* parent, const char* name = "Link") : TKMLObject(parent, name) {}
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

// Adds no texts, so lookup, reading and writing are those of TKMLLink; only the element name
// differs.
class TKMLIcon : public TKMLLink {
public:
    explicit TKMLIcon(TKMLObject* parent) : TKMLLink(parent, "Icon") {}
};

// Shared part of the label, line, poly and icon styles. Balloon and list styles do not derive from
// it, so "color" is not a declared text there; they have "bgColor" instead.
class TKMLColorStyle : public TKMLObject {
    SKETCH_KML_TEXTS(TKMLObject, "color", "colorMode")
    TKMLColorStyle(TKMLObject* parent, const char* name) : TKMLObject(parent, name) {}
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

class TKMLLabelStyle : public TKMLColorStyle {
    SKETCH_KML_TEXTS(TKMLColorStyle, "scale", "face", "visible")
    explicit TKMLLabelStyle(TKMLObject* parent) : TKMLColorStyle(parent, "LabelStyle") {}
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

class TKMLLineStyle : public TKMLColorStyle {
    SKETCH_KML_TEXTS(TKMLColorStyle, "width")
    explicit TKMLLineStyle(TKMLObject* parent) : TKMLColorStyle(parent, "LineStyle") {}
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

class TKMLPolyStyle : public TKMLColorStyle {
    SKETCH_KML_TEXTS(TKMLColorStyle, "fill", "outline")
    explicit TKMLPolyStyle(TKMLObject* parent) : TKMLColorStyle(parent, "PolyStyle") {}
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

class TKMLIconStyle : public TKMLColorStyle {
    SKETCH_KML_TEXTS(TKMLColorStyle, "scale", "heading")
    explicit TKMLIconStyle(TKMLObject* parent) : TKMLColorStyle(parent, "IconStyle") { hotSpot.element_name = "hotSpot"; }
    TKMLVec2 hotSpot;
    TKMLIcon* GetIcon();
    // Only looks: null while the style has no icon. The same split between a const accessor and a
    // non-const Get method recurs in TKMLStyle, TKMLPolygon and TKMLNetworkLink, so test the
    // result of the const one.
    TKMLIcon* icon() const { return icon_.get(); }
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLIcon> icon_;
};

// One of its children is itself called "text", so its content is reached as text("text").
class TKMLBalloonStyle : public TKMLObject {
    SKETCH_KML_TEXTS(TKMLObject, "bgColor", "textColor", "text", "displayMode")
    explicit TKMLBalloonStyle(TKMLObject* parent) : TKMLObject(parent, "BalloonStyle") {}
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

// The texts are split into head and tail because state stands between them and belongs to
// ItemIcon. With two lists the text macro does not fit, so find_text is overridden by hand and has
// to know both.
class TKMLListStyle : public TKMLObject {
public:
    explicit TKMLListStyle(TKMLObject* parent) : TKMLObject(parent, "ListStyle") {}
    KmlTexts head{"bgColor", "listItemType"};
    std::string state;  // ItemIcon's state
    KmlTexts tail{"href", "defIndex", "special"};
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

protected:
    std::string* find_text(std::string_view n) override;
};

// Common type that lets styles and style maps share one vector, in document order, in
// TKMLFeature::styles and TKMLDocument::doc_styles.
class TKMLStyleSelector : public TKMLObject {
public:
    using TKMLObject::TKMLObject;
};

class TKMLStyle : public TKMLStyleSelector {
public:
    explicit TKMLStyle(TKMLObject* parent) : TKMLStyleSelector(parent, "Style") {}
    TKMLIconStyle* GetIconStyle();
    TKMLLabelStyle* GetLabelStyle();
    TKMLLineStyle* GetLineStyle();
    TKMLPolyStyle* GetPolyStyle();
    TKMLBalloonStyle* GetBalloonStyle();
    TKMLListStyle* GetListStyle();
    // This and the accessors below give null for a part the style does not have, which differs
    // from a part that is present with empty texts.
    TKMLIconStyle* icon_style() const { return icon_.get(); }
    TKMLLabelStyle* label_style() const { return label_.get(); }
    TKMLLineStyle* line_style() const { return line_.get(); }
    TKMLPolyStyle* poly_style() const { return poly_.get(); }
    TKMLListStyle* list_style() const { return list_.get(); }
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLIconStyle> icon_;
    std::unique_ptr<TKMLLabelStyle> label_;
    std::unique_ptr<TKMLLineStyle> line_;
    std::unique_ptr<TKMLPolyStyle> poly_;
    std::unique_ptr<TKMLBalloonStyle> balloon_;
    std::unique_ptr<TKMLListStyle> list_;
};

class TKMLStyleMap : public TKMLStyleSelector {
public:
    explicit TKMLStyleMap(TKMLObject* parent) : TKMLStyleSelector(parent, "StyleMap") {}
    // normal_pair() points into this vector, so do not keep its result across adding or removing
    // pairs.
    std::vector<TKMLStyleMapPair> pairs;
    // The pair a reader follows: the "normal" one, else the first.
    const TKMLStyleMapPair* normal_pair() const;
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

// Defines a whole class whose content is texts alone. The base is read and written first, which
// fixes the element order: a LatLonAltBox writes north, south, east, west and rotation, then
// minAltitude, maxAltitude and altitudeMode. Base needs a constructor taking parent and name; the
// empty intermediate classes provide it by inheriting constructors. The closing "};" is part of
// the macro, so uses take no semicolon.
#define SKETCH_KML_SIMPLE(Cls, Base, Name, ...)                                    \
    class Cls : public Base {                                                      \
        SKETCH_KML_TEXTS(Base, __VA_ARGS__)                                        \
        explicit Cls(TKMLObject* parent, const char* name = Name) : Base(parent, name) {} \
        void ReadFrom(TXMLObject e) override { Base::ReadFrom(e); texts.read(e); } \
        void WriteTo(TXMLObject e) override { Base::WriteTo(e); texts.write(e); }  \
    };

SKETCH_KML_SIMPLE(TKMLOrientation, TKMLObject, "Orientation", "heading", "tilt", "roll")
SKETCH_KML_SIMPLE(TKMLLocation, TKMLObject, "Location", "longitude", "latitude", "altitude")
SKETCH_KML_SIMPLE(TKMLScale, TKMLObject, "Scale", "x", "y", "z")
class TKMLTimePrimitive : public TKMLObject {
public:
    using TKMLObject::TKMLObject;
};
// Both time classes share a base so that a feature can hold either one in its single time_
// pointer.
SKETCH_KML_SIMPLE(TKMLTimeSpan, TKMLTimePrimitive, "TimeSpan", "begin", "end")
SKETCH_KML_SIMPLE(TKMLTimeStamp, TKMLTimePrimitive, "TimeStamp", "when")
class TKMLAbstractView : public TKMLObject {
public:
    using TKMLObject::TKMLObject;
};
// Camera and LookAt differ in one text: a camera has "roll", a look-at has "range". Code holding a
// TKMLAbstractView must find out which it has first, since text("range") on a camera yields the
// scratch text.
SKETCH_KML_SIMPLE(TKMLCamera, TKMLAbstractView, "Camera", "longitude", "latitude", "altitude", "heading",
                  "tilt", "roll", "altitudeMode")
SKETCH_KML_SIMPLE(TKMLLookAt, TKMLAbstractView, "LookAt", "longitude", "latitude", "altitude", "heading",
                  "tilt", "range", "altitudeMode")
SKETCH_KML_SIMPLE(TKMLLod, TKMLObject, "Lod", "minLodPixels", "maxLodPixels", "minFadeExtent", "maxFadeExtent")
SKETCH_KML_SIMPLE(TKMLLatLonBox, TKMLObject, "LatLonBox", "north", "south", "east", "west", "rotation")
SKETCH_KML_SIMPLE(TKMLLatLonAltBox, TKMLLatLonBox, "LatLonAltBox", "minAltitude", "maxAltitude", "altitudeMode")

class TKMLRegion : public TKMLObject {
public:
    explicit TKMLRegion(TKMLObject* parent) : TKMLObject(parent, "Region") {}
    TKMLLatLonAltBox* GetLatLonAltBox();
    TKMLLod* GetLod();
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLLatLonAltBox> box_;
    std::unique_ptr<TKMLLod> lod_;
};

class TKMLCoordinates : public TKMLObject {
public:
    explicit TKMLCoordinates(TKMLObject* parent) : TKMLObject(parent, "coordinates") {}
    // Gives direct access to the stored vector, so callers edit the points in place; references to
    // single tuples become invalid when it grows.
    std::vector<TKMLCoordinate>& Tuples() { return tuples_; }
    const std::vector<TKMLCoordinate>& Tuples() const { return tuples_; }
    static TKMLCoordinate ParseTuple(std::string_view tuple);
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::vector<TKMLCoordinate> tuples_;
};

class TKMLGeometry : public TKMLObject {
public:
    using TKMLObject::TKMLObject;
};

// Also the base of line strings, rings and polygons, because they share extrude, altitudeMode and
// the coordinate access. A dynamic_cast to TKMLPoint therefore succeeds for those too, and a ring
// also passes as a TKMLLineString. Test for the most derived class first, or use
// TKMLPlaceMark::kind.
class TKMLPoint : public TKMLGeometry {
    SKETCH_KML_TEXTS(TKMLGeometry, "extrude", "altitudeMode")
    explicit TKMLPoint(TKMLObject* parent, const char* name = "Point") : TKMLGeometry(parent, name) {}
    // May return null when there are no coordinates yet. Use NeedCoordinates where a list to fill
    // is required. Both are virtual because a polygon keeps its points in a ring.
    virtual TKMLCoordinates* GetCoordinates() { return coords_.get(); }
    virtual TKMLCoordinates* NeedCoordinates();
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

protected:
    // Hooks for a derived class with elements of its own beyond the shared texts; a plain point
    // adds none. TKMLLineString uses them for tessellate.
    virtual void ReadExtra(TXMLObject e) {}
    virtual void WriteExtra(TXMLObject e) {}
    std::unique_ptr<TKMLCoordinates> coords_;
};

class TKMLLineString : public TKMLPoint {
public:
    explicit TKMLLineString(TKMLObject* parent, const char* name = "LineString") : TKMLPoint(parent, name) {}
    // Held outside the text list, which is why this class needs its own find_text and the two
    // overrides below.
    std::string tessellate;

protected:
    void ReadExtra(TXMLObject e) override { tessellate = XMLReadTextElement(e, "tessellate"); }
    void WriteExtra(TXMLObject e) override { XMLAddTextElement(e, "tessellate", tessellate); }
    std::string* find_text(std::string_view n) override;
};

class TKMLLinearRing : public TKMLLineString {
public:
    explicit TKMLLinearRing(TKMLObject* parent) : TKMLLineString(parent, "LinearRing") {}
    // Rings are written closed: a last point that differs from the first is
    // followed by the first once more.
    void WriteTo(TXMLObject e) override;
};

class TKMLPolygon : public TKMLPoint {
public:
    explicit TKMLPolygon(TKMLObject* parent) : TKMLPoint(parent, "Polygon") {}
    // Declared again here because a polygon derives from TKMLPoint and not from TKMLLineString. It
    // is separate from the tessellate that each of its rings carries.
    std::string tessellate;
    TKMLLinearRing* GetOuterRing();
    TKMLLinearRing* GetInnerRing();
    TKMLLinearRing* outer() const { return outer_.get(); }
    TKMLLinearRing* inner() const { return inner_.get(); }
    // A polygon's coordinates are those of its outer ring, not the inherited coords_. Without an
    // outer ring the result is null, so callers must check. The inner ring's points are reached
    // only through the ring itself.
    TKMLCoordinates* GetCoordinates() override { return outer_ ? outer_->GetCoordinates() : nullptr; }
    // Dereferences GetOuterRing() without a test, so that method must never return null.
    TKMLCoordinates* NeedCoordinates() override { return GetOuterRing()->NeedCoordinates(); }
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLLinearRing> outer_, inner_;
};

class TKMLModel : public TKMLGeometry {
    SKETCH_KML_TEXTS(TKMLGeometry, "altitudeMode")
    explicit TKMLModel(TKMLObject* parent) : TKMLGeometry(parent, "Model") {}
    TKMLLocation* GetLocation();
    TKMLOrientation* GetOrientation();
    TKMLScale* GetScale();
    TKMLLink* GetLink();
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLLocation> location_;
    std::unique_ptr<TKMLOrientation> orientation_;
    std::unique_ptr<TKMLScale> scale_;
    std::unique_ptr<TKMLLink> link_;
};

class TKMLMultiGeometry : public TKMLGeometry {
public:
    explicit TKMLMultiGeometry(TKMLObject* parent) : TKMLGeometry(parent, "MultiGeometry") {}
    // May contain further multi-geometries, since they are TKMLGeometry too; code that walks the
    // list has to recurse.
    std::vector<std::unique_ptr<TKMLGeometry>> geometries;
    void Clear() { geometries.clear(); }
    // Returns an owning pointer, so the new geometry belongs to the caller, who must move it into
    // geometries to make it part of the tree.
    std::unique_ptr<TKMLGeometry> CreateGeometry(std::string_view name);
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

// ---- features (root, containers, placemarks, links, overlays, schemas) ----

class TKMLFeature : public TKMLObject {
    // Only these three are reachable by text() on a plain feature. The members below, such as
    // description and styleUrl, are ordinary fields: text("styleUrl") gives the scratch text, not
    // the field.
    SKETCH_KML_TEXTS(TKMLObject, "name", "visibility", "open")
    using TKMLObject::TKMLObject;
    std::string author_name, link_href;
    std::string address_parts[4];
    std::string address_whole;
    struct {
        std::string PostalCodeNumber, CountryName, LocalityName, DependentLocalityName, ThoroughfareName,
            ThoroughfareNumber;
    } address_details;
    std::string phoneNumber;
    std::string snippet_max_lines, snippet_text;
    std::string description;
    std::string styleUrl;
    std::vector<std::unique_ptr<TKMLStyleSelector>> styles;  // feature styles (not a document's)

    TKMLAbstractView* view() const { return view_.get(); }
    TKMLTimePrimitive* time() const { return time_.get(); }
    // GetCamera and GetLookAt share the one view_ pointer, so a feature holds at most one view.
    // The return type is the common base, and the caller has to tell the two apart. GetTimeSpan
    // and GetTimeStamp share time_ in the same way.
    TKMLAbstractView* GetCamera();
    TKMLAbstractView* GetLookAt();
    TKMLTimePrimitive* GetTimeSpan();
    TKMLTimePrimitive* GetTimeStamp();
    TKMLRegion* GetRegion();
    TKMLStyle* AddStyle();
    TKMLStyleMap* AddStyleMap();

    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

protected:
    virtual void WriteTail(TXMLObject e) {}
    // TKMLDocument answers false because its styles belong in doc_styles; this keeps them from
    // being taken up as feature styles as well.
    virtual bool reads_feature_styles() const { return true; }

private:
    std::unique_ptr<TKMLAbstractView> view_;
    std::unique_ptr<TKMLTimePrimitive> time_;
    std::unique_ptr<TKMLRegion> region_;
};

// Declared ahead because TKMLContainer names these classes before their definitions, which in turn
// derive from TKMLFeature or TKMLContainer.
class TKMLNetworkLink;
class TKMLFolder;
class TKMLPlaceMark;

class TKMLContainer : public TKMLFeature {
    SKETCH_KML_TEXTS(TKMLFeature, "showType")
    using TKMLFeature::TKMLFeature;
    // Owns the children. Each sits behind its own unique_ptr, so a raw pointer to a child stays
    // valid while the vector grows, but not after the child is removed or the container destroyed.
    std::vector<std::unique_ptr<TKMLFeature>> features;
    TKMLFolder* AddFolder();
    TKMLPlaceMark* AddPlacemark();
    TKMLNetworkLink* GetRefresh();
    TKMLNetworkLink* refresh() const { return refresh_.get(); }
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
    // Defined out of line because refresh_ points to TKMLNetworkLink, which is still incomplete
    // here, and unique_ptr needs the complete type to delete it.
    ~TKMLContainer() override;

private:
    // Held apart from features, so code that walks the feature list must look at refresh()
    // separately.
    std::unique_ptr<TKMLNetworkLink> refresh_;
};

class TKMLFolder : public TKMLContainer {
public:
    explicit TKMLFolder(TKMLObject* parent) : TKMLContainer(parent, "Folder") {}
};

class TKMLSchema;

class TKMLDocument : public TKMLContainer {
public:
    explicit TKMLDocument(TKMLObject* parent) : TKMLContainer(parent, "Document") {}
    // Out of line for the same reason as the container's: TKMLSchema is only declared at this
    // point.
    ~TKMLDocument() override;
    std::string mapName;
    std::vector<std::unique_ptr<TKMLStyleSelector>> doc_styles;
    std::vector<std::unique_ptr<TKMLSchema>> schemas;
    TKMLStyle* AddDocStyle();
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

protected:
    void WriteTail(TXMLObject e) override;
    bool reads_feature_styles() const override { return false; }
};

enum class KmlGeometryKind { None = 0, Point, LineString, LinearRing, Polygon, MultiGeometry, Model };

class TKMLPlaceMark : public TKMLFeature {
public:
    explicit TKMLPlaceMark(TKMLObject* parent) : TKMLFeature(parent, "Placemark") {}
    // Must match the class of the object in geometry_, and is None when there is none. As a public
    // field it can be set alone, which would break the match; the Create methods are the way to
    // change both.
    KmlGeometryKind kind = KmlGeometryKind::None;
    TKMLGeometry* geometry() const { return geometry_.get(); }
    TKMLPoint* CreatePoint();
    TKMLLineString* CreateLineString();
    TKMLLinearRing* CreateLinearRing();
    TKMLPolygon* CreatePolygon();
    TKMLMultiGeometry* CreateMultiGeometry();
    TKMLModel* CreateModel();
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    // Takes the class and the kind together, so each Create method is where the two are paired.
    // Its definition has to be visible wherever it is instantiated.
    template <class T>
    T* create(KmlGeometryKind k);
    std::unique_ptr<TKMLGeometry> geometry_;
};

class TKMLNetworkLink : public TKMLFeature {
    SKETCH_KML_TEXTS(TKMLFeature, "refreshVisibility", "flyToView")
    explicit TKMLNetworkLink(TKMLObject* parent) : TKMLFeature(parent, "NetworkLink") {}
    TKMLLink* GetLink();
    TKMLLink* link() const { return link_.get(); }
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLLink> link_;
};

// Lookup passes through every level: on a photo overlay, text("name") misses in {"rotation",
// "shape"} and in {"color", "drawOrder"}, then is found in TKMLFeature's list.
class TKMLOverlay : public TKMLFeature {
    SKETCH_KML_TEXTS(TKMLFeature, "color", "drawOrder")
    using TKMLFeature::TKMLFeature;
    TKMLIcon* GetIcon();
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLIcon> icon_;
};

class TKMLPhotoOverlay : public TKMLOverlay {
    SKETCH_KML_TEXTS(TKMLOverlay, "rotation", "shape")
    explicit TKMLPhotoOverlay(TKMLObject* parent) : TKMLOverlay(parent, "PhotoOverlay") {}
    TKMLPoint* GetPoint();
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLPoint> point_;
};

class TKMLScreenOverlay : public TKMLOverlay {
    SKETCH_KML_TEXTS(TKMLOverlay, "rotation")
    explicit TKMLScreenOverlay(TKMLObject* parent);
    // Each of these needs its element_name set before the first read or write. rotationXY is a
    // vector of its own and separate from the text "rotation".
    TKMLVec2 overlayXY, screenXY, rotationXY, size;
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

// The rotation of a ground overlay belongs to its box: ask GetLatLonBox()->text("rotation"), as
// text("rotation") on the overlay itself finds no such name.
class TKMLGroundOverlay : public TKMLOverlay {
    SKETCH_KML_TEXTS(TKMLOverlay, "altitude", "altitudeMode")
    explicit TKMLGroundOverlay(TKMLObject* parent) : TKMLOverlay(parent, "GroundOverlay") {}
    TKMLLatLonBox* GetLatLonBox();
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;

private:
    std::unique_ptr<TKMLLatLonBox> box_;
};

class TKMLSchemaField : public TKMLObject {
public:
    explicit TKMLSchemaField(TKMLObject* parent) : TKMLObject(parent, "SimpleField") {}
    // Plain fields, and this class has no text list: text("name"), which works on a feature, gives
    // only the scratch text here and on TKMLSchema.
    std::string type, name, displayName;
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

class TKMLSchema : public TKMLObject {
public:
    explicit TKMLSchema(TKMLObject* parent) : TKMLObject(parent, "Schema") {}
    std::string name;
    std::vector<std::unique_ptr<TKMLSchemaField>> fields;
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
};

class TKMLRoot : public TKMLObject {
public:
    TKMLRoot() : TKMLObject(nullptr, "kml") {}
    std::vector<std::unique_ptr<TKMLObject>> objects;
    TKMLDocument* AddDocument();
    // Destroys the entire tree below the root, so raw pointers to documents, features or styles
    // obtained earlier dangle afterwards.
    void Clear() { objects.clear(); }
    // The first Document among the top-level objects, or none.
    TKMLDocument* FirstDocument() const;
    void ReadFrom(TXMLObject e) override;
    void WriteTo(TXMLObject e) override;
    // Declares the KML namespace (and the atom prefix the features write) on
    // the root element, then writes the tree into it.
    void SaveWithNamespace(TXMLObject root_element, const char* kml_namespace);
};

// The style selector or other object a styleUrl names in the document: its
// styles first, then its schemas, then its features; ids compared ignoring case.
TKMLObject* KMLFindStyle(std::string_view style_url, TKMLDocument* document);

// ---- value texts ----
// KML booleans: "0" and "false" are false, "1" and "true" true, an empty text
// the caller's default; any other text counts as true.
bool KMLBoolToBool(std::string_view text, bool absent_default = true);
std::string BoolToKMLBool(bool flag);
// Decimal, else hexadecimal, else a number rounded half to even, else 0.
std::int32_t KMLStrToInt(std::string_view text);
// A colour text: hexadecimal aabbggrr (an optional "#" or "0x" skipped), else
// the KMLStrToInt rules.
std::uint32_t KMLStrToColor(std::string_view text);
// A line width: an 8-digit text is hexadecimal (the form earlier versions
// wrote), any other text decimal (else the KMLStrToInt rules).
std::int32_t KMLStrToWidth(std::string_view text);
// "." as the decimal separator whatever the locale; else a decimal integer; else 0.
double KMLStrToFloat(std::string_view text);
// Reports success separately from the value, which lets a caller tell a genuine 0 from a text that
// is not a number; KMLStrToFloat gives 0 for both.
bool KMLTryStrToFloat(std::string_view text, double& out);
// At most 15 significant digits, trailing zeros removed, "." as separator.
std::string FloatToKMLStr(double value);
// KML puts alpha first and red last: opaque red is ff0000ff and opaque blue is ffff0000, unlike
// the rrggbb order of web colours.
std::string ColorToKMLColor(std::uint32_t value);
// Round half to even, as the KML readers of scales and intervals do.
long long round_half_even(double v);

// The last component of a path when it has an extension ("/" and "\" both separate).
std::string KMLFileNameOf(std::string_view path);
// The extension rule applies to archive entries too: "files/pin.png" gives "pin.png", while a last
// component without an extension does not count as a file name.
inline std::string KMZEntryFileName(std::string_view entry) { return KMLFileNameOf(entry); }

}  // namespace sketch
