// VLFeatureLayerImpl: the ordinary map layer ("layer" element).  It draws the
// objects of its table with the point, line, area and title styles of the
// style library, queues their labels with the project, draws single objects
// highlighted for selections and identification, finds objects under a point
// and hands its buildings to the pseudo-3D renderer when pseudo-3D is on.
#pragma once

#include <array>

#include "map/project/base_layer.h"

class VLFeatureLayerImpl : public VLBaseObjLayerImpl {
public:
    VLFeatureLayerImpl(IVLMapProject* project, IVLMapLayer* parent)
        : VLBaseObjLayerImpl(project, parent) {}

    void Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) override;
    bool ReportsItsReach() const override { return true; }
    int DrawHighlighted(const GeoObject* object, IVLScreen* screen, int kind, bool shrink) override;
    int HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results, int capacity,
                int start, bool outline, bool first_hit) override;
    bool AreTitlesVisibleAtScale(int32_t scale, int32_t oid, int mode, bool recursive) override;
    int32_t GetSymbol(int kind) const override {
        return kind >= 0 && kind < 5 ? symbols_[kind] : 0;
    }
    bool HasSymbol(int kind) const override { return GetSymbol(kind) != 0; }
    void ReadAttributes(const unicore::ElementNode& element) override;

    // Draws one object with the styles of layer (a feature layer).
    static int DrawFeature(const GeoObject* object, IVLScreen* screen, IVLMapLayer* layer,
                           bool highlight, bool text_parts);

private:
    // The label field of a layer: the nearest non-empty title field of it and
    // its feature-layer ancestors.
    static const std::string* LabelField(IVLMapLayer* layer, int mode);

    std::array<int32_t, 5> symbols_{0, 0, 0, 0, 0};
    int32_t title_start_scale_ = 0;
    int32_t title_end_scale_ = 0;
    int32_t print_title_start_scale_ = 0;
    int32_t print_title_end_scale_ = 0;
};

// The 8-bit text of a text part's blob (after the 16-bit placement type) and
// the placement type; false without a blob.
bool TextPartOf(const GeoComplex& part, int* placement, std::string* text);
