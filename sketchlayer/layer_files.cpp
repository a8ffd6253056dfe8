/*
 * Finds, loads, saves, imports and restores the two layer files of a city, brand and user, which
 * share one document and one parser. StartLoad reads them on a worker thread, brand first, because
 * split_index marks where the user layers begin among the document's children. The flags and file
 * names that thread leaves behind decide what Shutdown may later write and which older file it
 * deletes. The parser holds a single base folder at a time, so it is pointed at the right one
 * before a load or save. RestoreBackup goes through a second document and then moves the objects
 * over.
 */
#include "sketchlayer/layer_files.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "sketchlayer/file_safety.h"

namespace sketch {

namespace {

// The whole string has to be a number: "-12" passes, while "12a", " 12", "+12" and a value too
// large for long are refused.
bool parse_long(std::string_view s, long& v) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The 8-bit text of the notes file (the Windows Cyrillic code page) as UTF-8.
std::string cp1251_to_utf8(const std::string& s) {
    static const char16_t high[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
        0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
        0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
        0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
        0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    std::string out;
    for (unsigned char c : s) {
        // The range from 0xC0 up is contiguous in Unicode and is computed: 0xC0 gives U+0410,
        // written as D0 90. The table is thus read just for 0x80 to 0xBF, which keeps its index
        // within 0 to 63.
        unsigned cp = c < 0x80 ? c : c >= 0xC0 ? 0x0410 + (c - 0xC0) : high[c - 0x80];
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
        else
            out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// Moves an object and its whole subtree from one document to another: the back pointer is changed,
// and a group is also taken off the old document's groups list and put on the new one's. Without
// this the restored objects would point into the scratch document after it is destroyed.
void adopt(TUIObject* o, TUIDocument* from, TUIDocument* to) {
    o->document = to;
    if (auto* g = dynamic_cast<TUIGroup*>(o)) {
        auto& src = from->groups;
        src.erase(std::remove(src.begin(), src.end(), g), src.end());
        to->groups.push_back(g);
    }
    if (auto* f = dynamic_cast<TUIFolder*>(o))
        for (auto& c : f->children) adopt(c.get(), from, to);
}

// Keeps the file that is about to be replaced as "<path>.bak".
void keep_backup(const std::string& path) {
    if (!file_exists(path)) return;
    std::string why;
    copy_file_replacing(path, path + ".bak", kMaxXmlBytes, why);
}

}  // namespace

// Colons before the first space are not counted, and those after the tenth belong to the text.
// "12:30 1:2:3:4:50:60:7:8:9:10:a:b" gives x 50, y 60 and the text "a:b".
std::optional<NoteLine> ParseNoteLine(const std::string& line) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos) return std::nullopt;
    std::size_t colons[10];
    std::size_t pos = space;
    for (int i = 0; i < 10; ++i) {
        pos = line.find(':', pos + 1);
        if (pos == std::string::npos) return std::nullopt;
        colons[i] = pos;
    }
    auto field = [&](int n) {  // field n runs up to colon n (1-based)
        // Field 5 starts after the fourth colon, colons[3], and ends before the fifth, colons[4];
        // the first field has no colon before it and starts after the space.
        std::size_t from = n == 1 ? space + 1 : colons[n - 2] + 1;
        return std::string_view(line).substr(from, colons[n - 1] - from);
    };
    NoteLine note;
    note.text = line.substr(colons[9] + 1);
    while (!note.text.empty() && (note.text.back() == '\r' || note.text.back() == '\n')) note.text.pop_back();
    if (note.text.empty() || !parse_long(field(5), note.x) || !parse_long(field(6), note.y)) return std::nullopt;
    return note;
}

LayerFiles::LayerFiles(TUIDocument& document, std::string app_data, std::string title, std::string base_name)
    : doc_(document), app_(std::move(app_data)), title_(std::move(title)), base_(std::move(base_name)) {}

// The thread works on this object's members and on the document, so it has to end before they do.
// It looks at stop_ between its steps, so a file already being read is read to its end first.
LayerFiles::~LayerFiles() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

bool LayerFiles::CreateFolders() {
    // A fresh account may not have its data folder yet.
    bool ok = ensure_directories(app_);
    // Parents come before their children. The call stands left of "&& ok", so the remaining
    // folders are still tried after one has failed.
    for (const char* f : {"/Norv", "/Norv/MyLayers", "/Norv/MyLayers/files", "/Norv/MyLayers/velmap",
                          "/Norv/MyLayers/velmap/files", "/Norv/MyLayers/files/default"})
        ok = ensure_directory(app_ + f) && ok;
    return ok;
}

void LayerFiles::point_parser(bool brand) {
    doc_.parser().set_base_folder(brand ? brand_folder() : user_folder());
    doc_.parser().set_resource_subfolder("files");
}

// Tries the title's name, then the display name, then the contents of the folder's .kml files,
// where the first match in directory order wins. scanned is filled by the last way alone: it tells
// write_layers that the layers came from a file of another name. An empty result means no file was
// found.
std::string LayerFiles::find_file(const std::string& folder, std::string& scanned) const {
    scanned.clear();
    std::string a = folder + "/" + title_ + ".kml";
    if (file_exists(a)) return a;
    std::string b = folder + "/" + base_ + ".kml";
    if (!base_.empty() && file_exists(b)) return b;
    // A file that names the city in its mapName, in UTF-8 or UTF-16.
    const std::string mark = "<mapName>" + base_ + "</mapName>";
    const std::string mark16 = utf8_to_utf16le(mark);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return {};
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".kml") == 0) names.push_back(n);
    }
    ::closedir(d);
    for (const auto& n : names) {
        std::string text, why;
        if (!read_regular_file(folder + "/" + n, kMaxXmlBytes, text, why)) continue;
        if (text.find(mark) != std::string::npos || text.find(mark16) != std::string::npos) {
            scanned = folder + "/" + n;
            return scanned;
        }
    }
    return {};
}

