/*
 * Feeds KML texts to a TUIDocument and checks the tree it builds and the text it writes back. Most
 * tests go through Imported, which writes the text to a private temporary folder, imports it from
 * there and keeps the resulting folder for lookups by child index. Tests that also check output
 * export that folder and search the written UTF-8 text. The user layers take another route,
 * SaveUserLayers and LoadUserLayers, and are compared as whole files.
 */
#include <gtest/gtest.h>

#include "sketch_test_util.h"
#include "sketchlayer/layer_document.h"
#include "sketchlayer/tree_text.h"

using namespace sketch;
using sketch_test::kml;
using sketch_test::read_file;
using sketch_test::write_file;

namespace {

// The folder pointer is not freed here and must not be used after doc is gone. It stays null when
// the import fails, so tests assert it before they call at(). Because tmp is declared before doc,
// it is destroyed after it, and the files are there for as long as the document is.
struct Imported {
    PrivateTempFolder tmp;
    TUIDocument doc{"Город"};
    TUIFolder* folder = nullptr;
    explicit Imported(const std::string& text, const std::string& name = "in.kml") {
        // Set before the import, because icons found beside the file are copied below the base
        // folder while the import runs. Here the base folder and the file's own folder are the
        // same.
        doc.parser().set_base_folder(tmp.path());
        write_file(tmp.path() + "/" + name, text);
        folder = doc.ImportFile(tmp.path() + "/" + name);
    }
    // A failed import gives an empty string, so a comparison fails cleanly where a null folder
    // would crash.
    std::string tree() const {
        std::string out;
        if (folder) describe_tree(folder, 0, out);
        return out;
    }
    // Each number is a child index one level further down: {2, 0} is the first child of the
    // imported folder's third child. The casts are unchecked, so every index except the last must
    // name a folder or a group. An empty path gives the imported folder itself.
    TUIObject* at(std::initializer_list<int> path) const {
        TUIObject* o = folder;
        for (int i : path) o = static_cast<TUIFolder*>(o)->GetChild(std::size_t(i));
        return o;
    }
};

// Uses EXPECT because ASSERT needs a function that returns void. After a failed export the file is
// still read, and the caller's searches then report on whatever was there.
std::string saved_text(TUIDocument& doc, TUIFolder* folder, const std::string& path) {
    EXPECT_TRUE(doc.ExportContent(path, folder)) << doc.error();
    return read_file(path);
}

}  // namespace

