/*
 * Opens and saves KML and KMZ files and moves pictures between references and the local disk. A
 * load runs Open, which turns a source into a local file, unpacks it if it is an archive and loads
 * the XML, then ReadRoot, which builds the KML tree. A save runs NewDocument, then the caller
 * fills the tree and calls ExportResource for its pictures, then Save. Both directions share kmz_
 * and the archive helper, so ImportResource and ExportResource work for the document opened or
 * begun last.
 */
#include "sketchlayer/kml_parser.h"

#include <unistd.h>

namespace sketch {

namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && xml_name_equal(s.substr(0, prefix.size()), prefix);
}

// Returns the extension with its dot and lowers ASCII letters alone: "Map.KMZ" gives ".kmz", a
// name without a dot gives an empty string.
std::string lower_ext(const std::string& path) {
    std::string name = last_component(path);
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return {};
    std::string e = name.substr(dot);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return e;
}

// A relative reference with "\" or "/" separators and no "." or ".." part.
bool safe_relative(const std::string& ref, std::string& normal) {
    // normal is rebuilt from the parts, so "a\.//b" becomes "a/b", while one ".." refuses the
    // whole reference. On false it may hold the parts read so far, so use it only after true.
    normal.clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = ref.find_first_of("/\\", start);
        std::string part = ref.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") {
            if (!normal.empty()) normal += '/';
            normal += part;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // References such as "." or "/" leave nothing to name, and a NUL inside would cut the path
    // short once it is used as a C string.
    return !normal.empty() && normal.find('\0') == std::string::npos;
}

// A name beside an existing file of other content: "name_1.ext", "name_2.ext", ...
std::string free_name_beside(const std::string& folder, const std::string& name, const std::string& source) {
    std::string target = folder + "/" + name;
    // A file of equal content keeps its name, so importing the same picture again makes no second
    // copy.
    if (!file_exists(target) || same_file_content(target, source, kMaxKmzEntryBytes)) return name;
    std::size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // "pin.png" is tried as "pin_1.png", "pin_2.png" and so on; after 9999 taken names the result
    // is empty and the import fails.
    for (int i = 1; i < 10000; ++i) {
        std::string candidate = stem + "_" + std::to_string(i) + ext;
        std::string p = folder + "/" + candidate;
        if (!file_exists(p) || same_file_content(p, source, kMaxKmzEntryBytes)) return candidate;
    }
    return {};
}

}  // namespace

SourceKind ClassifySource(std::string_view text) {
    if (text.empty()) return SourceKind::None;
    if (text.front() == '#') return SourceKind::Fragment;
    if (starts_with_nocase(text, "http://") || starts_with_nocase(text, "https://")) return SourceKind::Web;
    if (text.front() == '/') return SourceKind::Absolute;
    // Other schemes (file:, ftp:, data:, ...) are no source.
    std::size_t colon = text.find(':');
    // A colon before the first separator marks a scheme: "ftp:x" is None and so is "C:\x", while
    // "a/b:c" stays Relative.
    std::size_t sep = text.find_first_of("/\\");
    if (colon != std::string_view::npos && (sep == std::string_view::npos || colon < sep)) return SourceKind::None;
    return SourceKind::Relative;
}

std::string SafeUrlExtension(std::string_view url) {
    // The query and fragment are cut first because they may hold slashes and dots of their own:
    // "/a/pin.png?v=1.2" gives ".png".
    std::size_t cut = url.find_first_of("?#");
    if (cut != std::string_view::npos) url = url.substr(0, cut);
    std::size_t slash = url.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    std::size_t dot = last.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string_view ext = last.substr(dot + 1);
    if (ext.empty() || ext.size() > 5) return {};
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
    return "." + std::string(ext);
}

TKMLParser::TKMLParser() {
    // Until a base folder is set, relative sources resolve inside the private temporary folder.
    base_ = temp_.path();
    kmz_helper_ = std::make_unique<TKMZHelper>(temp_.path() + "/kmz");
}