void LayerFiles::StartLoad(std::function<void()> loaded) {
    // Set before the thread starts, so a caller that asks loading() right after StartLoad sees
    // true.
    loading_ = true;
    finished_ = false;
    thread_ = std::thread([this, loaded = std::move(loaded)] {
        // The thread builds the tree only; nothing else touches the document
        // until loaded() is handed over.
        point_parser(true);
        std::string brand = find_file(brand_folder(), brand_scanned_);
        if (!brand.empty() && !stop_) {
            brand_ok_ = doc_.LoadBrandLayers(brand);
            if (!brand_ok_) load_error_ = brand + ": " + doc_.error();
        }
        if (!stop_) {
            point_parser(false);
            std::string user = find_file(user_folder(), user_scanned_);
            no_user_file_ = user.empty();
            if (!user.empty()) {
                user_ok_ = doc_.LoadUserLayers(user);
                if (!user_ok_) load_error_ = user + ": " + doc_.error();
            } else {
                // Without a user file, what the document holds now counts as brand layers, and
                // user layers begin after it.
                doc_.split_index = int(doc_.GetCount());
            }
        }
        finished_ = !stop_;
        // Cleared after the plain result fields are written, so whoever sees loading() turn false
        // can read them without a lock.
        loading_ = false;
        // Runs on the load thread itself, so loaded must not call Shutdown or destroy this object
        // directly: the thread would be joining itself.
        if (!stop_ && loaded) loaded();
    });
}

