// VLMapProjectImpl: the map project of one city (see map_project.h).
//
// Invariants: every registered layer is in the id map (the first layer of an
// id wins); the top-level list owns its layers and their sub-layers; the
// supersampling buffer exists exactly while anti-aliasing is on; the label
// queue is empty between draws.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map/style/graph_library.h"
#include "map/layers/map_project.h"
#include "map/project/project_info.h"
#include "map/project/selection_set.h"
#include "map/style/supersampling_buffer.h"
#include "storage/mapdb/database.h"

struct TitleRequest {
    IVLMapLayer* layer = nullptr;
    const GeoObject* object = nullptr;
    std::string text;  // ANSI, at most 123 bytes
    bool pseudo3d = false;
};

class VLMapProjectImpl : public IVLMapProject {
public:
    static constexpr std::size_t kTitleBytes = 123;

    VLMapProjectImpl();
    ~VLMapProjectImpl() override;
    VLMapProjectImpl(const VLMapProjectImpl&) = delete;
    VLMapProjectImpl& operator=(const VLMapProjectImpl&) = delete;

    void Load(const unicore::ElementNode* root) override;
    int32_t GetStartScale() const override { return start_scale_; }
    GeoRect GetExtent() const override { return extent_; }
    int32_t GetXAxis() const override { return x_axis_; }
    int32_t GetYAxis() const override { return y_axis_; }
    double GetUnitFactor() const override { return unit_k_; }
    void Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) override;
    int HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results, int capacity,
                bool outline, bool first_hit) override;
    int DrawObject(const GeoObject* object, IVLScreen* screen, int kind) override;
    GeoObject* GetObject(int32_t layer_id, int32_t oid, bool copy) override;
    void AddLayer(IVLMapLayer* layer) override;
    void InsertLayerBefore(IVLMapLayer* layer, IVLMapLayer* other) override;
    void InsertLayerAfter(IVLMapLayer* layer, IVLMapLayer* other) override;
    VLDynamicFeatureLayerImpl* CreateDynamicLayer() override;
    void RemoveLayer(IVLMapLayer* layer) override;
    void SetOption(int index, int32_t value) override;
    int32_t GetOption(int index) const override;
    IVLMapLayer* FindLayerByTable(const std::string& table, bool recursive) const override;
    IVLMapLayer* GetLayerById(int32_t id) const override;
    void SetAntiAliasing(bool on) override;
    bool IsAntiAliasing() const override { return buffer_ != nullptr; }
    ISelectionSet* GetSelectionSet() override { return selections_.get(); }
    bool SetAnimating(bool on) override;
    bool IsAnimating() const override { return animating_; }
    int32_t NextLayerId() const override;
    int OpenHandle(int handle, uint32_t offset) override;
    int OpenFile(const std::u16string& path, uint32_t offset) override;
    bool IsOpen() const override { return database_.is_open(); }
    void Close() override;
    int FindTable(const char* name) override;
    int GetLayerTable(int32_t layer_id) override;
    const std::string& GetName() const override { return name_; }
    IMapLayerIterator* CreateLayerIterator() override;
    int GetFieldCount(int table) override;
    int GetRecordCount(int table) override;
    bool GetFieldInfo(int table, int field, FieldInfoRecord* out) override;
    const void* GetValue(int table, int32_t oid, int field, bool* is_null) override;
    bool GetFieldText(int table, int32_t oid, int field, std::u16string* out) override;
    bool GetFieldCaption(std::u16string* out, int table, int field, int ignored,
                         bool follow) override;
    int32_t FindRecord(int table, const std::u16string& text, int field, bool exact,
                       int32_t first) override;
    int32_t FindRecordFrom(int table, const std::u16string& text, int field, int32_t after,
                           bool exact, int ignored) override;
    void GetPseudo3DOffset(int32_t height, int32_t* dx, int32_t* dy) const override;

    VLDatabase* Database() override { return &database_; }
    GraphLibrary* Library() override { return &library_; }
    void QueueTitle(IVLMapLayer* layer, const GeoObject* object, const std::u16string* text,
                    bool pseudo3d) override;
    bool DrawsTitles() const override { return titles_drawn_; }
    // Draws the map without labels (false) or with them (true, the default).
    void SetTitlesDrawn(bool on) { titles_drawn_ = on; }

    // Opens at an offset within a bounded block (length 0: to the file's end).
    int OpenFileBlock(const std::u16string& path, uint32_t offset, uint32_t length);
    int AntiAliasedLayerCount() const { return anti_aliased_count_; }
    const std::vector<IVLMapLayer*>& Layers() const { return layers_; }
    const std::map<std::string, std::unique_ptr<TableInfo>>& Tables() const { return tables_; }
    std::size_t PendingTitles() const { return titles_.size(); }
    // The boxes (device pixels) of the point labels the last draw placed:
    // each one clear of the others, a label with no free place left out.
    const std::vector<RECT>& PlacedPointLabels() const { return point_labels_; }

    // Errors met while drawing or hit testing: each distinct text is
    // remembered, the first one reported (through the reporter: a message
    // box unless another is set; null sets the message box again) instead of
    // at every redraw.
    using error_reporter =
        std::function<void(const std::u16string& text, const std::u16string& caption)>;
    static void SetErrorReporter(error_reporter reporter);
    const std::vector<std::u16string>& DrawingErrors() const { return drawing_errors_; }
    // The last load failure (empty after a successful open).
    const std::string& LoadError() const { return load_error_; }

private:
    void LoadProject();
    void DrawTitles(IVLScreen* screen);
    void DrawTitle(IVLScreen* screen, const TitleRequest& request);
    void DrawBatchSelections(IVLScreen* screen, std::vector<IVLMapLayer*>& batch, int mode);
    void ReportDrawingError(const std::u16string& text, const std::u16string& caption);
    bool FieldRawText(int table, int32_t oid, int field, std::u16string* out);
    VLTable* TableAt(int table);

    int32_t start_scale_ = 10000;
    int32_t x_axis_ = 2;
    int32_t y_axis_ = 1;
    double unit_k_ = 0.01;
    GeoRect extent_{0, 0, 0, 0};
    VLDatabase database_;
    std::vector<IVLMapLayer*> layers_;  // owned
    std::string name_ = "Unnamed";
    std::map<int32_t, IVLMapLayer*> ids_;
    GraphLibrary library_;
    std::map<std::string, std::unique_ptr<TableInfo>> tables_;
    std::array<int32_t, kOptionCount> options_{};
    bool animating_ = false;
    bool titles_drawn_ = true;
    int anti_aliased_count_ = 0;
    std::unique_ptr<SupersamplingBuffer> buffer_;
    std::unique_ptr<SelectionSetImpl> selections_;
    std::vector<TitleRequest> titles_;
    std::vector<RECT> point_labels_;
    double offset_x_ = 0.342;
    double offset_y_ = 0.9397;
    std::vector<std::u16string> drawing_errors_;
    std::string load_error_;
};
