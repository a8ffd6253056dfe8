// The one object through which the plug-in opens and saves KML and KMZ files:
// it classifies a source, fetches a web source through the fetcher it is
// given, unpacks archives, loads the XML and builds the KML tree; saving
// writes the tree back (the plug-in's own form or the export form) and packs
// a KMZ with its icons.  Temporary files live in one private folder per
// parser.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sketchlayer/file_safety.h"
#include "sketchlayer/kml_model.h"
#include "sketchlayer/kmz_archive.h"
#include "sketchlayer/xml_document.h"

namespace sketch {

enum class SourceKind { None, Fragment, Relative, Absolute, Web };

// Empty: none; "#...": a fragment; "/...": an absolute path; "http://" or
// "https://" (any case): a web address; anything else of at least one
// character: a relative path.
SourceKind ClassifySource(std::string_view text);

// An extension of a web address fit for a temporary file name: "." and one
// to five ASCII letters or digits; empty otherwise.
std::string SafeUrlExtension(std::string_view url);

// Fetches a web address into a file; returns false with a reason.
using FetchFunction = std::function<bool(const std::string& url, const std::string& path, std::string& why)>;

class TKMLParser {
public:
    TKMLParser();
    ~TKMLParser();

    // Relative sources and resources are taken against the base folder; the
    // resource folder (below the base folder) receives imported icons.
    void set_base_folder(std::string folder) { base_ = std::move(folder); }
    void set_resource_subfolder(std::string sub) { resources_ = std::move(sub); }
    const std::string& base_folder() const { return base_; }
    std::string resource_folder() const;
    void set_fetcher(FetchFunction f) { fetch_ = std::move(f); }
    // Files of the plug-in's own may name resources by absolute path; foreign
    // files may name only relative paths (inside their archive or beside the
    // file) and web addresses.
    void set_trusted(bool trusted) { trusted_ = trusted; }

    bool Open(const std::string& source);
    bool ReadRoot();
    void NewDocument(const std::string& target, XmlSaveForm form);
    bool Save(const std::string& target);
    std::string ImportResource(const std::string& reference);
    std::string ExportResource(const std::string& local_name);

    TKMZHelper& kmz_helper() { return *kmz_helper_; }
    TKMLRoot* root() const { return root_.get(); }
    TKMLRoot* NeedRoot();
    bool kmz() const { return kmz_; }
    const std::string& error() const { return error_; }
    const std::string& temp_folder() const { return temp_.path(); }

private:
    std::string resolve(const std::string& source) const;

    PrivateTempFolder temp_;
    TXMLDocument xml_;
    std::unique_ptr<TKMLRoot> root_;
    std::unique_ptr<TKMZHelper> kmz_helper_;
    std::string base_, resources_ = "files";
    std::string opened_folder_;  // folder of the plain file opened last
    FetchFunction fetch_;
    XmlSaveForm form_ = XmlSaveForm::OwnUtf16;
    bool kmz_ = false;
    bool trusted_ = false;
    std::string downloaded_doc_, downloaded_res_;
    std::string error_;
};

}  // namespace sketch
