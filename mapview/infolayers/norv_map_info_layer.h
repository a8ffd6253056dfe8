// NorvMapInfoLayer: the map information layer over one data layer of the
// map (its base layer; in the program only the buildings, "UMLRHOUS").  At
// the positions of base-layer objects that information blocks have marked
// it draws the blocks' icons around the object, each in one of nine places
// (the centre and eight compass directions) and tied to the object by a
// small arrow; when more blocks mark an object than there are places, the
// last place shows a group icon whose menu lists the others.  A click on an
// icon identifies the object underneath, its callout showing the block's own
// tab first.  Every block is also an item of the legend tree, whose check
// box shows and hides it.
//
// Blocks come from plug-ins (their placement codes must lie between
// "1000PluginLayer:" and "9000MapInfoLayer:") and from the program's own
// directories (registered as trusted, with any placement code).  Each block
// gets a key: the registration counter, with bit 31 set for a trusted
// block; trusted blocks take the first places and are painted on top.
//
// The layer belongs to the map project it was added to.  It lives on the
// window's thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/map_info.h"
#include "map/project/base_layer.h"
#include "mapview/infolayers/legend_item.h"
#include "mapview/infolayers/map_info_layer_data_storage.h"
#include "platform/image/picture.h"

namespace NorvMap {

class InfoLayerContext;
class MapInfoLayerDataTree;
class MapInfoLayerPopupMenu;
class MapInfoLayerFillerCOMObject;
class MapInfoLayerCOMObject;
class PictureBitmap;

// Places of a marker around its object: 0 on the object, then south-east,
// south, south-west, west, north-west, north, north-east, east.
enum MarkerDirection : int {
    kMarkerCentre = 0,
    kMarkerSouthEast = 1,
    kMarkerSouth = 2,
    kMarkerSouthWest = 3,
    kMarkerWest = 4,
    kMarkerNorthWest = 5,
    kMarkerNorth = 6,
    kMarkerNorthEast = 7,
    kMarkerEast = 8,
};

// The directions of the places for n visible blocks at one position
// (n from 1 to 9; 9 stands for more), place 1 first.
const std::vector<int>& MarkerLayout(int n);

// The key of the group icon in drawn markers.
constexpr int32_t kGroupMarkerKey = -1;
// Most places around one position.
constexpr int kMarkerPlaces = 9;

struct DrawnMarker {
    RECT rect{0, 0, 0, 0};  // device rectangle of the icon
    int32_t key = 0;        // the block's key, kGroupMarkerKey for the group icon
    int32_t x = 0, y = 0;   // map position of the object
};

class NorvMapInfoLayer : public VLBaseObjLayerImpl, public ILegendItemCallback {
public:
    // Names the layer "Информационный слой для слоя " + the base layer's
    // table and gives it the project's next free layer id; the caller adds
    // it to the project.
    NorvMapInfoLayer(InfoLayerContext* context, IVLMapProject* project, IVLMapLayer* base);
    ~NorvMapInfoLayer() override;

    // Throws std::runtime_error "invalid MapInfoLayerBlock" (the block lacks
    // IControlAppearance or IControlPlacement), "Invalid placement code" (an
    // untrusted block outside the plug-in range), the legend tree's errors,
    // and "block registration failed" when its filler, controller or record
    // cannot be set up (everything done for it is undone first).
    void RegisterBlock(NorvCore::IMapInfoLayerBlock* block, bool trusted);
    // Nothing for a block that is not registered.
    void UnregisterBlock(NorvCore::IMapInfoLayerBlock* block);

    const std::u16string& Tag() const { return tag_; }             // "Norv_Info_" + table
    const std::u16string& OrderKey() const { return order_key_; }  // "9000MapInfoLayer:" + table
    IVLMapLayer* BaseLayer() const { return base_; }
    std::shared_ptr<MapInfoLayerDataStorage> GetDataStorage() const { return storage_; }

    // The index of the block of a key in registration order, or -2.
    int IndexOfBlock(int32_t key) const;
    // The block of a key (borrowed), or null.
    NorvCore::IMapInfoLayerBlock* BlockByKey(int32_t key) const;
    size_t BlockCount() const { return blocks_.size(); }
    // The key of a registered block, 0 when it is not registered.
    int32_t KeyOfBlock(IUnknown* block) const;
    // Shown and visible at the last drawing: the one test by which both the
    // drawing and the group icon's menu count a block at a position.
    bool IsBlockPlaced(int32_t key) const;

    // Selects the object and opens its callout with the block's controller
    // preferred, anchored near the last group-icon click.  True when done.
    bool ShowBlockCallout(int32_t key, int32_t feature_id);

    // The markers of the map window for its screen, in drawing order: laid
    // out as the last drawing on the window placed them (a printed page
    // leaves them as they are).  The hit test walks them.
    const std::vector<DrawnMarker>& GetDrawnMarkers(IVLScreen* screen);
    // The keys of a position's blocks that its group icon's menu lists.
    const std::vector<int32_t>& CollectOverflowKeys(GeoPoint position);
    const std::shared_ptr<MapInfoLayerPopupMenu>& GetOverflowMenu() const { return overflow_menu_; }
    POINT GetSavedClickPoint() const { return saved_click_; }

    // The public object of the layer (IMapInfoLayer and the trusted
    // registration), made on the first call; one reference for the caller.
    NorvCore::IMapInfoLayer* GetCOMObject();

