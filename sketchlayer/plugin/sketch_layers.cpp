// The core behind the plug-in's entry: the city's layer document and its
// layer files under the per-user application-data folder.
#include "sketchlayer/plugin/sketch_layers.h"

#include "sketchlayer/plugin/sketch_address_face.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "platform/shell/message_box.h"
#include "platform/shell/shell_execute.h"
#include "platform/shell/special_folders.h"
#include "platform/win32/window.h"
#include "shell/dialogs/file_open_dialog.h"
#include "shell/dialogs/file_save_dialog.h"
#include "sketchlayer/layer_document.h"
#include "sketchlayer/layer_files.h"
#include "sketchlayer/file_safety.h"
#include "sketchlayer/proxy_settings.h"
#include "sketchlayer/sketch_ui_icon_picker.h"
#include "sketchlayer/sketch_ui_options.h"
#include "util/utf8.h"
#include "sketchlayer/plugin/sketch_layer_page.h"
#include "sketchlayer/plugin/sketch_map_folders.h"

namespace sketch_plugin {
namespace {

// Where the backup dialogs start: the user's documents folder when there is
// one, else the home folder (not the program's own folder).
std::u16string backup_folder() {
    std::error_code ec;
    std::string folder = platform::special_folder(platform::CSIDL_PERSONAL);
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = platform::home_folder();
    return unicore::from_utf8(folder);
}

class Layers : public CityLayers {
public:
    Layers(const std::string& app_data, const std::string& title, const std::string& name)
        : doc_(std::make_unique<sketch::TUIDocument>(name)),
          files_(std::make_unique<sketch::LayerFiles>(*doc_, app_data, title, name)),
          slot_(std::make_shared<sketch::LayerPageSlot>()) {}
    ~Layers() override {
        close_page();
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
        // The page (and an open dialog with its tool) goes before the save.
        close_page();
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
        if (!Loaded() || closed_) return {};
        return MapFoldersOf(*doc_, files_->user_folder(), files_->brand_folder(), &objects_);
    }

    void SetPlace(int folder, int object, double lon, double lat) override {
        if (!Loaded() || closed_ || folder < 0 || object < 0 || std::size_t(folder) >= objects_.size()) return;
        const auto& in = objects_[std::size_t(folder)];
        if (std::size_t(object) >= in.size()) return;
        sketch::TUIMapObject* o = in[std::size_t(object)];
        // The building found for the address is the object's place from now
        // on: its first point, written with the layers.
        o->longitude = lon;
        o->latitude = lat;
        if (o->points.empty()) o->points.push_back({lon, lat});
        else o->points.front() = {lon, lat};
        o->address_pending = false;
    }

    void* NewPageControl(std::shared_ptr<ToolHost> tools, std::shared_ptr<AddressLookup> addresses,
                         BuildingFinder find_building) override {
        if (closed_ || !Loaded()) return nullptr;
        slot_->document = doc_.get();
        slot_->tools = std::move(tools);
        sketch::PageServices& s = slot_->services;
        // The picker's own folder; what is chosen goes into the resource
        // folder of the object's layers when the dialog is accepted.
        s.icon_folder = files_->user_folder() + "/files/default";
        sketch::TUIDocument* doc = doc_.get();
        const std::string user_files = files_->user_folder() + "/files",
                          brand_files = files_->brand_folder() + "/files";
        s.resource_folder = [doc, user_files, brand_files](const sketch::TUIObject& object) {
            // The root's children before the split index are the brand layers.
            const sketch::TUIObject* top = &object;
            while (top->parent && top->parent != doc) top = top->parent;
            if (top == doc || doc->split_index < 0) return user_files;
            for (int i = 0; i < doc->split_index && std::size_t(i) < doc->GetCount(); ++i)
                if (doc->GetChild(std::size_t(i)) == top) return brand_files;
            return user_files;
        };
        s.address = {};
        if (addresses) {
            s.address.cities = [addresses] { return addresses->Cities(); };
            s.address.streets = [addresses](int city) { return addresses->Streets(city, u""); };
            s.address.houses = [addresses](int street) { return addresses->Houses(street, u""); };
        }
        s.find_building = nullptr;
        if (find_building)
            s.find_building = [find_building](const std::string& city, const std::string& street,
                                              const std::string& house) -> std::optional<sketch::GeoPoint> {
                double lon = 0, lat = 0;
                if (!find_building(city, street, house, lon, lat)) return std::nullopt;
                sketch::GeoPoint g{};
                g.lon = lon;
                g.lat = lat;
                return g;
            };
        return sketch::NewLayerPageControl(slot_);
    }

    void SetChanged(std::function<void()> changed) override {
        slot_->changed = changed;
        if (slot_->page) slot_->page->SetChanged(std::move(changed));
    }

    bool AddPointAt(double longitude, double latitude) override {
        return slot_->page && slot_->page->AddPointAt(longitude, latitude);
    }

    void RestoreBackupCopy() override {
        if (closed_ || !Loaded()) return;
        HWND owner = GetActiveWindow();
        NorvShell::FileOpenRequest request;
        request.initial_folder = backup_folder();
        request.default_extension = u"kmz";
        request.filter = u"KMZ Files (*.kmz)|*.kmz|";
        std::u16string path;
        if (!NorvShell::ShowFileOpenDialog(owner, request, path) || path.empty()) return;
        // A backup that cannot be read leaves the layers as they were.
        if (!files_->RestoreBackup(unicore::to_utf8(path))) {
            platform::message_box(kErrorCaption, kRestoreFailed, platform::MB_OK | platform::MB_ICONERROR, owner);
            return;
        }
        if (slot_->page) slot_->page->panel().Rebuild();
        if (slot_->changed) slot_->changed();
        platform::message_box(kLayersCaption, sketch::kRestoreDone, platform::MB_OK | platform::MB_ICONINFORMATION,
                              owner);
    }

