// Help files of the city writer, read back through chmlib (the reader the
// program's help service uses for advertising articles).
#include <gtest/gtest.h>

#include <chm_lib.h>

#include <map>
#include <stdexcept>
#include <string>

#include "tests/support/temp_file.h"
#include "tools/citywriter/chm_writer.h"

using citywriter::bytes;
using citywriter::chm_entry;
using citywriter::chm_file;
using citywriter::chm_options;

namespace {

bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}

// The member order matters: the temporary file is built first, so its path exists when chm_open
// runs. chm may be null when chmlib refuses the bytes, so a test asserts on it before calling
// read.
struct opened {
    norv_test::temp_file file;
    chmFile* chm;
    explicit opened(const bytes& data) : file(data, ".chm"), chm(chm_open(file.path().c_str())) {}
    ~opened() {
        if (chm) chm_close(chm);
    }
    // The file's bytes, or "(missing)".
    std::string read(const std::string& path) {
        chmUnitInfo ui;
        // A failed lookup gives "(missing)", while an empty file gives an empty string, because
        // zero bytes asked for and zero returned is a full read. The tests can thus tell an absent
        // file from one of length 0.
        if (chm_resolve_object(chm, path.c_str(), &ui) != CHM_RESOLVE_SUCCESS) return "(missing)";
        std::string out(ui.length, '\0');
        LONGINT64 n = chm_retrieve_object(chm, &ui, reinterpret_cast<unsigned char*>(out.data()), 0,
                                          LONGINT64(ui.length));
        if (n != LONGINT64(ui.length)) return "(short)";
        return out;
    }
};

// Called by chm_enumerate once per listed object. The map is keyed by path, so a path listed twice
// would count once.
int collect(chmFile*, chmUnitInfo* ui, void* context) {
    (*static_cast<std::map<std::string, uint64_t>*>(context))[ui->path] = ui->length;
    return CHM_ENUMERATOR_CONTINUE;
}

TEST(ChmWriter, FilesReadBackThroughChmlib) {
    chm_options o;
    o.title = "Article";
    o.default_topic = "article.htm";
    bytes picture(3000);
    // 7 is odd, so the products modulo 256 run through all 256 byte values, zero included: index
    // 36 gives 252 and index 37 gives 3. Content cut at a NUL or treated as text would not compare
    // equal.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7);
    opened h(chm_file({{"/article.htm", text("<html><body><h1>Title</h1></body></html>")},
                       {"/Images/logo.gif", picture},
                       {"/empty.txt", {}}},
                      o));
    ASSERT_NE(h.chm, nullptr);
    EXPECT_EQ(h.read("/article.htm"), "<html><body><h1>Title</h1></body></html>");
    EXPECT_EQ(h.read("/images/LOGO.gif"), std::string(picture.begin(), picture.end()));  // any case
    EXPECT_EQ(h.read("/empty.txt"), "");
    EXPECT_EQ(h.read("/other.htm"), "(missing)");
    // The system file names the default topic and the title.
    std::string system = h.read("/#SYSTEM");
    EXPECT_NE(system.find("article.htm"), std::string::npos);
    EXPECT_NE(system.find("Article"), std::string::npos);
    std::map<std::string, uint64_t> listed;
    chm_enumerate(h.chm, CHM_ENUMERATE_ALL, collect, &listed);
    EXPECT_EQ(listed.count("/article.htm"), 1u);
    EXPECT_EQ(listed.count("::DataSpace/NameList"), 1u);
    // The listing keeps the spelling given to the writer, though the lookup above ignores case.
    // Were the path absent, the subscript would insert 0 and the comparison with 3000 would fail.
    EXPECT_EQ(listed["/Images/logo.gif"], picture.size());
}

// More files than one listing chunk holds: several chunks and an index.
TEST(ChmWriter, ManyFilesSpanSeveralListingChunks) {
    std::vector<chm_entry> files;
    for (int i = 0; i < 600; ++i) {
        std::string name = "/pages/page-number-" + std::to_string(i) + ".htm";
        files.push_back({name, text("page " + std::to_string(i))});
    }
    bytes data = chm_file(files, {});
    opened h(data);
    ASSERT_NE(h.chm, nullptr);
    // The sample takes both ends of the numbering, the step from two digits to three, and one name
    // from the middle.
    for (int i : {0, 1, 99, 100, 357, 599})
        EXPECT_EQ(h.read("/pages/page-number-" + std::to_string(i) + ".htm"),
                  "page " + std::to_string(i));
    std::map<std::string, uint64_t> listed;
    chm_enumerate(h.chm, CHM_ENUMERATE_ALL, collect, &listed);
    EXPECT_EQ(listed.size(), 600u + 3);  // with "/", "/#SYSTEM" and the name list
}

TEST(ChmWriter, RefusesPathsItCannotWrite) {
    // The explicit length 4 keeps the embedded NUL in the last path; built from the literal alone,
    // the string would stop at "/a".
    for (const std::string& p :
         {std::string(), std::string("/"), std::string("article.htm"), std::string("/a\0b", 4)})
        EXPECT_THROW(chm_file({{p, text("x")}}, {}), std::invalid_argument) << p;
    // These two differ in case alone, and the lookup ignores case, so one would hide the other.
    EXPECT_THROW(chm_file({{"/a.htm", text("x")}, {"/A.HTM", text("y")}}, {}),
                 std::invalid_argument);
    // The writer makes this file itself, as the first test shows by reading it without supplying
    // it.
    EXPECT_THROW(chm_file({{"/#SYSTEM", text("x")}}, {}), std::invalid_argument);
    EXPECT_THROW(chm_file({{"/" + std::string(1200, 'x'), text("x")}}, {}), std::invalid_argument);
}

}  // namespace
