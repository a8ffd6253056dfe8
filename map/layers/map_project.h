// IVLMapProject: the engine interface of one city map.  It opens the map
// database of a city file, reads the project description "_PROJECT" into a
// tree of layers, table and field descriptions, loads the style library
// "_GRAPHLIB", and serves drawing, hit testing, layers by id and by table,
// selections, the project options and the table view of the database.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/geo_object.h"
#include "map/layers/map_layer.h"
#include "map/layers/selection.h"

class VLTable;
class VLDatabase;
class GraphLibrary;
class VLDynamicFeatureLayerImpl;

// Indices of the project options (values are signed 32-bit; colours are
// Windows RGB values, red in the low byte).
enum ProjectOption {
    kOptSelectionXor = 1,     // XOR colour of a selection
    kOptSelectionColour = 2,  // highlight colour of a selection
    kOptIdentifyXor = 3,      // XOR colour of the identified object
    kOptIdentifyColour = 4,   // highlight colour of the identified object
    kOptWindow5 = 5,          // kept for the map window
    kOptWindow6 = 6,          // kept for the map window
    kOptPickTolerance = 7,    // identify tolerance in pixels
    kOptBackground = 8,       // background colour
    kOptWheelReversed = 9,
    kOptZoomAboutCursor = 10,
    kOptImmediatePan = 11,
    kOptAnimate = 12,
    kOptionCount = 13
};

// What GetFieldInfo reports of one field of a map table.
struct FieldInfoRecord {
    std::string table_name;
    std::string field_name;
    std::string caption;
    uint16_t type = 0;  // 1 integer, 2 text, 4094 shape, 4095 oid
    uint16_t value1 = 0;
    uint8_t value2 = 0;
    uint8_t value3 = 0;
    bool visible = true;
};

class IVLMapProject : public IVLObject {
public:
    virtual int32_t GetStartScale() const = 0;
    virtual GeoRect GetExtent() const = 0;
    virtual int32_t GetXAxis() const = 0;
    virtual int32_t GetYAxis() const = 0;
    virtual double GetUnitFactor() const = 0;
    virtual void Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) = 0;
    virtual int HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results,
                        int capacity, bool outline, bool first_hit) = 0;
    virtual int DrawObject(const GeoObject* object, IVLScreen* screen, int kind) = 0;
    virtual GeoObject* GetObject(int32_t layer_id, int32_t oid, bool copy) = 0;
    virtual void AddLayer(IVLMapLayer* layer) = 0;
    virtual void InsertLayerBefore(IVLMapLayer* layer, IVLMapLayer* other) = 0;
    virtual void InsertLayerAfter(IVLMapLayer* layer, IVLMapLayer* other) = 0;
    virtual VLDynamicFeatureLayerImpl* CreateDynamicLayer() = 0;
    virtual void RemoveLayer(IVLMapLayer* layer) = 0;
    virtual void SetOption(int index, int32_t value) = 0;
    virtual int32_t GetOption(int index) const = 0;
    virtual IVLMapLayer* FindLayerByTable(const std::string& table, bool recursive) const = 0;
    virtual IVLMapLayer* GetLayerById(int32_t id) const = 0;
    virtual void SetAntiAliasing(bool on) = 0;
    virtual bool IsAntiAliasing() const = 0;
    virtual ISelectionSet* GetSelectionSet() = 0;
    virtual bool SetAnimating(bool on) = 0;
    virtual bool IsAnimating() const = 0;
    virtual int32_t NextLayerId() const = 0;
    virtual int OpenHandle(int handle, uint32_t offset) = 0;
    virtual int OpenFile(const std::u16string& path, uint32_t offset) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    virtual int FindTable(const char* name) = 0;
    virtual int GetLayerTable(int32_t layer_id) = 0;
    virtual const std::string& GetName() const = 0;
    virtual IMapLayerIterator* CreateLayerIterator() = 0;
    virtual int GetFieldCount(int table) = 0;
    virtual int GetRecordCount(int table) = 0;
    virtual bool GetFieldInfo(int table, int field, FieldInfoRecord* out) = 0;
    virtual const void* GetValue(int table, int32_t oid, int field, bool* is_null) = 0;
    virtual bool GetFieldText(int table, int32_t oid, int field, std::u16string* out) = 0;
    virtual bool GetFieldCaption(std::u16string* out, int table, int field, int ignored,
                                 bool follow) = 0;
    virtual int32_t FindRecord(int table, const std::u16string& text, int field, bool exact,
                               int32_t first) = 0;
    virtual int32_t FindRecordFrom(int table, const std::u16string& text, int field, int32_t after,
                                   bool exact, int ignored) = 0;
    virtual void GetPseudo3DOffset(int32_t height, int32_t* dx, int32_t* dy) const = 0;

    // Engine services beyond the interface's slots, used by the layers.
    virtual VLDatabase* Database() = 0;
    virtual GraphLibrary* Library() = 0;
    // Queues a label of a layer's object, drawn after the anti-aliased layers.
    virtual void QueueTitle(IVLMapLayer* layer, const GeoObject* object, const std::u16string* text,
                            bool pseudo3d) = 0;
    // Whether the layers queue labels at all (a drawing of the shapes alone
    // has them not).
    virtual bool DrawsTitles() const = 0;
};
