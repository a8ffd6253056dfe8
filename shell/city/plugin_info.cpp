/*
 * Turns a plug-in's descriptor file and its information text into the fields of one PluginInfo.
 * The constructor runs ParseDescriptor and ParseXMLInfo runs ParseInfo; both go through
 * parse_document, which bounds and checks the text before TinyXML sees it, and both end in
 * ParseCommon, strict for the descriptor and lax for the information text. The descriptor has to
 * come first, because relative paths in either text are completed against descriptor_folder, which
 * ParseDescriptor sets. Inner functions throw short reasons, and the two entry points put the
 * prefix in front.
 */
#include "shell/city/plugin_info.h"

#include <tinyxml.h>

#include <cstdio>
#include <memory>

#include "util/exception.h"
#include "util/path.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr char kDescriptorPrefix[] = "Ошибка при разборе XML-файла плагина: ";
constexpr char kInfoPrefix[] = "Ошибка при разборе XML-Info плагина: ";
constexpr char kBadSyntax[] = "неправильный синтаксис";

// The parser descends once per nested element: deeper texts are refused
// before parsing so that a hostile file cannot exhaust the stack.
// Descriptors nest three deep.
constexpr int kMaxPluginXmlDepth = 64;

// Scans the tags without building a tree, keeping a running depth: an opening tag adds one, a
// closing tag takes one off, and a self-closing tag or a '<' followed by '!' or '?' leaves it
// alone. 64 elements open at once pass; the 65th makes ++depth 65 and the text is refused.
bool nesting_within_bound(const std::string& text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<' || i + 1 >= text.size()) continue;
        char next = text[i + 1];
        if (next == '/') {
            --depth;
        } else if (next != '!' && next != '?') {
            std::size_t end = text.find('>', i);
            if (end == std::string::npos) return true;  // the parser refuses it
            if (text[end - 1] != '/' && ++depth > kMaxPluginXmlDepth) return false;
            i = end;
        }
    }
    return true;
}

// Parses a whole UTF-8 text; any reader error is "неправильный синтаксис".
void parse_document(const std::string& text, TiXmlDocument& doc) {
    // A zero byte would end the text early; the parser steps over a
    // multi-byte sequence by its first byte, so only whole UTF-8 texts are
    // parsed, and with room after their end.
    if (text.size() > kMaxPluginXmlBytes || text.find('\0') != std::string::npos ||
        (!text.empty() && unicore::from_utf8(text).empty()) || !nesting_within_bound(text))
        throw unicore::exception(kBadSyntax);
    // The padding is eight zero bytes, so the parser still stops at the first one while a look a
    // few bytes past the end stays inside the buffer.
    std::string padded = text;
    padded.append(8, '\0');
    // Naming the encoding here makes TinyXML read the text as UTF-8 whatever its XML declaration
    // says. An empty text passes the checks above and is turned down here, since TinyXML reports
    // an empty document as an error.
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) throw unicore::exception(kBadSyntax);
}

// The whole file, at most kMaxPluginXmlBytes; "неправильный синтаксис" when
// it cannot be read or is longer.
std::string read_file(const std::u16string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(unicore::fs::os_path(path).c_str(), "rb"),
                                            &std::fclose);
    if (!f) throw unicore::exception(kBadSyntax);
    std::string text;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get())) {
        text.append(buffer, n);
        if (text.size() > kMaxPluginXmlBytes) throw unicore::exception(kBadSyntax);
    }
    // fread returns 0 both at the end of the file and on a failure; without this test a partly
    // read file would be parsed as if it were whole.
    if (std::ferror(f.get())) throw unicore::exception(kBadSyntax);
    return text;
}

const TiXmlElement* child(const TiXmlElement& e, const char* name) {
    return e.FirstChildElement(name);
}

// The element's text as UTF-16; an element without text reads as empty.
std::u16string text_of(const TiXmlElement* e) {
    const char* t = e ? e->GetText() : nullptr;
    return t ? unicore::from_utf8(t) : std::u16string();
}

bool has_text(const TiXmlElement* e) {
    const char* t = e ? e->GetText() : nullptr;
    return t && *t;
}

