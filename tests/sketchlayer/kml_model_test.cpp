/*
 * Tests the KML object model directly, then the layer tree that is built on it. The model tests
 * parse a text, load it into typed objects through Loaded, and look at the objects or at the text
 * they write back, which shows what is normalised or dropped. The layer tests build folders and
 * points by hand, save them into a TKMLDocument and inspect its styles, features and address parts
 * without touching a file.
 */
#include <gtest/gtest.h>

#include "sketchlayer/kml_model.h"
#include "sketchlayer/layer_document.h"

using namespace sketch;

namespace {

// Loads the text's root element into a fresh object of T and writes it back
// under a new root; the written text of the object's element is returned.
struct Loaded {
    // Kept as a member so that the parsed document lives as long as the objects loaded from it.
    TXMLDocument in;
    TKMLRoot root;
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    // LoadFromMemory reports success as 0.
    explicit Loaded(const std::string& text) {
        EXPECT_EQ(in.LoadFromMemory(text), 0) << text;
        root.Load(in.GetRoot());
    }
    // Writes into a new document, so anything in the result must have passed through the objects
    // in root.
    std::string written() {
        TXMLDocument out;
        TXMLObject e = out.CreateNew("kml");
        root.WriteTo(e);
        std::string s;
        out.Serialise(XmlSaveForm::ExportUtf8, s);
        std::size_t a = s.find("<kml>");
        std::size_t b = s.rfind("</kml>");
        // The 5 is the length of "<kml>". If either tag is missing, the whole text is returned,
        // which makes the failed comparison readable.
        return a == std::string::npos || b == std::string::npos ? s : s.substr(a + 5, b - a - 5);
    }
    // Gives null both when nothing was loaded and when the first object has another type, so
    // callers assert the result before using it.
    template <class T>
    T* first() {
        return root.objects.empty() ? nullptr : dynamic_cast<T*>(root.objects.front().get());
    }
};

}  // namespace

TEST(SketchKmlModel, TextChildrenAreFoundIgnoringCaseAndSkippingEmptyOnes) {
    Loaded l("<kml><Placemark><name/><NAME>x</NAME><styleURL>#a</styleURL></Placemark></kml>");
    auto* p = l.first<TKMLPlaceMark>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text("name"), "x");
    EXPECT_EQ(p->styleUrl, "#a");
    // One name is written, not two, and the tag styleURL comes back in its standard spelling
    // styleUrl.
    EXPECT_EQ(l.written(), "<Placemark><name>x</name><styleUrl>#a</styleUrl></Placemark>");
}

TEST(SketchKmlModel, CoordinatesTuplesAndTheirAltitude) {
    // A missing altitude is written as 0, a fourth number is dropped, and line breaks between
    // tuples become single spaces.
    struct Case { const char* text; const char* written; std::size_t tuples; } cases[] = {
        {"37.5,55.7,0 37.6,55.8,0", "37.5,55.7,0 37.6,55.8,0", 2},
        {"\n   37.5,55.7,0\n   37.6,55.8,0\n", "37.5,55.7,0 37.6,55.8,0", 2},
        {"37.5,55.7", "37.5,55.7,0", 1},
        {"1,2,3,4", "1,2,3", 1},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        Loaded l(std::string("<kml><Point><coordinates>") + c.text + "</coordinates></Point></kml>");
        auto* p = l.first<TKMLPoint>();
        // The coordinates object must exist even for the empty text, where it holds no tuples.
        ASSERT_TRUE(p && p->GetCoordinates());
        EXPECT_EQ(p->GetCoordinates()->Tuples().size(), c.tuples) << c.text;
        std::string w = l.written();
        // Empty coordinates need their own expected text, because an element without content is
        // written in the short form.
        std::string want = *c.written ? std::string("<Point><coordinates>") + c.written + "</coordinates></Point>"
                                      : std::string("<Point><coordinates/></Point>");
        EXPECT_EQ(w, want) << c.text;
    }
}