TKMLParser::~TKMLParser() {
    // The helper's destructor unlinks files below temp_, so it has to run while that folder still
    // exists.
    kmz_helper_.reset();
    root_.reset();
}

std::string TKMLParser::resource_folder() const {
    if (resources_.empty()) return {};
    return base_ + "/" + resources_;
}

TKMLRoot* TKMLParser::NeedRoot() {
    if (!root_) root_ = std::make_unique<TKMLRoot>();
    return root_.get();
}

std::string TKMLParser::resolve(const std::string& source) const {
    std::string normal;
    if (!safe_relative(source, normal)) return {};
    return base_ + "/" + normal;
}

bool TKMLParser::Open(const std::string& source) {
    error_.clear();
    xml_.Clear();
    // A downloaded document lives until the next Open, which removes it before anything else is
    // fetched.
    if (!downloaded_doc_.empty()) ::unlink(downloaded_doc_.c_str());
    downloaded_doc_.clear();
    std::string path;
    switch (ClassifySource(source)) {
        case SourceKind::Relative: path = resolve(source); break;
        case SourceKind::Absolute: path = source; break;
        case SourceKind::Web:
            if (!fetch_) {
                error_ = "Ошибка загрузки: " + source;
                return false;
            }
            // The temporary name keeps the extension of the address, because the KMZ test below
            // looks at it.
            downloaded_doc_ = temp_.unique_name("afkml_", SafeUrlExtension(source));
            if (!fetch_(source, downloaded_doc_, error_)) return false;
            path = downloaded_doc_;
            break;
        default: break;
    }
    // Empty sources, fragments, other schemes and relative paths with ".." all end here.
    if (path.empty()) {
        error_ = "no such source: " + source;
        return false;
    }
    opened_folder_ = folder_of(path);
    // A KMZ is known by its extension in any case, or by the zip signature.
    if (lower_ext(path) == ".kmz" || looks_like_zip(path)) {
        kmz_ = true;
        if (!kmz_helper_->Unpack(path, error_)) return false;
        path = kmz_helper_->document_path();
    } else {
        kmz_ = false;
        kmz_helper_->Clear();
    }
    if (xml_.LoadFromFile(path) != 0) {
        error_ = xml_.error();
        return false;
    }
    return true;
}

bool TKMLParser::ReadRoot() {
    // The old tree is destroyed even when the new root is refused, so pointers taken from root()
    // must not outlive this call.
    root_.reset();
    TXMLObject e = xml_.GetRoot();
    if (!e || !xml_name_equal(XMLGetNodeName(e), "kml")) {
        error_ = "Неверный формат файла KML";
        return false;
    }
    root_ = std::make_unique<TKMLRoot>();
    root_->Load(e);
    return true;
}

void TKMLParser::NewDocument(const std::string& target, XmlSaveForm form) {
    if (root_) root_->Clear();
    else root_ = std::make_unique<TKMLRoot>();
    form_ = form;
    // The target's extension alone decides between KMZ and plain KML. Save follows kmz_ without
    // looking again, so both calls should get the same target.
    kmz_ = lower_ext(target) == ".kmz";
    // This also drops the files listed so far, so it must come before the ExportResource calls
    // that add files for the new archive.
    kmz_helper_->SetDocName("KMLDoc.kml");
}

bool TKMLParser::Save(const std::string& target) {
    error_.clear();
    std::string path;
    switch (ClassifySource(target)) {
        case SourceKind::Relative: path = resolve(target); break;
        case SourceKind::Absolute: path = target; break;
        default: break;
    }
    if (path.empty() || !root_) {
        error_ = "Невозможно создать файл: \r\n" + target;
        return false;
    }
    TXMLObject e = xml_.CreateNew("kml");
    root_->SaveWithNamespace(e, form_ == XmlSaveForm::OwnUtf16 ? kKmlNamespaceOwn : kKmlNamespaceOgc);
    if (kmz_) {
        // The XML goes into the helper's work folder and is packed from there. Pack empties the
        // helper whatever its result, so another KMZ save needs NewDocument again.
        if (xml_.SaveToFile(kmz_helper_->document_path(), form_) != 0) {
            error_ = xml_.error();
            return false;
        }
        // A failed packing is a failed save: the caller must not report success.
        return kmz_helper_->Pack(path, error_);
    }
    if (xml_.SaveToFile(path, form_) != 0) {
        error_ = xml_.error();
        return false;
    }
    return true;
}

