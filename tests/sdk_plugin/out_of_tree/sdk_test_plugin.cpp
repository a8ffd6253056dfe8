// The SDK's test plug-in: when initialised it adds a tab "SdkPlugin.Tab" with
// a group "SdkPlugin.Group" holding one button to the city window's main
// ribbon (when the host gives one); the button's command and the plug-in's life are written, one word
// a line ("create", "init", "command", "term"), to the file named by
// $NORV_SDK_PLUGIN_LOG.  Terminate takes the button away again.
//
// In a city window with a map it also adds a layer of its own
// ("SdkPlugin.Layer") that draws itself: three magenta squares of 40 x 40
// pixels, 20 pixels apart, in a row around the middle of the map as it is
// first drawn (the squares stay where they are on the map after that, until
// the map's scale changes or the row leaves the view: then they are placed
// in the middle again).
// Each drawing writes the squares' device rectangles to the log, one line
// "square left top right bottom" a square after a line "draw".
//
// On the buildings' information layer of that map it registers a block of
// its own ("SdkPlugin.Block"), whose marker is a 16 x 16 picture of one
// colour (RGB 0x13 0xE0 0x7B), and marks with it three buildings (those of
// the first addresses with a position) in the middle of the part of the
// city first shown, well apart and off the squares' row: the
// log gets "block" after the registration, and each drawing of the layer
// writes the marked buildings' device points, one line "marked x y" a
// building.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "api/sdk/norv_core.h"
#include "api/sdk/norv_plugin.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

using namespace NorvCore;

