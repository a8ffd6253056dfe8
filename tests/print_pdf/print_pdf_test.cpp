// norv-inspect print on the demo city: the PDFs it writes, read back with
// poppler-utils.  Page counts and sizes (pdfinfo), the cards' texts and the
// page numbers (pdftotext), two columns (word boxes), the map area and its
// callouts (pdftoppm pixels).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/image/picture.h"
#include "tests/support/inspect_tool.h"
#include "tests/print_pdf/text_scan.h"
#include "tests/support/temp_file.h"

namespace {

const std::string kCity = NORV_DEMO_CITY;
// The whole town as a map window of 1024 x 768 pixels shows it.
const std::string kTown = "3489251,3567693,7226504,6370633";

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

bool have_poppler() {
    return run("pdfinfo -v").find("pdfinfo version") != std::string::npos &&
           run("pdftoppm -v").find("pdftoppm version") != std::string::npos;
}

int pages_of(const std::string& pdf) {
    return int(print_test::number_after(run("pdfinfo " + pdf), "Pages:"));
}

std::string without_spaces(std::string s) {
    std::string out;
    for (char c : s)
        if (!isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// The first text of a card's print HTML: the organisation's name.
std::string card_name(const std::string& row) {
    std::string html = norv_test::run_inspect("card " + kCity + " " + row + " --mode 2").out;
    std::string name;
    for (std::size_t at = html.find('>'); at != std::string::npos && name.size() < 3;
         at = html.find('>', at + 1)) {
        std::size_t end = html.find('<', at + 1);
        if (end == std::string::npos) break;
        name = html.substr(at + 1, end - at - 1);
        if (name.find('>') != std::string::npos) name.clear();
    }
    // Entities as the PDF shows them.
    print_test::replace_all(name, "&laquo;", "«");
    print_test::replace_all(name, "&raquo;", "»");
    print_test::replace_all(name, "&quot;", "\"");
    print_test::replace_all(name, "&amp;", "&");
    print_test::replace_all(name, "&nbsp;", " ");
    return name;
}

imaging::picture page_picture(const std::string& pdf, int page, int dpi,
                              const std::string& prefix) {
    run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
        std::to_string(page) + " -singlefile -png " + pdf + " " + prefix);
    std::ifstream f(prefix + ".png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    imaging::picture pic;
    imaging::decode(bytes.data(), bytes.size(), pic);
    return pic;
}

// The map's grey frame on a page picture: its longest vertical and
// horizontal runs of grey (in pixels) and where the vertical one starts.
struct frame {
    int x = -1, top = 0, height = 0, width = 0;
};

frame find_frame(const imaging::picture& pic) {
    auto grey = [&](int x, int y) {
        uint32_t p = pic.at(x, y);
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return std::abs(r - 0x99) < 40 && std::abs(g - 0x99) < 40 && std::abs(b - 0x99) < 40;
    };
    frame f;
    for (int x = 0; x < pic.width; ++x) {
        int run = 0;
        for (int y = 0; y < pic.height; ++y) {
            run = grey(x, y) ? run + 1 : 0;
            if (run > f.height) f.height = run, f.x = x, f.top = y - run + 1;
        }
    }
    // The frame's top edge (the rules of the criteria line and the comment
    // run across the whole printable width; the frame's row is found at
    // its top).
    if (f.x >= 0) {
        for (int y = std::max(0, f.top - 2); y <= std::min(pic.height - 1, f.top + 2); ++y) {
            int run = 0;
            for (int x = 0; x < pic.width; ++x) {
                run = grey(x, y) ? run + 1 : 0;
                f.width = std::max(f.width, run);
            }
        }
    }
    return f;
}

}  // namespace

class PrintPdf : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_poppler()) GTEST_SKIP() << "poppler-utils are not installed";
    }
    norv_test::temp_file pdf_{".pdf"};
};

