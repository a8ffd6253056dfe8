// Shared pieces of the statistics tests: a city reference with a name and an
// issue date, the statistics folder in a temporary folder, and readers of
// what was written.
#pragma once

#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/base_collection.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/date.h"
#include "shell/stats/org_stat_file.h"
#include "util/text.h"
#include "util/utf8.h"

namespace stats_test {

// Supplies both ends of a statistics test. FakeCity and date() give a collector its city and days;
// once it has flushed, files_with() picks files by prefix, read_text() returns their bytes and
// read_usage() parses them and merges the records into one map. The readers look only at the disk
// and share no state, so counts still pending in a collector are invisible to them.
class FakeCity : public com_object<FakeCity, NorvCore::IBaseReference> {
public:
    FakeCity(std::u16string name, DATE issue) : name_(std::move(name)), issue_(issue) {}
    // Each call allocates a new BSTR, which the caller must free.
    HRESULT get_Name(BSTR* out) override {
        *out = SysAllocStringLen(name_.data(), static_cast<uint32_t>(name_.size()));
        return S_OK;
    }
    HRESULT get_IssueDate(DATE* out) override {
        *out = issue_;
        return S_OK;
    }
    HRESULT get_FullName(BSTR* out) override { return get_Name(out); }
    // By COM convention a null BSTR stands for the empty string, so this succeeds with an empty
    // path.
    HRESULT get_FullPath(BSTR* out) override {
        *out = nullptr;
        return S_OK;
    }
    bool query_extra(REFIID, void**) { return false; }

private:
    std::u16string name_;
    DATE issue_;
};

// The time fields stay zero, so the result is midnight, a whole number: 2009-03-15 gives 39887.
inline DATE date(int y, int m, int d) {
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(m);
    t.wDay = static_cast<uint16_t>(d);
    DATE out = 0;
    SystemTimeToVariantTime(&t, &out);
    return out;
}

// Binary mode keeps comparisons exact to the byte. A file that can't be opened reads as an empty
// string, just like an empty one.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces existing content but creates no folders, so the folder must exist beforehand.
inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names of the folder's files that begin with prefix, sorted.
inline std::vector<std::string> files_with(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception.
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0) out.push_back(n);
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// One stat_data record as read back.
struct UsageRecord {
    int run_count = 0;
    int activity = 0;
    // Tells a missing attribute from a written activity of 0.
    bool has_activity = false;
    std::string first_run, last_run;
};

// city (UTF-8) -> issue date -> record, over every usage file of the folder;
// false in *sound when a file did not parse.
inline std::map<std::string, std::map<std::string, UsageRecord>> read_usage(
    const std::string& folder, bool* sound = nullptr, int* records = nullptr,
    const std::vector<std::string>& skip = {}) {
    std::map<std::string, std::map<std::string, UsageRecord>> out;
    if (sound) *sound = true;
    if (records) *records = 0;
    for (const std::string& n : files_with(folder, "bd_usage_new_")) {
        if (std::find(skip.begin(), skip.end(), n) != skip.end()) continue;
        // symlink_status doesn't follow links, so even a link to a regular file is passed over.
        // Opening a FIFO here could block the test.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(folder + "/" + n)))
            continue;
        TiXmlDocument doc;
        std::string text = read_text(folder + "/" + n);
        doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (doc.Error()) {
            if (sound) *sound = false;
            continue;
        }
        TiXmlElement* root = doc.FirstChildElement("stat_bd_usage");
        if (!root) continue;
        for (TiXmlElement* u = root->FirstChildElement("bd_usage"); u;
             u = u->NextSiblingElement("bd_usage")) {
            TiXmlElement* cn = u->FirstChildElement("city_name");
            std::string city = cn && cn->GetText() ? cn->GetText() : "";
            for (TiXmlElement* d = u->FirstChildElement("stat_data"); d;
                 d = d->NextSiblingElement("stat_data")) {
                // Finds the record an earlier file may have made, so two files with run_count 1
                // for the same city and issue add up to 2.
                UsageRecord& r =
                    out[city][d->Attribute("issue_date") ? d->Attribute("issue_date") : ""];
                int v = 0;
                if (d->QueryIntAttribute("run_count", &v) == TIXML_SUCCESS) r.run_count += v;
                if (d->QueryIntAttribute("activity", &v) == TIXML_SUCCESS) {
                    r.activity += v;
                    r.has_activity = true;
                }
                // Over several files: the earliest first run, the latest last run.
                auto natural = [](const std::string& a, const std::string& b) {
                    // Compares digit runs by value: plain text order would put "2010.10.1" before
                    // "2010.9.3".
                    return unicore::text_compare_natural(unicore::from_utf8(a),
                                                         unicore::from_utf8(b));
                };
                if (const char* f = d->Attribute("first_run"))
                    if (r.first_run.empty() || natural(f, r.first_run) < 0) r.first_run = f;
                if (const char* l = d->Attribute("last_run"))
                    if (r.last_run.empty() || natural(l, r.last_run) > 0) r.last_run = l;
                // Counts elements before merging, so it can exceed the number of records in the
                // map.
                if (records) ++*records;
            }
        }
    }
    return out;
}

}  // namespace stats_test