namespace {

void log(const char* word) {
    if (const char* path = std::getenv("NORV_SDK_PLUGIN_LOG"))
        std::ofstream(path, std::ios::app) << word << "\n";
}

void log_square(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (const char* path = std::getenv("NORV_SDK_PLUGIN_LOG"))
        std::ofstream(path, std::ios::app) << "square " << left << " " << top << " " << right << " "
                                           << bottom << "\n";
}

HRESULT give(const char16_t* text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A BSTR argument for the length of one call.
class Arg {
public:
    explicit Arg(const char16_t* text) : b_(SysAllocString(text)) {}
    ~Arg() { SysFreeString(b_); }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

class Button : public com_object<Button, ICommandAction, IControlAppearance, IControlPlacement> {
public:
    HRESULT OnCommand() override {
        log("command");
        return S_OK;
    }
    HRESULT get_Tag(BSTR* out) override { return give(u"SdkPlugin.Button", out); }
    HRESULT get_Caption(BSTR* out) override { return give(u"Модуль SDK", out); }
    HRESULT get_Description(BSTR* out) override {
        return give(u"Кнопка модуля, собранного по SDK", out);
    }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return give(u"1000SdkPlugin:0100", out); }
};


// The plug-in's layer: squares in map coordinates, drawn with a fill
// symbol of the host on the map's device.
class SquaresLayer : public com_object<SquaresLayer, ILayer, IPluginCustomDrawLayer,
                                       IControlAppearance, IControlPlacement> {
public:
    SquaresLayer(INorvObjectFactory* factory, IFillSymbol* fill) : factory_(factory), fill_(fill) {}

    // The map points of the buildings the plug-in's block marked.
    void set_marked(std::vector<std::pair<double, double>> points) { marked_ = std::move(points); }

    HRESULT get_VisibleState(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = visible_;
        return S_OK;
    }
    HRESULT put_VisibleState(VARIANT_BOOL v) override {
        visible_ = v;
        return S_OK;
    }
    HRESULT CheckVisible(int32_t, DeviceType, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Draw(IMapDevice* device) override {
        if (!device) return E_INVALIDARG;
        if (!placed_ || !still_placed(device)) {
            HRESULT hr = place(device);
            if (FAILED(hr)) return hr;
        }
        log("draw");
        for (int i = 0; i < 3; ++i) {
            double x0 = x_ + i * 60 * unit_, y0 = y_, x1 = x0 + 40 * unit_, y1 = y0 + 40 * unit_;
            const double ring[] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
            SAFEARRAY* a = SafeArrayCreateVector(VT_R8, 0, 10);
            if (!a) return E_OUTOFMEMORY;
            void* data = nullptr;
            SafeArrayAccessData(a, &data);
            for (int k = 0; k < 10; ++k) static_cast<double*>(data)[k] = ring[k];
            SafeArrayUnaccessData(a);
            VARIANT points, none;
            VariantInit(&points);
            VariantInit(&none);
            points.vt = VT_ARRAY | VT_R8;
            points.parray = a;
            HRESULT hr = fill_->Draw(device, points, none, none);
            SafeArrayDestroy(a);
            if (FAILED(hr)) return hr;
            int32_t left = 0, top = 0, right = 0, bottom = 0;
            if (SUCCEEDED(device_point(device, x0, y1, &left, &top)) &&
                SUCCEEDED(device_point(device, x1, y0, &right, &bottom)))
                log_square(left, top, right, bottom);
        }
        for (const auto& [x, y] : marked_) {
            int32_t dx = 0, dy = 0;
            if (SUCCEEDED(device_point(device, x, y, &dx, &dy)))
                if (const char* path = std::getenv("NORV_SDK_PLUGIN_LOG"))
                    std::ofstream(path, std::ios::app) << "marked " << dx << " " << dy << "\n";
        }
        return S_OK;
    }
    HRESULT get_Tag(BSTR* out) override { return give(u"SdkPlugin.Layer", out); }
    HRESULT get_Caption(BSTR* out) override { return give(u"Слой модуля SDK", out); }
    HRESULT get_Description(BSTR* out) override { return give(u"Квадраты модуля SDK", out); }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return give(u"5000PluginLayer:0100", out); }

private:
    // The row's lower left corner: 80 pixels left of and 20 below the
    // middle of the device, in map coordinates (map y grows upwards).
    HRESULT place(IMapDevice* device) {
        _com_ptr_t<IDevRect> rect;
        HRESULT hr = device->get_DeviceRect(&rect);
        if (FAILED(hr) || !rect) return FAILED(hr) ? hr : E_FAIL;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        rect->get_MinX(&x0);
        rect->get_MinY(&y0);
        rect->get_MaxX(&x1);
        rect->get_MaxY(&y1);
        _com_ptr_t<IDevPoint> middle;
        hr = factory_->CreateDevPoint((x0 + x1) / 2, (y0 + y1) / 2, &middle);
        if (FAILED(hr) || !middle) return FAILED(hr) ? hr : E_FAIL;
        _com_ptr_t<IMapPoint> centre;
        hr = device->DeviceToMap(middle, &centre);
        if (FAILED(hr) || !centre) return FAILED(hr) ? hr : E_FAIL;
        hr = device->DeviceToMapMeasure(1, &unit_);
        if (FAILED(hr) || !(unit_ > 0)) return FAILED(hr) ? hr : E_FAIL;
        centre->get_X(&x_);
        centre->get_Y(&y_);
        x_ -= 80 * unit_;
        y_ -= 20 * unit_;
        placed_ = true;
        return S_OK;
    }
    // Whether the row is drawn at the same scale and lies in the device.
    bool still_placed(IMapDevice* device) {
        double unit = 0;
        if (FAILED(device->DeviceToMapMeasure(1, &unit)) || unit != unit_) return false;
        _com_ptr_t<IDevRect> rect;
        if (FAILED(device->get_DeviceRect(&rect)) || !rect) return false;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        rect->get_MinX(&x0);
        rect->get_MinY(&y0);
        rect->get_MaxX(&x1);
        rect->get_MaxY(&y1);
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        if (FAILED(device_point(device, x_, y_ + 40 * unit_, &left, &top)) ||
            FAILED(device_point(device, x_ + 160 * unit_, y_, &right, &bottom)))
            return false;
        return left >= x0 && top >= y0 && right <= x1 && bottom <= y1;
    }
    HRESULT device_point(IMapDevice* device, double x, double y, int32_t* dx, int32_t* dy) {
        _com_ptr_t<IMapPoint> p;
        HRESULT hr = factory_->CreateMapPoint(x, y, &p);
        if (FAILED(hr) || !p) return FAILED(hr) ? hr : E_FAIL;
        _com_ptr_t<IDevPoint> d;
        hr = device->MapToDevice(p, &d);
        if (FAILED(hr) || !d) return FAILED(hr) ? hr : E_FAIL;
        d->get_X(dx);
        d->get_Y(dy);
        return S_OK;
    }

    _com_ptr_t<INorvObjectFactory> factory_;
    _com_ptr_t<IFillSymbol> fill_;
    VARIANT_BOOL visible_ = VARIANT_TRUE;
    bool placed_ = false;
    double x_ = 0, y_ = 0, unit_ = 0;
    std::vector<std::pair<double, double>> marked_;
};

// A 16 x 16 picture of the marker's colour: a BMP of 24 bits a pixel.
HRESULT marker_raster(INorvObjectFactory* factory, IRaster** out) {
    constexpr int side = 16, row = side * 3, pixels = row * side, size = 54 + pixels;
    uint8_t bmp[size] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    bmp[26] = 1, bmp[28] = 24;
    put32(34, pixels);
    for (int i = 54; i < size; i += 3) bmp[i] = 0x7B, bmp[i + 1] = 0xE0, bmp[i + 2] = 0x13;  // B G R
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, size);
    if (!a) return E_OUTOFMEMORY;
    void* data = nullptr;
    SafeArrayAccessData(a, &data);
    for (int i = 0; i < size; ++i) static_cast<uint8_t*>(data)[i] = bmp[i];
    SafeArrayUnaccessData(a);
    HRESULT hr = factory->CreateRasterFromMemory(a, out);
    SafeArrayDestroy(a);
    return hr;
}

// The plug-in's information block: it keeps the filler the layer gives it
// and has no callout tab of its own.
class Block : public com_object<Block, IMapInfoLayerBlock, IControlAppearance, IControlPlacement> {
public:
    explicit Block(IRaster* icon) : icon_(icon) {}