TEST_F(PrintPdf, ThreeHundredCardsInTwoColumns) {
    norv_test::tool_result dir = norv_test::run_inspect("directory " + kCity + " norv_name=Маг");
    ASSERT_EQ(dir.status, 0) << dir.out;
    const long cards = print_test::number_after(dir.out, "cards ");
    ASSERT_GE(cards, 300);
    std::vector<std::string> rows;
    std::istringstream lines(dir.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("card ", 0) == 0) rows.push_back(line.substr(5, line.find(' ', 5) - 5));

    norv_test::tool_result r = norv_test::run_inspect("print " + kCity + " norv_name=Маг --out " +
                                                      pdf_.path() + " --columns 2");
    ASSERT_EQ(r.status, 0) << r.out;
    // (Under the leak checker a report of its suppressions may follow.)
    ASSERT_EQ(r.out.rfind("pages ", 0), 0u) << r.out;
    const int pages = int(print_test::number_after(r.out, "pages "));
    ASSERT_EQ(r.out.find('\n'), 6 + std::to_string(pages).size());
    EXPECT_EQ(pages_of(pdf_.path()), pages);
    EXPECT_GE(pages, 3);
    EXPECT_NE(run("pdfinfo " + pdf_.path()).find("595.276 x 841.89 pts (A4)"), std::string::npos);
    const std::string text = run("pdftotext " + pdf_.path() + " -");
    const std::string flat = without_spaces(text);
    EXPECT_NE(text.find("стр. 2"), std::string::npos);
    EXPECT_NE(text.find("стр. " + std::to_string(pages)), std::string::npos);
    EXPECT_NE(flat.find(without_spaces("Поиск. norv_name: Маг")), std::string::npos);
    for (std::size_t i : {std::size_t(0), std::size_t(1), rows.size() / 2, rows.size() - 1}) {
        std::string name = card_name(rows[i]);
        ASSERT_FALSE(name.empty());
        EXPECT_NE(flat.find(without_spaces(name)), std::string::npos) << name;
    }
    // Words of page 2 stand in two columns: some begin in the left half of
    // the sheet, some in the right one, none across the middle gap.
    std::string boxes = run("pdftotext -f 2 -l 2 -bbox " + pdf_.path() + " -");
    int left = 0, right = 0;
    for (std::size_t at = boxes.find("<word "); at != std::string::npos;
         at = boxes.find("<word ", at + 1)) {
        double x0 = std::stod(print_test::attribute(boxes, at, "xMin"));
        double y0 = std::stod(print_test::attribute(boxes, at, "yMin"));
        double x1 = std::stod(print_test::attribute(boxes, at, "xMax"));
        if (y0 < 80) continue;  // the header
        if (x1 < 297.6) ++left;
        if (x0 > 297.6) ++right;
    }
    EXPECT_GT(left, 40);
    EXPECT_GT(right, 40);
}

