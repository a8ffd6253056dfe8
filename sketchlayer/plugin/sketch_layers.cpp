// The core behind the plug-in's entry: the city's layer document and its
// layer files under the per-user application-data folder.
#include "sketchlayer/plugin/sketch_layers.h"

#include <condition_variable>
#include <mutex>

#include "platform/shell/special_folders.h"
#include "sketchlayer/layer_document.h"
#include "sketchlayer/layer_files.h"

namespace sketch_plugin {
namespace {

class Layers : public CityLayers {
public:
    Layers(const std::string& app_data, const std::string& title, const std::string& name)
        : doc_(std::make_unique<sketch::TUIDocument>(name)),
          files_(std::make_unique<sketch::LayerFiles>(*doc_, app_data, title, name)) {}
    ~Layers() override {
        // The files go before the document their load thread fills.
        files_.reset();
    }

    bool Start() {
        if (!files_->CreateFolders()) return false;
        files_->StartLoad([this] {
            std::lock_guard<std::mutex> lock(m_);
            loaded_ = true;
            cv_.notify_all();
        });
        return true;
    }

    void Close() override {
        if (closed_) return;
        closed_ = true;
        {
            // The load reads files of bounded size and always ends; waiting
            // for it saves what it read instead of dropping the layers.
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] { return loaded_; });
        }
        // No window to ask from here: a user file that failed to read stays
        // as it was.
        files_->Shutdown(nullptr);
    }

    bool Loaded() const override {
        std::lock_guard<std::mutex> lock(m_);
        return loaded_;
    }

    void WaitLoaded() override {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return loaded_; });
    }

    std::vector<MapFolder> MapFolders() const override {
        std::vector<MapFolder> out;
        if (!Loaded() || closed_) return out;
        add_folder(*doc_, -1, true, false, out);
        return out;
    }

private:
    // The icon's file: an own file by absolute path, else the name in the
    // resource folder of the layers it belongs to; web icons not fetched
    // have none.
    std::string icon_path(const std::string& file, bool brand) const {
        if (file.empty() || sketch::ClassifySource(file) == sketch::SourceKind::Web) return {};
        if (file.front() == '/') return file;
        if (file.find('/') != std::string::npos) return {};
        return (brand ? files_->brand_folder() : files_->user_folder()) + "/files/" + file;
    }

    void add_folder(sketch::TUIFolder& folder, int parent, bool shown, bool brand,
                    std::vector<MapFolder>& out) const {
        const int index = static_cast<int>(out.size());
        out.emplace_back();
        {
            MapFolder& f = out.back();
            f.name = folder.name;
            f.description = folder.description;
            f.parent = parent;
            f.visible = shown && folder.visible;
            f.max_scale = folder.MaxScale();
        }
        for (std::size_t i = 0; i < folder.GetCount(); ++i) {
            sketch::TUIObject* child = folder.GetChild(i);
            // The root's children before the split index are the brand layers.
            const bool child_brand = parent < 0 ? (doc_->split_index >= 0 && int(i) < doc_->split_index) : brand;
            if (auto* sub = dynamic_cast<sketch::TUIFolder*>(child)) {
                add_folder(*sub, index, out[std::size_t(index)].visible, child_brand, out);
                continue;
            }
            auto* item = dynamic_cast<sketch::TUIMapObject*>(child);
            if (!item || item->points.empty()) continue;
            MapObject o;
            o.visible = item->visible;
            o.name = item->name;
            o.description = item->description;
            o.lon_lat.reserve(item->points.size());
            for (const sketch::GeoPoint& p : item->points) o.lon_lat.emplace_back(p.lon, p.lat);
            if (auto* point = dynamic_cast<sketch::TUIPoint*>(item)) {
                o.kind = MapObject::Kind::Point;
                o.lon_lat.resize(1);
                o.icon_path = icon_path(point->icon.file, child_brand);
                o.hot_x = point->icon.hot_x;
                o.hot_y = point->icon.hot_y;
            } else if (auto* line = dynamic_cast<sketch::TUILine*>(item)) {
                o.kind = MapObject::Kind::Line;
                o.line_width = line->line_width;
                o.line_color = line->line_color;
                if (auto* polygon = dynamic_cast<sketch::TUIPolygon*>(item)) {
                    o.kind = MapObject::Kind::Polygon;
                    o.fill_color = polygon->fill_color;
                    o.fill_type = polygon->fill_type;
                }
            } else {
                continue;
            }
            out[std::size_t(index)].objects.push_back(std::move(o));
        }
    }

    std::unique_ptr<sketch::TUIDocument> doc_;
    std::unique_ptr<sketch::LayerFiles> files_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool loaded_ = false;
    bool closed_ = false;
};

// The file's name without its folder and last extension.
std::string title_of(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

std::unique_ptr<CityLayers> OpenCityLayers(const std::string& city_path, const std::string& city_name) {
    try {
        std::string app = platform::special_folder(platform::CSIDL_APPDATA);
        // The display name names files too (older layer files, map notes):
        // a name that would lead out of the folder is not used for them.
        std::string name = city_name;
        if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
            name == "." || name == "..")
            name.clear();
        std::string title = title_of(city_path);
        if (title.empty()) title = name;
        if (app.empty() || title.empty() || title == "." || title == "..") return nullptr;
        auto layers = std::make_unique<Layers>(app, title, name);
        if (!layers->Start()) return nullptr;
        return layers;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace sketch_plugin
