// norv-inspect html: a document rendered through the engine, with the
// pictures of its folder as the image map, and its errors.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/image/picture.h"
#include "tests/platform/html/html_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test writes HTML into its own temporary folder, runs the command-line tool on it through a
// shell, and checks the exit status and the exact text printed. Where a picture is expected, it is
// then read back from the PNG and probed at a few pixels. The tests share no state beyond the
// helpers here, and inputs have to be on disk before the tool starts.
struct run_result {
    int status;
    // Holds standard output and standard error together, in the order they arrived.
    std::string out;
};

// The arguments go to the shell unquoted, so a space separates them and a path with a space in it
// would be split.
run_result run(const std::string& args) {
    // Under the leak checker the tool's report of the font libraries'
    // caches would join its output.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // Options already set in the environment are kept, and the extra one is appended after a
    // colon.
    std::string env = "LSAN_OPTIONS='" + std::string(lsan ? lsan : "") + ":print_suppressions=0' ";
    std::string cmd = env + std::string(NORV_INSPECT) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    // A status of -1 stands for a command that could not be started or did not exit normally, so
    // it matches neither 0 nor 1 in the tests.
    run_result r{-1, ""};
    if (!p) return r;
    std::array<char, 256> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // Called only after reading to the end of the output, so the tool cannot block on a full pipe
    // while it is waited for.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

imaging::picture read_png(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    imaging::picture p;
    imaging::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p);
    return p;
}

void write(const std::string& path, const std::string& data) {
    // The stream is a temporary, closed at the end of this statement, so the data is in the file
    // before the tool opens it.
    std::ofstream(path, std::ios::binary) << data;
}

TEST(InspectHtml, RendersWithTheFolderAsImageMap) {
    norv_test::temp_dir dir;
    imaging::picture red;
    red.width = red.height = 10;
    // Opaque red for all 10 x 10 pixels, alpha in the top byte.
    red.pixels.assign(100, 0xFFFF0000);
    std::vector<uint8_t> png = imaging::encode_png(red);
    write(dir / "red.png", std::string(png.begin(), png.end()));
    write(dir / "doc.html",
          "<html><body style='margin:0'><img src=red.png><img src=../red.png>"
          "<div style='height:40px;background:#0000ff'></div></body></html>");
    for (const char* media : {"", " --media print"}) {
        run_result r =
            run("html " + dir / "doc.html" + " --width 50 --out " + dir / "out.png" + media);
        ASSERT_EQ(r.status, 0) << r.out;
        imaging::picture p = read_png(dir / "out.png");
        ASSERT_EQ(p.width, 50);
        EXPECT_GT(p.height, 40);
        // An exact match, so a stray warning from the tool also fails the test.
        EXPECT_EQ(r.out, "size=50x" + std::to_string(p.height) + "\n");
        // The mask drops alpha. x=5 lies inside the 10-pixel red image, x=15 where a second one
        // would stand, and height-5 inside the 40-pixel blue block at the bottom.
        EXPECT_EQ(p.at(5, 5) & 0xFFFFFF, 0xFF0000u);
        // The second image names a file outside the folder: not read.
        EXPECT_EQ(p.at(15, 5) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(p.at(25, p.height - 5) & 0xFFFFFF, 0x0000FFu);
    }
    // UTF-16 files with their byte-order mark, of either byte order.
    std::u16string text = u"<body style='margin:0;background:#00ff00'>Привет</body>";
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        // П is U+041F, so it is written as 04 1F in big-endian order and 1F 04 in little-endian.
        for (char16_t c : text) {
            char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            bytes += big ? hi : lo;
            bytes += big ? lo : hi;
        }
        write(dir / "wide.html", bytes);
        run_result r = run("html " + dir / "wide.html" + " --width 30 --out " + dir / "wide.png");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_png(dir / "wide.png").at(1, 1) & 0xFFFFFF, 0x00FF00u);
    }
}

TEST(InspectHtml, Errors) {
    norv_test::temp_dir dir;
    std::string deep;
    // The elements are left unclosed, so each one nests inside the one before.
    for (int i = 0; i < 3000; ++i) deep += "<div>";
    write(dir / "deep.html", deep);
    write(dir / "ok.html", "<p>x</p>");
    struct row {
        std::string args;
        std::string error;
    } rows[] = {
        {"html " + dir / "none.html --width 10 --out " + dir / "o.png",
         "error: cannot open " + dir / "none.html\n"},
        {"html " + dir / "deep.html --width 10 --out " + dir / "o.png",
         "error: the document nests its elements too deeply\n"},
        {"html " + dir / "ok.html --width 0 --out " + dir / "o.png", "error: invalid number: 0\n"},
        {"html " + dir / "ok.html --out " + dir / "o.png",
         "error: usage: norv-inspect html IN.html --width W --out OUT.png [--media print]\n"},
        {"html " + dir / "ok.html --width 10 --out " + dir / "o.png --media tv",
         "error: unknown media: tv (screen or print)\n"},
        {"html " + dir / "ok.html --width 10 --out " + dir / "no/such/folder.png",
         "error: cannot write " + dir / "no/such/folder.png\n"},
    };
    // Status 1 is the tool's own refusal. A shell that cannot find the command gives 127 instead.
    for (const auto& r : rows) {
        run_result got = run(r.args);
        EXPECT_EQ(got.status, 1) << r.args;
        EXPECT_EQ(got.out, r.error) << r.args;
    }
}

}  // namespace

// A document taller than the largest picture is drawn down to the cut, and
// the command says so.
TEST(InspectHtml, ATallDocumentIsCutAndSaysSo) {
    norv_test::temp_dir dir;
    write(dir / "tall.html",
          "<html><body style='margin:0'><div style='height:20000px;background:#00ff00'></div>"
          "</body></html>");
    run_result r = run("html " + dir / "tall.html" + " --width 20 --out " + dir / "out.png");
    // Cutting the picture is reported but is still a success.
    ASSERT_EQ(r.status, 0) << r.out;
    imaging::picture p = read_png(dir / "out.png");
    // With no body margin the document is exactly the block's 20000 pixels high, the number the
    // message repeats, while the picture stops at the limit.
    EXPECT_EQ(p.height, imaging::kMaxDimension);
    EXPECT_EQ(r.out, "size=20x" + std::to_string(imaging::kMaxDimension) +
                         "\ncut: the document is 20000 pixels high, the picture shows its first " +
                         std::to_string(imaging::kMaxDimension) + "\n");
}
