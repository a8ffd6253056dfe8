// VLDynamicFeatureLayerImpl: a layer filled at run time: points shown as
// small pictures of an image list, with a second picture for the highlighted
// state and a z-order deciding which picture lies on top.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "map/project/base_layer.h"

// The image list the owner of a run-time layer gives it: the icon size and
// how to draw picture i with its top-left corner at a device point.
struct ImageList {
    int32_t icon_width = 0;
    int32_t icon_height = 0;
    std::function<void(HDC dc, int index, int x, int y)> draw;
};

class IVLMapDynamicLayer {
public:
    virtual ~IVLMapDynamicLayer() = default;
    virtual void Clear() = 0;
    virtual void AddPoint(int32_t oid, int32_t x, int32_t y, int32_t image,
                          int32_t highlighted_image, int32_t z_order) = 0;
    virtual bool SetImages(int32_t oid, int32_t image, int32_t highlighted_image) = 0;
    virtual void SetImageList(const ImageList* list) = 0;
    virtual void SetZOrder(int32_t oid, int32_t z_order) = 0;
    virtual IVLMapLayer* GetMapLayer() = 0;
};

class VLDynamicFeatureLayerImpl : public IVLMapDynamicLayer, public VLBaseObjLayerImpl {
public:
    VLDynamicFeatureLayerImpl(IVLMapProject* project, int32_t id);

    void Clear() override;
    void AddPoint(int32_t oid, int32_t x, int32_t y, int32_t image, int32_t highlighted_image,
                  int32_t z_order) override;
    bool SetImages(int32_t oid, int32_t image, int32_t highlighted_image) override;
    void SetImageList(const ImageList* list) override;
    void SetZOrder(int32_t oid, int32_t z_order) override;
    IVLMapLayer* GetMapLayer() override { return this; }

    void Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) override;
    int DrawHighlighted(const GeoObject* object, IVLScreen* screen, int kind, bool shrink) override;
    GeoObject* GetObject(int32_t oid, bool copy) override;
    int HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results, int capacity,
                int start, bool outline, bool first_hit) override;
    bool HasSymbol(int kind) const override { return kind == kSymbolPoint; }

private:
    struct DynamicPoint {
        int32_t oid, x, y, image, highlighted_image, z_order;
    };
    GeoObject* PointObject(const DynamicPoint& p);
    void DrawImage(IVLScreen* screen, const GeoObject& object, int32_t image);

    std::vector<DynamicPoint> points_;
    std::map<int32_t, std::size_t> by_oid_;
    std::multimap<int32_t, std::size_t> by_z_;
    const ImageList* images_ = nullptr;
    int32_t half_width_ = 0;
    int32_t half_height_ = 0;
    GeoObject work_;
};
