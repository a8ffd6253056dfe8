// The layer document: the user's own map layers as a tree of folders,
// updatable groups, points (notes), lines and polygons with their styles, and
// its mapping to and from KML.  Putting the objects on the map belongs to the
// map side (shape layers and shapes of the host); this tree keeps what they
// are drawn from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sketchlayer/kml_model.h"
#include "sketchlayer/kml_parser.h"

namespace sketch {

enum class UIKind : std::uint8_t { Folder = 0, Group = 1, Point = 2, Line = 3, Polygon = 4 };

inline constexpr std::uint32_t kDefaultLineColor = 153;       // 0x000099
inline constexpr std::uint32_t kDefaultFillColor = 0x99FFFF;
inline constexpr const char* kRootLayerName = "Дополнительные слои";
inline constexpr const char* kNewFolderName = "Новый каталог";
inline constexpr const char* kNotesFolderName = "Заметки на карте";
inline constexpr int kNoteImageIndex = 5;
inline constexpr int kNotesFolderImageIndex = 6;

struct GeoPoint {
    double lon = 0, lat = 0;
};

class TUIFolder;
class TUIDocument;
class TUIGroup;

class TUIObject {
public:
    TUIObject(UIKind kind, TUIFolder* parent, TUIDocument* document);
    virtual ~TUIObject() = default;
    TUIObject(const TUIObject&) = delete;
    TUIObject& operator=(const TUIObject&) = delete;

    UIKind kind;
    std::string tree_picture_file;
    int tree_image_index = -1;
    std::string name, description;
    TUIFolder* parent;
    bool visible = true;
    bool special = false;
    TUIDocument* document;

    virtual void LoadFromKML(TKMLGeometry* geometry, TKMLFeature* feature);
    virtual void SaveToKML(TKMLContainer* container) = 0;
    virtual void SaveStyleToKML(TKMLDocument* document_element);
    virtual bool UsesParentStyle() const = 0;
    virtual bool GetVisible() { return visible; }
    virtual void SetVisible(bool flag) { visible = flag; }
    bool IsInsideGroup() const;

    // The id of the Style this object uses in the file being written.
    std::string written_style;

protected:
    // Fills the parts of a new Style that every kind writes (the ListStyle).
    TKMLStyle* new_style(TKMLDocument* doc);
    virtual void write_style_parts(TKMLStyle* style) = 0;
    void write_feature(TKMLFeature* f);
    // The Style named by the feature's styleUrl (a StyleMap followed to its
    // normal pair), else its own inline Style; none without either.
    TKMLStyle* resolve_style(TKMLFeature* feature) const;
    void read_list_style(TKMLStyle* style);
};

struct LabelValues {
    std::string font = "Arial";
    int size = 10;
    std::uint32_t color = 0;
    bool hidden = true;
    bool operator==(const LabelValues&) const = default;
};

struct IconValues {
    std::string file;
    double hot_x = 0.5, hot_y = 1.0;
    bool operator==(const IconValues&) const = default;
};

class TUIFolder : public TUIObject {
public:
    TUIFolder(TUIFolder* parent, TUIDocument* document, UIKind kind = UIKind::Folder);
    ~TUIFolder() override;

    bool open = false;
    bool hide_nested = false;
    bool show_always = false;
    int show_type = 0;
    LabelValues label;
    IconValues icon;
    int line_width = 1;
    std::uint32_t line_color = kDefaultLineColor;
    std::uint32_t fill_color = kDefaultFillColor;
    int fill_type = 1;
    std::vector<std::unique_ptr<TUIObject>> children;

    void LoadFromKML(TKMLGeometry* geometry, TKMLFeature* feature) override;
    void SaveToKML(TKMLContainer* container) override;
    void SaveStyleToKML(TKMLDocument* document_element) override;
    bool UsesParentStyle() const override;
    bool GetVisible() override;

    void AddChild(std::unique_ptr<TUIObject> child);
    bool InsertChild(std::unique_ptr<TUIObject> child, TUIObject* before);
    std::unique_ptr<TUIObject> RemoveChild(TUIObject* child);
    std::size_t GetCount() const { return children.size(); }
    TUIObject* GetChild(std::size_t i) const { return i < children.size() ? children[i].get() : nullptr; }
    // The map scale limit: 0 with show always, else by show type.
    int MaxScale() const;
    // Creates the children of every feature of the container (groups only
    // where this folder is not inside a group).
    void ReadChildren(TKMLContainer* container);
    // The style values a folder starts from (its parent's, or the defaults)
    // with the container's and style's values over them.
    void read_folder_values(TKMLContainer* container, TKMLStyle* style);

protected:
    void write_style_parts(TKMLStyle* style) override;
    void write_folder(TKMLFolder* f);
};

class TUIGroup : public TUIFolder {
public:
    TUIGroup(TUIFolder* parent, TUIDocument* document);
    ~TUIGroup() override;

