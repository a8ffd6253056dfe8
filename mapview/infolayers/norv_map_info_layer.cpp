/*
 * Keeps a record for each registered information block and turns the keys stored at map positions
 * into icons around objects, for the window and for printers. Registration gives a block a key, a
 * legend item and a filler tied to the shared position storage. Draw first refreshes the
 * visibility flags, then queries the storage near the painted part, lays out the markers and
 * paints them. It only marks the window's marker list stale; the hit test has that list rebuilt on
 * demand with the same layout code, so clicks agree with what was painted. Both passes count a
 * block through IsBlockPlaced, so the flags must belong to the right drawing mode before any
 * layout starts.
 */
#include "mapview/infolayers/norv_map_info_layer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "api/commands.h"
#include "api/raster_objects.h"
#include "map/layers/map_project.h"
#include "map/layers/selection.h"
#include "map/screen/screen.h"
#include "map/view/listener.h"
#include "map/view/map_view.h"
#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/info_layer_resources.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/infolayers/map_info_layer_objects.h"
#include "mapview/infolayers/overflow_menu.h"
#include "mapview/infolayers/picture_blit.h"
#include "platform/gdi/gdi.h"
#include "ui/commands/placement_code.h"
#include "util/ansi.h"
#include "util/resource_string.h"

namespace NorvMap {

namespace {

constexpr uint32_t kLayerNameText = 366;  // "Информационный слой для слоя "
constexpr int kIconSize = 16;
// Setting this bit makes a key negative, so a test for key < 0 is the test for a trusted block.
// The third registration gives 3 untrusted and -2147483645 trusted.
constexpr int32_t kTrustedBit = INT32_MIN;  // bit 31
// How far a marker reaches beyond its object, in screen pixels: the icons'
// offsets (24), half an icon (8) and the arrows.
constexpr int kMarkerReach = 40;

// Row n holds exactly n directions, since lay_out indexes it by place up to n - 1. With three
// blocks the row {0, 6, 2} puts the first on the object, the second north and the third south. The
// values index the offset tables below, and the arrow tables after subtracting 1.
const std::vector<int> kLayouts[kMarkerPlaces + 1] = {
    {},
    {0},
    {0, 6},
    {0, 6, 2},
    {0, 6, 1, 3},
    {0, 7, 1, 3, 5},
    {0, 7, 1, 3, 5, 6},
    {0, 7, 1, 3, 5, 6, 2},
    {0, 7, 1, 3, 5, 6, 2, 4},
    {0, 7, 1, 3, 5, 6, 2, 4, 8},
};

// Icon centres on screens, the y value subtracted.
constexpr int kScreenOffset[9][2] = {{0, 0},    {18, -18}, {0, -24}, {-18, -18}, {-24, 0},
                                     {-18, 18}, {0, 24},   {18, 18}, {24, 0}};
// Directions of the icon centres on printers.
constexpr double kPrintCx[9] = {0, 0.7071, 0, -0.7071, -1, -0.7071, 0, 0.7071, 1};
// The y axis points up here, so marker_rect negates it: south has -1 and ends below the object.
// Both tables must keep the direction order of kScreenOffset.
constexpr double kPrintCy[9] = {0, -0.7071, -1, -0.7071, 0, 0.7071, 1, 0.7071, 0};
// The printed arrow's seven points in hundredths of a millimetre: five
// around the head anchor, two at the tail anchor.
constexpr int kPrintArrow[8][7][2] = {
    {{-53, -88}, {-35, -106}, {0, 0}, {-106, -35}, {-88, -53}, {-17, 17}, {17, -17}},
    {{-25, -100}, {-50, -100}, {0, 0}, {50, -100}, {25, -100}, {25, 0}, {-25, 0}},
    {{53, -88}, {35, -106}, {0, 0}, {106, -35}, {88, -53}, {17, 17}, {-17, -17}},
    {{100, -25}, {100, -50}, {0, 0}, {100, 50}, {100, 25}, {0, 25}, {0, -25}},
    {{53, 88}, {35, 106}, {0, 0}, {106, 35}, {88, 53}, {17, -17}, {-17, 17}},
    {{25, 100}, {50, 100}, {0, 0}, {-50, 100}, {-25, 100}, {-25, 0}, {25, 0}},
    {{-53, 88}, {-35, 106}, {0, 0}, {-106, 35}, {-88, 53}, {-17, -17}, {17, 17}},
    {{-100, 25}, {-100, 50}, {0, 0}, {-100, -50}, {-100, -25}, {0, -25}, {0, 25}},
};

// a * b / c rounded to the nearest, as Win32's MulDiv; 0 for c = 0.
int mul_div(int a, int b, int c) {
    if (c == 0) return 0;
    // The product is taken in 64 bits because two large ints would overflow in 32.
    int64_t n = int64_t(a) * b;
    // Half the divisor is added to the magnitude before dividing, so halves round away from zero
    // on both sides. For mul_div(-25, 600, 2540) the magnitude is (15000 + 1270) / 2540 = 6, and
    // the result is -6.
    int64_t h = (c < 0 ? -int64_t(c) : int64_t(c)) / 2;
    int64_t q = (n < 0) == (c < 0) ? (std::abs(n) + h) / std::abs(int64_t(c))
                                   : -((std::abs(n) + h) / std::abs(int64_t(c)));
    return static_cast<int>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The resolution of the screen the pixel lengths are given for.
void screen_resolution(int* x, int* y) {
    // Asked once and kept for the life of the process; a non-zero rx marks the values as known.
    static int rx = 0, ry = 0;
    if (!rx) {
        HDC dc = CreateCompatibleDC(nullptr);
        rx = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
        ry = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) DeleteDC(dc);
        // A zero resolution would make later divisions useless and would keep rx looking unset, so
        // 96 takes its place.
        if (rx <= 0) rx = 96;
        if (ry <= 0) ry = 96;
    }
    *x = rx, *y = ry;
}

}  // namespace

// Converts lengths given in screen pixels to units of the target device. A 600 dpi printer beside
// a 96 dpi screen turns 16 into 100. Without a device context the target counts as the screen and
// lengths stay as they are, which the window's layout without painting relies on.
struct NorvMapInfoLayer::device_scale {
    int dev_x, dev_y, scr_x, scr_y;
    explicit device_scale(HDC dc) {
        screen_resolution(&scr_x, &scr_y);
        dev_x = dc ? GetDeviceCaps(dc, LOGPIXELSX) : scr_x;
        dev_y = dc ? GetDeviceCaps(dc, LOGPIXELSY) : scr_y;
        if (dev_x <= 0) dev_x = scr_x;
        if (dev_y <= 0) dev_y = scr_y;
    }
    int x(int v) const { return dev_x == scr_x ? v : mul_div(v, dev_x, scr_x); }
    int y(int v) const { return dev_y == scr_y ? v : mul_div(v, dev_y, scr_y); }
};

namespace {

// Each byte becomes one UTF-16 unit with no code page conversion, so this suits plain ASCII text
// only.
std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Edges that merely touch do not count: a rectangle ending at x = 10 does not meet one starting at
// x = 10. Both rectangles must have left <= right and top <= bottom.
bool rects_meet(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Out-of-range counts are clamped: 12 gives the row for nine places, and zero or less gives the
// empty row.
const std::vector<int>& MarkerLayout(int n) {
    return kLayouts[std::clamp(n, 0, kMarkerPlaces)];
}

NorvMapInfoLayer::NorvMapInfoLayer(InfoLayerContext* context, IVLMapProject* project,
                                   IVLMapLayer* base)
    : VLBaseObjLayerImpl(project, nullptr), context_(context), base_(base) {
    // Nearly every operation here uses base_ without a check, so a null base is refused at once.
    if (!base) throw std::invalid_argument("the information layer needs a data layer");
    const std::string& table = base->GetTable();
    name_ = unicore::wide_to_ansi(unicore::load_resource_string(kLayerNameText)) + table;
    id_ = project ? project->NextLayerId() : 1;
    tag_ = u"Norv_Info_" + widen(table);
    order_key_ = u"9000MapInfoLayer:" + widen(table);
    storage_ = std::make_shared<MapInfoLayerDataStorage>(context);
    // Held weakly, so the layer does not keep the legend tree alive; each use locks it and must
    // cope with null.
    if (context) tree_ = context->GetMapInfoLayerDataTree();
    group_icon_ = LoadPngResource(kGroupIconPng);
    link_ = std::make_shared<NorvMapInfoLayer*>(this);
}

// The link is cleared before anything is torn down, so menu actions that still hold it find no
// layer.
NorvMapInfoLayer::~NorvMapInfoLayer() {
    *link_ = nullptr;
    overflow_menu_.reset();
    std::shared_ptr<MapInfoLayerDataTree> t = tree();
    for (InfoBlockRecord& r : blocks_) {
        if (r.controllers && r.controller) r.controllers->RemoveController(r.controller);
        if (r.filler) {
            // A block may still hold its filler after this Release, so the filler is disconnected
            // first.
            r.filler->Disconnect();
            r.filler->Release();
            r.filler = nullptr;
        }
        // The legend items keep a pointer to this layer as their callback.
        if (t && r.legend_item) t->RemoveItem(r.legend_item);
    }
    blocks_.clear();
    // The storage is shared and can outlive the layer, so it is told to let go of the context
    // here.
    storage_->DetachContext();
    if (wrapper_) {
        // Callers of GetCOMObject may hold their own references; clearing the content detaches the
        // object from this layer before the layer's reference is dropped.
        wrapper_->ClearContent();
        wrapper_->Release();
        wrapper_ = nullptr;
    }
}

// Registration -----------------------------------------------------------

void NorvMapInfoLayer::RegisterBlock(NorvCore::IMapInfoLayerBlock* block, bool trusted) {
    // The checks come before anything is created, so their failures need no undoing. After that
    // the legend item, the filler and the controller are added in this order, and a failure takes
    // back those already made.
    if (!block) throw std::invalid_argument("invalid MapInfoLayerBlock");
    NorvCore::IControlAppearancePtr appearance(block);
    NorvCore::IControlPlacementPtr placement(block);
    if (!appearance || !placement) throw std::runtime_error("invalid MapInfoLayerBlock");
    if (!trusted) {
        BSTR code = nullptr;
        placement->get_PlacementCode(&code);
        // Takes over the returned string without copying it, so it is freed even when the check
        // below throws.
        _bstr_t held(code, false);
        static const _bstr_t from(u"1000PluginLayer:"), to(u"9000MapInfoLayer:");
        NorvUtil::PlacementCodeLess less;
        // Both comparisons must hold, so the code has to sort after the first bound and before the
        // second.
        if (!(less(from, held) && less(held, to)))
            throw std::runtime_error("Invalid placement code");
    }
    const LegendKey identity = LegendKeyOf(block);
    // A block registered twice would share its legend item and filler with
    // its first registration.
    if (record_of_identity(identity)) throw std::runtime_error("block is registered already");
    std::shared_ptr<MapInfoLayerDataTree> t = tree();
    if (!t) throw std::runtime_error("legend tree is absent");
    // The layer itself is the callback, so a click on the item's check box comes back through
    // SetVisible with the block's identity.
    LegendItemPtr item = t->AddItem(t->GetRootItem(), block, this, true);

    InfoBlockRecord record;
    record.block = block;
    record.legend_item = item;
    record.identity = identity;
    NorvCore::IMapInfoController* controller = nullptr;
    // A controller is optional. Attach takes over the reference already received; a pointer that
    // came with any other result than S_OK is released instead of used.
    if (block->get_MapInfoController(&controller) == S_OK && controller)
        record.controller.Attach(controller);
    else if (controller)
        controller->Release();
    IUnknown* icon = nullptr;
    if (SUCCEEDED(appearance->get_Icon(&icon)) && icon) record.icon.Attach(icon);
    record.picture =
        NorvUtil::PictureOfIconNear(record.icon.GetInterfacePtr(), kIconSize, kIconSize);
    // Stops the counter before it overflows. The legend item exists by now and this throw lies
    // outside the try block, so it is removed by hand.
    if (block_counter_ == INT32_MAX) {
        t->RemoveItem(item);
        throw std::runtime_error("too many information blocks");
    }
    // Raised before use, so the first key is 1 and 0 stays free for KeyOfBlock to mean an
    // unregistered block. A registration that fails later still uses up its number.
    ++block_counter_;
    record.key = trusted ? (block_counter_ | kTrustedBit) : block_counter_;

    bool filler_given = false;
    try {
        record.filler = new MapInfoLayerFillerCOMObject(record.key, storage_, base_->GetId());
        record.filler->AddRef();
        // The flag set after this call tells the rollback whether the block has to be given a null
        // filler.
        if (FAILED(block->SetFiller(static_cast<NorvCore::IMapInfoLayerFiller*>(record.filler))))
            throw std::runtime_error("SetFiller failed");
        filler_given = true;
        NorvCore::IMapInfoControllers* controllers =
            context_ ? context_->GetMapInfoControllers() : nullptr;
        // The collection is remembered only once AddController has succeeded, so both the rollback
        // and the later removal touch only a controller that was really added.
        if (record.controller && controllers) {
            if (FAILED(controllers->AddController(record.controller)))
                throw std::runtime_error("AddController failed");
            record.controllers = controllers;
        }
        blocks_.push_back(record);
        index_[record.key] = blocks_.size() - 1;
    } catch (...) {
        // Everything done for the block is undone; the counter stays.
        if (record.controllers) record.controllers->RemoveController(record.controller);
        if (filler_given) block->SetFiller(nullptr);
        if (record.filler) {
            record.filler->Disconnect();
            record.filler->Release();
        }
        t->RemoveItem(item);
        // Whatever was thrown inside the try block, callers see this one error.
        throw std::runtime_error("block registration failed");
    }
}

void NorvMapInfoLayer::UnregisterBlock(NorvCore::IMapInfoLayerBlock* block) {
    const LegendKey identity = LegendKeyOf(block);
    if (!identity) return;
    auto it = std::find_if(blocks_.begin(), blocks_.end(),
                           [&](const InfoBlockRecord& r) { return r.identity == identity; });
    if (it == blocks_.end()) return;
    // The record is copied out because erase destroys its slot while release_record still needs
    // the pointers and the key.
    InfoBlockRecord record = *it;
    blocks_.erase(it);
    // Erasing shifts the later records down by one, so the whole index is rebuilt: with three
    // blocks, removing the second moves the third from index 2 to 1.
    index_.clear();
    for (size_t i = 0; i < blocks_.size(); ++i) index_[blocks_[i].key] = i;
    release_record(record, true);
    redraw();
}

void NorvMapInfoLayer::release_record(InfoBlockRecord& r, bool remove_legend_item) {
    if (r.controllers && r.controller) r.controllers->RemoveController(r.controller);
    // Markers of a key that no longer has a record must not stay in the list, as the hit test
    // would still find them.
    drawn_.erase(std::remove_if(drawn_.begin(), drawn_.end(),
                                [&](const DrawnMarker& m) { return m.key == r.key; }),
                 drawn_.end());
    // The other markers at the same positions may also move, since the layout depends on how many
    // blocks are counted there.
    markers_stale_ = true;
    storage_->RemoveAllKeys(r.key);
    if (remove_legend_item)
        if (std::shared_ptr<MapInfoLayerDataTree> t = tree()) t->RemoveItem(r.legend_item);
    if (r.filler) {
        r.filler->Disconnect();
        r.filler->Release();
        r.filler = nullptr;
    }
}

// Lookups ----------------------------------------------------------------

const NorvMapInfoLayer::InfoBlockRecord* NorvMapInfoLayer::record_of(int32_t key) const {
    // The pointer returned is good only until blocks_ changes, because registering can reallocate
    // the vector and unregistering shifts it.
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &blocks_[it->second];
}

NorvMapInfoLayer::InfoBlockRecord* NorvMapInfoLayer::record_of_identity(LegendKey identity) {
    // A linear search, as the index is by key and not by identity.
    for (InfoBlockRecord& r : blocks_)
        if (r.identity == identity) return &r;
    return nullptr;
}

const NorvMapInfoLayer::InfoBlockRecord* NorvMapInfoLayer::record_of_identity(
    LegendKey identity) const {
    // The cast only reuses the search above, which changes nothing.
    return const_cast<NorvMapInfoLayer*>(this)->record_of_identity(identity);
}

int NorvMapInfoLayer::IndexOfBlock(int32_t key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -2 : static_cast<int>(it->second);
}

NorvCore::IMapInfoLayerBlock* NorvMapInfoLayer::BlockByKey(int32_t key) const {
    const InfoBlockRecord* r = record_of(key);
    return r ? r->block.GetInterfacePtr() : nullptr;
}

int32_t NorvMapInfoLayer::KeyOfBlock(IUnknown* block) const {
    const InfoBlockRecord* r = record_of_identity(LegendKeyOf(block));
    return r ? r->key : 0;
}

bool NorvMapInfoLayer::IsBlockPlaced(int32_t key) const {
    const InfoBlockRecord* r = record_of(key);
    // Two flags must agree: shown follows the legend's check box, visible_now is worked out for
    // the last scale and drawing mode.
    return r && r->shown && r->visible_now;
}

NorvCore::IMapInfoLayer* NorvMapInfoLayer::GetCOMObject() {
    // The layer keeps one reference for itself, and the second AddRef below is the caller's, so
    // each call must be matched by a Release. The appearance is set only when the object is made.
    if (!wrapper_) {
        wrapper_ = new MapInfoLayerCOMObject(this);
        wrapper_->AddRef();
        wrapper_->SetAppearance(_bstr_t(tag_.c_str()),
                                _bstr_t(unicore::ansi_to_wide(name_).c_str()), _bstr_t(), nullptr);
    }
    wrapper_->AddRef();
    return wrapper_;
}

void NorvMapInfoLayer::redraw() {
    if (context_) context_->RedrawMap();
}

// Legend -------------------------------------------------------------------

void NorvMapInfoLayer::SetBlockVisible(LegendKey key, bool visible) {
    InfoBlockRecord* r = record_of_identity(key);
    // An unknown block or an unchanged state costs no redraw.
    if (!r || r->shown == visible) return;
    r->shown = visible;
    // A reference of its own keeps the block alive through the call, even if the block gets itself
    // unregistered meanwhile. If the call throws, the layer's own flag still stands.
    NorvCore::IMapInfoLayerBlockPtr block = r->block;
    try {
        block->put_VisibleState(visible ? VARIANT_TRUE : VARIANT_FALSE);
    } catch (...) {
    }
    redraw();
}

bool NorvMapInfoLayer::IsBlockVisible(LegendKey key) const {
    const InfoBlockRecord* r = record_of_identity(key);
    return r && r->shown;
}

// Drawing ------------------------------------------------------------------

void NorvMapInfoLayer::update_visibility(int32_t scale, int mode) {
    // Later answers override earlier ones: first the base layer's visibility, then the block's own
    // state, then CheckVisible where the block offers it. An untrusted block over a base layer
    // hidden at this scale is therefore still visible if CheckVisible says so.
    const bool base_visible = base_->IsVisibleAtScale(scale, 0, mode, true);
    for (InfoBlockRecord& r : blocks_) {
        try {
            // Trusted blocks start out visible whether or not the base layer is.
            r.visible_now = r.key < 0 ? true : base_visible;
            VARIANT_BOOL v = VARIANT_TRUE;
            if (r.block->get_VisibleState(&v) == S_OK && !v) {
                r.visible_now = false;
                // A block that has switched itself off also loses its legend check. Nothing here
                // turns shown on again; SetBlockVisible does that, and until then IsBlockPlaced
                // stays false whatever CheckVisible answers.
                r.shown = false;
            }
            NorvCore::IMapInfoLayerBlockPropPtr prop(r.block.GetInterfacePtr());
            if (prop) {
                v = VARIANT_TRUE;
                // Only S_OK counts as an answer; otherwise the value worked out so far is kept. A
                // block that throws keeps its flags as they stand, and the loop goes on with the
                // next one.
                if (prop->CheckVisible(scale, static_cast<NorvCore::DeviceType>(mode), &v) == S_OK)
                    r.visible_now = v != 0;
            }
        } catch (...) {
        }
    }
}

void NorvMapInfoLayer::Draw(IVLScreen* screen, intptr_t, int mode, INotifyDrawing*) {
    if (mode != kDrawScreen && mode != kDrawPrinter) return;
    HDC dc = screen ? screen->GetDrawingDC() : nullptr;
    if (!dc) return;
    // Each bitmap painted below sets its flag again; those still unset at the end are dropped.
    for (auto& [p, slot] : icon_bitmaps_) slot.used = false;
    const int32_t scale = static_cast<TScreen*>(screen)->GetScale();
    update_visibility(scale, mode);
    flags_mode_ = mode;
    if (mode == kDrawScreen) {
        // The hit test lays the window's markers out again on demand.
        screen_scale_ = scale;
        markers_stale_ = true;
    }
    // Only the markers near the part being drawn are laid out and painted:
    // a pan draws only the strip it uncovers.
    const device_scale s(dc);
    RECT box;
    screen->MapRectToDevice(screen->GetDrawingRect(), &box);
    // The mapping may return the corners in either order, while InflateRect and rects_meet need
    // them sorted.
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    // An object outside the part can have an icon inside it. On the screen, an object 30 pixels
    // left of the part with an icon to its east reaches 24 + 8 = 32 pixels, so 2 of them fall
    // inside.
    InflateRect(&box, s.x(kMarkerReach), s.y(kMarkerReach));
    GeoRect near;
    screen->DeviceRectToMap(box, &near);
    const GeoRect part = GeoRectIntersection(near, screen->GetVisibleRect());
    // Kept apart from drawn_, which must describe the whole window and not just this part.
    std::vector<DrawnMarker> drawn;
    lay_out_all(screen, dc, mode, s, part, &box, drawn);
    // For a strip of a moved picture: how far the markers of objects the
    // kept picture lacks reach.
    for (const DrawnMarker& m : drawn)
        if (screen->IsReachProbed(GeoRect(m.x, m.y, m.x, m.y))) screen->ReportReach(m.rect);
    for (auto it = icon_bitmaps_.begin(); it != icon_bitmaps_.end();)
        it = it->second.used ? std::next(it) : icon_bitmaps_.erase(it);
}

void NorvMapInfoLayer::lay_out_all(IVLScreen* screen, HDC dc, int mode, const device_scale& s,
                                   const GeoRect& area, const RECT* paint_box,
                                   std::vector<DrawnMarker>& drawn) {
    deferred_.clear();
    // Markers of untrusted blocks and group icons are handled during the query; those of trusted
    // blocks are only collected in deferred_.
    storage_->QueryRect(area, [&](const StoredPosition& position) {
        lay_out(screen, dc, mode, s, position, paint_box, drawn);
    });
    // Trusted blocks took the first places but are painted on top.
    for (const auto& [key, markers] : deferred_) {
        // The map is ordered by key, so trusted blocks are painted in the order they were
        // registered.
        const InfoBlockRecord* r = record_of(key);
        if (!r) continue;
        for (const DeferredMarker& m : markers) {
            RECT rect = marker_rect(s, mode, r->picture, m.p, m.direction, nullptr, nullptr);
            if (paint_box && rects_meet(rect, *paint_box))
                paint_marker(dc, mode, s, r->picture, m.p, m.direction);
            // Recorded even when it lies outside the paint box, and after all the others, so a
            // search from the end finds trusted icons first, as they appear on top.
            drawn.push_back(DrawnMarker{rect, key, m.x, m.y});
        }
    }
    deferred_.clear();
}

const std::vector<DrawnMarker>& NorvMapInfoLayer::GetDrawnMarkers(IVLScreen* screen) {
    // Without a screen nothing can be laid out, so the last list is returned unchanged.
    if (!screen) return drawn_;
    // The window's flags (a printed page leaves those of the printer), as
    // the menu of a group icon counts by them too.
    if (flags_mode_ != kDrawScreen) {
        // Restores the window's flags at the scale last drawn there. Without this, blocks hidden
        // only on paper would be missing from the hit test.
        update_visibility(screen_scale_, kDrawScreen);
        flags_mode_ = kDrawScreen;
    }
    if (markers_stale_ || screen != markers_screen_) {
        drawn_.clear();
        const device_scale s(nullptr);
        // No device context and no paint box: the same code measures but paints nothing. The
        // reference returned below shows new contents after the next layout.
        lay_out_all(screen, nullptr, kDrawScreen, s, screen->GetVisibleRect(), nullptr, drawn_);
        markers_stale_ = false;
        markers_screen_ = screen;
    }
    return drawn_;
}

void NorvMapInfoLayer::lay_out(IVLScreen* screen, HDC dc, int mode, const device_scale& s,
                               const StoredPosition& position, const RECT* paint_box,
                               std::vector<DrawnMarker>& drawn) {
    int32_t keys[kMarkerPlaces];
    int n = 0;
    for (int32_t key : position.keys) {
        if (!IsBlockPlaced(key)) continue;
        // Only the first nine keys are kept, while n goes on to ten. That one extra count is
        // enough to tell exactly nine blocks from more than nine.
        if (n < kMarkerPlaces) keys[n] = key;
        if (++n > kMarkerPlaces) break;  // a tenth: the group icon
    }
    if (n == 0) return;
    GeoPoint m{position.x, position.y};
    POINT p;
    screen->MapToDevice(&m, &p, 1);
    const int places = std::min(n, kMarkerPlaces);
    const std::vector<int>& layout = MarkerLayout(places);
    for (int k = 0; k < places; ++k) {
        const int d = layout[static_cast<size_t>(k)];
        int32_t key;
        std::shared_ptr<const imaging::picture> icon;
        // With nine blocks the last place shows the ninth block's own icon. With twelve, eight
        // blocks keep their icons and the group icon takes the ninth place, to the east.
        if (k == kMarkerPlaces - 1 && n > kMarkerPlaces) {
            key = kGroupMarkerKey;
            icon = group_icon_;
        } else {
            key = keys[k];
            if (key < 0) {
                // The place is taken now and only the painting waits, so the directions of the
                // others do not depend on the painting order.
                deferred_[key].push_back(DeferredMarker{p, position.x, position.y, d});
                continue;
            }
            // The record exists, because IsBlockPlaced has already found it for this key.
            icon = record_of(key)->picture;
        }
        // The group icon is drawn at once whatever its (negative) key.
        RECT rect = marker_rect(s, mode, icon, p, d, nullptr, nullptr);
        if (paint_box && rects_meet(rect, *paint_box)) paint_marker(dc, mode, s, icon, p, d);
        drawn.push_back(DrawnMarker{rect, key, position.x, position.y});
    }
}

RECT NorvMapInfoLayer::marker_rect(const device_scale& s, int mode,
                                   const std::shared_ptr<const imaging::picture>& icon, POINT p,
                                   int d, POINT* centre, int* radius) const {
    const int w = icon ? s.x(icon->width) : s.x(kIconSize);
    const int h = icon ? s.y(icon->height) : s.y(kIconSize);
    // Half sizes are capped at 8 screen pixels: a 32 x 32 icon is fitted into 16 x 16, while a 12
    // x 12 one keeps its size.
    const int hw = std::min(s.x(8), w / 2), hh = std::min(s.y(8), h / 2);
    POINT c;
    int r = 0;
    if (mode == kDrawPrinter) {
        // On paper the icon sits in a circle of radius r whose centre lies 3r from the object. At
        // 600 dpi against a 96 dpi screen r is 75, so a marker to the east is centred 225 units
        // away and a diagonal one 159 along each axis.
        r = s.x(12);
        c.x = p.x + static_cast<int>(std::trunc(3.0 * r * kPrintCx[d]));
        c.y = p.y + static_cast<int>(std::trunc(-3.0 * r * kPrintCy[d]));
    } else {
        c.x = p.x + s.x(kScreenOffset[d][0]);
        // For south the offset is -24, so the centre ends 24 pixels below the object.
        c.y = p.y - s.y(kScreenOffset[d][1]);
    }
    if (centre) *centre = c;
    if (radius) *radius = r;
    return RECT{c.x - hw, c.y - hh, c.x + hw, c.y + hh};
}

RECT NorvMapInfoLayer::DrawMarker(HDC dc, int mode,
                                  const std::shared_ptr<const imaging::picture>& icon, POINT p,
                                  int d) {
    // The direction indexes tables of nine entries, so others are refused here with an empty
    // rectangle at the point; the private methods below rely on this range.
    if (d < 0 || d > 8) return RECT{p.x, p.y, p.x, p.y};
    const device_scale s(dc);
    // Without a device context the call only measures.
    if (!dc) return marker_rect(s, mode, icon, p, d, nullptr, nullptr);
    return paint_marker(dc, mode, s, icon, p, d);
}

RECT NorvMapInfoLayer::paint_marker(HDC dc, int mode, const device_scale& s,
                                    const std::shared_ptr<const imaging::picture>& icon, POINT p,
                                    int d) {
    POINT c;
    int r = 0;
    RECT rect = marker_rect(s, mode, icon, p, d, &c, &r);
    if (mode == kDrawPrinter) {
        // The order matters: the filled circle covers any part of the arrow beneath it, and the
        // icon goes on top of both.
        draw_print_arrow(dc, d, p, r, c.x - p.x, c.y - p.y);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        HGDIOBJ old_pen = SelectObject(dc, pen);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Ellipse(dc, c.x - r, c.y - r, c.x + r, c.y + r);
        // The old objects go back first, since a pen must not be deleted while it is selected. The
        // stock brush needs no deletion.
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    } else {
        draw_screen_arrow(dc, p, d);
    }
    paint_icon(dc, mode, icon, rect);
    return rect;
}

void NorvMapInfoLayer::paint_icon(HDC dc, int mode,
                                  const std::shared_ptr<const imaging::picture>& icon,
                                  const RECT& r) {
    if (!DrawablePicture(icon.get())) return;
    const auto kind =
        mode == kDrawPrinter ? PictureBitmap::mode::over_white : PictureBitmap::mode::blend;
    IconSlot& slot = icon_bitmaps_[icon.get()];
    // A bitmap is made for one picture and one kind of output, so switching between window and
    // printer rebuilds it.
    if (!slot.bitmap || slot.bitmap->kind() != kind || slot.bitmap->picture() != icon)
        slot.bitmap = std::make_unique<PictureBitmap>(icon, kind);
    slot.used = true;
    slot.bitmap->Draw(dc, r);
}

void NorvMapInfoLayer::draw_screen_arrow(HDC dc, POINT p, int d) {
    // An icon on the object itself has no arrow, and the arrow tables start at direction 1.
    if (d < 1 || d > 8) return;
    if (!arrows_loaded_) {
        for (int i = 0; i < 8; ++i) arrows_[i] = LoadPngResource(kArrowPng[i]);
        // Set even if a picture failed to load, so the resources are not tried again on each
        // marker.
        arrows_loaded_ = true;
    }
    const std::shared_ptr<const imaging::picture>& a = arrows_[d - 1];
    if (!a || a->empty()) return;
    const int w = a->width, h = a->height;
    POINT at;
    // Each case gives the picture's top left corner. Straight arrows start 8 pixels from the
    // object and diagonal ones 5 along each axis, with the picture's size subtracted on the west
    // and north sides so that its near edge or corner faces the object.
    switch (d) {
        case 1:
            at = {p.x + 5, p.y + 5};
            break;
        case 2:
            at = {p.x - w / 2, p.y + 8};
            break;
        case 3:
            at = {p.x - 5 - w, p.y + 5};
            break;
        case 4:
            at = {p.x - 8 - w, p.y - h / 2};
            break;
        case 5:
            at = {p.x - 5 - w, p.y - 5 - h};
            break;
        case 6:
            at = {p.x - w / 2, p.y - 8 - h};
            break;
        case 7:
            at = {p.x + 5, p.y - 5 - h};
            break;
        default:
            at = {p.x + 8, p.y - h / 2};
            break;
    }
    paint_icon(dc, kDrawScreen, a, RECT{at.x, at.y, at.x + w, at.y + h});
}

void NorvMapInfoLayer::draw_print_arrow(HDC dc, int d, POINT p, int r, int b, int c) {
    if (d < 1 || d > 8) return;
    // The part of the radius along each axis on a diagonal, so the anchors lie on the circle and
    // not at the corner of its box.
    const int s = static_cast<int>(std::trunc(r * 0.7071));
    POINT tail, head;
    // The tail lies r from the object and the head on the near edge of the icon's circle; b and c
    // are the offset of the circle's centre. For south with r = 75 and c = 225 the tail is 75
    // below the object and the head 150.
    switch (d) {
        case 1:
            tail = {p.x + s, p.y + s}, head = {p.x - s + b, p.y - s + c};
            break;
        case 2:
            tail = {p.x, p.y + r}, head = {p.x, p.y - r + c};
            break;
        case 3:
            tail = {p.x - s, p.y + s}, head = {p.x + s + b, p.y - s + c};
            break;
        case 4:
            tail = {p.x - r, p.y}, head = {p.x + r + b, p.y};
            break;
        case 5:
            tail = {p.x - s, p.y - s}, head = {p.x + s + b, p.y + s + c};
            break;
        case 6:
            tail = {p.x, p.y - r}, head = {p.x, p.y + r + c};
            break;
        case 7:
            tail = {p.x + s, p.y - s}, head = {p.x - s + b, p.y + s + c};
            break;
        default:
            tail = {p.x + r, p.y}, head = {p.x - r + b, p.y};
            break;
    }
    const int lx = GetDeviceCaps(dc, LOGPIXELSX), ly = GetDeviceCaps(dc, LOGPIXELSY);
    POINT pts[7];
    for (int i = 0; i < 7; ++i) {
        const POINT& anchor = i < 5 ? head : tail;
        // An inch has 2540 hundredths of a millimetre, so this gives device units and the arrow
        // head keeps its size on any printer: 100 becomes 24 at 600 dpi.
        pts[i].x = anchor.x + mul_div(kPrintArrow[d - 1][i][0], lx, 2540);
        pts[i].y = anchor.y + mul_div(kPrintArrow[d - 1][i][1], ly, 2540);
    }
    // Width 0 gives a line one device pixel wide.
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Polygon(dc, pts, 7);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

// Hit test and callouts ------------------------------------------------------

int NorvMapInfoLayer::HitTest(IVLScreen* screen, GeoPoint p, double, HitResult* results,
                              int capacity, int start, bool, bool) {
    if (!screen) return 0;
    POINT d;
    screen->MapToDevice(&p, &d, 1);
    const std::vector<DrawnMarker>& markers = GetDrawnMarkers(screen);
    // Searched backwards because later markers are painted over earlier ones, so the icon on top
    // wins.
    auto it = std::find_if(markers.rbegin(), markers.rend(),
                           [&](const DrawnMarker& m) { return PtInRect(&m.rect, d) != 0; });
    if (it == markers.rend()) return 0;
    // A copy, since the list may be laid out again while the marker is still in use.
    const DrawnMarker marker = *it;
    const GeoPoint position{marker.x, marker.y};
    const int32_t feature = storage_->FeatureIdAt(position);
    if (marker.key == kGroupMarkerKey) {
        open_overflow_menu(marker, d);
        // The menu takes over the click, and no result is written.
        return -1;
    }
    // Done before the results are checked, so the block is preferred even when the caller passes
    // no room for a hit.
    if (const InfoBlockRecord* r = record_of(marker.key); r && r->controller && context_) {
        ::Private::IMapInfoControllersInternalPtr internal(context_->GetMapInfoControllers());
        if (internal) internal->SetPreferredController(r->controller);
    }
    if (!results || start < 0 || start >= capacity) return 0;
    // The hit names the base layer and its feature, so the object is identified and not this
    // layer.
    results[start] = HitResult{base_->GetId(), feature, 0};
    return 1;
}

bool NorvMapInfoLayer::ShowBlockCallout(int32_t key, int32_t feature_id) {
    IVLMapView* view = context_ ? context_->GetEngineView() : nullptr;
    IVLMapProject* project = context_ ? context_->GetMapProject() : nullptr;
    // The only failure reported. An object that cannot be found gives no selection and no callout,
    // yet the call still redraws and returns true.
    if (!view || !project) return false;
    if (const InfoBlockRecord* r = record_of(key); r && r->controller) {
        ::Private::IMapInfoControllersInternalPtr internal(context_->GetMapInfoControllers());
        if (internal) internal->SetPreferredController(r->controller);
    }
    // The earlier selection goes first, so that only this object ends up selected.
    view->ClearSelection(true, false);
    std::unique_ptr<GeoObject> object(project->GetObject(base_->GetId(), feature_id, true));
    ISelectionSet* selections = project->GetSelectionSet();
    if (object && selections) {
        if (IVLSelection* s = selections->GetSelection(nullptr))
            s->AddGeoObject(std::make_unique<GeoObject>(*object));
        selections->SetHighlight(*object);
    }
    context_->RedrawMap();
    if (object && selections) {
        // The object is identified directly: a hit test at the click point
        // would find the group icon again.
        view->ShowIdentifyCallout(saved_click_.x, saved_click_.y);
        if (ILrdNotification* listener = view->GetListener()) listener->OnHighlightChanged();
    }
    return true;
}

// The information layer of a data layer -------------------------------------

NorvMapInfoLayer* MapInfoLayerOf(InfoLayerContext& context, IVLMapLayer* base, bool create) {
    if (!base) return nullptr;
    // Checked before the project, so a wrong layer throws even when the context has no map.
    if (base->GetTable() != kBuildingsTable)
        throw std::invalid_argument("no information layer for this layer");
    IVLMapProject* project = context.GetMapProject();
    if (!project) return nullptr;
    std::unique_ptr<IMapLayerIterator> it(project->CreateLayerIterator());
    if (it) {
        // The project's own list is searched by base layer pointer, so repeated calls return the
        // layer already added and do not make a second one.
        it->Reset();
        while (IVLMapLayer* layer = it->Next())
            if (auto* info = dynamic_cast<NorvMapInfoLayer*>(layer);
                info && info->BaseLayer() == base)
                return info;
    }
    if (!create) return nullptr;
    auto* layer = new NorvMapInfoLayer(&context, project, base);
    // From here the layer belongs to the project; the pointer returned is borrowed.
    project->AddLayer(layer);
    return layer;
}

NorvMapInfoLayer* BuildingsInfoLayer(InfoLayerContext& context, bool create) {
    IVLMapProject* project = context.GetMapProject();
    if (!project) return nullptr;
    // A map without the buildings table gives null and no exception.
    IVLMapLayer* base = project->FindLayerByTable(kBuildingsTable, true);
    return base ? MapInfoLayerOf(context, base, create) : nullptr;
}

}  // namespace NorvMap
