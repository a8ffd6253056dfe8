/*
 * Builds zip archives with libzip and checks how they are imported, unpacked and written as KMZ.
 * write_zip makes an archive from a list of entries, and import_tree imports it into a throwaway
 * document and returns the tree as text, or an empty string and the error. The later tests call
 * TKMZHelper and ExportContent directly to check limits, leftover files and the exact entry list.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "sketch_test_util.h"
#include "sketchlayer/layer_document.h"
#include "sketchlayer/tree_text.h"

using namespace sketch;
using sketch_test::kml;
using sketch_test::read_file;
using sketch_test::write_file;

namespace {

// For a symbolic link, data holds the path the link points to.
struct Entry {
    std::string name, data;
    bool symlink = false;
};

// Returns void because the ASSERT checks inside need it.
void write_zip(const std::string& path, const std::vector<Entry>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    // The entries' bytes stay alive until the archive is written.
    for (const auto& e : entries) {
        zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        zip_int64_t i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << e.name;
        // On Unix the file mode sits in the upper 16 bits of the external attributes. The file
        // type in it is what turns an ordinary entry into a link.
        if (e.symlink)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    // The archive is written only now; until this call libzip just records what to add.
    ASSERT_EQ(zip_close(z), 0);
}

const std::string kDoc = kml("<Document><name>Z</name><Placemark><name>p</name><Point><coordinates>1,2</coordinates></Point></Placemark></Document>");

// The error is set only on failure, so a caller that reuses its string still sees the earlier text
// after a success. The document and its base folder end with this function, so the tree is
// returned as text, not as a pointer.
std::string import_tree(const std::string& path, std::string* error = nullptr) {
    PrivateTempFolder base;
    TUIDocument doc("x");
    doc.parser().set_base_folder(base.path());
    TUIFolder* f = doc.ImportFile(path);
    if (!f) {
        if (error) *error = doc.error();
        return {};
    }
    std::string out;
    describe_tree(f, 0, out);
    return out;
}

}  // namespace

TEST(SketchKmz, DocumentFoundByNameOrAsTheFirstRootKmlWhateverTheExtensionsCase) {
    PrivateTempFolder tmp;
    const std::string want = "folder\t0\tZ\t\npoint\t1\tp\t1.0000000,2.0000000\n";
    write_zip(tmp.path() + "/a.kmz", {{"files/x.png", "png"}, {"DOC.KML", kDoc}});
    EXPECT_EQ(import_tree(tmp.path() + "/a.kmz"), want);
    // There is no doc.kml here, and the KML that comes first lies in a subfolder. It must be
    // passed over: its empty root would not give the wanted tree.
    write_zip(tmp.path() + "/b.KMZ", {{"sub/other.kml", "<kml/>"}, {"layer.kml", kDoc}});
    EXPECT_EQ(import_tree(tmp.path() + "/b.KMZ"), want);
    // A zip under another name is still read as one.
    write_zip(tmp.path() + "/c.dat", {{"doc.kml", kDoc}});
    EXPECT_EQ(import_tree(tmp.path() + "/c.dat"), want);
    std::string why;
    // A doc.kml in a subfolder does not count either, so this archive has no document at all.
    write_zip(tmp.path() + "/d.kmz", {{"sub/doc.kml", kDoc}});
    EXPECT_EQ(import_tree(tmp.path() + "/d.kmz", &why), "");
    EXPECT_NE(why.find("no KML document"), std::string::npos) << why;
}

TEST(SketchKmz, HostileArchivesAreRefused) {
    PrivateTempFolder tmp;
    // Each archive also has a good doc.kml, so an empty result shows that one bad entry refuses
    // the whole archive, not just that entry.
    struct Case { const char* name; std::vector<Entry> entries; const char* why; } cases[] = {
        {"slip.kmz", {{"doc.kml", kDoc}, {"../../evil.png", "x"}}, "unsafe entry"},
        {"abs.kmz", {{"doc.kml", kDoc}, {"/tmp/evil.png", "x"}}, "unsafe entry"},
        {"dot.kmz", {{"doc.kml", kDoc}, {"a/./b.png", "x"}}, "unsafe entry"},
        {"link.kmz", {{"doc.kml", kDoc}, {"files/pin.png", "/etc/passwd", true}}, "symbolic link"},
    };
    for (const auto& c : cases) {
        std::string path = tmp.path() + "/" + c.name;
        write_zip(path, c.entries);
        std::string why;
        EXPECT_EQ(import_tree(path, &why), "") << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
    // The refused name must not have left a file beside the test's folder.
    EXPECT_FALSE(file_exists(tmp.path() + "/../evil.png"));
}

TEST(SketchKmz, TooManyEntriesAndTooManyBytesAreRefused) {
    PrivateTempFolder tmp;
    std::vector<Entry> many{{"doc.kml", kDoc}};
    // Together with doc.kml this makes one entry more than kMaxKmzEntries.
    for (std::size_t i = 0; i < kMaxKmzEntries; ++i) many.push_back({"f" + std::to_string(i) + ".png", ""});
    write_zip(tmp.path() + "/many.kmz", many);
    std::string why;
    EXPECT_EQ(import_tree(tmp.path() + "/many.kmz", &why), "");
    EXPECT_NE(why.find("too many entries"), std::string::npos) << why;

    // A bomb: an entry that inflates past the limit is cut off while it is read.
    write_zip(tmp.path() + "/bomb.kmz", {{"doc.kml", kDoc}, {"b.png", std::string(3u << 20, '\0')}});
    TKMZHelper helper(tmp.path() + "/work");
    // The entry's 3 MiB exceed both byte limits set here, 1 MiB and 2 MiB.
    helper.set_limits({100, 1u << 20, 2u << 20});
    EXPECT_FALSE(helper.Unpack(tmp.path() + "/bomb.kmz", why));
    EXPECT_NE(why.find("more than its limit"), std::string::npos) << why;
    // The part that was unpacked before the limit was reached must not stay on disk.
    EXPECT_FALSE(file_exists(tmp.path() + "/work/b.png"));
    // With the default limits the same helper accepts the same archive. This shows that the limits
    // caused the refusal, and that a failed call does not spoil the next one.
    helper.set_limits({});
    EXPECT_TRUE(helper.Unpack(tmp.path() + "/bomb.kmz", why)) << why;
}

TEST(SketchKmz, PackWritesTheDocumentAndTheExportedIconsOnly) {
    PrivateTempFolder tmp;
    ensure_directory(tmp.path() + "/files");
    // The imported point has no style and so uses the default icon, which must exist here to be
    // packed. Its content is no real picture, so packing cannot depend on decoding it.
    write_file(tmp.path() + "/files/defpin.png", "PIN");
    TUIDocument doc("x");
    doc.parser().set_base_folder(tmp.path());
    write_file(tmp.path() + "/in.kml", kDoc);
    TUIFolder* f = doc.ImportFile(tmp.path() + "/in.kml");
    ASSERT_TRUE(f);
    // The target's earlier content goes.
    write_zip(tmp.path() + "/out.kmz", {{"old.txt", "old"}});
    ASSERT_TRUE(doc.ExportContent(tmp.path() + "/out.kmz", f)) << doc.error();
    int err = 0;
    zip_t* z = zip_open((tmp.path() + "/out.kmz").c_str(), ZIP_RDONLY, &err);
    ASSERT_TRUE(z);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, zip_uint64_t(i), 0));
    zip_discard(z);
    // Comparing the whole list also fixes the order, with the document first, and shows that
    // old.txt is gone.
    EXPECT_EQ(names, (std::vector<std::string>{"doc.kml", "files/defpin.png"}));
    // An icon that is not there is not named in the archive.
    ::unlink((tmp.path() + "/files/defpin.png").c_str());
    // The same tree is exported again after the icon was deleted, so its presence has to be
    // checked at each export and not remembered from the import.
    ASSERT_TRUE(doc.ExportContent(tmp.path() + "/out2.kmz", f));
    z = zip_open((tmp.path() + "/out2.kmz").c_str(), ZIP_RDONLY, &err);
    ASSERT_TRUE(z);
    EXPECT_EQ(zip_get_num_entries(z, 0), 1);
    zip_file_t* docf = zip_fopen(z, "doc.kml", 0);
    ASSERT_TRUE(docf);
    std::string text(1 << 16, '\0');
    // zip_fread returns the number of bytes read, and the buffer is cut to it so that the search
    // does not run over padding.
    text.resize(std::size_t(zip_fread(docf, text.data(), text.size())));
    zip_fclose(docf);
    zip_discard(z);
    // Leaving the file out of the archive is not enough: the KML text must not refer to it either.
    EXPECT_EQ(text.find("defpin"), std::string::npos);
    EXPECT_EQ(import_tree(tmp.path() + "/out.kmz"), "folder\t0\tZ\t\npoint\t1\tp\t1.0000000,2.0000000\n");
    // A pack that cannot be written is a failed save.
    EXPECT_FALSE(doc.ExportContent(tmp.path() + "/no/such/out.kmz", f));
}

TEST(SketchKmz, HrefsToDevicesAndFifosBesideAPlainFileReadNothing) {
    PrivateTempFolder tmp;
    ensure_directory(tmp.path() + "/files");
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A check that
    // the name exists would pass, so the import has to look at the file's type or open it without
    // blocking.
    ASSERT_EQ(mkfifo((tmp.path() + "/files/pipe.png").c_str(), 0600), 0);
    write_file(tmp.path() + "/in.kml", kml(R"(<Document><name>D</name>
      <Style id="f"><IconStyle><Icon><href>files/pipe.png</href></Icon></IconStyle></Style>
      <Placemark><styleUrl>#f</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark></Document>)"));
    PrivateTempFolder base;
    TUIDocument doc("x");
    doc.parser().set_base_folder(base.path());
    TUIFolder* f = doc.ImportFile(tmp.path() + "/in.kml");  // must not block on the FIFO
    ASSERT_TRUE(f);
    // The point falls back to the default icon, just as it does for a missing picture.
    EXPECT_EQ(static_cast<TUIPoint*>(f->GetChild(0))->icon.file, "defpin.png");
}
