/*
 * Gives plug-in drawing code a COM device over an engine screen: coordinates, lengths and scale
 * are converted by the screen, and points and rectangles are packed into COM objects on the way.
 * The screen is a plain pointer that Detach clears, after which the calls that need it answer
 * E_FAIL. These calls pass through guarded, which also keeps C++ exceptions from crossing the COM
 * boundary.
 */
#include "mapview/objects/map_device.h"

#include <stdexcept>

#include "mapview/objects/geo_values.h"
#include "platform/com/com_object.h"
#include "util/exception.h"

namespace NorvUtil {
namespace {

// Private face that lets Detach reach the screen pointer through a plain IMapDevice; a device of
// another class fails the query.
struct IMapDeviceInternal : IUnknown {
    static constexpr IID iid = make_guid("{7A1572C2-0E8F-4120-8C43-F2DEC4A21705}");
    using base = IUnknown;
    virtual void DetachScreen() = 0;
};

class MapDevice final
    : public com_object<MapDevice, NorvHidden::IMapDevicePriv, IMapDeviceInternal> {
public:
    MapDevice(IVLScreen* screen, NorvCore::DeviceType type, HDC dc)
        : screen_(screen), dc_(dc), type_(type) {}

    HRESULT get_Type(NorvCore::DeviceType* out) override {
        if (!out) return E_POINTER;
        *out = type_;
        return S_OK;
    }
    HRESULT get_SafeDC(HDC* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The device's own DC wins over the screen's. Without one the screen is asked anew on each
        // call, so a later change of its drawing DC is seen.
        if (!screen_) return E_FAIL;
        *out = dc_ ? dc_ : screen_->GetDrawingDC();
        return S_OK;
    }
    HRESULT get_DeviceRect(NorvCore::IDevRect** out) override {
        return guarded(out, [&] {
            RECT r;
            screen_->GetDeviceRect(&r);
            *out = DevRectFromRect(r);
        });
    }
    HRESULT get_Scale(int32_t* out) override {
        return guarded(out, [&] {
            auto* screen = dynamic_cast<TScreen*>(screen_);
            *out = screen ? screen->GetScale() : screen_->CalcScale();
        });
    }
    HRESULT MapToDevice(NorvCore::IMapPoint* point, NorvCore::IDevPoint** out) override {
        return guarded(out, [&] {
            if (!point) _com_issue_error(E_POINTER);
            GeoPoint g = GeoPointFromMapPoint(point);
            POINT p;
            screen_->MapToDevice(&g, &p, 1);
            *out = DevPointFromPoint(p);
        });
    }
    HRESULT DeviceToMap(NorvCore::IDevPoint* point, NorvCore::IMapPoint** out) override {
        return guarded(out, [&] {
            if (!point) _com_issue_error(E_INVALIDARG);
            POINT p = PointFromDevPoint(point);
            GeoPoint g;
            screen_->DeviceToMap(&p, &g, 1);
            *out = MapPointFromGeoPoint(g);
        });
    }
    HRESULT MapToDeviceMeasure(double, int32_t* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return E_NOTIMPL;
    }
    HRESULT DeviceToMapMeasure(int32_t length, double* out) override {
        return guarded(out, [&] { *out = screen_->DeviceToMapLength(length, -1); });
    }
    // A null DC takes the override away: get_SafeDC then falls back to the screen's DC.
    HRESULT put_SafeDC(HDC dc) override {
        dc_ = dc;
        return S_OK;
    }
    void DetachScreen() override { screen_ = nullptr; }

private:
    // Clears the out value, answers E_POINTER for a null one and E_FAIL
    // without a screen or on an exception (a COM error keeps its result).
    template <class T, class F>
    HRESULT guarded(T* out, F&& body) {
        // The order matters: the out value is checked, then cleared, then the screen is tested, so
        // a detached device still leaves a defined result behind.
        if (!out) return E_POINTER;
        *out = T{};
        if (!screen_) return E_FAIL;
        try {
            body();
            return S_OK;
        } catch (const _com_error& e) {
            // Two codes pass through, so a null point gives E_POINTER in MapToDevice and
            // E_INVALIDARG in DeviceToMap; other COM errors become E_FAIL.
            return e.Error() == E_POINTER || e.Error() == E_INVALIDARG ? e.Error() : E_FAIL;
        } catch (...) {
            return E_FAIL;
        }
    }

    IVLScreen* screen_;
    HDC dc_;
    NorvCore::DeviceType type_;
};

}  // namespace

NorvCore::IMapDevice* MapDeviceComObject::Create(IVLScreen* screen, NorvCore::DeviceType type,
                                                 HDC dc) {
    if (!screen) throw unicore::exception("");
    return MapDevice::create<NorvCore::IMapDevice>(screen, type, dc);
}

void MapDeviceComObject::Detach(NorvCore::IMapDevice* device) {
    if (!device) return;
    IMapDeviceInternal* own = nullptr;
    if (SUCCEEDED(device->QueryInterface(IMapDeviceInternal::iid, reinterpret_cast<void**>(&own))) &&
        own) {
        own->DetachScreen();
        own->Release();
    }
}

}  // namespace NorvUtil
