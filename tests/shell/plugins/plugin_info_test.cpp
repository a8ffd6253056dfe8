// Plug-in descriptor files and information texts: which descriptors make a
// record (and with what), which are refused and why, and the API check.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/image/picture.h"
#include "shell/city/plugin_info.h"
#include "tests/support/temp_dir.h"
#include "util/exception.h"
#include "util/utf8.h"

using NorvShell::PluginInfo;

namespace {

// Encodes test pictures as the text an icon element carries: three bytes become four characters,
// and a shorter tail is padded. 'M','a','n' is 0x4D616E, whose four groups of six bits are 19, 22,
// 5 and 46, giving "TWFu".
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // The bound is written as i + 2 < size because size() - 2 would wrap round for an input of no
    // or one byte.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) out += a[(v >> k) & 63];
    }
    // After the loop no, one or two bytes are left; none adds nothing. One byte 'M' gives v =
    // 0x4D0000, so the groups are 19 and 16 and the result is "TQ==", the text the Base64 test
    // below decodes again.
    if (bytes.size() - i == 1) {
        std::uint32_t v = bytes[i] << 16;
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::vector<std::uint8_t> png(int w, int h) {
    imaging::picture p;
    p.width = w;
    p.height = h;
    // The cast makes the product a size_t before h is multiplied in. The single colour is the
    // value PresentationFieldsAndIcons expects back from pixel (3, 3).
    p.pixels.assign(static_cast<std::size_t>(w) * h, 0xFF336699u);
    return imaging::encode_png(p);
}

// The CRC-32 that PNG chunks carry, taken bit by bit. 0u - (c & 1) is all ones when the low bit is
// set and zero otherwise, so it masks the polynomial in or out without a branch.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A valid PNG of 2x2 whose header then claims w x h (the header's check sum
// mended, so only the size is wrong).
std::vector<std::uint8_t> png_claiming(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> b = png(2, 2);
    auto put = [&](std::size_t at, std::uint32_t v) {
        // PNG numbers have their highest byte first: 60000 is 0xEA60 and is stored as 00 00 EA 60.
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    };
    // The signature takes bytes 0 to 7 and the header chunk's length and type bytes 8 to 15, so
    // the width is at 16 and the height at 20. The check sum at 29 covers the 17 bytes from 12 on,
    // four of type and thirteen of data, and must be taken after both sizes are in place.
    put(16, w);
    put(20, h);
    put(29, crc32(&b[12], 17));
    return b;
}

// Gives each test a folder of its own to put descriptors in, since PluginInfo reads them from
// disk. Paths come back as UTF-16, the form its constructor takes.
class PluginInfoTest : public ::testing::Test {
protected:
    std::u16string write(const std::string& relative, const std::string& text) {
        std::string p = dir_ / relative;
        // Opening truncates, so a second write under the same name replaces the first text. Binary
        // mode keeps the bytes as given, and the temporary stream is closed at the end of the
        // statement, before a caller can read the file.
        std::ofstream(p, std::ios::binary) << text;
        return unicore::from_utf8(p);
    }
    std::u16string folder() const { return unicore::from_utf8(dir_.path()); }
    norv_test::temp_dir dir_;
};

// The two texts a descriptor must have besides its module. Cases that are about something else add
// them so that a missing tag or name can't be the reason for the refusal.
constexpr char kCommon[] = "<tag>t</tag><name>N</name>";

// One descriptor that must be refused. An empty reason means that the test checks the message's
// fixed prefix and leaves the rest open, as for the icon whose bytes are no picture.
struct refused_case {
    const char* what;
    std::string text;
    std::string reason;
};

TEST_F(PluginInfoTest, RefusedDescriptorsNameTheirReason) {
    // The case of a module_dll without path also has a usable module_com, which shows that the
    // reader doesn't fall back from one to the other. The oversized file is well-formed XML: its
    // filler alone has the permitted length, so the tags around it push it over the bound.
    const std::vector<refused_case> cases = {
        {"malformed XML", "<norv_plugin_info><tag>t</tag", "неправильный синтаксис"},
        {"empty file", "", "неправильный синтаксис"},
        {"not UTF-8", "<norv_plugin_info><name>\xC3</name></norv_plugin_info>",
         "неправильный синтаксис"},
        {"deep nesting",
         [] {
             std::string s = "<norv_plugin_info>";
             // The elements are never closed, so this is bad syntax as well as deep. What counts
             // is that 100000 levels end in the ordinary error; a reader that recursed for each
             // level could run out of stack before it reached the end.
             for (int i = 0; i < 100000; ++i) s += "<a>";
             return s;
         }(),
         "неправильный синтаксис"},
        {"other root", "<plugin><tag>t</tag></plugin>",
         "не найден базовый элемент - norv_plugin_info"},
        {"module_dll without path",
         "<norv_plugin_info><module_dll/><module_com "
         "clsid='{1FA777FF-10EF-434B-A735-99C6BFEB06D1}'/>" +
             std::string(kCommon) + "</norv_plugin_info>",
         "не найден атрибут path в элементе module_dll"},
        {"module_com without ids",
         "<norv_plugin_info><module_com/>" + std::string(kCommon) + "</norv_plugin_info>",
         "не найден атрибут clsid или progid в элементе module_com"},
        {"no module", "<norv_plugin_info>" + std::string(kCommon) + "</norv_plugin_info>",
         "не найден элемент module_dll или module_com"},
        {"no tag", "<norv_plugin_info><module_dll path='a.so'/><name>N</name></norv_plugin_info>",
         "не найден тэг плагина - tag"},
        {"empty tag",
         "<norv_plugin_info><module_dll path='a.so'/><tag/><name>N</name></norv_plugin_info>",
         "пустой тэг"},
        {"no name", "<norv_plugin_info><module_dll path='a.so'/><tag>t</tag></norv_plugin_info>",
         "не найдено название плагина - name"},
        {"icon that is no picture",
         "<norv_plugin_info><module_dll path='a.so'/>" + std::string(kCommon) +
             "<icon><icon_data>AAAA</icon_data></icon></norv_plugin_info>",
         ""},
        {"icon claiming a huge size",
         "<norv_plugin_info><module_dll path='a.so'/>" + std::string(kCommon) +
             "<icon><icon_data>" + base64(png_claiming(60000, 60000)) +
             "</icon_data></icon></norv_plugin_info>",
         "слишком большая иконка"},
        {"icon larger than an icon",
         "<norv_plugin_info><module_dll path='a.so'/>" + std::string(kCommon) +
             "<small_icon><icon_data>" + base64(png(1100, 2)) +
             "</icon_data></small_icon></norv_plugin_info>",
         "слишком большая иконка"},
        {"icon text over its bound",
         "<norv_plugin_info><module_dll path='a.so'/>" + std::string(kCommon) +
             "<icon><icon_data>" + std::string(NorvShell::kMaxPluginIconTextBytes + 4, 'A') +
             "</icon_data></icon></norv_plugin_info>",
         "слишком большая иконка"},
        {"file over its bound",
         "<norv_plugin_info><module_dll path='a.so'/>" + std::string(kCommon) + "<x>" +
             std::string(NorvShell::kMaxPluginXmlBytes, 'x') + "</x></norv_plugin_info>",
         "неправильный синтаксис"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string path = write("p.vlxpi", c.text);
        try {
            // The constructor does the whole parse and reports through an exception. ADD_FAILURE
            // doesn't leave the test, so the remaining cases still run after one that was wrongly
            // accepted.
            PluginInfo info(path);
            ADD_FAILURE() << "no error";
        } catch (const unicore::exception& e) {
            std::string message = e.what();
            const std::string prefix = "Ошибка при разборе XML-файла плагина: ";
            // This must be an ASSERT: for a message shorter than the prefix, the
            // substr(prefix.size()) below would itself throw out_of_range.
            ASSERT_EQ(message.substr(0, prefix.size()), prefix);
            if (!c.reason.empty()) {
                EXPECT_EQ(message.substr(prefix.size()), c.reason);
            }
        }
    }
}

TEST_F(PluginInfoTest, MissingFileIsBadSyntax) {
    try {
        // The file is never written, and a file that can't be found gives the same message as one
        // that can't be parsed.
        PluginInfo info(folder() + u"/absent.vlxpi");
        ADD_FAILURE() << "no error";
    } catch (const unicore::exception& e) {
        EXPECT_STREQ(e.what(), "Ошибка при разборе XML-файла плагина: неправильный синтаксис");
    }
}

TEST_F(PluginInfoTest, ModuleKindsAndPaths) {
    // Kind 1 is a module named by path, 2 a class identifier and 3 a program identifier. The rows
    // also fix the precedence: module_dll wins over a module_com beside it, and clsid wins over
    // progid, in both cases leaving prog_id empty. A backslash in a path is turned into a slash.
    struct module_case {
        const char* module;
        int kind;
        std::u16string path;  // relative to the folder, or complete
        std::u16string progid;
    } const cases[] = {
        {"<module_dll path='a.so'/><module_com progid='X.Y'/>", 1, u"/a.so", u""},
        {"<module_dll path='sub/a.so'/>", 1, u"/sub/a.so", u""},
        {"<module_dll path='sub\\a.so'/>", 1, u"/sub/a.so", u""},
        {"<module_dll path='/opt/p/a.so'/>", 1, u"!/opt/p/a.so", u""},
        {"<module_com clsid='{1FA777FF-10EF-434B-A735-99C6BFEB06D1}' progid='X.Y'/>", 2, u"", u""},
        {"<module_com progid='Norv.Test.1'/>", 3, u"", u"Norv.Test.1"},
    };
    for (const module_case& c : cases) {
        SCOPED_TRACE(c.module);
        PluginInfo info(write("p.vlxpi", std::string("<norv_plugin_info>") + c.module + kCommon +
                                             "</norv_plugin_info>"));
        EXPECT_EQ(info.module_kind, c.kind);
        // A descriptor without requirements starts out valid; ParseXMLInfo settles the flag anew
        // from the API requirements, as ApiCheck shows.
        EXPECT_TRUE(info.valid);
        EXPECT_EQ(info.descriptor_folder, folder());
        if (c.kind == 1) {
            // A leading '!' marks a path that is complete already. "/a.so" becomes the folder
            // followed by "/a.so", while "!/opt/p/a.so" becomes "/opt/p/a.so".
            std::u16string expected = c.path[0] == u'!' ? c.path.substr(1) : folder() + c.path;
            EXPECT_EQ(info.module_path, expected);
        }
        if (c.kind == 2) {
            EXPECT_EQ(info.class_id, make_guid("{1FA777FF-10EF-434B-A735-99C6BFEB06D1}"));
        }
        EXPECT_EQ(info.prog_id, c.progid);
    }
}

TEST_F(PluginInfoTest, BadClassIdFails) {
    // A clsid that is no GUID is an error of its own and isn't treated as a missing attribute.
    // Just the exception's type is fixed here, not its text.
    EXPECT_THROW(PluginInfo(write("p.vlxpi", "<norv_plugin_info><module_com clsid='nope'/>" +
                                                 std::string(kCommon) + "</norv_plugin_info>")),
                 unicore::exception);
}

TEST_F(PluginInfoTest, PresentationFieldsAndIcons) {
    std::string icon = base64(png(32, 32));
    std::string broken;  // the same text over several lines, with blanks
    // Ten is no multiple of four, so the breaks fall inside groups of four characters too: the
    // first piece holds two whole groups and half of the third. The decoder has to carry its bits
    // across the skipped characters.
    for (std::size_t i = 0; i < icon.size(); i += 10) broken += icon.substr(i, 10) + "\n  ";
    PluginInfo info(
        write("p.vlxpi",
              "<norv_plugin_info><module_dll path='a.so'/><tag>Слои</tag><name>Мои слои</name>"
              "<description>Описание &lt;b&gt;</description><copyright>Велоран</copyright>"
              "<helpfile>help/слои.chm</helpfile>"
              "<icon><icon_data>" +
                  broken +
                  "</icon_data></icon>"
                  "<small_icon><icon_data></icon_data></small_icon></norv_plugin_info>"));
    EXPECT_EQ(info.tag, u"Слои");
    EXPECT_EQ(info.name, u"Мои слои");
    // The XML reader resolves the entities, so the field holds real angle brackets. Whoever puts
    // it into HTML has to escape it again, as the list item does.
    EXPECT_EQ(info.description, u"Описание <b>");
    EXPECT_EQ(info.copyright, u"Велоран");
    // A relative help file is resolved against the descriptor's folder, just like the module's
    // path.
    EXPECT_EQ(info.help_file, folder() + u"/help/слои.chm");
    // An ASSERT, because the next lines follow the pointer.
    ASSERT_TRUE(info.icon);
    EXPECT_EQ(info.icon->GetImage()->width, 32);
    EXPECT_EQ(info.icon->GetImage()->height, 32);
    EXPECT_EQ(info.icon->GetImage()->at(3, 3), 0xFF336699u);
    EXPECT_FALSE(info.small_icon);  // no data: no icon and no error
    EXPECT_TRUE(info.small_icon_text.empty());
    EXPECT_TRUE(info.api_requirements.empty());
    // The descriptor names no requirements. The list of plug-ins is filled by ParseXMLInfo, as the
    // tests on the XML text further down show.
    EXPECT_TRUE(info.plugin_requirements.empty());
}

TEST(Base64, SkipsOtherCharactersAndEndsAtPadding) {
    EXPECT_EQ(NorvShell::decode_base64("TW\r\nFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
    // The first '=' ends the data: T, W and E hold 18 bits, which make two bytes with two bits
    // dropped, and the "TWFu" behind the padding is ignored.
    EXPECT_EQ(NorvShell::decode_base64("TWE=TWFu"), (std::vector<std::uint8_t>{'M', 'a'}));
    EXPECT_EQ(NorvShell::decode_base64("TQ=="), (std::vector<std::uint8_t>{'M'}));
    EXPECT_TRUE(NorvShell::decode_base64("").empty());
}

// Starts from a descriptor with every presentation text filled in, so that a test can tell whether
// ParseXMLInfo replaced a field or left it alone.
class PluginXmlInfoTest : public PluginInfoTest {
protected:
    PluginInfo make() {
        return PluginInfo(write("p.vlxpi",
                                "<norv_plugin_info><module_dll path='a.so'/><tag>t</tag>"
                                "<name>N</name><description>D</description>"
                                "<copyright>C</copyright><helpfile>h.chm</helpfile>"
                                "</norv_plugin_info>"));
    }
};

TEST_F(PluginXmlInfoTest, ApiCheck) {
    // The result is valid when there is at least one API requirement and all of them read exactly
    // "API-1.0". One foreign version spoils the set, repeating the same one does no harm, and the
    // case of the letters counts.
    struct api_case {
        const char* requirements;
        bool valid;
    } const cases[] = {
        {"<requirement_api>API-1.0</requirement_api>", true},
        {"", false},
        {"<requirement_api>API-1.0</requirement_api><requirement_api>API-1.1</requirement_api>",
         false},
        {"<requirement_api>API-1.1</requirement_api>", false},
        {"<requirement_api>api-1.0</requirement_api>", false},
        {"<requirement_api>API-1.0</requirement_api><requirement_api>API-1.0</requirement_api>",
         true},
    };
    for (const api_case& c : cases) {
        SCOPED_TRACE(c.requirements);
        // A fresh object for each case, since ParseXMLInfo writes its result into the object it is
        // called on.
        PluginInfo info = make();
        info.ParseXMLInfo(unicore::from_utf8(std::string("<norv_plugin_info><requirements>") +
                                             c.requirements +
                                             "</requirements></norv_plugin_info>"));
        // An unmet API requirement lowers the flag and throws nothing; exceptions are kept for
        // texts of the wrong form, as in FormatErrors.
        EXPECT_EQ(info.valid, c.valid);
    }
}

TEST_F(PluginXmlInfoTest, RequirementsAndRefinedFields) {
    PluginInfo info = make();
    info.ParseXMLInfo(
        u"<norv_plugin_info><requirements><requirement_api>API-1.0</requirement_api>"
        u"<requirement_plugin>a</requirement_plugin>"
        u"<requirement_plugin optional='true'>b</requirement_plugin>"
        u"<requirement_plugin optional='True'>c</requirement_plugin>"
        u"<other>x</other></requirements>"
        u"<tag/><name>Новое</name><description/><copyright>C2</copyright>"
        u"<helpfile>/usr/share/h.chm</helpfile></norv_plugin_info>");
    EXPECT_TRUE(info.valid);
    // Three and not four: an unknown element among the requirements is passed over without an
    // error.
    ASSERT_EQ(info.plugin_requirements.size(), 3u);
    EXPECT_EQ(info.plugin_requirements[0].tag, u"a");
    // A requirement is binding unless its optional attribute says "true".
    EXPECT_TRUE(info.plugin_requirements[0].required);
    EXPECT_FALSE(info.plugin_requirements[1].required);
    EXPECT_TRUE(info.plugin_requirements[2].required);  // the compare is exact
    EXPECT_EQ(info.tag, u"");                           // an element without text sets empty
    EXPECT_EQ(info.name, u"Новое");
    EXPECT_EQ(info.description, u"D");  // replaced only by a text
    EXPECT_EQ(info.copyright, u"C2");
    // A help path that is complete already is taken as it stands and not joined to the folder.
    EXPECT_EQ(info.help_file, u"/usr/share/h.chm");
}

TEST_F(PluginXmlInfoTest, FormatErrors) {
    // A root without a requirements element is a format error, whereas ApiCheck shows that an
    // empty requirements element is read and merely makes the plug-in invalid.
    const char16_t* cases[] = {
        u"<norv_plugin_info/>",
        u"<other><requirements/></other>",
        u"<norv_plugin_info><requirements>",
        u"",
    };
    for (const char16_t* text : cases) {
        PluginInfo info = make();
        try {
            info.ParseXMLInfo(text);
            ADD_FAILURE() << unicore::to_utf8(text);
        } catch (const unicore::exception& e) {
            // rfind with position 0 tests for a prefix without searching further. The prefix
            // differs from the one for descriptor files, so the message tells which of the two
            // texts was bad.
            EXPECT_EQ(std::string(e.what()).rfind("Ошибка при разборе XML-Info плагина: ", 0), 0u);
        }
    }
}

}  // namespace