    // Engine layer operations of their own.
    void Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) override;
    int DrawHighlighted(const GeoObject*, IVLScreen*, int, bool) override { return 0; }
    int HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results, int capacity,
                int start, bool outline, bool first_hit) override;
    bool AreTitlesVisibleAtScale(int32_t, int32_t, int, bool) override { return false; }
    bool HasSymbol(int kind) const override { return kind == kSymbolPoint; }
    int32_t GetSymbol(int) const override { return 0; }
    bool DrawsAfterTitles() const override { return false; }
    bool ReportsItsReach() const override { return true; }
    bool HasLabels() const override { return false; }
    bool IsSelectable() const override { return false; }

    // The layer's own visibility (the engine's), beside the legend's below.
    using VLBaseObjLayerImpl::SetVisible;
    // The legend's check boxes (the key is the block's identity).
    void SetVisible(LegendKey key, bool visible) override { SetBlockVisible(key, visible); }
    bool IsVisible(LegendKey key) override { return IsBlockVisible(key); }
    void SetBlockVisible(LegendKey key, bool visible);
    bool IsBlockVisible(LegendKey key) const;

    // Draws one icon at a device point in a direction on a device of a
    // drawing mode (screen 0, printer 2); the icon's rectangle.
    RECT DrawMarker(HDC dc, int mode, const std::shared_ptr<const imaging::picture>& icon, POINT p,
                    int direction);

private:
    struct InfoBlockRecord {
        NorvCore::IMapInfoLayerBlockPtr block;
        NorvCore::IMapInfoControllerPtr controller;
        NorvCore::IMapInfoControllersPtr controllers;  // where the controller was added
        _com_ptr_t<IUnknown> icon;
        std::shared_ptr<const imaging::picture> picture;  // the icon nearest to 16 x 16
        LegendItemPtr legend_item;
        MapInfoLayerFillerCOMObject* filler = nullptr;  // held
        LegendKey identity = 0;
        bool shown = true;
        bool visible_now = true;
        int32_t key = 0;
    };
    struct DeferredMarker {
        POINT p;
        int32_t x, y;
        int direction;
    };
    struct IconSlot {
        std::unique_ptr<PictureBitmap> bitmap;
        bool used = false;
    };

    const InfoBlockRecord* record_of(int32_t key) const;
    InfoBlockRecord* record_of_identity(LegendKey identity);
    const InfoBlockRecord* record_of_identity(LegendKey identity) const;
    void update_visibility(int32_t scale, int mode);
    struct device_scale;
    // Lays out the markers of the positions in an area (painting those that
    // meet the paint box, when given), trusted blocks' last.
    void lay_out_all(IVLScreen* screen, HDC dc, int mode, const device_scale& s,
                     const GeoRect& area, const RECT* paint_box, std::vector<DrawnMarker>& drawn);
    void lay_out(IVLScreen* screen, HDC dc, int mode, const device_scale& s,
                 const StoredPosition& position, const RECT* paint_box,
                 std::vector<DrawnMarker>& drawn);
    RECT marker_rect(const device_scale& s, int mode,
                     const std::shared_ptr<const imaging::picture>& icon, POINT p, int direction,
                     POINT* centre, int* radius) const;
    RECT paint_marker(HDC dc, int mode, const device_scale& s,
                      const std::shared_ptr<const imaging::picture>& icon, POINT p, int direction);
    void paint_icon(HDC dc, int mode, const std::shared_ptr<const imaging::picture>& icon,
                    const RECT& r);
    void draw_screen_arrow(HDC dc, POINT p, int direction);
    void draw_print_arrow(HDC dc, int direction, POINT p, int r, int b, int c);
    void open_overflow_menu(const DrawnMarker& marker, POINT device_point);
    void release_record(InfoBlockRecord& record, bool remove_legend_item);
    void redraw();
    std::shared_ptr<MapInfoLayerDataTree> tree() const { return tree_.lock(); }

    InfoLayerContext* context_;
    IVLMapLayer* base_;
    int32_t block_counter_ = 0;
    std::shared_ptr<const imaging::picture> group_icon_;
    std::shared_ptr<MapInfoLayerDataStorage> storage_;
    std::u16string tag_;
    std::u16string order_key_;
    std::vector<DrawnMarker> drawn_;
    bool markers_stale_ = true;
    IVLScreen* markers_screen_ = nullptr;
    int32_t screen_scale_ = 0;  // of the last drawing on the window
    int flags_mode_ = 0;        // the drawing mode the visible-now flags were made for
    std::vector<InfoBlockRecord> blocks_;
    std::unordered_map<int32_t, size_t> index_;  // key -> index in blocks_
    std::shared_ptr<MapInfoLayerPopupMenu> overflow_menu_;
    std::vector<int32_t> overflow_keys_;
    std::shared_ptr<const imaging::picture> arrows_[8];
    bool arrows_loaded_ = false;
    POINT saved_click_{0, 0};
    std::map<int32_t, std::vector<DeferredMarker>> deferred_;
    std::weak_ptr<MapInfoLayerDataTree> tree_;
    MapInfoLayerCOMObject* wrapper_ = nullptr;  // held; detached when the layer goes
    // The layer as its menu's actions reach it (cleared when it goes).
    std::shared_ptr<NorvMapInfoLayer*> link_;
    // Pictures made ready for drawing; those a drawing did not use go.
    std::map<const imaging::picture*, IconSlot> icon_bitmaps_;
};

// The information layer of a data layer of the context's map: the one the
// project holds, or, with create, a new one added to the project.  Only the
// buildings layer ("UMLRHOUS") has one: any other layer throws
// std::invalid_argument "no information layer for this layer".  Null when
// there is none and create is not set, or the context has no map.
NorvMapInfoLayer* MapInfoLayerOf(InfoLayerContext& context, IVLMapLayer* base, bool create);
// The information layer of the map's buildings layer (null when the map has
// none, or there is no information layer yet and create is not set).
NorvMapInfoLayer* BuildingsInfoLayer(InfoLayerContext& context, bool create);

}  // namespace NorvMap