    HRESULT SetFiller(IMapInfoLayerFiller* filler) override {
        filler_ = filler;
        return S_OK;
    }
    HRESULT get_MapInfoController(IMapInfoController** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_VisibleState(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = visible_;
        return S_OK;
    }
    HRESULT put_VisibleState(VARIANT_BOOL v) override {
        visible_ = v;
        return S_OK;
    }
    HRESULT get_Tag(BSTR* out) override { return give(u"SdkPlugin.Block", out); }
    HRESULT get_Caption(BSTR* out) override { return give(u"Отметки модуля SDK", out); }
    HRESULT get_Description(BSTR* out) override { return give(u"Здания, отмеченные модулем SDK", out); }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = icon_.GetInterfacePtr();
        if (*out) (*out)->AddRef();
        return *out ? S_OK : S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return give(u"5000PluginLayer:0200", out); }

    IMapInfoLayerFiller* filler() const { return filler_.GetInterfacePtr(); }

private:
    _com_ptr_t<IRaster> icon_;
    _com_ptr_t<IMapInfoLayerFiller> filler_;
    VARIANT_BOOL visible_ = VARIANT_TRUE;
};

class Plugin : public com_object<Plugin, INorvPlugin, INorvPluginInfo> {
public:
    HRESULT Initialize(INorv*, IBaseViewThread* view) override {
        if (!view) return E_INVALIDARG;
        log("init");
        _com_ptr_t<IBaseViewFrame> frame;
        HRESULT hr = view->get_Frame(&frame);
        if (FAILED(hr) || !frame) return FAILED(hr) ? hr : E_FAIL;
        hr = add_button(frame);
        if (FAILED(hr)) return hr;
        return add_layer(view, frame);
    }
    HRESULT Terminate() override {
        log("term");
        if (block_) {
            if (Block* b = static_cast<Block*>(block_.GetInterfacePtr()); b->filler()) b->filler()->RemoveAll();
            if (info_layer_) info_layer_->Unregister(block_);
        }
        info_layer_ = nullptr;
        block_ = nullptr;
        if (layers_ && layer_) layers_->RemoveLayer(layer_);
        layers_ = nullptr;
        layer_ = nullptr;
        if (controls_ && button_) controls_->RemoveControl(button_);
        controls_ = nullptr;
        button_ = nullptr;
        return S_OK;
    }
    HRESULT get_XMLInfo(BSTR* out) override {
        return give(u"<norv_plugin_info><requirements><requirement_api>API-1.0</requirement_api>"
                    u"</requirements></norv_plugin_info>",
                    out);
    }

private:
    // The button in a frame with a ribbon bar (a host without one gets
    // none).
    HRESULT add_button(IBaseViewFrame* frame) {
        _com_ptr_t<IRibbonBar> bar;
        _com_ptr_t<IRibbonTab> tab;
        _com_ptr_t<IRibbonGroup> group;
        if (FAILED(frame->get_MainRibbonBar(&bar)) || !bar) return S_OK;
        HRESULT hr = bar->CreateTab(Arg(u"SdkPlugin.Tab"), Arg(u"5000SdkPlugin"), Arg(u"Модуль SDK"), &tab);
        if (FAILED(hr)) return hr;
        hr = tab->CreateGroup(RibbonGroupTypeSimple, Arg(u"SdkPlugin.Group"), Arg(u"1000SdkPlugin"),
                              Arg(u"Группа модуля"), &group);
        if (FAILED(hr)) return hr;
        hr = group.QueryInterface(&controls_);
        if (FAILED(hr)) return hr;
        button_.Attach(static_cast<ICommandAction*>(Button::create()));
        return controls_->AddControl(button_);
    }
    // The squares' layer on a frame with a map (a host without one gets
    // none).
    HRESULT add_layer(IBaseViewThread* view, IBaseViewFrame* frame) {
        _com_ptr_t<IMap> map;
        HRESULT got = frame->get_Map(&map);
        if (FAILED(got) || !map) return S_OK;
        _com_ptr_t<INorvObjectFactory> factory;
        HRESULT hr = view->get_Factory(&factory);
        if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_FAIL;
        _com_ptr_t<ISimpleFillSymbol> fill;
        hr = factory->CreateSimpleFillSymbol(SimpleFillStyleSolid, 0xFF00FF, 0xFFFFFFFF, nullptr, &fill);
        if (FAILED(hr) || !fill) return FAILED(hr) ? hr : E_FAIL;
        hr = map->get_Layers(&layers_);
        if (FAILED(hr) || !layers_) return FAILED(hr) ? hr : E_FAIL;
        layer_.Attach(static_cast<ILayer*>(SquaresLayer::create(factory.GetInterfacePtr(),
                                                                 fill.GetInterfacePtr())));
        hr = layers_->AddLayer(layer_);
        if (FAILED(hr)) return hr;
        log("layer");
        return add_block(view, map, factory);
    }
    // The block on the buildings' information layer, marking three
    // buildings whose centres lie in the middle of the view: one in each
    // third of its width, between a quarter and three quarters of its
    // height (the squares' row, in the middle, is left alone).
    HRESULT add_block(IBaseViewThread* view, IMap* map, INorvObjectFactory* factory) {
        _com_ptr_t<ILayer> houses;
        HRESULT hr = layers_->FindLayer(Arg(u"Norv_Map_UMLRHOUS"), &houses);
        if (FAILED(hr) || !houses) return FAILED(hr) ? hr : E_FAIL;
        _com_ptr_t<INorvLayer> norv_houses;
        hr = houses.QueryInterface(&norv_houses);
        if (FAILED(hr)) return hr;
        hr = layers_->get_MapInfoLayer(norv_houses, &info_layer_);
        if (FAILED(hr) || !info_layer_) return FAILED(hr) ? hr : E_FAIL;
        _com_ptr_t<IRaster> icon;
        hr = marker_raster(factory, &icon);
        if (FAILED(hr) || !icon) return FAILED(hr) ? hr : E_FAIL;
        Block* made = Block::create<Block>(icon.GetInterfacePtr());
        block_.Attach(static_cast<IMapInfoLayerBlock*>(made));
        hr = info_layer_->Register(block_);
        if (FAILED(hr)) return hr;
        log("block");
        if (!made->filler()) return E_FAIL;

        _com_ptr_t<IMapRect> shown;
        hr = map->GetMapVisibleRect(&shown);
        if (FAILED(hr) || !shown) return FAILED(hr) ? hr : E_FAIL;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        shown->get_MinX(&x0);
        shown->get_MinY(&y0);
        shown->get_MaxX(&x1);
        shown->get_MaxY(&y1);
        // The buildings come with the city's addresses: an address's value
        // "feature" is its building, with its centre when the address has
        // a position on the map.
        _com_ptr_t<IDatabase> database;
        hr = view->get_Database(&database);
        if (FAILED(hr) || !database) return FAILED(hr) ? hr : E_FAIL;
        _com_ptr_t<ITable> table;
        hr = database->get_Table(Arg(u"norv_address"), &table);
        if (FAILED(hr) || !table) return FAILED(hr) ? hr : E_FAIL;
        int32_t count = 0;
        table->get_RecordCount(&count);
        std::vector<std::pair<double, double>> marked;
        // The view's middle half, without the band of the squares' row.
        const double left = x0 + (x1 - x0) / 4, right = x1 - (x1 - x0) / 4;
        const double bottom = y0 + (y1 - y0) / 4, top = y1 - (y1 - y0) / 4;
        const double apart = (x1 - x0) / 8;  // markers well apart from each other
        {
            for (int32_t i = 1; i <= count; ++i) {  // records count from 1
                _com_ptr_t<IDataRow> row;
                if (FAILED(table->GetRecord(i, &row)) || !row) continue;
                VARIANT value;
                VariantInit(&value);
                if (FAILED(row->get_Value(Arg(u"feature"), &value))) continue;
                _com_ptr_t<IFeature> feature;
                if ((value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal)
                    value.punkVal->QueryInterface(IFeature::iid, reinterpret_cast<void**>(&feature));
                VariantClear(&value);
                if (!feature) continue;
                _com_ptr_t<IMapPoint> centre;
                if (feature->get_CenterPoint(&centre) != S_OK || !centre) continue;
                double x = 0, y = 0;
                centre->get_X(&x);
                centre->get_Y(&y);
                // Away from the squares' row around the middle.
                if (x < left || x > right || y < bottom || y > top || std::abs(y - (y0 + y1) / 2) < (y1 - y0) / 10)
                    continue;
                bool crowded = false;
                for (const auto& [mx, my] : marked)
                    crowded = crowded || (std::abs(x - mx) < apart && std::abs(y - my) < apart);
                if (crowded || FAILED(made->filler()->AddByFeature(feature))) continue;
                // The filler keys a marker by the point in whole map units.
                marked.emplace_back(double(int64_t(x)), double(int64_t(y)));
                if (marked.size() == 3) break;
            }
        }
        static_cast<SquaresLayer*>(layer_.GetInterfacePtr())->set_marked(marked);
        return S_OK;
    }

    _com_ptr_t<ILayerCollection> layers_;
    _com_ptr_t<ILayer> layer_;
    _com_ptr_t<IMapInfoLayer> info_layer_;
    _com_ptr_t<IMapInfoLayerBlock> block_;
    _com_ptr_t<IControlSet> controls_;
    _com_ptr_t<ICommandAction> button_;
};

}  // namespace

NORV_PLUGIN_EXPORT HRESULT CreateNorvPlugin(IUnknown** plugin) {
    if (!plugin) return E_POINTER;
    *plugin = static_cast<INorvPlugin*>(Plugin::create());
    log("create");
    return S_OK;
}
