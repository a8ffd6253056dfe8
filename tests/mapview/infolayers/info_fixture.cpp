/*
 * Joins a map view, its project and a headless window into one context for the information layers
 * to work against. SetUp makes that context empty; open_city or open_generated then opens a map
 * and wire lends the context plain pointers to the view, project and window. A map must therefore
 * be open before layer, add_block or point_of is called. Blocks from make_block are unregistered
 * until add_block passes them to the layer. TearDown takes the pieces apart in a fixed order,
 * because the context owns none of the map objects it points to.
 */
#include "tests/mapview/infolayers/info_fixture.h"

#include <stdexcept>

#include "api/raster_objects.h"
#include "map/layers/map_project.h"
#include "mapview/infolayers/info_layer_resources.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"

namespace info_test {

// Every feature is accepted, whatever it is.
HRESULT test_controller::Check(NorvCore::IFeature*, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_TRUE;
    return S_OK;
}

// Each call allocates a new string, which the caller frees.
HRESULT test_controller::get_Title(BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(title_.c_str());
    return S_OK;
}

// The list takes no reference, so a controller must outlive its entry here. Null is refused before
// fail_add is looked at.
HRESULT test_controllers::AddController(NorvCore::IMapInfoController* c) {
    if (!c) return E_INVALIDARG;
    if (fail_add) return E_FAIL;
    added.push_back(c);
    return S_OK;
}

// One entry goes per call, so a controller added twice stays listed once. The preferred one is
// forgotten with it; an unknown controller changes nothing.
HRESULT test_controllers::RemoveController(NorvCore::IMapInfoController* c) {
    auto it = std::find(added.begin(), added.end(), c);
    if (it == added.end()) return E_INVALIDARG;
    added.erase(it);
    if (preferred == c) preferred = nullptr;
    return S_OK;
}

// Answers null for an id without a PNG resource; otherwise the caller owns the reference.
NorvCore::IRaster* test_rasters::MakeRaster(uint32_t id, const char16_t*) {
    auto p = NorvMap::LoadPngResource(id);
    return p ? NorvUtil::MakePictureRaster(p) : nullptr;
}

// Ids without a picture are skipped, so the bag may hold fewer rasters than count and positions
// need not match those in ids.
NorvCore::IRasterBag* test_rasters::MakeRasterBag(const uint32_t* ids, int count,
                                                  const char16_t* t) {
    NorvCore::IRasterBag* bag = NorvUtil::MakeRasterBag();
    for (int i = 0; i < count; ++i)
        if (NorvCore::IRaster* r = MakeRaster(ids[i], t)) {
            bag->Add(r);
            // Drops the reference that came from MakeRaster, now that the bag has the raster.
            r->Release();
        }
    return bag;
}

// The container is given the address of loop, which works because loop is declared before it and
// so is built first.
test_context::test_context() : container(std::make_shared<NorvUtil::ActionContainer>(&loop)) {
    controllers = test_controllers::create<test_controllers>();
}

test_context::~test_context() {
    // The window and the tree were built with a pointer to this context, so they go while the rest
    // of it is still whole.
    window.reset();
    tree.reset();
    // A menu shown last keeps itself in the container's context.
    if (container) container->SetExecContext(nullptr);
    container.reset();
    controllers->Release();
}

// Calls are counted even when no map is open; the view is touched only when both it and the
// project are set.
void test_context::RedrawMap() {
    ++redraws;
    if (view && project) {
        view->InvalidateCache();
        view->Invalidate();
    }
}

std::shared_ptr<NorvMap::MapInfoLayerDataTree> test_context::GetMapInfoLayerDataTree() {
    if (!tree) tree = std::make_shared<NorvMap::MapInfoLayerDataTree>(this);
    return tree;
}

// With create false this may answer null, so a caller can look without making the window.
NorvMap::MapInfoLayersWindow* test_context::GetMapInfoLayersWindow(bool create) {
    if (!window && create) window = std::make_unique<NorvMap::MapInfoLayersWindow>(this);
    return window.get();
}

NorvCore::IPopupMenu* test_context::CreatePopupMenu() {
    return NorvUtil::NorvCOMPopupMenu::Create(this, container);
}

// When there is no project or no such object, out is left as it was.
bool test_context::GetFeaturePoint(int32_t layer_id, int32_t oid, GeoPoint* out) {
    if (!project) return false;
    std::unique_ptr<GeoObject> o(project->GetObject(layer_id, oid, true));
    if (!o) return false;
    GeoObjectCenterPoint(*o, out);
    return true;
}

NorvUtil::ZoomSliderControl& test_context::GetZoomSlider() {
    // The return type is a reference, so there is no null to answer; a test that gets here stops
    // with an exception.
    throw std::runtime_error("no zoom slider");
}

NorvUtil::PrintPreviewControl& test_context::GetPrintPreview() {
    throw std::runtime_error("no print preview");
}

bool test_context::run_delayed() {
    DelayedAction* a = pending;
    // Cleared before the run, so that an action posted while this one runs is kept for the next
    // call. There is one slot: a later post replaces an earlier one.
    pending = nullptr;
    if (a) a->Run(0);
    return a != nullptr;
}

void test_context::idle() {
    // The count starts at 0 and rises with each pass. A handler that never stops asking for time
    // would keep this loop going for ever.
    for (long count = 0; loop.on_idle(count); ++count) {
    }
}

_com_ptr_t<NorvCore::IMapInfoLayerBlock> make_block(const std::u16string& caption, IUnknown* parent,
                                                    NorvCore::IMapInfoController* controller,
                                                    const std::u16string& code, uint32_t icon_id) {
    _com_ptr_t<IUnknown> icon;
    if (icon_id) {
        auto p = NorvMap::LoadPngResource(icon_id);
        // Attach takes over the new raster's reference. With icon_id 0, or an id without a
        // resource, the block gets a null icon.
        if (p) icon.Attach(NorvUtil::MakePictureRaster(p));
    }
    auto* block = NorvMap::MapInfoLayerBlockBase::create<NorvMap::MapInfoLayerBlockBase>(
        _bstr_t(u"Test.Block"), _bstr_t(caption.c_str()), _bstr_t(), icon.GetInterfacePtr(),
        _bstr_t(code.c_str()), parent, controller);
    // The block is created with one reference, which the smart pointer takes over without adding
    // another.
    return _com_ptr_t<NorvCore::IMapInfoLayerBlock>(
        static_cast<NorvCore::IMapInfoLayerBlock*>(block), false);
}

_com_ptr_t<IUnknown> make_group(const std::u16string& caption) {
    auto* group = NorvMap::MapInfoLayerBlockGroup::create<NorvMap::MapInfoLayerBlockGroup>(
        _bstr_t(u"Test.Group"), _bstr_t(caption.c_str()), _bstr_t(), nullptr,
        _bstr_t(u"0001MapInfoLayerBlockGroup:"));
    return _com_ptr_t<IUnknown>(static_cast<NorvCore::IControlPlacement*>(group), false);
}

// An unchecked cast, valid only for blocks of this class, such as those from make_block.
NorvMap::MapInfoLayerBlockBase* as_block(NorvCore::IMapInfoLayerBlock* b) {
    return static_cast<NorvMap::MapInfoLayerBlockBase*>(b);
}

void info_fixture::SetUp() {
    view_fixture::SetUp();
    ctx = std::make_unique<test_context>();
}

void info_fixture::TearDown() {
    menus.reset();
    // The project (and the layer in it) goes before the context, as the
    // map window goes before the city window's context.
    if (view) view->SetProject(nullptr);
    project.reset();
    // With these null, a RedrawMap that comes during the teardown only counts and does not reach a
    // project that is gone.
    ctx->project = nullptr;
    ctx->view = nullptr;
    ctx.reset();
    view_fixture::TearDown();
}

// The grid is a copy, so setting the table, whatever the caller gave, does not change the caller's
// own.
void info_fixture::open_city(view_test::grid_spec grid, int w, int h) {
    grid.table = "UMLRHOUS";
    open(grid, w, h);
    wire();
}

void info_fixture::open_generated(uint32_t addresses, int w, int h) {
    citywriter::city_params p;
    // A fixed seed gives the same city on each run, so a building picked by its index stays the
    // same.
    p.seed = 11;
    p.size = addresses;
    citywriter::city_model model = citywriter::city_model_of(p);
    citywriter::arrange_city_grid(model);
    // Emptied first, so that opening a second city does not append to the oids of the first.
    building_oids.clear();
    for (const auto& b : model.buildings) building_oids.push_back(static_cast<int32_t>(b.map_oid));
    open_database(
        std::make_unique<norv_test::temp_file>(citywriter::city_map_of(model).database(), ".vldb"),
        w, h);
    wire();
}

// Runs after a map is opened, since view, project and hwnd are copied as they are now; opening
// another map needs it again.
void info_fixture::wire() {
    ctx->view = view;
    ctx->project = project.get();
    ctx->map_window = hwnd;
    ctx->frame_window = hwnd;
    menus = std::make_unique<norv_test::menu_owner>();
    ctx->menu_owner_window = menus->hwnd();
}

// The flag true asks for the layer to be made if it is not there. Failure throws, so callers can
// use the reference without a check.
NorvMap::NorvMapInfoLayer& info_fixture::layer() {
    NorvMap::NorvMapInfoLayer* l = NorvMap::BuildingsInfoLayer(*ctx, true);
    if (!l) throw std::runtime_error("no information layer");
    return *l;
}

_com_ptr_t<NorvCore::IMapInfoLayerBlock> info_fixture::add_block(const std::u16string& caption,
                                                                 bool trusted, IUnknown* parent,
                                                                 uint32_t icon_id) {
    // Trust shows in two places, the block's code and the flag given to RegisterBlock, and both
    // are set from the same argument.
    auto block = make_block(caption, parent, nullptr,
                            trusted ? u"0001MapInfoLayerBlock:" : u"5000TestLayer:0100", icon_id);
    layer().RegisterBlock(block, trusted);
    return block;
}

void info_fixture::render() {
    // The cache is dropped before the refresh, which could otherwise paint an older picture
    // without the latest marks.
    view->InvalidateCache();
    view->Refresh(nullptr);
    drain();
}

// An unknown oid fails the test but does not stop it; the point then comes back without a position
// from the map.
GeoPoint info_fixture::point_of(int32_t oid) {
    GeoPoint p;
    EXPECT_TRUE(ctx->GetFeaturePoint(layer().BaseLayer()->GetId(), oid, &p));
    return p;
}

}  // namespace info_test