// Saves under the title's name, whatever name the layers were read from. With title "t1" and
// display name "Town", layers read from Town.kml are written to t1.kml and Town.kml is then
// removed.
bool LayerFiles::write_layers(bool brand, const std::string& folder, const std::string& scanned) {
    point_parser(brand);
    std::string target = folder + "/" + title_ + ".kml";
    keep_backup(target);
    bool ok = brand ? doc_.SaveBrandLayers(target) : doc_.SaveUserLayers(target);
    // The older files are deleted only past this point, since after a failed save they may hold
    // the sole copy of the layers.
    if (!ok) return false;
    std::string older = folder + "/" + base_ + ".kml";
    // The comparison with target matters when title and display name are equal: without it the
    // file just written would be deleted.
    if (!base_.empty() && older != target && file_exists(older)) ::unlink(older.c_str());
    if (!scanned.empty() && scanned != target) ::unlink(scanned.c_str());
    return true;
}

void LayerFiles::Shutdown(const std::function<bool()>& ask) {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // Also the case when StartLoad was never called.
    if (!finished_) return;  // closed while loading: nothing is written
    if (write_layers(true, brand_folder(), brand_scanned_)) brand_scanned_.clear();
    // After a failed read, a missing ask counts as a refusal.
    if (!user_ok_ && !(ask && ask())) return;
    if (write_layers(false, user_folder(), user_scanned_)) user_scanned_.clear();
}

TUIFolder* LayerFiles::ImportMapNotes(const std::function<GeoPoint(long, long)>& map_to_geo,
                                      const std::string& note_icon_file) {
    auto folder = std::make_unique<TUIFolder>(&doc_, &doc_);
    // The document owns the folder after AddChild; f remains a plain pointer to it, for filling it
    // below and as the result.
    TUIFolder* f = folder.get();
    f->name = kNotesFolderName;
    f->description = f->name;
    f->tree_image_index = kNotesFolderImageIndex;
    f->show_always = true;
    f->special = true;
    f->icon = {note_icon_file, 0.5, 1.0};
    doc_.AddChild(std::move(folder));
    std::string text, why;
    if (read_regular_file(app_ + "/Norv/MapNotes/" + base_ + ".mns", 16u << 20, text, why)) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            // A line that does not parse adds no point.
            auto note = ParseNoteLine(line);
            if (!note) continue;
            auto p = std::make_unique<TUIPoint>(f, &doc_);
            p->tree_image_index = kNoteImageIndex;
            p->description = cp1251_to_utf8(note->text);
            GeoPoint g = map_to_geo(note->x, note->y);
            p->longitude = g.lon;
            p->latitude = g.lat;
            p->points = {g};
            p->icon = f->icon;
            // Counted before the point is added, so the first is number 1, and lines that were
            // skipped leave no gap in the numbers.
            p->name = "Заметка " + std::to_string(f->GetCount() + 1);
            f->AddChild(std::move(p));
        }
    }
    // The import stands in for the user file, so no_user_file() stops reporting that one is
    // lacking. This happens even when no notes file could be read and the folder stays empty.
    no_user_file_ = false;
    return f;
}

bool LayerFiles::SaveBackupCopy(const std::string& path) {
    // An earlier load or save may have left the parser on the brand folder.
    point_parser(false);
    return doc_.SaveUserLayers(path);
}

bool LayerFiles::RestoreBackup(const std::string& path) {
    TUIDocument scratch(doc_.map_name);
    scratch.parser().set_base_folder(user_folder());
    scratch.parser().set_resource_subfolder("files");
    if (!scratch.LoadUserLayers(path)) return false;
    // Reached once the backup has been read in full; the current user layers are dropped from here
    // on.
    doc_.RemoveUserLayers();
    if (doc_.split_index < 0) doc_.split_index = int(doc_.GetCount());
    for (auto& c : scratch.children) {
        // Done while the scratch document still has its groups list and before ownership passes to
        // doc_.
        adopt(c.get(), &scratch, &doc_);
        doc_.AddChild(std::move(c));
    }
    // The entries were moved from; they are dropped before the scratch document is destroyed.
    scratch.children.clear();
    return true;
}

}  // namespace sketch
