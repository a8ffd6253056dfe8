// The layer files of a city view: where the brand and user layers of a city
// live, their background load when the view opens, their save when the
// plug-in ends (each previous file kept as ".bak"), the one-time import of
// the older map-notes file, and the backup to and restore from a KMZ file.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "sketchlayer/layer_document.h"

namespace sketch {

inline constexpr const char* kAskSaveText =
    "Обнаружена ошибка загрузки контента в начале работы.\r\nСохранение приведет к потере данных прошлых сессий.\r\n"
    "Продолжить сохранение?";
inline constexpr const char* kAskSaveCaption = "Запрос сохранения файла";
inline constexpr const char* kBackupDone = "Резервная копия создана";
inline constexpr const char* kBackupFailed = "Файл резервной копии не сохранен";
inline constexpr const char* kRestoreDone = "Слои восстановлены из резервной копии";

struct NoteLine {
    long x = 0, y = 0;
    std::string text;
};
// "<anything> f1:f2:f3:f4:X:Y:f7:f8:f9:f10:text": none unless the space, ten
// colons, a text and two decimal integers are there.
std::optional<NoteLine> ParseNoteLine(const std::string& line);

class LayerFiles {
public:
    // app_data: the per-user application-data folder; title: the city file's
    // name without folder and extension; base_name: its display name.
    LayerFiles(TUIDocument& document, std::string app_data, std::string title, std::string base_name);
    // Waits for the load thread (asking it to stop first).
    ~LayerFiles();

    bool CreateFolders();
    std::string user_folder() const { return app_ + "/Norv/MyLayers"; }
    std::string brand_folder() const { return app_ + "/Norv/MyLayers/velmap"; }

    // Reads both files on a thread of its own; loaded runs on that thread
    // when it has finished (the owner hands it to the window's thread).
    void StartLoad(std::function<void()> loaded);
    bool loading() const { return loading_; }
    bool brand_read_ok() const { return brand_ok_; }
    bool user_read_ok() const { return user_ok_; }
    bool no_user_file() const { return no_user_file_; }
    const std::string& load_error() const { return load_error_; }

    // Writes both files (nothing when the load had not finished).  ask is
    // asked (kAskSaveText) before the user file is written over after a
    // failed start-up read; false keeps the file as it was.
    void Shutdown(const std::function<bool()>& ask);

    // The notes folder from "Norv/MapNotes/<base name>.mns" (once, when there
    // was no user file); map_to_geo turns a note's map point into degrees.
    TUIFolder* ImportMapNotes(const std::function<GeoPoint(long x, long y)>& map_to_geo,
                              const std::string& note_icon_file);

    // The user layers into a KMZ (true only when written and packed).
    bool SaveBackupCopy(const std::string& path);
    // The user layers from a backup: read into a scratch document first, so
    // that a backup that cannot be read leaves the layers as they were.
    bool RestoreBackup(const std::string& path);

private:
    std::string find_file(const std::string& folder, std::string& scanned) const;
    void point_parser(bool brand);
    bool write_layers(bool brand, const std::string& folder, const std::string& scanned);

    TUIDocument& doc_;
    std::string app_, title_, base_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> loading_{false};
    std::atomic<bool> finished_{false};
    bool brand_ok_ = true, user_ok_ = true, no_user_file_ = false;
    std::string brand_scanned_, user_scanned_;
    std::string load_error_;
};

}  // namespace sketch
