// The engine interfaces of selections: named lists of map objects drawn over
// their layers in a selection colour (IVLSelection), and the project's set of
// them with the one identified (highlighted) object (ISelectionSet).
// An object is named by its layer id and oid; the oid -1 in a removal or a
// highlight test stands for every object of the layer.
//
// Ownership: an object handed over as a std::unique_ptr belongs to the
// selection set from then on (AddGeoObject of any selection, SetHighlight);
// one handed over by reference is copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "geometry/geo_object.h"
#include "map/layers/map_layer.h"
#include "platform/types/win32_types.h"

class IVLSelection {
public:
    virtual ~IVLSelection() = default;
    virtual const std::string& GetName() const = 0;
    virtual int GetCount() const = 0;
    virtual bool GetObjectAt(int index, int32_t* layer_id, int32_t* oid) const = 0;
    virtual bool GetExtent(GeoRect* out) const = 0;
    virtual void AddObject(int32_t layer_id, int32_t oid) = 0;
    // Adds the object (a plain selection) or makes it the highlighted one
    // (the identify selection); null adds nothing.
    virtual void AddGeoObject(std::unique_ptr<GeoObject> object) = 0;
    virtual bool IsEmpty() const = 0;
    virtual void RemoveObject(int32_t layer_id, int32_t oid) = 0;
    virtual bool Contains(int32_t layer_id, int32_t oid) const = 0;
    virtual void Clear() = 0;
    virtual void Draw(IVLScreen* screen, IVLMapLayer* layer, int mode) = 0;
    virtual int HitTest(IVLMapLayer* layer, GeoPoint p, double tolerance, HitResult* results,
                        int capacity, int start, bool outline, bool first_hit) = 0;
    virtual COLORREF GetColour() const = 0;
    virtual void SetColour(COLORREF colour) = 0;
};

class ISelectionSet {
public:
    virtual ~ISelectionSet() = default;
    virtual int GetObjectCount() const = 0;
    virtual bool GetExtent(GeoRect* out) const = 0;
    virtual void ClearAll() = 0;
    virtual void Draw(IVLScreen* screen, IVLMapLayer* layer, int mode) = 0;
    virtual bool IsEmpty() const = 0;
    virtual IVLSelection* GetSelection(const char* name) const = 0;
    virtual IVLSelection* GetOrCreateSelection(const char* name) = 0;
    virtual bool FindObject(int32_t layer_id, int32_t oid, IVLSelection** out) const = 0;
    virtual void RemoveObject(int32_t layer_id, int32_t oid) = 0;
    virtual bool HasHighlight() const = 0;
    // The highlighted object: the given one, or a copy of it.
    virtual void SetHighlight(std::unique_ptr<GeoObject> object) = 0;
    virtual void SetHighlight(const GeoObject& object) = 0;
    virtual int HitTest(IVLMapLayer* layer, GeoPoint p, double tolerance, HitResult* results,
                        int capacity, int start, bool outline, bool first_hit) = 0;
    virtual void ClearHighlight() = 0;
    virtual GeoObject* GetHighlight() const = 0;
    virtual bool IsHighlighted(int32_t layer_id, int32_t oid) const = 0;
};