TEST(SketchKmlModel, HotSpotsPairsAndEmptyStyles) {
    Loaded l(R"(<kml><Style id="s"><IconStyle><hotSpot x="1" xunits="fraction"/></IconStyle></Style>
                <StyleMap><Pair><key>normal</key><styleUrl>#s</styleUrl></Pair><Pair/></StyleMap><Style/></kml>)");
    // Only attributes that were given are written, so the hotSpot gets no y. The empty Pair
    // disappears, while the empty Style is kept.
    EXPECT_EQ(l.written(),
              "<Style id=\"s\"><IconStyle><hotSpot x=\"1\" xunits=\"fraction\"/></IconStyle></Style>"
              "<StyleMap><Pair><key>normal</key><styleUrl>#s</styleUrl></Pair></StyleMap><Style/>");
}

TEST(SketchKmlModel, OneGeometryOneViewOneTimeAndTheFirstHole) {
    Loaded l(R"(<kml><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1</coordinates></LinearRing></outerBoundaryIs>
        <innerBoundaryIs><LinearRing><coordinates>5,5 6,5 6,6</coordinates></LinearRing></innerBoundaryIs>
        <innerBoundaryIs><LinearRing><coordinates>7,7 8,7 8,8</coordinates></LinearRing></innerBoundaryIs></Polygon>
        <Point><coordinates>9,9</coordinates></Point>
        <LookAt><range>5</range></LookAt><Camera><tilt>3</tilt></Camera>
        <TimeStamp><when>2000</when></TimeStamp><TimeSpan><begin>1999</begin></TimeSpan></Placemark></kml>)");
    // The placemark offers two geometries, two views and two times, and the model keeps one of
    // each. The polygon comes first in the text but loses to the point, so its holes are checked
    // on a separate polygon below.
    auto* p = l.first<TKMLPlaceMark>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, KmlGeometryKind::Point);  // the preference order, not the file's
    // The Camera and the TimeSpan are kept here, although a LookAt and a TimeStamp stand before
    // them.
    EXPECT_TRUE(dynamic_cast<TKMLCamera*>(p->view()));
    EXPECT_TRUE(dynamic_cast<TKMLTimeSpan*>(p->time()));
    Loaded poly(R"(<kml><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1</coordinates></LinearRing></outerBoundaryIs>
        <innerBoundaryIs><LinearRing><coordinates>5,5 6,5 6,6</coordinates></LinearRing></innerBoundaryIs>
        <innerBoundaryIs><LinearRing><coordinates>7,7 8,7 8,8</coordinates></LinearRing></innerBoundaryIs></Polygon></kml>)");
    auto* pg = poly.first<TKMLPolygon>();
    ASSERT_TRUE(pg && pg->inner());
    // The numbers are held as text, not converted, so a value can be written back exactly as it
    // was read.
    EXPECT_EQ(pg->inner()->GetCoordinates()->Tuples().front().longitude, "5");
    std::string w = poly.written();
    // The second hole is not merely hidden from inner(): it is missing from the written text too.
    EXPECT_EQ(w.find("7,7"), std::string::npos);
    EXPECT_NE(w.find("0,0,0 1,0,0 1,1,0 0,0,0"), std::string::npos) << w;  // closed when written
}

TEST(SketchKmlModel, DocumentsKeepTheirStylesApartFromFolders) {
    Loaded l(R"(<kml><Document><MapName>no</MapName><Style id="d"/><Schema name="s"><SimpleField name="a"/><SimpleField name="b"/><SimpleField name="c"/></Schema>
        <Folder id="F"><Style id="f"/></Folder><Placemark id="P"/></Document></kml>)");
    auto* d = l.first<TKMLDocument>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mapName, "");  // the name is compared exactly
    // A document's own style goes into doc_styles and leaves the inherited styles list empty,
    // while the folder below uses styles. Code that collects styles has to look in both places.
    EXPECT_EQ(d->doc_styles.size(), 1u);
    EXPECT_TRUE(d->styles.empty());
    ASSERT_EQ(d->schemas.size(), 1u);
    EXPECT_EQ(d->schemas[0]->fields.size(), 3u);
    auto* f = dynamic_cast<TKMLFolder*>(d->features[0].get());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->styles.size(), 1u);
    // The id is compared without regard to case, so #D finds "d". The search is not limited to
    // styles: #p returns the placemark with the id P. An unknown or empty reference gives null.
    EXPECT_EQ(KMLFindStyle("#D", d), d->doc_styles[0].get());
    EXPECT_EQ(KMLFindStyle("#p", d), d->features[1].get());
    EXPECT_EQ(KMLFindStyle("#none", d), nullptr);
    EXPECT_EQ(KMLFindStyle("", d), nullptr);
}

TEST(SketchKmlModel, AddressesAreCutAtCommasFromTheLeft) {
    // A part counts only when a comma follows it. So "a,b,c" fills two parts and c is left out,
    // and "abc" fills none. With "a,b,c,d,e" three cuts are made and the fourth part takes the
    // rest, "d,e".
    struct Case { const char* text; const char* parts[4]; } cases[] = {
        {"a,b,c,d,e", {"a", "b", "c", "d,e"}},
        {"a,b", {"a", "", "", ""}},
        {"abc", {"", "", "", ""}},
        {"a,b,c", {"a", "b", "", ""}},
    };
    for (const auto& c : cases) {
        Loaded l(std::string("<kml><Placemark><Address> ") + c.text + " </Address></Placemark></kml>");
        auto* p = l.first<TKMLPlaceMark>();
        ASSERT_TRUE(p);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p->address_parts[i], c.parts[i]) << c.text << " part " << i;
        // The whole text is kept without its outer spaces. It is the only place where a piece
        // dropped by the cutting, such as the b of "a,b", can still be found.
        EXPECT_EQ(p->address_whole, c.text);
    }
}

