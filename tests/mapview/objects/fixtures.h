// Small helpers of the object-model tests: arrays as a plug-in builds them,
// a client's own map point, and a 100 x 100 screen over a memory bitmap.
#pragma once

#include <initializer_list>
#include <vector>

#include "api/device_values.h"
#include "api/map_point.h"
#include "api/sdk/norv_core.h"
#include "map/screen/screen.h"
#include "platform/com/com_object.h"
#include "platform/com/safearray.h"
#include "platform/gdi/gdi.h"

namespace objects_test {

// A VARIANT owning a SAFEARRAY of `vt` with the given bounds (dimension 1
// first) filled with `values` in stored order.
template <class T>
VARIANT array_variant(VARTYPE vt, std::initializer_list<uint32_t> dims, const std::vector<T>& values) {
    std::vector<SAFEARRAYBOUND> b;
    for (uint32_t n : dims) b.push_back(SAFEARRAYBOUND{n, 0});
    SAFEARRAY* a = SafeArrayCreate(vt, static_cast<uint32_t>(b.size()), b.data());
    void* data = nullptr;
    SafeArrayAccessData(a, &data);
    for (size_t i = 0; i < values.size(); ++i) static_cast<T*>(data)[i] = values[i];
    SafeArrayUnaccessData(a);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | vt;
    v.parray = a;
    return v;
}

// A plug-in's own map point: answers IMapPoint only.
class ClientPoint final : public com_object<ClientPoint, NorvCore::IMapPoint> {
public:
    ClientPoint(double x, double y) : x_(x), y_(y) {}
    HRESULT get_X(double* v) override { return *v = x_, S_OK; }
    HRESULT put_X(double v) override { return x_ = v, S_OK; }
    HRESULT get_Y(double* v) override { return *v = y_, S_OK; }
    HRESULT put_Y(double v) override { return y_ = v, S_OK; }
    HRESULT Set(double x, double y) override { return x_ = x, y_ = y, S_OK; }

private:
    double x_, y_;
};

// A screen of 100 x 100 pixels showing map (0, 0)-(1000, 1000): 10 map
// units a pixel, y up, drawing into a white 32-bit bitmap.
struct Canvas {
    Canvas(int w = 100, int h = 100) : page{0, 0, w, h}, screen(nullptr, 96 / 25.4, page, 10000) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, w, h);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
        screen.SetVisibleRect(GeoRect(0, 0, w * 10, h * 10));
        screen.SetDrawingDC(dc);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    RECT page;
    TScreen screen;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

}  // namespace objects_test

namespace objects_test {

// A plug-in's own device: map coordinates are device pixels (x right, y
// down), on a given DC and map scale.
class ClientDevice final : public com_object<ClientDevice, NorvCore::IMapDevice> {
public:
    ClientDevice(HDC dc, int32_t scale, NorvCore::DeviceType type = NorvCore::DeviceTypeWindow)
        : dc_(dc), scale_(scale), type_(type) {}
    HRESULT get_Type(NorvCore::DeviceType* out) override { return *out = type_, S_OK; }
    HRESULT get_SafeDC(HDC* out) override { return *out = dc_, S_OK; }
    HRESULT get_DeviceRect(NorvCore::IDevRect** out) override {
        *out = NorvUtil::DevRectFromXY(0, 0, 100, 100);
        return S_OK;
    }
    HRESULT get_Scale(int32_t* out) override { return *out = scale_, S_OK; }
    HRESULT MapToDevice(NorvCore::IMapPoint* p, NorvCore::IDevPoint** out) override {
        if (!p) return E_POINTER;
        double x = 0, y = 0;
        p->get_X(&x);
        p->get_Y(&y);
        *out = NorvUtil::DevPointFromXY(int32_t(x), int32_t(y));
        return S_OK;
    }
    HRESULT DeviceToMap(NorvCore::IDevPoint*, NorvCore::IMapPoint**) override { return E_NOTIMPL; }
    HRESULT MapToDeviceMeasure(double, int32_t*) override { return E_NOTIMPL; }
    HRESULT DeviceToMapMeasure(int32_t, double*) override { return E_NOTIMPL; }

private:
    HDC dc_;
    int32_t scale_;
    NorvCore::DeviceType type_;
};

}  // namespace objects_test
