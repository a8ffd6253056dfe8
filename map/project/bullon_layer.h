// VLBullonLayerImpl: the logo balloon layer ("logolayer" element).  Each part
// of its objects whose blob begins with a 32-bit logo index is one balloon: a
// picture 70 pixels from the anchor (the first point) in the direction of the
// second point, joined to it by a green leader line.  Drawn after labels, on
// screen only and not while animating.
//
// Picture sub-file "<table>_LOGO" (of the outermost logo layer), little-endian:
//   u32 count N, then N records: u32 length L, u32 reserved, L bytes of picture.
#pragma once

#include <optional>
#include <vector>

#include "map/project/base_layer.h"

class VLBullonLayerImpl : public VLBaseObjLayerImpl {
public:
    static constexpr int32_t kBalloonPixels = 70;  // anchor to picture centre
    static constexpr COLORREF kLeaderColour = 0x008000;

    VLBullonLayerImpl(IVLMapProject* project, IVLMapLayer* parent)
        : VLBaseObjLayerImpl(project, parent) {}

    void Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) override;
    int DrawHighlighted(const GeoObject* object, IVLScreen* screen, int kind, bool shrink) override;
    int HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results, int capacity,
                int start, bool outline, bool first_hit) override;
    int32_t GetSymbol(int) const override { return -1; }
    bool HasSymbol(int kind) const override { return kind == kSymbolBalloon; }
    bool DrawsAfterTitles() const override { return true; }
    bool ReportsItsReach() const override { return true; }

    // The encoded picture of a logo index (null when outside the list).
    const std::vector<uint8_t>* Picture(int32_t index);
    // Anchor and picture centre in device coordinates.
    static void BalloonPoints(IVLScreen* screen, const GeoPoint* points, int n, POINT out[2]);

private:
    VLBullonLayerImpl* Outermost();
    void LoadPictures();
    std::optional<GeoRect> LogoRect(IVLScreen* screen, const GeoComplex& part);
    GeoRect Inflate(IVLScreen* screen, const GeoRect& r);
    void DrawBalloon(const GeoObject& object, IVLScreen* screen, bool highlighted);
    IVLMapLayer* LayerOf(const GeoObject& object);

    std::vector<std::vector<uint8_t>> pictures_;
    std::vector<std::pair<int32_t, int32_t>> sizes_;  // width, height in pixels
    bool loaded_ = false;
    int32_t largest_width_ = 0;
    int32_t largest_height_ = 0;
};

// The logo index of a part: its blob's first signed 32-bit value.
bool LogoIndexOf(const GeoComplex& part, int32_t* index);