TEST_F(PrintPdf, AMapWithThreeCallouts) {
    norv_test::tool_result r =
        norv_test::run_inspect("print " + kCity + " norv_name=Маг --out " + pdf_.path() +
                               " --map " + kTown + " --callouts 3 --simple-callouts --comment 'Заметка'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = run("pdftotext -f 1 -l 1 " + pdf_.path() + " -");
    // The villages of the map, the three numbered callout cards, the comment.
    for (const char* t : {"Высоково", "Сосновка", "Заметка", "1", "2", "3"})
        EXPECT_NE(text.find(t), std::string::npos) << t;
    // The map area at 50 dpi: its grey frame as tall as the 1024 x 768
    // window's aspect makes the printable width (184.6 mm: 138.5 mm), the
    // map's colours inside it (fields, the river, the roads) and the
    // callouts' green markers.
    norv_test::temp_file png(".png");
    std::string prefix = png.path().substr(0, png.path().size() - 4) + "-page";
    imaging::picture pic = page_picture(pdf_.path(), 1, 50, prefix);
    ASSERT_FALSE(pic.empty());
    auto rgb = [&](int x, int y, int& r, int& g, int& b) {
        uint32_t p = pic.at(x, y);
        r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    };
    auto grey = [&](int x, int y) {
        int r, g, b;
        rgb(x, y, r, g, b);
        return std::abs(r - 0x99) < 40 && std::abs(g - 0x99) < 40 && std::abs(b - 0x99) < 40;
    };
    int frame_x = -1, frame_top = 0, frame_run = 0;
    for (int x = 0; x < pic.width; ++x) {
        int run = 0;
        for (int y = 0; y < pic.height; ++y) {
            run = grey(x, y) ? run + 1 : 0;
            if (run > frame_run) frame_run = run, frame_x = x, frame_top = y - run + 1;
        }
    }
    ASSERT_GE(frame_x, 0);
    EXPECT_NEAR(frame_run * 25.4 / 50, 184.6 * 768 / 1024, 2.5);
    EXPECT_NEAR(frame_x * 25.4 / 50, 12.7, 1.5);
    int fields = 0, water = 0, roads = 0, green = 0;
    for (int y = frame_top; y < frame_top + frame_run; ++y)
        for (int x = frame_x + 2; x < pic.width - frame_x - 2; ++x) {
            int r, g, b;
            rgb(x, y, r, g, b);
            fields += g > r + 20 && g > b + 20 && g > 150;
            water += b > r + 40 && b > g;
            roads += r > b + 60 && g > b + 20;
            green += std::abs(r - 0x37) < 24 && std::abs(g - 0x80) < 24 && std::abs(b - 0x68) < 24;
        }
    EXPECT_GT(fields, 200);
    EXPECT_GT(water, 20);
    EXPECT_GT(roads, 100);
    // Markers of 9 mm (about 18 pixels across, partly covering each other)
    // on the map.
    EXPECT_GT(green, 150);
    // The three callouts' cards below the map, each titled with its
    // building's address ("улица Белинского, 117"); the directory's cards
    // print collapsed, by name.
    int titles = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // ", <number>" and nothing but a letter of the number after it.
        std::size_t c = line.rfind(", ");
        bool title = c != std::string::npos && c + 2 < line.size() && isdigit(static_cast<unsigned char>(line[c + 2])) &&
                     line.find_first_of(" ,", c + 2) == std::string::npos;
        titles += title;
    }
    EXPECT_EQ(titles, 3) << text;
    std::filesystem::remove(prefix + ".png");
}

// Callouts that fit the map print there in their full view, each with its
// title (the building's address): above the comment, not as cards below it.
TEST_F(PrintPdf, CalloutsThatFitPrintWholeOnTheMap) {
    norv_test::tool_result r =
        norv_test::run_inspect("print " + kCity + " norv_name=Маг --out " + pdf_.path() +
                               " --map " + kTown + " --callouts 3 --comment 'Заметка'");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string boxes = run("pdftotext -f 1 -l 1 -bbox " + pdf_.path() + " -");
    auto top_of = [&](const std::string& word) {
        std::size_t at = boxes.find(">" + word + "</word>");
        if (at == std::string::npos) return -1.0;
        at = boxes.rfind("<word ", at);
        return std::stod(print_test::attribute(boxes, at, "yMin"));
    };
    const double comment = top_of("Заметка");
    ASSERT_GT(comment, 0);
    for (const char* street : {"Белинского,", "Базарная", "Вокзальная"}) {
        const double y = top_of(street);
        EXPECT_GT(y, 80) << street;  // below the header
        EXPECT_LT(y, comment) << street;
    }
}

