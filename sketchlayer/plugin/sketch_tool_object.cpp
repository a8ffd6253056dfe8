// The drawing tools on the host's map: each tool is an ITool object that the
// map's tool list holds; it passes the map window's events to the plug-in's
// tool while that lives, and answers "not handled" afterwards.  Conversions
// go through the map's device (its window's current position and scale) and
// its geographic transformation.  This file sees the host only through the
// SDK's headers.
#include "sketch_tool_object.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

using namespace NorvCore;

namespace sketch_plugin {
namespace {

// Points handed to the host: the plug-in's own values, read through their
// public interface (device points in pixels, map points in map units).
template <class Face, class Value>
class PointValue final : public com_object<PointValue<Face, Value>, Face> {
public:
    // A new point starts with one reference that belongs to the caller, so the conversions below
    // wrap it in a smart pointer with false, which takes that reference over instead of adding
    // another.
    PointValue(Value x, Value y) : x_(x), y_(y) {}
    HRESULT get_X(Value* out) override { return put(out, x_); }
    HRESULT put_X(Value v) override {
        x_ = v;
        return S_OK;
    }
    HRESULT get_Y(Value* out) override { return put(out, y_); }
    HRESULT put_Y(Value v) override {
        y_ = v;
        return S_OK;
    }
    HRESULT Set(Value x, Value y) override {
        x_ = x;
        y_ = y;
        return S_OK;
    }

private:
    static HRESULT put(Value* out, Value v) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }
    Value x_, y_;
};
using DevPointValue = PointValue<IDevPoint, int32_t>;
using MapPointValue = PointValue<IMapPoint, double>;

// Succeeds only when both coordinates were read and are finite, so NaN or infinity from the host
// counts as a failed conversion. On false, x and y may already have been overwritten and must not
// be used.
bool read(IMapPoint* p, double& x, double& y) {
    return p && SUCCEEDED(p->get_X(&x)) && SUCCEEDED(p->get_Y(&y)) && std::isfinite(x) && std::isfinite(y);
}

// Device pixels the host takes as 32-bit integers.
bool to_pixel(double v, int32_t& out) {
    // The 2e9 bound lies inside the 32-bit range (2147483647), so the rounded value always fits
    // the cast. Halves round away from zero: 10.5 gives 11 and -10.5 gives -11.
    if (!std::isfinite(v) || std::fabs(v) > 2e9) return false;
    out = static_cast<int32_t>(std::lround(v));
    return true;
}

// VARIANT_TRUE is -1, not 1, so a plain cast of a bool would not give the value COM code compares
// with.
VARIANT_BOOL vb(bool b) {
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

// The host's object of one drawing tool.  It holds the plug-in's tool
// weakly: the host may keep the object after the tool is gone.
class ToolObject final : public com_object<ToolObject, ITool> {
public:
    // The tag is kept as a copy, so get_Tag still answers after the tool is gone; the host class
    // relies on it to recognise its object during removal.
    ToolObject(const std::shared_ptr<MapToolEvents>& tool, std::u16string tag) : tool_(tool), tag_(std::move(tag)) {}

    // The string passes to the caller, who frees it with SysFreeString as same_tag does.
    HRESULT get_Tag(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = bstr_from(tag_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // The handle is zeroed before the tool is asked, so a tool that is gone or throws leaves 0
    // with S_FALSE, not an undefined value.
    HRESULT get_Cursor(OLE_HANDLE* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return call([&](MapToolEvents& t) {
            *out = static_cast<OLE_HANDLE>(t.Cursor());
            return true;
        }) ? S_OK : S_FALSE;
    }
    HRESULT Activate(VARIANT_BOOL active, VARIANT_BOOL* out) override {
        return answer(out, [&](MapToolEvents& t) { return t.Activate(active != VARIANT_FALSE); });
    }
    // Only the key reaches the tool; the second argument is dropped. Key releases and double
    // clicks are answered "not handled" even while the tool lives.
    HRESULT OnKeyDown(int32_t key, int32_t, VARIANT_BOOL* out) override {
        return answer(out, [&](MapToolEvents& t) { return t.KeyDown(key); });
    }
    HRESULT OnKeyUp(int32_t, int32_t, VARIANT_BOOL* out) override {
        return answer(out, [](MapToolEvents&) { return false; });
    }
    // The tool learns only whether the button was the left one, so right and middle presses look
    // the same to it.
    HRESULT OnMouseDown(MouseButton button, int32_t, int32_t x, int32_t y, VARIANT_BOOL* out) override {
        return answer(out, [&](MapToolEvents& t) { return t.MouseDown(button == MouseButtonLeft, x, y); });
    }
    HRESULT OnMouseDblClk(MouseButton, int32_t, int32_t, int32_t, VARIANT_BOOL* out) override {
        return answer(out, [](MapToolEvents&) { return false; });
    }
    HRESULT OnMouseUp(MouseButton button, int32_t, int32_t x, int32_t y, VARIANT_BOOL* out) override {
        return answer(out, [&](MapToolEvents& t) { return t.MouseUp(button == MouseButtonLeft, x, y); });
    }
    HRESULT OnMouseMove(int32_t, int32_t x, int32_t y, VARIANT_BOOL* out) override {
        return answer(out, [&](MapToolEvents& t) { return t.MouseMove(x, y); });
    }
    HRESULT OnClick(int32_t, int32_t) override { return S_OK; }
    // The tool draws straight into the device's DC. S_FALSE means there was no DC to draw on; a
    // tool that is gone or throws still yields S_OK, since that is no error of the host's.
    HRESULT OnDraw(IMapDevice* device) override {
        if (!device) return E_INVALIDARG;
        HDC dc = nullptr;
        if (FAILED(device->get_SafeDC(&dc)) || !dc) return S_FALSE;
        call([&](MapToolEvents& t) {
            t.Draw(dc);
            return true;
        });
        return S_OK;
    }

private:
    // Nothing may cross into the host: a failing tool answers "not handled".
    template <class F>
    bool call(F&& f) {
        // The locked pointer keeps the tool alive until its handler returns, even if the handler
        // causes the last outside owner to let go of it.
        std::shared_ptr<MapToolEvents> t = tool_.lock();
        if (!t) return false;
        try {
            return f(*t);
        } catch (...) {
            return false;
        }
    }
    template <class F>
    HRESULT answer(VARIANT_BOOL* out, F&& f) {
        // Checked before the tool is called, so a call without a result pointer has no effect on
        // the tool.
        if (!out) return E_POINTER;
        *out = vb(call(std::forward<F>(f)));
        return S_OK;
    }

    std::weak_ptr<MapToolEvents> tool_;
    std::u16string tag_;
};

std::u16string to_u16(const std::string& s) {
    // Tags are ASCII ("1001SketchlayersTool" and a number).
    std::u16string out;
    // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

class MapToolHost final : public ToolHost {
public:
    // The device interface is requested from the map object itself, the geographic one from its
    // transformation. Either may end up null; the conversions that need it then return false while
    // the rest keeps working.
    MapToolHost(IMap* map, _com_ptr_t<IMapTools> tools) : map_(map), tools_(std::move(tools)), device_(map) {
        _com_ptr_t<IUnknown> transformation;
        if (SUCCEEDED(map->get_CoordinateTransformation(&transformation)) && transformation)
            geo_ = _com_ptr_t<IMapCoordinateTransformationGeo>(transformation.GetInterfacePtr());
    }
    // Removal runs from the newest tool back, so each one hands over to the tool that was current
    // before it. With A added and then B, removing B brings back A, and removing A brings back the
    // tool from before both.
    ~MapToolHost() override {
        // Tools still on the map leave with the host.
        while (!installed_.empty()) remove(installed_.size() - 1);
    }

    // The result is in whole pixels because the host's device points are integers; dx and dy stay
    // unchanged on failure.
    bool MapToDevice(double x, double y, double& dx, double& dy) override {
        if (!device_) return false;
        _com_ptr_t<IMapPoint> p(MapPointValue::create<IMapPoint>(x, y), false);
        _com_ptr_t<IDevPoint> d;
        int32_t ix = 0, iy = 0;
        if (FAILED(device_->MapToDevice(p, &d)) || !d || FAILED(d->get_X(&ix)) || FAILED(d->get_Y(&iy)))
            return false;
        dx = ix;
        dy = iy;
        return true;
    }
    bool DeviceToMap(double dx, double dy, double& x, double& y) override {
        int32_t ix = 0, iy = 0;
        if (!device_ || !to_pixel(dx, ix) || !to_pixel(dy, iy)) return false;
        _com_ptr_t<IDevPoint> d(DevPointValue::create<IDevPoint>(ix, iy), false);
        _com_ptr_t<IMapPoint> p;
        return SUCCEEDED(device_->DeviceToMap(d, &p)) && read(p, x, y);
    }
    // Geographic points carry the longitude as X and the latitude as Y; MapToGeo reads them back
    // in the same order.
    bool GeoToMap(double lon, double lat, double& x, double& y) override {
        if (!geo_) return false;
        _com_ptr_t<IMapPoint> g(MapPointValue::create<IMapPoint>(lon, lat), false);
        _com_ptr_t<IMapPoint> p;
        return SUCCEEDED(geo_->GeoToLocal(g, &p)) && read(p, x, y);
    }
    bool MapToGeo(double x, double y, double& lon, double& lat) override {
        if (!geo_) return false;
        _com_ptr_t<IMapPoint> p(MapPointValue::create<IMapPoint>(x, y), false);
        _com_ptr_t<IMapPoint> g;
        return SUCCEEDED(geo_->LocalToGeo(p, &g)) && read(g, lon, lat);
    }
    bool MapCentre(double& lon, double& lat) override {
        _com_ptr_t<IMapRect> r;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (FAILED(map_->GetMapVisibleRect(&r)) || !r || FAILED(r->get_MinX(&x0)) ||
            FAILED(r->get_MinY(&y0)) || FAILED(r->get_MaxX(&x1)) || FAILED(r->get_MaxY(&y1)))
            return false;
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return false;
        // The midpoint is taken in map units and only then converted: edges at 100 and 300 give
        // 200, which goes through the transformation.
        return MapToGeo((x0 + x1) / 2, (y0 + y1) / 2, lon, lat);
    }
    void Invalidate() override { map_->Invalidate(VARIANT_FALSE); }

    bool AddTool(const std::shared_ptr<MapToolEvents>& tool) override {
        if (!tool) return false;
        try {
            Entry e;
            e.events = tool.get();
            // Attach takes over the reference that create returned, without adding one.
            e.object.Attach(ToolObject::create<ITool>(tool, to_u16(tool->Tag())));
            // The tool current now comes back when this one goes.
            tools_->get_CurrentTool(&e.previous);
            if (FAILED(tools_->AddTool(e.object))) return false;
            if (FAILED(tools_->putref_CurrentTool(e.object))) {
                // Undoes the add when the tool cannot be made current, so the host's list keeps no
                // tool that installed_ doesn't know about.
                tools_->RemoveTool(e.object);
                return false;
            }
            installed_.push_back(std::move(e));
            return true;
        } catch (...) {
            return false;
        }
    }
    void RemoveTool(const MapToolEvents& tool) override {
        // The search matches by address and starts at the newest entry, so a tool added twice
        // loses its latest installation first. An unknown tool changes nothing.
        for (std::size_t i = installed_.size(); i-- > 0;)
            if (installed_[i].events == &tool) {
                remove(i);
                return;
            }
    }

private:
    struct Entry {
        // Serves only as an identity to compare with and is never dereferenced, so it may outlive
        // the tool.
        const MapToolEvents* events = nullptr;
        _com_ptr_t<ITool> object;
        _com_ptr_t<IToolBase> previous;
    };

    void remove(std::size_t i) {
        // The entry leaves the list before the host is called, so a nested RemoveTool for the same
        // tool during those calls cannot find it again.
        Entry e = std::move(installed_[i]);
        installed_.erase(installed_.begin() + static_cast<std::ptrdiff_t>(i));
        _com_ptr_t<IToolBase> current;
        // This has to be asked before the tool is removed, because afterwards the host's current
        // tool may already be another one.
        bool was_current = SUCCEEDED(tools_->get_CurrentTool(&current)) && current &&
                           same_tag(current, e.object);
        tools_->RemoveTool(e.object);
        // If another tool has become current meanwhile, it stays; only the place this tool itself
        // held is given back.
        if (!was_current) return;
        // The default tool steps in when nothing was current at the time of adding or the host
        // refuses the earlier tool.
        if (!e.previous || FAILED(tools_->putref_CurrentTool(e.previous))) tools_->SetDefaultTool();
    }
    static bool same_tag(IToolBase* a, IToolBase* b) {
        // Both start null because a failed first get_Tag skips the second, and SysFreeString
        // accepts null.
        BSTR ta = nullptr, tb = nullptr;
        bool same = SUCCEEDED(a->get_Tag(&ta)) && SUCCEEDED(b->get_Tag(&tb)) && bstr_view(ta) == bstr_view(tb);
        SysFreeString(ta);
        SysFreeString(tb);
        return same;
    }

    _com_ptr_t<IMap> map_;
    _com_ptr_t<IMapTools> tools_;
    _com_ptr_t<IMapDevice> device_;
    _com_ptr_t<IMapCoordinateTransformationGeo> geo_;
    std::vector<Entry> installed_;
};

}  // namespace

// Returns null when there is no map, when its tool list cannot be had or when construction throws,
// so callers must check the result.
std::shared_ptr<ToolHost> MakeToolHost(IMap* map) {
    if (!map) return nullptr;
    try {
        _com_ptr_t<IMapTools> tools;
        if (FAILED(map->get_Tools(&tools)) || !tools) return nullptr;
        return std::make_shared<MapToolHost>(map, std::move(tools));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace sketch_plugin
