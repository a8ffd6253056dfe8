// The plug-in's map side over the host's object model: the map wrapper
// (coordinate conversions, redraws), the visibility rule of layers, the shape
// styles that make the host's symbols, the shapes, the shape cursor the host
// enumerates and the shape layers the host draws.  This file sees the host
// only through the SDK's headers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "api/sdk/norv_core.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

namespace sketch_map {

// UTF-8 to a new BSTR (null when out of memory) and a BSTR to UTF-8.
BSTR bstr_of_utf8(const std::string& text);
std::string utf8_of_bstr(BSTR text);

// Rectangles are minimum x, minimum y, maximum x, maximum y.
struct Bounds {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};
// The box of (x, y) pairs; four zeros for none.
Bounds BoundsOfPoints(const std::vector<double>& xy);
// On each axis the distance between the centres is less than the sum of the
// half-sizes (strictly); false for a null rectangle.
bool RectIntersects(const Bounds& bounds, NorvCore::IMapRect* rect);

// The host's map with its device and factory.
class TVLMap {
public:
    TVLMap(NorvCore::IMap* map, NorvCore::INorvObjectFactory* factory);
    NorvCore::IMap* map() const { return map_; }
    NorvCore::IMapDevice* device() const { return device_; }
    NorvCore::INorvObjectFactory* factory() const { return factory_; }
    HRESULT Invalidate(bool force);
    // Degrees to map units and back through the city's geographic
    // transformation; a map without one fails and leaves the out values.
    HRESULT GeoToMap(double lon, double lat, double& x, double& y);
    HRESULT MapToGeo(double x, double y, double& lon, double& lat);
    // A device length in map units at the window's current scale.
    HRESULT DeviceToMapMeasure(int32_t pixels, double& length);
    // The building of an address through the host's building query: each
    // non-empty text a criterion ("city", "street", "number"), the first row
    // as a feature.  S_FALSE and null when there is none.
    HRESULT FindBuilding(const std::string& city, const std::string& street, const std::string& number,
                         _com_ptr_t<NorvCore::IFeature>& feature);

private:
    NorvCore::IMapCoordinateTransformationGeo* geo();
    _com_ptr_t<NorvCore::IMap> map_;
    _com_ptr_t<NorvCore::IMapDevice> device_;
    _com_ptr_t<NorvCore::INorvObjectFactory> factory_;
    _com_ptr_t<NorvCore::IMapCoordinateTransformationGeo> geo_;
    _com_ptr_t<NorvCore::IMapPoint> scratch_;
    bool geo_tried_ = false;
};

// Where and at which scales a layer shows.  Both limits are inclusive.
struct TVLMapVisibility {
    bool in_window = true, in_overview = false, in_printer = false;
    int32_t min_scale = 0, max_scale = 0;
    bool visible = true;
    bool Check(int32_t scale, NorvCore::DeviceType type) const;
};

// A drawing style that makes one host symbol.
class TVLShapeStyle {
public:
    explicit TVLShapeStyle(NorvCore::ComponentDimension dimension) : dimension_(dimension) {}
    virtual ~TVLShapeStyle() = default;
    NorvCore::ComponentDimension dimension() const { return dimension_; }
    // The symbol made last; null before, or when the host refused it.
    NorvCore::ISymbol* GetSymbol() const { return symbol_; }
    virtual HRESULT CreateSymbol(NorvCore::INorvObjectFactory* factory) = 0;
    // The map rectangle a shape with these points covers.
    virtual Bounds GetBounds(TVLMap* map, const std::vector<double>& xy) const { return BoundsOfPoints(xy); }

protected:
    NorvCore::ComponentDimension dimension_;
    _com_ptr_t<NorvCore::ISymbol> symbol_;
};

// A point's icon: the picture's bytes become one host raster.
class TVLShapeStylePoint : public TVLShapeStyle {
public:
    TVLShapeStylePoint(std::vector<std::uint8_t> picture, double hot_x, double hot_y, double scale = 1.0)
        : TVLShapeStyle(NorvCore::ComponentDimensionPoint), picture_(std::move(picture)),
          hot_x_(hot_x), hot_y_(hot_y), scale_(scale) {}
    HRESULT CreateSymbol(NorvCore::INorvObjectFactory* factory) override;
    Bounds GetBounds(TVLMap* map, const std::vector<double>& xy) const override;
    NorvCore::IRaster* raster() const { return raster_; }
    static int RastersMade();  // rasters made by every point style so far

private:
    std::vector<std::uint8_t> picture_;
    double hot_x_, hot_y_, scale_;
    _com_ptr_t<NorvCore::IRaster> raster_;
};

class TVLShapeStyleLine : public TVLShapeStyle {
public:
    TVLShapeStyleLine(NorvCore::SimpleLineStyle style, int32_t width, uint32_t color)
        : TVLShapeStyle(NorvCore::ComponentDimensionLine), style_(style), width_(width), color_(color) {}
    HRESULT CreateSymbol(NorvCore::INorvObjectFactory* factory) override;
    // The width in millimetres the host takes: pixels at 96 per inch.
    static double WidthInMillimetres(int32_t pixels) { return pixels * 25.4 / 96.0; }

private:
    NorvCore::SimpleLineStyle style_;
    int32_t width_;
    uint32_t color_;
};

class TVLShapeStylePolygon : public TVLShapeStyle {
public:
    TVLShapeStylePolygon(NorvCore::SimpleFillStyle style, uint32_t fg, uint32_t bg, TVLShapeStyleLine outline)
        : TVLShapeStyle(NorvCore::ComponentDimensionPolygon), style_(style), fg_(fg), bg_(bg),
          outline_(std::move(outline)) {}
    HRESULT CreateSymbol(NorvCore::INorvObjectFactory* factory) override;

private:
    NorvCore::SimpleFillStyle style_;
    uint32_t fg_, bg_;
    TVLShapeStyleLine outline_;
};

// The label text's font and colour: an object-model font of the face and
// size (points), normal weight, and the host's text symbol made with it.
class TVLShapeStyleText : public TVLShapeStyle {
public:
    TVLShapeStyleText(std::string face, int size, uint32_t color)
        : TVLShapeStyle(NorvCore::ComponentDimensionText), face_(std::move(face)), size_(size), color_(color) {}
    HRESULT CreateSymbol(NorvCore::INorvObjectFactory* factory) override;

private:
    std::string face_;
    int size_;
    uint32_t color_;
};

// Whether two host objects are the same data row: both null or the same
// object, or rows of one type (letter case aside) with one index.
bool SameDataRow(IUnknown* a, IUnknown* b);

// One shape as the host sees it.
struct TVLShape {
    bool visible = true;
    NorvCore::ComponentDimension dimension = NorvCore::ComponentDimensionPoint;
    int32_t id = 0;
    std::vector<double> points;  // x, y pairs in map units
    bool show_label = false;
    std::string label;
    // Where the label goes (null: beside the shape, as the host places it)
    // and what draws it.
    _com_ptr_t<NorvCore::IMapPoint> label_anchor;
    _com_ptr_t<NorvCore::ITextSymbol> text_symbol;
    _com_ptr_t<NorvCore::ISymbol> symbol;
    Bounds bounds;
    // Called when the host asks for the shape's information (a click on it).
    std::function<void()> on_info_request;
};

// The styles of one map, shared by every shape drawn alike: 10,000 points
// with one icon make one raster and one marker symbol.
class StyleCache {
public:
    explicit StyleCache(TVLMap* map) : map_(map) {}
    // A point's style for the icon file (the default pin when it cannot be
    // read) and hot spot.
    TVLShapeStyle* Point(const std::string& icon_path, double hot_x, double hot_y);
    TVLShapeStyle* Line(int32_t width, uint32_t color);
    // fill_type: 0 outline only, 1 filled with outline, 2 filled only.
    TVLShapeStyle* Polygon(int32_t width, uint32_t line_color, uint32_t fill_color, int fill_type);
    // A label's text style.
    TVLShapeStyle* Text(const std::string& face, int size, uint32_t color);
    std::size_t size() const { return styles_.size(); }

private:
    TVLShapeStyle* keep(const std::string& key, std::unique_ptr<TVLShapeStyle> style);
    TVLMap* map_;
    std::map<std::string, std::unique_ptr<TVLShapeStyle>> styles_;
    std::map<std::string, std::vector<std::uint8_t>> pictures_;
};

// The default pin (a PNG), drawn when a point's icon cannot be read.
const std::vector<std::uint8_t>& DefaultPinPicture();

class TVLStdShapeLayer;

// The enumerator the host walks after a query of a standard layer.
class TVLPluginShapeCursor : public com_object<TVLPluginShapeCursor, NorvCore::IPluginShapeCursor> {
public:
    explicit TVLPluginShapeCursor(TVLStdShapeLayer* layer) : layer_(layer) {}
    void Detach() { layer_ = nullptr; current_ = nullptr; }
    void SetCurrent(TVLShape* shape) { current_ = shape; }
    HRESULT Next(NorvCore::IShapeFill* fill, VARIANT_BOOL* ok) override;
    HRESULT get_ShapeInfo(BSTR* out) override;
    HRESULT get_Label(BSTR* out) override;
    HRESULT get_LabelAnchor(NorvCore::IMapPoint** out) override;
    HRESULT get_TextSymbol(NorvCore::ITextSymbol** out) override;
    HRESULT get_MarkerSymbol(NorvCore::IMarkerSymbol** out) override;
    HRESULT get_LineSymbol(NorvCore::ILineSymbol** out) override;
    HRESULT get_FillSymbol(NorvCore::IFillSymbol** out) override;

private:
    template <class I>
    HRESULT symbol_as(I** out);
    TVLStdShapeLayer* layer_;
    TVLShape* current_ = nullptr;
};

// A plug-in layer of the map that keeps its shapes itself.  The host tells
// layers apart by their tags and orders them by their placement codes.
class TVLStdShapeLayer
    : public com_object<TVLStdShapeLayer, NorvCore::ILayer, NorvCore::IPluginShapeLayer,
                        NorvCore::IControlAppearance, NorvCore::IControlPlacement> {
public:
    TVLStdShapeLayer(std::string tag, std::string caption, std::string description, std::string placement);
    ~TVLStdShapeLayer() override;

    TVLMapVisibility visibility, label_visibility;
    bool visible_state = true;

    HRESULT AddToMap(NorvCore::IMap* map);
    void RemoveFromMap();
    // Identifiers are 1, 2, 3, ... in order of addition, never reused.
    void AddShape(TVLShape* shape);
    void RemoveShape(TVLShape* shape);
    std::size_t ShapeCount() const { return shapes_.size(); }
    // Forgets every shape (their owner is about to free them).
    void ClearShapes() {
        shapes_.clear();
        results_.clear();
        position_ = 0;
        cursor_->SetCurrent(nullptr);
    }
    // The cursor's next shape of the last query; null at its end.
    TVLShape* NextResult();

    // ILayer
    HRESULT get_VisibleState(VARIANT_BOOL* out) override;
    HRESULT put_VisibleState(VARIANT_BOOL value) override;
    HRESULT CheckVisible(int32_t scale, NorvCore::DeviceType type, VARIANT_BOOL* out) override;
    // IPluginShapeLayer
    HRESULT CheckLabelVisible(int32_t scale, NorvCore::DeviceType type, VARIANT_BOOL* out) override;
    HRESULT get_Selectable(VARIANT_BOOL* out) override;
    HRESULT get_ScalableSymbol(VARIANT_BOOL* out) override;
    HRESULT get_ReferenceScale(int32_t* out) override;
    HRESULT QueryShapes(NorvCore::IMapRect* rect, NorvCore::IPluginShapeCursor** out) override;
    HRESULT QueryShapeById(int32_t id, NorvCore::IPluginShapeCursor** out) override;
    // IControlAppearance
    HRESULT get_Tag(BSTR* out) override;
    HRESULT get_Caption(BSTR* out) override;
    HRESULT get_Description(BSTR* out) override;
    HRESULT get_Icon(IUnknown** out) override;
    // IControlPlacement
    HRESULT get_PlacementCode(BSTR* out) override;

private:
    std::string tag_, caption_, description_, placement_;
    std::vector<TVLShape*> shapes_;
    std::vector<TVLShape*> results_;
    std::size_t position_ = 0;
    int32_t last_id_ = 0;
    TVLPluginShapeCursor* cursor_;  // one reference
    _com_ptr_t<NorvCore::IMap> map_;
    _com_ptr_t<NorvCore::ILayerCollection> layers_;
};

// The callout-tab controller the host asks about clicked features: whether
// a feature is its own, the tab's title and text, and the tab's link
// actions.  Handlers are plain functions; what they throw is swallowed.
class TVLMapInfoController : public com_object<TVLMapInfoController, NorvCore::IMapInfoController> {
public:
    std::string default_title, default_text;
    // Unhandled actions go to the opener (which opens only web and mail
    // addresses) when set.
    bool use_shell_actions = false;
    std::function<bool(NorvCore::IFeature*)> on_check;  // unset: E_NOTIMPL
    std::function<void(NorvCore::IFeature*, NorvCore::ICalloutTab*)> on_fill;
    std::function<bool(NorvCore::ICalloutTab*, const std::string&)> on_action;  // true: handled
    std::function<void(const std::string&)> shell_open;

