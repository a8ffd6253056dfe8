// What the program knows of one plug-in: its descriptor file (`*.vlxpi`),
// which says how the plug-in object is made and how it is presented, and the
// information text the plug-in object hands out (INorvPluginInfo::XMLInfo),
// which states the API versions and other plug-ins it requires and may
// refine the presentation.  Both are read into one PluginInfo.
//
// Descriptor:
//   <norv_plugin_info>
//     <module_dll path="plugin.so"/>            kind 1 (relative: beside the descriptor)
//     <module_com clsid="{...}" | progid="..."/> kind 2 / 3 (when there is no module_dll)
//     <tag>..</tag> <name>..</name> [description] [copyright] [helpfile]
//     [<icon><icon_data>Base64</icon_data></icon>] [<small_icon>..</small_icon>]
//   </norv_plugin_info>
// Information text: the same root, a required <requirements> with
// <requirement_api>API-1.0</requirement_api> and
// <requirement_plugin optional="true">tag</requirement_plugin> children, and
// the presentation fields again, all optional.
//
// Failures are unicore::exception with a Russian text (UTF-8) prefixed by
// the kind of text that failed.  Texts and icons are bounded: a descriptor
// or information text over kMaxPluginXmlBytes, an icon text over
// kMaxPluginIconTextBytes and an icon over kMaxPluginIconSide pixels a side
// ("слишком большая иконка") are refused.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "map/style/raster.h"
#include "platform/com/guid.h"

class TiXmlElement;

namespace NorvShell {

constexpr std::size_t kMaxPluginXmlBytes = 4u << 20;
constexpr std::size_t kMaxPluginIconTextBytes = 1u << 20;
constexpr int kMaxPluginIconSide = 1024;

struct PluginRequirement {
    std::u16string tag;
    bool required = true;
};

// The plug-in API versions this program offers: {name, mandatory}.
struct PluginApiVersion {
    const char16_t* name;
    bool mandatory;
};
const std::vector<PluginApiVersion>& host_api_versions();

class PluginInfo {
public:
    enum ModuleKind { kNone = 0, kModuleFile = 1, kClassId = 2, kProgId = 3 };

    // Reads the descriptor file; throws unicore::exception
    // "Ошибка при разборе XML-файла плагина: <reason>".
    explicit PluginInfo(const std::u16string& descriptor_path);

    // Reads the plug-in's information text into this record (requirements
    // appended, presentation refined), then sets valid from the API check.
    // Throws unicore::exception "Ошибка при разборе XML-Info плагина: <reason>".
    void ParseXMLInfo(const std::u16string& text);

    // True when the API requirements name every mandatory host version and
    // only versions the host has.
    bool CheckApiRequirements() const;

    bool valid = true;
    int module_kind = kNone;
    std::u16string module_path;
    CLSID class_id{};
    std::u16string prog_id;
    std::u16string tag;
    std::u16string name;
    std::u16string description;
    std::u16string copyright;
    std::u16string icon_text;
    std::u16string small_icon_text;
    std::u16string help_file;
    std::shared_ptr<VLRaster> icon;
    std::shared_ptr<VLRaster> small_icon;
    std::vector<std::u16string> api_requirements;
    std::vector<PluginRequirement> plugin_requirements;
    std::u16string descriptor_folder;

private:
    void ParseDescriptor(const std::u16string& path);
    void ParseInfo(const std::string& utf8);
    void ParseCommon(const TiXmlElement& root, bool strict);
    std::u16string CompletePath(const std::u16string& text) const;
};

// Standard Base64 (A-Z a-z 0-9 + /): "=" ends the data, any other character
// is skipped.
std::vector<std::uint8_t> decode_base64(std::string_view text);

}  // namespace NorvShell
