// The engine interfaces of map layers: IVLObject (anything loaded from an
// element of the project description), IVLMapLayer and IMapLayerIterator.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/geo_object.h"

namespace unicore {
class ElementNode;
}

class IVLScreen;
class INotifyDrawing;
class IVLMapProject;
class IMapLayerIterator;

// Drawing modes passed through every draw of the map engine.
constexpr int kDrawScreen = 0;   // the map window
constexpr int kDrawDevice = 1;   // another device (no selections, labels or logos)
constexpr int kDrawPrinter = 2;  // printing (print scale ranges, no logos)

// The map table of the buildings: the layer the pseudo-3D switch, the
// building callouts and the map information layer work on.
constexpr const char kBuildingsTable[] = "UMLRHOUS";

// Symbol kinds of GetSymbol and HasSymbol.
constexpr int kSymbolPoint = 0;
constexpr int kSymbolLine = 1;
constexpr int kSymbolArea = 2;
constexpr int kSymbolTitle = 3;
constexpr int kSymbolBalloon = 4;

// One hit of a hit test: layer id, oid, and the 1-based part (the complement
// of the part index for a hole).
struct HitResult {
    int32_t layer_id = 0;
    int32_t oid = 0;
    int32_t part = 0;
};

class IVLObject {
public:
    virtual ~IVLObject() = default;
    virtual void Load(const unicore::ElementNode* element) = 0;
};

class IVLMapLayer : public IVLObject {
public:
    virtual void Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) = 0;
    virtual int DrawHighlighted(const GeoObject* object, IVLScreen* screen, int kind,
                                bool shrink) = 0;
    virtual GeoObject* GetObject(int32_t oid, bool copy) = 0;
    virtual int HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results,
                        int capacity, int start, bool outline, bool first_hit) = 0;
    virtual int32_t GetId() const = 0;
    virtual void AddChild(IVLMapLayer* layer) = 0;
    virtual void RemoveChild(IVLMapLayer* layer) = 0;
    virtual IVLMapLayer* GetParent() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual const std::string& GetTable() const = 0;
    virtual IMapLayerIterator* CreateChildIterator() = 0;
    virtual bool IsVisibleAtScale(int32_t scale, int32_t oid, int mode, bool recursive) = 0;
    virtual bool AreTitlesVisibleAtScale(int32_t scale, int32_t oid, int mode, bool recursive) = 0;
    virtual int GetVisible(bool recursive) const = 0;
    virtual void SetVisible(bool visible, bool recursive) = 0;
    virtual int32_t GetSymbol(int kind) const = 0;
    virtual double GetSymbolScale(int32_t scale) const = 0;
    virtual bool HasSymbol(int kind) const = 0;
    virtual bool IsSelectable() const = 0;
    virtual bool HasLabels() const = 0;
    virtual IVLMapProject* GetProject() const = 0;
    virtual void SetParent(IVLMapLayer* parent) = 0;
    virtual const char* GetTableOrNull() const = 0;
    virtual IVLMapLayer* FindChildByTable(const std::string& name, bool recursive) = 0;
    virtual bool IsAncestorOf(const IVLMapLayer* layer) const = 0;
    virtual bool DrawsAfterTitles() const = 0;
    virtual bool IsPseudo3D() const = 0;
    virtual void SetPseudo3D(bool on, bool recursive) = 0;
    virtual bool IsPseudo3DScale(const IVLScreen* screen) const = 0;
    virtual void ReadAttributes(const unicore::ElementNode& element) = 0;
    // Whether the layer's drawing tells the screen how far the drawings of
    // objects a kept picture lacks reach (IVLScreen::IsReachProbed); a
    // layer that does not is taken to reach as far as a strip of a moved
    // picture is ever drawn for.
    virtual bool ReportsItsReach() const { return false; }
    // The information text of one of the layer's objects for its identify
    // callout, when the layer tells it itself (a layer of another program
    // in the map); false when the map's own texts apply.
    virtual bool GetObjectInfo(int32_t oid, std::u16string* out) {
        (void)oid;
        (void)out;
        return false;
    }
};

class IMapLayerIterator {
public:
    virtual ~IMapLayerIterator() = default;
    virtual void Reset() = 0;
    virtual IVLMapLayer* Next() = 0;
    virtual int Count() const = 0;
};