TEST(SketchLayerDocument, TreeOperationsAndSharedStyles) {
    TUIDocument doc("x");
    auto a = std::make_unique<TUIFolder>(&doc, &doc);
    auto* fa = a.get();
    doc.AddChild(std::move(a));
    auto b = std::make_unique<TUIFolder>(&doc, &doc);
    auto* fb = b.get();
    doc.AddChild(std::move(b));
    // Children from this index on are the user's own: fb at index 1 is one, fa at index 0 is not.
    doc.split_index = 1;
    EXPECT_FALSE(fa->GetVisible());  // an empty folder is invisible
    TUIFolder stranger(nullptr, &doc);
    // The stranger is not a child of doc, so there is no position to insert at; the call fails and
    // the count stays at 2.
    EXPECT_FALSE(doc.InsertChild(std::make_unique<TUIFolder>(&doc, &doc), &stranger));
    EXPECT_EQ(doc.GetCount(), 2u);
    EXPECT_TRUE(doc.IsUserObject(fb));
    EXPECT_FALSE(doc.IsUserObject(fa));
    auto removed = doc.RemoveChild(fa);
    // Removing a child before the split lowers the index from 1 to 0. If it stayed at 1, fb, which
    // has moved to position 0, would no longer count as a user object.
    EXPECT_EQ(doc.split_index, 0);  // the user layers keep their place
    EXPECT_TRUE(doc.IsUserObject(fb));

    // Two points styled like their folder write no Style of their own.
    fb->icon.file = "pin.png";
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<TUIPoint>(fb, &doc);
        p->name = "p" + std::to_string(i);
        p->points = {{1, 2}};
        fb->AddChild(std::move(p));
    }
    fb->name = "b";
    TKMLRoot root;
    TKMLDocument* d = root.AddDocument();
    // This puts the folder's style into the document. SaveToKML then adds the folder, and both
    // points refer to that one style by its id, so doc_styles still has a single entry.
    fb->SaveStyleToKML(d);
    fb->SaveToKML(d);
    ASSERT_EQ(d->doc_styles.size(), 1u);
    auto* folder = dynamic_cast<TKMLFolder*>(d->features[0].get());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->features[0]->styleUrl, "#" + d->doc_styles[0]->id);
    EXPECT_EQ(folder->features[1]->styleUrl, "#" + d->doc_styles[0]->id);
}

TEST(SketchLayerDocument, CalloutsAndTheCountryOfAnAddress) {
    // The body is inserted as it is, tags included. The link at the bottom uses the address that
    // ClassifyCalloutLink must recognise as Edit, so the two have to change together.
    EXPECT_EQ(CalloutHtml("<b>x</b>"),
              "<table width=\"100%\" height=\"100%\"><tr><td><div style=\"width:100%; height:100%; overflow:auto; "
              "padding-bottom:10px; margin-left:3px; margin-right:3px;\"><b>x</b></div></td></tr><tr height=\"1px\">"
              "<td width=\"100%\"><hr size=\"1px\"><a style=\"color:#0066CC;\" href=\"edit_AA00FFLL\">"
              "Редактировать объект</a></td></tr></table>");
    // Web and mail addresses are opened, whatever the case of the scheme. Other schemes, and a
    // bare path without one, are refused.
    struct Case { const char* href; CalloutLink want; } cases[] = {
        {"edit_AA00FFLL", CalloutLink::Edit},     {"https://example.org", CalloutLink::Open},
        {"MAILTO:a@example.org", CalloutLink::Open}, {"file:///etc/passwd", CalloutLink::Refused},
        {"javascript:alert(1)", CalloutLink::Refused}, {"/usr/bin/xterm", CalloutLink::Refused},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyCalloutLink(c.href), c.want) << c.href;

    TUIDocument doc("x");
    TKMLRoot root;
    TKMLDocument* d = root.AddDocument();
    for (const char* city : {"Одесса", "Светлоярск"}) {
        // The point is not added to doc; saving only needs the target d, which receives one
        // feature per city.
        TUIPoint p(&doc, &doc);
        p.address_mode = true;
        p.address[1] = city;
        p.address[2] = "Street";
        p.address[3] = "1";
        p.SaveToKML(d);
    }
    // The test sets the city, street and house but leaves the country in part 0 empty, so the
    // saved country is derived from the city.
    EXPECT_EQ(d->features[0]->address_parts[0], "Украина");
    EXPECT_EQ(d->features[1]->address_parts[0], "Россия");
}
