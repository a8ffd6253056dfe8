// The selections of a map project: SelectionImpl (a named list of object
// copies with a colour), SelectionIdentify (the highlighted object seen as a
// selection named "identify") and SelectionSetImpl, which owns them and the
// highlighted object.  The set is created with "default" first and the
// identify selection second.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/layers/selection.h"

class IVLMapProject;

class SelectionImpl : public IVLSelection {
public:
    SelectionImpl(std::string name, IVLMapProject* project);
    ~SelectionImpl() override;

    const std::string& GetName() const override { return name_; }
    int GetCount() const override { return static_cast<int>(objects_.size()); }
    bool GetObjectAt(int index, int32_t* layer_id, int32_t* oid) const override;
    bool GetExtent(GeoRect* out) const override;
    void AddObject(int32_t layer_id, int32_t oid) override;
    void AddGeoObject(std::unique_ptr<GeoObject> object) override;
    bool IsEmpty() const override { return objects_.empty(); }
    void RemoveObject(int32_t layer_id, int32_t oid) override;
    bool Contains(int32_t layer_id, int32_t oid) const override;
    void Clear() override;
    void Draw(IVLScreen* screen, IVLMapLayer* layer, int mode) override;
    int HitTest(IVLMapLayer* layer, GeoPoint p, double tolerance, HitResult* results, int capacity,
                int start, bool outline, bool first_hit) override;
    COLORREF GetColour() const override { return colour_; }
    void SetColour(COLORREF colour) override { colour_ = colour; }

private:
    std::vector<std::unique_ptr<GeoObject>> objects_;
    std::string name_;
    COLORREF colour_;
    IVLMapProject* project_;
};

class SelectionSetImpl;

class SelectionIdentify : public IVLSelection {
public:
    SelectionIdentify(SelectionSetImpl* set, IVLMapProject* project)
        : set_(set), project_(project) {}

    const std::string& GetName() const override;
    int GetCount() const override;
    bool GetObjectAt(int index, int32_t* layer_id, int32_t* oid) const override;
    bool GetExtent(GeoRect* out) const override;
    void AddObject(int32_t layer_id, int32_t oid) override;
    void AddGeoObject(std::unique_ptr<GeoObject> object) override;
    bool IsEmpty() const override { return GetCount() == 0; }
    void RemoveObject(int32_t layer_id, int32_t oid) override;
    bool Contains(int32_t layer_id, int32_t oid) const override;
    void Clear() override;
    void Draw(IVLScreen*, IVLMapLayer*, int) override {}
    int HitTest(IVLMapLayer*, GeoPoint, double, HitResult*, int, int, bool, bool) override {
        return 0;
    }
    COLORREF GetColour() const override;
    void SetColour(COLORREF colour) override;

private:
    SelectionSetImpl* set_;
    IVLMapProject* project_;
};

class SelectionSetImpl : public ISelectionSet {
public:
    explicit SelectionSetImpl(IVLMapProject* project);
    ~SelectionSetImpl() override;

    int GetObjectCount() const override;
    bool GetExtent(GeoRect* out) const override;
    void ClearAll() override;
    void Draw(IVLScreen* screen, IVLMapLayer* layer, int mode) override;
    bool IsEmpty() const override;
    IVLSelection* GetSelection(const char* name) const override;
    IVLSelection* GetOrCreateSelection(const char* name) override;
    bool FindObject(int32_t layer_id, int32_t oid, IVLSelection** out) const override;
    void RemoveObject(int32_t layer_id, int32_t oid) override;
    bool HasHighlight() const override { return highlight_ != nullptr; }
    void SetHighlight(std::unique_ptr<GeoObject> object) override;
    void SetHighlight(const GeoObject& object) override;
    int HitTest(IVLMapLayer* layer, GeoPoint p, double tolerance, HitResult* results, int capacity,
                int start, bool outline, bool first_hit) override;
    void ClearHighlight() override { highlight_.reset(); }
    GeoObject* GetHighlight() const override { return highlight_.get(); }
    bool IsHighlighted(int32_t layer_id, int32_t oid) const override;

private:
    IVLMapProject* project_;
    std::unique_ptr<GeoObject> highlight_;
    std::vector<std::unique_ptr<IVLSelection>> selections_;
};

// Whether a selected object of layer v is drawn with layer l: with l given,
// when l is v or one of its ancestors; without l, when v draws before labels.
bool SelectionDrawsWith(const IVLMapLayer* l, const IVLMapLayer* v);