    std::string source;
    bool move_to_objects = false;
    int update_type = 1;  // 0 periodic, 1 once
    std::int64_t period_ms = 0;
    bool busy = false;
    bool just_reloaded = false;

    void LoadFromKML(TKMLGeometry* geometry, TKMLFeature* feature) override;
    void SaveToKML(TKMLContainer* container) override;
    // The refresh timer's interval: the period, never below 5000 ms.
    std::int64_t TimerInterval() const { return period_ms < 5000 ? 5000 : period_ms; }
    // Frees the children and reads the Document's features in their place.
    void ReloadChildren(TKMLDocument* document_element);
};

class TUIMapObject : public TUIObject {
public:
    using TUIObject::TUIObject;
    bool address_mode = false;
    double latitude = 0, longitude = 0;
    std::string address[4];  // country, city, street, house number
    bool address_pending = false;
    std::vector<GeoPoint> points;
    LabelValues label;

    void LoadFromKML(TKMLGeometry* geometry, TKMLFeature* feature) override;

protected:
    void write_map_object(TKMLPlaceMark* p);
    void read_label(TKMLStyle* style);
    void write_label(TKMLStyle* style) const;
    const LabelValues& parent_label() const;
};

class TUIPoint : public TUIMapObject {
public:
    TUIPoint(TUIFolder* parent, TUIDocument* document);
    IconValues icon;
    bool icon_shared = true;
    void LoadFromKML(TKMLGeometry* geometry, TKMLFeature* feature) override;
    void SaveToKML(TKMLContainer* container) override;
    bool UsesParentStyle() const override;

protected:
    void write_style_parts(TKMLStyle* style) override;
};

class TUILine : public TUIMapObject {
public:
    TUILine(TUIFolder* parent, TUIDocument* document, UIKind kind = UIKind::Line);
    int line_width = 1;
    std::uint32_t line_color = kDefaultLineColor;
    void LoadFromKML(TKMLGeometry* geometry, TKMLFeature* feature) override;
    void SaveToKML(TKMLContainer* container) override;
    bool UsesParentStyle() const override;

protected:
    void write_style_parts(TKMLStyle* style) override;
};

class TUIPolygon : public TUILine {
public:
    TUIPolygon(TUIFolder* parent, TUIDocument* document);
    std::uint32_t fill_color = kDefaultFillColor;
    int fill_type = 1;
    void LoadFromKML(TKMLGeometry* geometry, TKMLFeature* feature) override;
    void SaveToKML(TKMLContainer* container) override;
    bool UsesParentStyle() const override;

protected:
    void write_style_parts(TKMLStyle* style) override;
};

class TUIDocument : public TUIFolder {
public:
    explicit TUIDocument(std::string map_name);
    ~TUIDocument() override;

    TKMLParser& parser() { return parser_; }
    int split_index = -1;
    std::string map_name;
    std::vector<TUIGroup*> groups;
    bool reload_busy = false;
    int style_counter = 0;

    // Reading a layer file: false with error() when it cannot be opened or
    // parsed (a failed parse is a failed read).  A file without a Document
    // reads as an empty success.
    bool LoadBrandLayers(const std::string& path);
    bool LoadUserLayers(const std::string& path);
    bool SaveBrandLayers(const std::string& path);
    bool SaveUserLayers(const std::string& path);
    // A new top-level folder holding the file; none when it cannot be read.
    TUIFolder* ImportFile(const std::string& path);
    bool SaveSelection(const std::string& path, TUIObject* object, XmlSaveForm form);
    // Writes the folder's content (its style and children, without the folder
    // itself) as a Document named like the folder, in the export form.
    bool ExportContent(const std::string& path, TUIFolder* folder);
    bool IsUserObject(const TUIObject* object) const;
    void RemoveUserLayers();
    const std::string& error() const { return error_; }

    // A unique Style id for an object's name: a counter, "_Style_" and the
    // name, made a valid XML id (a leading letter, no spaces or marks).
    std::string NextStyleId(const std::string& name);

private:
    bool load_layers(const std::string& path);
    bool save_range(const std::string& path, std::size_t from, std::size_t to);
    void clear_written_styles(TUIObject* o);
    TKMLParser parser_;
    std::string error_;
};

// Creates the object a KML feature becomes under the parent (a MultiGeometry
// gives one object per geometry); returns how many were made.
int CreateChildrenFromKML(TUIFolder* parent, TKMLFeature* feature);

// The callout HTML of an object's description (inserted unchanged: it is
// HTML) with the link that edits the object.
inline constexpr const char* kEditAction = "edit_AA00FFLL";
std::string CalloutHtml(const std::string& description);
// What a link of a callout may do: the edit action, opening an http, https
// or mailto address through the host, nothing else.
enum class CalloutLink { Edit, Open, Refused };
CalloutLink ClassifyCalloutLink(std::string_view href);

// Picture sizes for hot spots given in pixels: PNG and GIF headers only.
bool picture_size(const std::string& path, int& width, int& height);

}  // namespace sketch