std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The size a PNG, GIF or BMP header states, read before decoding so that a
// small text cannot make a huge picture; false for other formats (the image
// layer's own caps hold them).
bool stated_size(const std::vector<std::uint8_t>& b, std::int64_t& w, std::int64_t& h) {
    if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        // In a PNG the 8-byte signature and the 8 bytes of chunk length and type precede the width
        // at 16 and the height at 20. big_endian is unsigned, so 0x80000000 arrives as 2147483648
        // and still exceeds the cap instead of turning negative.
        w = big_endian(&b[16]);
        h = big_endian(&b[20]);
        return true;
    }
    if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
        w = b[6] | b[7] << 8;
        h = b[8] | b[9] << 8;
        return true;
    }
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        auto le = [&](std::size_t i) {
            return static_cast<std::int32_t>(std::uint32_t(b[i]) | std::uint32_t(b[i + 1]) << 8 |
                                             std::uint32_t(b[i + 2]) << 16 |
                                             std::uint32_t(b[i + 3]) << 24);
        };
        w = le(18);
        h = le(22);
        if (h < 0) h = -static_cast<std::int64_t>(h);  // top-down rows
        return true;
    }
    return false;
}

// The picture of a Base64 icon text; the raster's own error fails the parse.
std::shared_ptr<VLRaster> decode_icon(const std::string& text) {
    if (text.size() > kMaxPluginIconTextBytes) throw unicore::exception("слишком большая иконка");
    std::vector<std::uint8_t> bytes = decode_base64(text);
    std::int64_t w = 0, h = 0;
    if (stated_size(bytes, w, h) && (w > kMaxPluginIconSide || h > kMaxPluginIconSide))
        throw unicore::exception("слишком большая иконка");
    auto raster = std::make_shared<VLRaster>(bytes.data(), static_cast<long>(bytes.size()));
    auto image = raster->GetImage();
    // Formats that stated_size doesn't know get here unmeasured, and a header may disagree with
    // the decoded picture, so the real size is checked again. A side of exactly 1024 pixels is
    // accepted.
    if (!image || image->width > kMaxPluginIconSide || image->height > kMaxPluginIconSide)
        throw unicore::exception("слишком большая иконка");
    return raster;
}

std::string prefixed(const char* prefix, const char* text) {
    std::string message(prefix);
    message.append(text);
    return message;
}

}  // namespace

const std::vector<PluginApiVersion>& host_api_versions() {
    // CheckApiRequirements walks this table. With its single mandatory entry, a plug-in must list
    // API-1.0 and nothing else; adding a second mandatory version would make every plug-in that
    // doesn't list it invalid.
    static const std::vector<PluginApiVersion> versions{{u"API-1.0", true}};
    return versions;
}

std::vector<std::uint8_t> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A tail of three characters holds 18 bits, of which the lowest two are padding, and a tail of
    // two holds 12 with four padding bits. TWE= leaves 19, 22 and 4, so bits is 79236: shifted by
    // 10 it gives 77 ('M'), by 2 the low byte 97 ('a'). A single leftover character has only six
    // bits, less than a byte, and is dropped.
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    } else if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    }
    return out;
}

PluginInfo::PluginInfo(const std::u16string& descriptor_path) {
    try {
        ParseDescriptor(descriptor_path);
    } catch (const std::exception& e) {
        throw unicore::exception(prefixed(kDescriptorPrefix, e.what()));
    }
}

void PluginInfo::ParseXMLInfo(const std::u16string& text) {
    try {
        std::string utf8 = unicore::to_utf8(text);
        if (!text.empty() && utf8.empty()) throw unicore::exception(kBadSyntax);
        ParseInfo(utf8);
    } catch (const std::exception& e) {
        throw unicore::exception(prefixed(kInfoPrefix, e.what()));
    }
    // Reached only after a successful parse: when ParseInfo throws, valid keeps its earlier value.
    // Requirements are appended, so a second call on the same record adds to the first call's
    // lists and the check covers both.
    valid = CheckApiRequirements();
}

bool PluginInfo::CheckApiRequirements() const {
    const auto& host = host_api_versions();
    for (const PluginApiVersion& v : host) {
        if (!v.mandatory) continue;
        bool listed = false;
        for (const std::u16string& r : api_requirements) listed = listed || r == v.name;
        if (!listed) return false;
    }
    for (const std::u16string& r : api_requirements) {
        bool known = false;
        for (const PluginApiVersion& v : host) known = known || r == v.name;
        if (!known) return false;
    }
    return true;
}

std::u16string PluginInfo::CompletePath(const std::u16string& text) const {
    // Descriptors written on Windows separate with '\'.
    std::u16string t = text;
    for (char16_t& c : t)
        if (c == u'\\') c = u'/';
    using unicore::fs::path;
    return unicore::fs::complete(path(t, unicore::fs::no_check),
                                 path(descriptor_folder, unicore::fs::no_check))
        .string();
}

