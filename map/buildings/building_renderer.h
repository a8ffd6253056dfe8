// BuildingRenderer: pseudo-3D buildings.  A pseudo-3D feature layer hands it
// every object of a pass; at the end of the pass it paints them raised by
// their heights along a fixed oblique direction, walls darker than roofs,
// back to front so that nearer blocks cover farther ones.
//
// Direction: a height h gives the offset (trunc(0.342 h), trunc(0.9397 h));
// the roof is moved by (dx, -dy) in device pixels, i.e. up the screen and to
// the right.  In map units the roof is moved the same way on the screen: by
// (dx, -dy) when map y grows down the screen and by (dx, +dy) when it grows
// up (the project's axis codes).  Ordering, wall occlusion and hit tests all
// work in that screen-oriented frame, so drawing and hit testing agree for
// both axis settings.
//
// Painting order: with an "order3d_" field, by its values; otherwise a
// building waits for every building lying in the area that one of its wall
// images covers (moved 200 map units off the wall and shortened by 100 at
// both ends), buildings are painted as soon as nothing they wait for is left,
// and cycles are broken in the order of their back edges.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "geometry/geo_object.h"
#include "platform/types/win32_types.h"

class IVLMapProject;
class IVLMapLayer;
class IVLScreen;
class GraphLibrary;
class ISelectionSet;

// The quadtree key of the smallest cell (side at least 32) holding the
// rectangle: base 5, 27 digits, coordinates offset by 2^31.
uint64_t QuadKey(int32_t x1, int32_t x2, int32_t y1, int32_t y2);

// The wall colour of a building colour: 70 less in each of red, green, blue.
COLORREF WallColour(COLORREF colour);

class BuildingRenderer {
public:
    static constexpr const char* kOrderField = "order3d_";

    void Begin(IVLMapProject* project, GraphLibrary* library, IVLScreen* screen, bool ordered);
    void AddBuilding(const GeoObject* object, IVLMapLayer* layer);
    void AddBuilding(const GeoObject* object, IVLMapLayer* layer, int32_t order);
    // Paints every building added since Begin, then forgets them.
    void DrawAll();

    // The object hit tests use: per ring its walls, the ground ring and the
    // roof; other parts copied.  The caller owns the result.
    static GeoObject* BuildExtrudedObject(const GeoObject& object, const IVLMapProject* project);
    // The query rectangle that finds buildings whose raised image covers p.
    static GeoRect HitSearchRect(GeoPoint p, int32_t tolerance, const IVLMapProject* project);
    // Whether a must be painted after b (b lies where a's walls are drawn).
    bool Occludes(const GeoObject& a, const GeoObject& b, int32_t ha, int32_t hb) const;
    // +1 when map y grows down the screen, -1 when it grows up.
    static int32_t ScreenYSign(const IVLMapProject* project);

    // The painting order of the last DrawAll (object oids), for tests.
    const std::vector<int32_t>& PaintedOrder() const { return painted_; }

private:
    struct Building {
        const GeoObject* object;
        COLORREF colour;
        int32_t height;
        GeoRect raised;  // RaisedRect of the object at its height
        bool drawn = false;
        std::vector<std::size_t> waits_for;
        std::vector<std::size_t> waited_by;
    };
    void Add(const GeoObject* object, IVLMapLayer* layer, int32_t order, bool has_order);
    GeoRect RaisedRect(const GeoObject& o, int32_t height) const;
    // The wall images Occludes tests, one ring of five points each, in map
    // coordinates, in the order Occludes tests them.
    void WallQuads(const GeoObject& a, std::vector<GeoComplex>& walls) const;
    static bool HitsWalls(const std::vector<GeoComplex>& walls, const GeoObject& b);
    void Paint(std::size_t index);
    void PaintBlock(const GeoObject& object, COLORREF colour);
    void PaintParts(const GeoObject& object, COLORREF colour);
    void Release(std::size_t index, std::set<std::size_t>& ready);
    int32_t DevicePixels(int32_t height) const;

    IVLMapProject* project_ = nullptr;
    GraphLibrary* library_ = nullptr;
    IVLScreen* screen_ = nullptr;
    ISelectionSet* selections_ = nullptr;
    bool ordered_ = false;
    bool double_size_ = false;
    int32_t ysign_ = -1;
    std::vector<Building> buildings_;
    std::vector<std::pair<int64_t, std::size_t>> order_;
    std::vector<int32_t> painted_;
    // Scratch of DrawAll, kept for the next pass.
    std::vector<GeoComplex> walls_;
};