    HRESULT AddToMap(NorvCore::IMap* map);
    void RemoveFromMap();
    // Drops every handler (their owner is about to go).
    void ClearEvents();

    HRESULT Check(NorvCore::IFeature* feature, VARIANT_BOOL* ok) override;
    HRESULT get_Title(BSTR* out) override;
    HRESULT Fill(NorvCore::IFeature* feature, NorvCore::ICalloutTab* tab) override;
    HRESULT OnTabAction(NorvCore::ICalloutTab* tab, BSTR action) override;

private:
    _com_ptr_t<NorvCore::IMap> map_;
};

// A block of the information layer of the host's buildings: the buildings
// it is given carry its icon on the map, and a click on them opens a callout
// whose tab the block's own controller fills (the block's caption as the
// title, its text).  The host finds the block's controller itself when the
// block is registered.
class TVLMapInfoLayerBlockEx
    : public com_object<TVLMapInfoLayerBlockEx, NorvCore::IMapInfoLayerBlockProp, NorvCore::IMapInfoLayerBlock,
                        NorvCore::IControlAppearance, NorvCore::IControlPlacement> {
public:
    TVLMapInfoLayerBlockEx(std::string tag, std::string caption, std::string placement);
    ~TVLMapInfoLayerBlockEx() override;

    TVLMapVisibility visibility;
    bool visible_state = true;
    // The tab's text (HTML); an empty one goes as one U+0000.
    std::string info_text;
    _com_ptr_t<NorvCore::IRaster> icon;
    // Whether a feature the host asks about is the block's (unset: none is).
    std::function<bool(NorvCore::IFeature*)> on_check;
    std::function<bool(NorvCore::ICalloutTab*, const std::string&)> on_action;
    TVLMapInfoController* Controller() const { return controller_; }

    // The buildings' information layer of a map ("Norv_Map_UMLRHOUS"); null
    // when the map has none.
    static _com_ptr_t<NorvCore::IMapInfoLayer> FindBuildingsInfoLayer(NorvCore::IMap* map);
    // Registers the block there (undoing an earlier registration first);
    // S_FALSE when the map has no such layer.
    HRESULT Register(NorvCore::IMap* map);
    // Takes the block's buildings off the map and the block off the layer.
    void Unregister();
    bool Registered() const { return map_.GetInterfacePtr() != nullptr; }
    // Marks a building with the block (nothing before registration).
    HRESULT AddFeature(NorvCore::IFeature* feature);
    // Drops the handlers, the inner controller's too.
    void ClearEvents();

    // IMapInfoLayerBlockProp
    HRESULT CheckVisible(int32_t scale, NorvCore::DeviceType type, VARIANT_BOOL* out) override;
    // IMapInfoLayerBlock
    HRESULT SetFiller(NorvCore::IMapInfoLayerFiller* filler) override;
    HRESULT get_MapInfoController(NorvCore::IMapInfoController** out) override;
    HRESULT get_VisibleState(VARIANT_BOOL* out) override;
    HRESULT put_VisibleState(VARIANT_BOOL value) override;
    // IControlAppearance
    HRESULT get_Tag(BSTR* out) override;
    HRESULT get_Caption(BSTR* out) override;
    HRESULT get_Description(BSTR* out) override;
    HRESULT get_Icon(IUnknown** out) override;
    // IControlPlacement
    HRESULT get_PlacementCode(BSTR* out) override;

private:
    std::string tag_, caption_, placement_;
    TVLMapInfoController* controller_;  // one reference
    _com_ptr_t<NorvCore::IMap> map_;
    _com_ptr_t<NorvCore::IMapInfoLayerFiller> filler_;
};

// A new GUID in text form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGuidText();

}  // namespace sketch_map