TEST_F(PrintPdf, TheMapAtMost300mmWideAndFillingTheSheet) {
    norv_test::temp_file png(".png");
    std::string prefix = png.path().substr(0, png.path().size() - 4) + "-page";
    // A3 across with 5 mm margins offers 410 mm: the map is 300 mm wide.
    norv_test::tool_result r =
        norv_test::run_inspect("print " + kCity + " --out " + pdf_.path() + " --map " + kTown +
                               " --paper A3 --landscape --margins 5,5,5,5");
    ASSERT_EQ(r.status, 0) << r.out;
    frame f = find_frame(page_picture(pdf_.path(), 1, 30, prefix));
    EXPECT_NEAR(f.width * 25.4 / 30, 300, 3);
    EXPECT_NEAR(f.x * 25.4 / 30, 5 + (410 - 300) / 2.0, 3);
    // Filling the sheet, the map takes the rest of page 1 below the
    // criteria line and the directory goes on to page 2.
    r = norv_test::run_inspect("print " + kCity + " norv_name=Маг --out " + pdf_.path() +
                               " --map " + kTown + " --fill-sheet");
    ASSERT_EQ(r.status, 0) << r.out;
    f = find_frame(page_picture(pdf_.path(), 1, 30, prefix));
    EXPECT_NEAR(f.width * 25.4 / 30, 184.6, 3);
    EXPECT_GT(f.height * 25.4 / 30, 230);
    EXPECT_NEAR((f.top + f.height) * 25.4 / 30, 297 - 12.7, 3);
    std::filesystem::remove(prefix + ".png");
}

TEST_F(PrintPdf, PaperOrientationMarginsAndBadInput) {
    norv_test::tool_result r = norv_test::run_inspect(
        "print " + kCity + " --out " + pdf_.path() + " --paper A3 --landscape --margins 20,20,20,20");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("pages 1\n", 0), 0u) << r.out;
    EXPECT_NE(run("pdfinfo " + pdf_.path()).find("1190.55 x 841.89 pts (A3)"), std::string::npos);
    struct bad {
        std::string args, error;
    };
    const bad cases[] = {
        {" --out x.pdf --margins 150,10,150,10", "error: the margins leave no room on the paper\n"},
        {" --out x.pdf --paper B5", "error: --paper is A4, A3 or Letter\n"},
        {" --out x.pdf --columns 0", ""},
        {" --out x.pdf --columns 10", ""},
        {" --out x.pdf --margins 1,2,3", "error: --margins takes 4 comma-separated numbers\n"},
        {" --out x.pdf --callouts 3", "error: --fill-sheet and --callouts need --map\n"},
        {" --out x.pdf --map 5,5,1,1", "error: --map needs MINX < MAXX and MINY < MAXY\n"},
        {" --out x.txt", "error: the output must be a .pdf file: x.txt\n"},
        {" --out /nonexistent/dir/x.pdf", "error: cannot write /nonexistent/dir/x.pdf\n"},
        {" norv_name --out x.pdf", "error: not KEY=VALUE: norv_name\n"},
    };
    for (const bad& b : cases) {
        norv_test::tool_result e = norv_test::run_inspect("print " + kCity + b.args);
        EXPECT_EQ(e.status, 1) << b.args;
        if (!b.error.empty()) {
            EXPECT_EQ(e.out.substr(0, b.error.size()), b.error) << b.args;
        } else {
            EXPECT_EQ(e.out.rfind("error: ", 0), 0u) << b.args;
        }
    }
}

TEST_F(PrintPdf, ALongCommentEndsOnBoundedPages) {
    // A comment as long as one argument may be (120 KB): it runs over many
    // pages, each numbered.
    norv_test::temp_file script(".sh");
    std::string comment;
    while (comment.size() < 120000) comment += "длинный комментарий ";
    std::ofstream(script.path()) << "exec \"$1\" print \"$2\" norv_name=Маг --out \"$3\" --comment '"
                                 << comment << "'\n";
    std::string out = run("sh " + script.path() + " " + norv_test::tool_dir() + "/norv-inspect " +
                          kCity + " " + pdf_.path());
    int pages = int(print_test::number_after(out, "pages "));
    ASSERT_GT(pages, 0) << out.substr(0, 200);
    EXPECT_GT(pages, 10);
    EXPECT_LT(pages, 200);
    EXPECT_EQ(pages_of(pdf_.path()), pages);
    EXPECT_NE(run("pdftotext -f 9 -l 9 " + pdf_.path() + " -").find("стр. 9"), std::string::npos);
}