    void SaveBackupCopy() override {
        if (closed_ || !Loaded()) return;
        HWND owner = GetActiveWindow();
        NorvShell::FileSaveRequest request;
        request.initial_folder = backup_folder();
        request.default_extension = u"kmz";
        request.filter = u"KMZ Files (*.kmz)|*.kmz|";
        std::u16string path;
        if (!NorvShell::ShowFileSaveDialog(owner, request, path) || path.empty()) return;
        // The archive is written beside the chosen path and renamed over it,
        // so a failed write leaves a file that stood there as it was.
        if (!files_->SaveBackupCopy(unicore::to_utf8(path))) {
            platform::message_box(kErrorCaption, sketch::kBackupFailed, platform::MB_OK | platform::MB_ICONERROR,
                                  owner);
            return;
        }
        platform::message_box(kLayersCaption, sketch::kBackupDone, platform::MB_OK | platform::MB_ICONINFORMATION,
                              owner);
    }

    bool ImportMapNotes(std::function<bool(double, double, double&, double&)> map_to_geo) override {
        if (closed_ || !Loaded() || !files_->no_user_file() || notes_imported_) return false;
        notes_imported_ = true;
        // The note icon: the picker's second built-in icon, written into the
        // user's resource folder under its tag so that the saved layers can
        // name it.
        const int note_icon = 1;
        const std::string icon = sketch::BuiltinIcons()[note_icon].tag;
        const std::string icon_path = files_->user_folder() + "/files/" + icon;
        if (!sketch::file_exists(icon_path)) {
            std::vector<uint8_t> png = imaging::encode_png(sketch::BuiltinIconPicture(note_icon));
            std::string why;
            sketch::write_new_file(icon_path, std::string(png.begin(), png.end()), why);
        }
        files_->ImportMapNotes(
            [&](long x, long y) {
                sketch::GeoPoint g;
                double lon = 0, lat = 0;
                if (map_to_geo && map_to_geo(double(x), double(y), lon, lat)) {
                    g.lon = lon;
                    g.lat = lat;
                }
                return g;
            },
            icon);
        return true;
    }

    static constexpr const char* kLayersCaption = "Дополнительные слои";
    static constexpr const char* kErrorCaption = "Ошибка";
    static constexpr const char* kRestoreFailed = "Не удалось восстановить слои из резервной копии";

private:
    void close_page() {
        slot_->page.reset();
        slot_->document = nullptr;
        slot_->changed = nullptr;
        slot_->tools.reset();
    }

    std::unique_ptr<sketch::TUIDocument> doc_;
    std::unique_ptr<sketch::LayerFiles> files_;
    // The side page's window, which the host's control outlives.
    std::shared_ptr<sketch::LayerPageSlot> slot_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool loaded_ = false;
    bool closed_ = false;
    // The document's objects behind the last MapFolders, by its indices.
    mutable std::vector<std::vector<sketch::TUIMapObject*>> objects_;
    bool notes_imported_ = false;
};

// The file's name without its folder and last extension.
std::string title_of(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

bool OpenCalloutLink(const std::string& href) {
    if (sketch::ClassifyCalloutLink(href) != sketch::CalloutLink::Open) return false;
    std::u16string wide;
    for (std::size_t i = 0; i < href.size();) {
        unsigned char c = static_cast<unsigned char>(href[i]);
        char32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0 && i + 3 < href.size()) {
            cp = ((c & 0x07) << 18) | ((href[i + 1] & 0x3F) << 12) | ((href[i + 2] & 0x3F) << 6) | (href[i + 3] & 0x3F);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < href.size()) {
            cp = ((c & 0x0F) << 12) | ((href[i + 1] & 0x3F) << 6) | (href[i + 2] & 0x3F);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < href.size()) {
            cp = ((c & 0x1F) << 6) | (href[i + 1] & 0x3F);
            n = 2;
        } else if (c >= 0x80) {
            return false;  // not UTF-8
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            wide += char16_t(0xD800 + (cp >> 10));
            wide += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            wide += char16_t(cp);
        }
    }
    // The shell's opening takes only web and mail addresses without spaces
    // or control characters, as a single argument, never through a shell.
    if (!platform::is_openable_url(wide)) return false;
    return reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, 5)) >
           32;
}

void ShowOptionDialog(CityLayers* layers) {
    try {
        auto passwords = sketch::make_password_store(sketch::default_password_file());
        sketch::TRegRecord record;
        sketch::LoadProxySettings(record, *passwords);
        sketch::SketchOptionsDialog dialog;
        dialog.values.proxy_type = record.proxy_type;
        dialog.values.server = unicore::from_utf8(record.server);
        dialog.values.port = unicore::from_utf8(std::to_string(record.port));
        std::function<void()> restore, save;
        if (layers) {
            restore = [layers] { layers->RestoreBackupCopy(); };
            save = [layers] { layers->SaveBackupCopy(); };
        }
        dialog.Execute(GetActiveWindow(), restore, save);
        // Read back however the dialog closed; a port that is no number
        // from 1 to 65535 keeps the one before.
        record.proxy_type = dialog.values.proxy_type;
        record.server = unicore::to_utf8(dialog.values.server);
        const std::string port = unicore::to_utf8(dialog.values.port);
        if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos) {
            int n = std::stoi(port);
            if (n >= 1 && n <= 65535) record.port = n;
        }
        sketch::SaveProxySettings(record, *passwords);
    } catch (...) {
        // Nothing may cross into the host.
    }
}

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