std::string TKMLParser::ImportResource(const std::string& reference) {
    // A picture downloaded without a resource folder lives until the next import, so the path
    // returned for it must be used before then.
    if (!downloaded_res_.empty()) ::unlink(downloaded_res_.c_str());
    downloaded_res_.clear();
    const std::string res = resource_folder();
    // The file found for the reference is put into the resource folder (a file
    // of that name with other content there keeps its name: the new one gets
    // another) and its path there returned.
    auto into_resources = [&](const std::string& local) -> std::string {
        if (res.empty()) return local;
        std::string name = KMLFileNameOf(local);
        if (name.empty()) return {};
        ensure_directory(res);
        std::string free = free_name_beside(res, name, local);
        if (free.empty()) return {};
        std::string target = res + "/" + free;
        std::string why;
        // free_name_beside returns a taken name just for equal content, so a file already there
        // needs no copy.
        if (!file_exists(target) && !copy_file_replacing(local, target, kMaxKmzEntryBytes, why)) return {};
        return target;
    };
    switch (ClassifySource(reference)) {
        case SourceKind::Relative: {
            std::string normal;
            if (!safe_relative(reference, normal)) return {};
            if (kmz_) {
                // The helper keeps unpacked files flat under their last name, so "files/a/pin.png"
                // is looked up as "pin.png".
                std::string local = kmz_helper_->unpacked(KMLFileNameOf(normal));
                return local.empty() ? std::string() : into_resources(local);
            }
            // Beside a plain file opened from elsewhere, or in the resource folder.
            std::string beside = opened_folder_ + "/" + normal;
            // A file that already lies in the resource folder skips the copy and falls to the next
            // return. The path returned there is not tested for existence; that is left to the
            // caller.
            if (!opened_folder_.empty() && file_exists(beside) && (res.empty() || folder_of(beside) != res))
                return into_resources(beside);
            return res.empty() ? beside : res + "/" + KMLFileNameOf(normal);
        }
        case SourceKind::Absolute:
            if (!trusted_) return {};
            return reference;
        case SourceKind::Web: {
            if (!fetch_) return {};
            std::string target;
            if (!res.empty()) {
                std::string name = KMLFileNameOf(reference.substr(0, reference.find_first_of("?#")));
                if (name.empty() || !SafeUrlExtension(name).size()) return {};
                target = res + "/" + name;
                // A file of this name already in the folder is taken without fetching.
                if (file_exists(target)) return target;
                ensure_directory(res);
            } else {
                target = temp_.unique_name("afres_", SafeUrlExtension(reference));
                downloaded_res_ = target;
            }
            std::string why;
            if (!fetch_(reference, target, why)) return {};
            return target;
        }
        default: return {};
    }
}

// The reverse of ImportResource: turns a local name into the reference to write, and for a KMZ
// also copies the file into the work folder for Pack. With the subfolder "files", "pin.png"
// becomes "files/pin.png" in both forms. Absolute paths and web addresses are written unchanged
// and not packed.
std::string TKMLParser::ExportResource(const std::string& local) {
    switch (ClassifySource(local)) {
        case SourceKind::Relative:
            if (kmz_) {
                std::string name = KMLFileNameOf(local);
                if (name.empty()) return {};
                std::string res = resource_folder();
                // A file that is not there is not named in the archive either.
                if (!kmz_helper_->AddFile((res.empty() ? base_ : res) + "/" + local, name)) return {};
                return "files/" + name;
            }
            return resources_.empty() ? local : resources_ + "/" + local;
        case SourceKind::Absolute:
        case SourceKind::Web: return local;
        default: return {};
    }
}

}  // namespace sketch