void PluginInfo::ParseDescriptor(const std::u16string& file) {
    descriptor_folder = unicore::fs::path(file, unicore::fs::native_name).branch_path().string();
    // A bare file name has no folder part; the dot keeps CompletePath from working with an empty
    // base.
    if (descriptor_folder.empty()) descriptor_folder.assign(1, u'.');
    TiXmlDocument doc;
    parse_document(read_file(file), doc);
    const TiXmlElement* root = doc.FirstChildElement("norv_plugin_info");
    if (!root) throw unicore::exception("не найден базовый элемент - norv_plugin_info");
    // module_dll wins when both elements are present, and clsid wins over progid. module_kind is
    // set last in each branch and tells PluginDescr::LoadObject which of module_path, class_id or
    // prog_id to use.
    if (const TiXmlElement* dll = child(*root, "module_dll")) {
        const char* p = dll->Attribute("path");
        if (!p) throw unicore::exception("не найден атрибут path в элементе module_dll");
        module_path = CompletePath(unicore::from_utf8(p));
        module_kind = kModuleFile;
    } else if (const TiXmlElement* com = child(*root, "module_com")) {
        if (const char* clsid = com->Attribute("clsid")) {
            HRESULT hr = CLSIDFromString(unicore::from_utf8(clsid).c_str(), &class_id);
            if (FAILED(hr)) throw unicore::exception("неправильный идентификатор класса");
            module_kind = kClassId;
        } else if (const char* progid = com->Attribute("progid")) {
            prog_id = unicore::from_utf8(progid);
            module_kind = kProgId;
        } else {
            throw unicore::exception("не найден атрибут clsid или progid в элементе module_com");
        }
    } else {
        throw unicore::exception("не найден элемент module_dll или module_com");
    }
    ParseCommon(*root, true);
}

void PluginInfo::ParseInfo(const std::string& utf8) {
    TiXmlDocument doc;
    parse_document(utf8, doc);
    const TiXmlElement* root = doc.FirstChildElement("norv_plugin_info");
    if (!root) throw unicore::exception("не найден базовый элемент - norv_plugin_info");
    const TiXmlElement* requirements = child(*root, "requirements");
    if (!requirements) throw unicore::exception("не найден список требований - requirements");
    for (const TiXmlElement* e = requirements->FirstChildElement(); e;
         e = e->NextSiblingElement()) {
        if (e->ValueStr() == "requirement_api") {
            api_requirements.push_back(text_of(e));
        } else if (e->ValueStr() == "requirement_plugin") {
            const char* optional = e->Attribute("optional");
            // Only the exact value true makes a requirement optional; a missing attribute, True or
            // 1 leaves it required.
            plugin_requirements.push_back(
                {text_of(e), !(optional && std::string(optional) == "true")});
        }
    }
    ParseCommon(*root, false);
}

void PluginInfo::ParseCommon(const TiXmlElement& root, bool strict) {
    const TiXmlElement* t = child(root, "tag");
    if (strict) {
        if (!t) throw unicore::exception("не найден тэг плагина - tag");
        tag = text_of(t);
        if (tag.empty()) throw unicore::exception("пустой тэг");
        const TiXmlElement* n = child(root, "name");
        if (!n) throw unicore::exception("не найдено название плагина - name");
        name = text_of(n);
    } else {
        if (t) tag = text_of(t);
        if (const TiXmlElement* n = child(root, "name")) name = text_of(n);
    }
    // In the descriptor a present but empty element sets the field to empty. In the information
    // text only an element with text replaces the field, so an empty one can't blank what the
    // descriptor said.
    auto refine = [&](const char* element, std::u16string& field) {
        const TiXmlElement* e = child(root, element);
        if (strict ? e != nullptr : has_text(e)) field = text_of(e);
    };
    refine("description", description);
    refine("copyright", copyright);
    std::u16string help;
    const TiXmlElement* h = child(root, "helpfile");
    if (strict ? h != nullptr : has_text(h)) {
        help = text_of(h);
        // An empty text isn't completed, because CompletePath could turn it into the folder
        // itself, and the users of help_file take empty to mean no help.
        help_file = help.empty() ? help : CompletePath(help);
    }
    auto read_icon = [&](const char* element, std::u16string& text,
                         std::shared_ptr<VLRaster>& raster) {
        const TiXmlElement* e = child(root, element);
        const TiXmlElement* data = e ? child(*e, "icon_data") : nullptr;
        if (!has_text(data)) return;  // an icon without data stays empty
        std::string base64 = data->GetText();
        // Decoding comes before either field is assigned: if it throws, picture and text both keep
        // their old values and still belong together.
        raster = decode_icon(base64);
        text = unicore::from_utf8(base64);
    };
    read_icon("icon", icon_text, icon);
    read_icon("small_icon", small_icon_text, small_icon);
}

}  // namespace NorvShell