TEST(SketchKml, ForeignStylesStyleMapsAndInlineStyles) {
    Imported im(kml(R"(<Document><name>D</name>
      <Style id="thick"><LineStyle><color>ff00ff00</color><width>00000010</width></LineStyle></Style>
      <Style id="thin"><LineStyle><width>2</width></LineStyle></Style>
      <StyleMap id="m"><Pair><key>highlight</key><styleUrl>#thin</styleUrl></Pair>
        <Pair><key>normal</key><styleUrl>#THICK</styleUrl></Pair></StyleMap>
      <Placemark><name>by map</name><styleURL>#m</styleURL><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>
      <Placemark><name>inline</name><Style><LineStyle><color>ff0000ff</color><width>3</width></LineStyle></Style>
        <LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>
      <Placemark><name>zero</name><Style><LineStyle><width>0</width></LineStyle></Style>
        <LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>
    </Document>)"));
    ASSERT_TRUE(im.folder) << im.doc.error();
    // The first placemark reaches its style in three steps: #m names the StyleMap, its normal pair
    // names #THICK, and that matches the id "thick". Both the styleURL tag and the id are
    // therefore matched without regard to case, and the highlight pair is passed over although it
    // comes first.
    auto* by_map = static_cast<TUILine*>(im.at({0}));
    // The eight digits are read as hexadecimal: 00000010 is 16, where a decimal reading would give
    // 10.
    EXPECT_EQ(by_map->line_width, 16);  // the normal pair's style, width in the old 8-digit form
    EXPECT_EQ(by_map->line_color, 0x00FF00u);
    auto* inl = static_cast<TUILine*>(im.at({1}));
    EXPECT_EQ(inl->line_width, 3);
    // KML writes colours as alpha, blue, green, red. The alpha byte is dropped and the other three
    // keep their order, so ff0000ff becomes 0000FF, which is red. The green line above could not
    // show a swapped order.
    EXPECT_EQ(inl->line_color, 0x0000FFu);
    // A width of 0 is raised to 1 on reading.
    EXPECT_EQ(static_cast<TUILine*>(im.at({2}))->line_width, 1);
}

TEST(SketchKml, WrittenWidthsAreDecimalRingsClosedAtomDeclaredIdsSanitised) {
    Imported im(kml(R"(<Document><name>D</name><Folder><name>9 a b</name>
      <Style><LineStyle><width>16</width></LineStyle></Style>
      <Placemark><name>p</name><atom:author xmlns:atom="http://www.w3.org/2005/Atom"><atom:name>me</atom:name></atom:author>
      <Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
    </Folder></Document>)"));
    ASSERT_TRUE(im.folder);
    // The input has a ring without its closing point, a namespaced author element and a folder
    // name that starts with a digit and contains spaces. Each of them must change or be declared
    // on the way out.
    std::string out = saved_text(im.doc, im.folder, im.tmp.path() + "/out.kml");
    EXPECT_NE(out.find("<width>16</width>"), std::string::npos) << out;
    // Three tuples come out as four: the first is repeated at the end to close the ring, and each
    // one gets an altitude of 0.
    EXPECT_NE(out.find("<coordinates>0,0,0 1,0,0 1,1,0 0,0,0</coordinates>"), std::string::npos) << out;
    // The input declares this prefix on the author element itself. The output needs its own
    // declaration, or an atom: element in it would have an unbound prefix.
    EXPECT_NE(out.find("xmlns:atom=\"http://www.w3.org/2005/Atom\""), std::string::npos);
    EXPECT_NE(out.find("xmlns=\"http://www.opengis.net/kml/2.2\""), std::string::npos);
    // The spaces of "9 a b" become underscores. The prefix in front also keeps the id from
    // starting with a digit, which an XML id may not do.
    EXPECT_NE(out.find("id=\"s1_Style_9_a_b\""), std::string::npos) << out;
    // Read back: the closing point is dropped again, the width kept.
    Imported back(out);
    ASSERT_TRUE(back.folder);
    // Each tree line holds the kind, depth, name and points, separated by tabs. A folder has no
    // points, so its line ends with a tab.
    EXPECT_EQ(back.tree(), "folder\t0\tD\t\nfolder\t1\t9 a b\t\n"
                           "polygon\t2\tp\t0.0000000,0.0000000 1.0000000,0.0000000 1.0000000,1.0000000\n");
    EXPECT_EQ(static_cast<TUIFolder*>(back.at({0}))->line_width, 16);
}

TEST(SketchKml, EmptyLabelScalesAndNamesGetTheirDefaults) {
    Imported im(kml(R"(<Document><Folder><Style><LabelStyle><scale></scale></LabelStyle></Style>
      <Placemark><Style><LabelStyle><scale>2</scale></LabelStyle></Style><Point><coordinates>1,2</coordinates></Point></Placemark>
      </Folder></Document>)"), "my layer.kml");
    ASSERT_TRUE(im.folder);
    EXPECT_EQ(im.folder->name, "my layer");  // a Document without a name: the file's title
    auto* f = static_cast<TUIFolder*>(im.at({0}));
    EXPECT_EQ(f->name, kNewFolderName);
    // An empty scale element gives 10, not 0, while the point's own scale of 2 gives 20.
    EXPECT_EQ(f->label.size, 10);
    EXPECT_EQ(static_cast<TUIPoint*>(im.at({0, 0}))->label.size, 20);
}

TEST(SketchKml, GroupsNotesShowTypesAndIntervals) {
    Imported im(kml(R"(<Document><name>D</name>
      <Folder id="0"><name>g</name><refresh><flyToView>1</flyToView><Link><href>http://127.0.0.1/x.kml</href>
        <refreshMode>onInterval</refreshMode><refreshInterval>2.5</refreshInterval></Link></refresh>
        <Folder><name>inner</name><refresh><Link><href>x</href></Link></refresh></Folder></Folder>
      <Folder><name>huge</name><refresh><Link><href>h</href><refreshMode>onInterval</refreshMode>
        <refreshInterval>1e300</refreshInterval></Link></refresh></Folder>
      <Folder><name>s</name><showType>3</showType><Placemark id="5"><name>n</name><Point><coordinates>1,2</coordinates></Point></Placemark></Folder>
    </Document>)"));
    ASSERT_TRUE(im.folder);
    // A folder with a refresh element becomes a TUIGroup, which is why the cast is a checked one:
    // a plain folder would give null here.
    auto* g = dynamic_cast<TUIGroup*>(im.at({0}));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->source, "http://127.0.0.1/x.kml");
    EXPECT_EQ(g->update_type, 0);
    // The fraction of a second is lost: 2.5 becomes 2, held as 2000 milliseconds. The export at
    // the end of the test therefore writes 2, not 2.5.
    EXPECT_EQ(g->period_ms, 2000);
    EXPECT_TRUE(g->move_to_objects);
    EXPECT_EQ(im.at({0, 0})->kind, UIKind::Folder);  // a group inside a group is a folder
    auto* huge = dynamic_cast<TUIGroup*>(im.at({1}));
    ASSERT_TRUE(huge);
    // The limit is one day in milliseconds. It has to be applied while the value is still floating
    // point, since converting 1e300 to an integer type is undefined in C++.
    EXPECT_EQ(huge->period_ms, 86400000);  // clamped, no overflow
    auto* s = static_cast<TUIFolder*>(im.at({2}));
    EXPECT_EQ(s->MaxScale(), 6000);
    // Apart from its id of 5 this is an ordinary point. The export must write that id back, or the
    // mark would be lost with the next save.
    EXPECT_EQ(im.at({2, 0})->tree_image_index, kNoteImageIndex);
    std::string out = saved_text(im.doc, im.folder, im.tmp.path() + "/o.kml");
    EXPECT_NE(out.find("<Placemark id=\"5\">"), std::string::npos);
    EXPECT_NE(out.find("<refreshInterval>2</refreshInterval>"), std::string::npos) << out;
}

TEST(SketchKml, IconReferencesOfForeignFiles) {
    PrivateTempFolder res;
    Imported im(kml(R"(<Document><name>D</name>
      <Style id="a"><IconStyle><Icon><href>files\pin.png</href></Icon><hotSpot x="16" y="32" xunits="pixels" yunits="pixels"/></IconStyle></Style>
      <Style id="z"><IconStyle><Icon><href>/dev/zero</href></Icon></IconStyle></Style>
      <Style id="up"><IconStyle><Icon><href>../secret.png</href></Icon></IconStyle></Style>
      <Placemark><styleUrl>#a</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>
      <Placemark><styleUrl>#z</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>
      <Placemark><styleUrl>#up</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>
    </Document>)"));
    (void)res;
    // The import as a whole succeeds although none of the three icons can be used; a bad icon
    // reference costs only the icon.
    ASSERT_TRUE(im.folder);
    // No pin beside the file: the point shares its folder's icon.
    EXPECT_EQ(static_cast<TUIPoint*>(im.at({0}))->icon.file, "defpin.png");
    // An absolute path to a device and a path that climbs out of the file's folder end the same
    // way as a missing picture. Reading /dev/zero as a file would never reach an end.
    EXPECT_EQ(static_cast<TUIPoint*>(im.at({1}))->icon.file, "defpin.png");
    EXPECT_EQ(static_cast<TUIPoint*>(im.at({2}))->icon.file, "defpin.png");
}

TEST(SketchKml, IconBesideThePlainFileIsImportedWithItsPixelHotSpot) {
    // The source and base folders are kept apart here, so the check for files/pin.png in the base
    // folder proves that the icon was copied.
    PrivateTempFolder src;
    ensure_directory(src.path() + "/files");
    // A 32x32 PNG header is enough for the size.
    std::string png = "\x89PNG\r\n\x1a\n";
    // The length of 16 is needed because the literal starts with a zero byte, where a plain string
    // constructor would stop. The bytes are the chunk length 13, the tag IHDR, then the width and
    // height, each 0x20, which is 32.
    png += std::string("\0\0\0\x0dIHDR\0\0\0\x20\0\0\0\x20", 16);
    png += std::string(20, '\0');
    write_file(src.path() + "/files/pin.png", png);
    // The href uses a backslash, yet the picture lies in a real subfolder, so the separator must
    // be converted before the file is looked up.
    write_file(src.path() + "/in.kml", kml(R"(<Document><name>D</name>
      <Style id="a"><IconStyle><Icon><href>files\pin.png</href></Icon><hotSpot x="16" y="32" xunits="pixels" yunits="pixels"/></IconStyle></Style>
      <Placemark><styleUrl>#a</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark></Document>)"));
    PrivateTempFolder base;
    TUIDocument doc("x");
    doc.parser().set_base_folder(base.path());
    TUIFolder* f = doc.ImportFile(src.path() + "/in.kml");
    ASSERT_TRUE(f);
    auto* p = static_cast<TUIPoint*>(f->GetChild(0));
    EXPECT_EQ(p->icon.file, "pin.png");
    // The pixel position is divided by the picture's size: 16 / 32 is 0.5, and 32 / 32 below is
    // 1.0.
    EXPECT_DOUBLE_EQ(p->icon.hot_x, 0.5);
    EXPECT_DOUBLE_EQ(p->icon.hot_y, 1.0);
    EXPECT_TRUE(file_exists(base.path() + "/files/pin.png"));
    // A different icon of the same name already there keeps its name; the new one gets another.
    write_file(base.path() + "/files/pin.png", "other");
    // The same file is imported again, but pin.png in the base folder now has other bytes. The new
    // copy takes a free name and the point's icon follows it, so objects that already use pin.png
    // keep their picture.
    TUIFolder* f2 = doc.ImportFile(src.path() + "/in.kml");
    ASSERT_TRUE(f2);
    EXPECT_EQ(static_cast<TUIPoint*>(f2->GetChild(0))->icon.file, "pin_1.png");
    EXPECT_EQ(read_file(base.path() + "/files/pin.png"), "other");
}

TEST(SketchKml, OwnLayerFilesRoundTripByteForByte) {
    PrivateTempFolder tmp;
    TUIDocument doc("Светлоярск");
    doc.parser().set_base_folder(tmp.path());
    auto folder = std::make_unique<TUIFolder>(&doc, &doc);
    folder->name = "Мои места";
    // The text contains ]]>, which would end a CDATA section early if it were written unchanged.
    folder->description = "<b>жирный</b> ]]> текст";
    folder->line_width = 3;
    folder->icon = doc.icon;  // a new folder starts from its parent's icon
    // The raw pointer is taken before the move, after which the unique_ptr is empty. The point and
    // the polygon need it as their parent.
    auto* fr = folder.get();
    doc.AddChild(std::move(folder));
    auto pt = std::make_unique<TUIPoint>(fr, &doc);
    pt->name = "Дом";
    pt->points = {{37.6173, 55.7558}};
    pt->address_mode = true;
    pt->address[0] = "Россия";
    pt->address[1] = "Светлоярск";
    pt->address[2] = "Соборная";
    pt->address[3] = "1";
    fr->AddChild(std::move(pt));
    auto poly = std::make_unique<TUIPolygon>(fr, &doc);
    poly->name = "Парк";
    poly->points = {{1, 1}, {2, 1}, {2, 2}};
    poly->fill_type = 2;
    // The reloaded polygon has width 1, yet both saved files must be equal, so the writer has to
    // produce the same text for widths 0 and 1.
    poly->line_width = 0;
    fr->AddChild(std::move(poly));
    auto grp = std::make_unique<TUIGroup>(&doc, &doc);
    grp->name = "Группа";
    grp->icon = doc.icon;
    grp->source = "http://127.0.0.1/g.kml";
    grp->update_type = 0;
    grp->period_ms = 60000;
    doc.AddChild(std::move(grp));
    ASSERT_TRUE(doc.SaveUserLayers(tmp.path() + "/a.kml")) << doc.error();
    std::string first = read_file(tmp.path() + "/a.kml");
    // These are the byte order mark of little-endian UTF-16. Unlike an export, this file cannot be
    // searched with narrow strings, so the test compares whole files.
    ASSERT_EQ(first.substr(0, 2), "\xFF\xFE");

    TUIDocument again("Светлоярск");
    again.parser().set_base_folder(tmp.path());
    ASSERT_TRUE(again.LoadUserLayers(tmp.path() + "/a.kml")) << again.error();
    ASSERT_TRUE(again.SaveUserLayers(tmp.path() + "/b.kml"));
    // Equal bytes mean that loading lost nothing the writer puts out, and that ids made during a
    // save come out the same in a second document.
    EXPECT_EQ(read_file(tmp.path() + "/b.kml"), first);
    auto* f = static_cast<TUIFolder*>(again.GetChild(0));
    EXPECT_EQ(f->description, "<b>жирный</b> ]]> текст");
    auto* p = static_cast<TUIPoint*>(f->GetChild(0));
    EXPECT_TRUE(p->address_mode);
    EXPECT_EQ(p->address[2], "Соборная");
    auto* pg = static_cast<TUIPolygon*>(f->GetChild(1));
    // The ring is closed in the file and the repeated point is dropped on loading, so the count
    // stays at 3.
    EXPECT_EQ(pg->points.size(), 3u);
    EXPECT_EQ(pg->fill_type, 2);
    EXPECT_EQ(pg->line_width, 1);
    auto* g = dynamic_cast<TUIGroup*>(again.GetChild(1));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->period_ms, 60000);
}

TEST(SketchKml, AFileThatDoesNotParseIsAFailedRead) {
    PrivateTempFolder tmp;
    write_file(tmp.path() + "/bad.kml", "<kml><Document>");
    TUIDocument doc("x");
    EXPECT_FALSE(doc.LoadUserLayers(tmp.path() + "/bad.kml"));
    EXPECT_FALSE(doc.error().empty());
    write_file(tmp.path() + "/other.kml", "<gpx/>");
    // This text is well-formed XML, but its root is not kml, and that alone makes the load fail.
    EXPECT_FALSE(doc.LoadUserLayers(tmp.path() + "/other.kml"));
    write_file(tmp.path() + "/empty.kml", "<kml/>");
    // A kml root without content is a successful load of no layers, so a caller can tell an empty
    // file from one that could not be read.
    EXPECT_TRUE(doc.LoadUserLayers(tmp.path() + "/empty.kml"));
    EXPECT_EQ(doc.GetCount(), 0u);
}

TEST(SketchKml, WebIconsThatCannotBeFetchedKeepTheirAddress) {
    Imported im(kml(R"(<Document><name>D</name>
      <Style id="hl"><IconStyle><Icon><href>https://example.org/hl.png</href></Icon></IconStyle></Style>
      <Style id="nr"><IconStyle><Icon><href>https://example.org/nr.png</href></Icon><hotSpot x="20" y="2" xunits="pixels" yunits="pixels"/></IconStyle></Style>
      <StyleMap id="m"><Pair><key>highlight</key><styleUrl>#hl</styleUrl></Pair><Pair><key>normal</key><styleUrl>#nr</styleUrl></Pair></StyleMap>
      <Placemark><styleUrl>#m</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark></Document>)"));
    ASSERT_TRUE(im.folder);
    auto* p = static_cast<TUIPoint*>(im.at({0}));
    // The highlight pair comes first in the map, but the normal pair's address is the one kept.
    EXPECT_EQ(p->icon.file, "https://example.org/nr.png");
    EXPECT_DOUBLE_EQ(p->icon.hot_x, 0.5);  // pixels of a picture of unknown size: the default
    std::string out = saved_text(im.doc, im.folder, im.tmp.path() + "/o.kml");
    // The export repeats the web address unchanged and does not turn it into a name below files/.
    EXPECT_NE(out.find("<href>https://example.org/nr.png</href>"), std::string::npos);
}
