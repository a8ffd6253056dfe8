// The properties dialog's editable copy: a cancelled edit leaves the object
// as it was, a committed one writes every value; new objects take their
// folder's style; the address becomes pending when it changes; the notes
// folder and pin rules; the shape checks; the colour selectors' entries.
#include <gtest/gtest.h>

#include <memory>

#include "sketchlayer/sketch_ui_proxy.h"

using namespace sketch;

namespace {

// Creates a child and hands its ownership to the parent. The returned pointer is only borrowed and
// stays valid as long as the parent keeps the child.
template <class T>
T* add(TUIFolder* parent, TUIDocument* doc, const std::string& name) {
    auto o = std::make_unique<T>(parent, doc);
    // Taken before the move, which leaves o empty.
    T* raw = o.get();
    raw->name = name;
    parent->AddChild(std::move(o));
    return raw;
}

// The members are initialised in the order declared, and each initialiser uses the ones above it:
// folder needs doc, poly needs both. Reordering them would pass on pointers to objects not yet
// built.
struct proxy_fixture : ::testing::Test {
    TUIDocument doc{"Город"};
    TUIFolder* folder = add<TUIFolder>(&doc, &doc, "Кафе");
    TUIPolygon* poly = add<TUIPolygon>(folder, &doc, "Площадь");
    void SetUp() override {
        // The folder gets values that can be told from the defaults, so a test can see whether a
        // style really came from it.
        folder->line_color = 0x0000FF;
        folder->label.font = "DejaVu Sans";
        folder->icon = IconValues{"cup.png", 0.25, 0.75};
        poly->points = {{30.1, 59.9}, {30.2, 59.9}, {30.2, 60.0}};
        poly->fill_color = 0x123456;
    }
};

TEST_F(proxy_fixture, cancel_leaves_the_object_and_commit_writes_it) {
    TUIProxy p = TUIProxy::CreateFrom(*poly);
    EXPECT_FALSE(p.is_new);
    EXPECT_EQ(p.name, "Площадь");
    EXPECT_EQ(p.points.size(), 3u);
    EXPECT_EQ(p.fill_color, 0x123456u);
    p.name = "Центральная площадь";
    p.fill_color = 0x00FF00;
    p.line_width = 3;
    // A fourth corner, added to the copy's own list; the polygon still has three until Apply.
    p.points.push_back({30.1, 60.0});
    // Cancelled: the proxy is dropped, the object is untouched.
    EXPECT_EQ(poly->name, "Площадь");
    EXPECT_EQ(poly->points.size(), 3u);
    // Committed.
    EXPECT_EQ(p.Apply(doc, poly, nullptr), poly);
    EXPECT_EQ(poly->name, "Центральная площадь");
    EXPECT_EQ(poly->fill_color, 0x00FF00u);
    EXPECT_EQ(poly->line_width, 3);
    EXPECT_EQ(poly->points.size(), 4u);
    EXPECT_EQ(folder->children.size(), 1u);  // no copy was added
    // A proxy of another kind is not written into the object.
    TUIProxy line = TUIProxy::CreateNew(UIKind::Line, *folder);
    // The copy is a line and poly a polygon, so Apply refuses with null, and the name checked next
    // shows the object was not renamed.
    EXPECT_EQ(line.Apply(doc, poly, nullptr), nullptr);
    EXPECT_EQ(poly->name, "Центральная площадь");
    // Nor a new object without a parent (its folder went meanwhile).
    EXPECT_EQ(line.Apply(doc, nullptr, nullptr), nullptr);
}

TEST_F(proxy_fixture, new_objects_take_their_folders_style_and_are_appended) {
    TUIProxy p = TUIProxy::CreateNew(UIKind::Point, *folder, GeoPoint{30.3, 59.95});
    EXPECT_TRUE(p.is_new);
    EXPECT_EQ(p.label.font, "DejaVu Sans");
    EXPECT_EQ(p.icon, (IconValues{"cup.png", 0.25, 0.75}));
    ASSERT_EQ(p.points.size(), 1u);
    // The point passed to CreateNew fills the coordinate field as well as the one-element point
    // list.
    EXPECT_DOUBLE_EQ(p.longitude, 30.3);
    p.name = "Точка";
    // With no object given, Apply creates one of the proxy's kind under the parent passed last. It
    // returns a general pointer, so the cast also checks the kind.
    auto* made = dynamic_cast<TUIPoint*>(p.Apply(doc, nullptr, folder));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(folder->children.back().get(), made);
    EXPECT_EQ(made->parent, folder);
    EXPECT_TRUE(made->icon_shared);  // the folder's own icon
    EXPECT_DOUBLE_EQ(made->latitude, 59.95);
    // A new group registers with the document and is refreshed on its next attach.
    TUIProxy g = TUIProxy::CreateNew(UIKind::Group, doc);
    g.source = "https://example.org/layer.kml";
    g.period_ms = 60000;
    auto* group = dynamic_cast<TUIGroup*>(g.Apply(doc, nullptr, &doc));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(doc.groups.back(), group);
    EXPECT_EQ(group->source, "https://example.org/layer.kml");
    EXPECT_FALSE(group->just_reloaded);
}

TEST_F(proxy_fixture, a_changed_address_becomes_pending_and_names_its_country) {
    auto* pt = add<TUIPoint>(folder, &doc, "Дом");
    // address[0], the country, is left unset on purpose: the checks below expect Apply to fill it
    // from the city in address[1].
    pt->address_mode = true;
    pt->address[1] = "Москва";
    pt->address[2] = "Тверская";
    pt->address[3] = "1";
    pt->address_pending = true;
    TUIProxy p = TUIProxy::CreateFrom(*pt);
    // CreateFrom changes its source here, so taking a copy is not free of side effects even if the
    // edit is then dropped.
    EXPECT_FALSE(pt->address_pending);  // cleared by the copy
    p.Apply(doc, pt, nullptr);
    EXPECT_FALSE(pt->address_pending);  // unchanged address
    // The country was filled in from the city, and that alone did not count as a changed address.
    EXPECT_EQ(pt->address[0], "Россия");
    // The same proxy can be applied again. The city now differs from the object's address[1], so
    // the address turns pending and the country follows the new city.
    p.city = "Одесса";
    p.Apply(doc, pt, nullptr);
    EXPECT_TRUE(pt->address_pending);
    EXPECT_EQ(pt->address[0], "Украина");
    EXPECT_EQ(pt->address[1], "Одесса");
}

TEST_F(proxy_fixture, names_rules_and_checks) {
    EXPECT_EQ(PropertiesCaption(UIKind::Group), "Свойства обновляемой группы");
    EXPECT_EQ(DefaultObjectName(UIKind::Point, *folder), "Новая точка");
    TUIFolder notes(&doc, &doc);
    // The flag is what makes this a notes folder; no name is set.
    notes.special = true;
    for (int i = 0; i < 4; ++i) add<TUIPoint>(&notes, &doc, "n");
    // Four points are already there, so the next is 4 + 1 = 5. Only points are named as notes: the
    // polygon below gets its ordinary name without a number.
    EXPECT_EQ(DefaultObjectName(UIKind::Point, notes), "Новая заметка 5");
    EXPECT_EQ(DefaultObjectName(UIKind::Polygon, notes), "Новый многоугольник");

    struct Case {
        UIKind kind;
        std::size_t points;
        const char* error;
    };
    // Each shape is tried just below its minimum and exactly at it: 0 and 1 for a point, 1 and 2
    // for a line, 2 and 3 for a polygon. A folder needs no points.
    const Case cases[] = {
        {UIKind::Point, 0, "Координаты объекта не заданы"},
        {UIKind::Point, 1, nullptr},
        {UIKind::Line, 1, "Линия должна содержать не менее двух точек"},
        {UIKind::Line, 2, nullptr},
        {UIKind::Polygon, 2, "Многоугольник должен содержать не менее трех точек"},
        {UIKind::Polygon, 3, nullptr},
        {UIKind::Folder, 0, nullptr},
    };
    for (const auto& c : cases) {
        auto e = CheckShapePoints(c.kind, c.points);
        // No error becomes an empty string on both sides, so one comparison serves the passing and
        // the failing rows.
        EXPECT_EQ(e.value_or(""), c.error ? c.error : "") << int(c.kind) << " " << c.points;
    }

    TUIProxy f = TUIProxy::CreateNew(UIKind::Folder, doc);
    f.name = "Мои ЗАМЕТКИ";
    // The word is found inside a longer name and in any letter case. A match returns true and
    // rewrites the proxy itself: its special flag, tree image and icon.
    EXPECT_TRUE(ApplyNotesFolderRule(f));
    EXPECT_TRUE(f.special);
    EXPECT_EQ(f.tree_image_index, kNotesFolderImageIndex);
    EXPECT_EQ(f.icon, (IconValues{"defnote.png", 0.5, 1.0}));
    TUIProxy other = TUIProxy::CreateNew(UIKind::Folder, doc);
    other.name = "Заметка";  // not the word
    EXPECT_FALSE(ApplyNotesFolderRule(other));
    TUIProxy old = TUIProxy::CreateFrom(*folder);
    old.name = "заметки";  // only new folders
    EXPECT_FALSE(ApplyNotesFolderRule(old));
    // The pin's hot spot is fixed at 0, 1 whatever is asked for, here 0.5, 0.5, while another icon
    // keeps the one requested.
    EXPECT_EQ(IconWithHotSpot("icons/defpin.png", 0.5, 0.5),
              (IconValues{"icons/defpin.png", 0, 1}));
    EXPECT_EQ(IconWithHotSpot("cup.png", 0.5, 0.5), (IconValues{"cup.png", 0.5, 0.5}));
    // Ё and Ї lie outside the contiguous А to Я range, so they need handling of their own; Latin
    // letters are lowered too.
    EXPECT_EQ(LowerCase("ЁЛКА Zebra Ї"), "ёлка zebra ї");
}

TEST_F(proxy_fixture, apply_to_nested_restyles_only_direct_children) {
    auto* sub = add<TUIFolder>(folder, &doc, "sub");
    auto* deep = add<TUILine>(sub, &doc, "deep");
    auto* line = add<TUILine>(folder, &doc, "line");
    TUIProxy p = TUIProxy::CreateFrom(*folder);
    p.line_color = 0x00AA00;
    p.fill_type = 2;
    // Makes Apply write the style to the folder's children as well as to the folder.
    p.apply_to_nested = true;
    p.Apply(doc, folder, nullptr);
    EXPECT_EQ(line->line_color, 0x00AA00u);
    EXPECT_EQ(poly->line_color, 0x00AA00u);
    EXPECT_EQ(poly->fill_type, 2);
    // A subfolder is restyled as a child but doesn't pass the style on to its own children.
    EXPECT_EQ(sub->line_color, 0x00AA00u);
    EXPECT_EQ(deep->line_color, kDefaultLineColor);  // not a direct child
}

TEST(color_selector, auto_forty_colours_and_more) {
    ASSERT_EQ(SelectorColors().size(), 40u);
    // Entry 0 is the auto colour, entries 1 to 40 are the listed colours and entry 41 opens the
    // dialog.
    EXPECT_EQ(ColorSelector::EntryText(0), "Авто");
    EXPECT_EQ(ColorSelector::EntryText(41), "Другие цвета...");
    // The constructor's argument is the auto colour, so setting 0x000000 later selects entry 0.
    ColorSelector s(0x000000);
    s.SetColor(0x0000FF);  // red, one of the 40
    EXPECT_GT(s.selected(), 0);
    // Entry numbers run one ahead of the colour list because of the auto entry: entry 5 is colour
    // 4.
    EXPECT_EQ(SelectorColors()[static_cast<std::size_t>(s.selected() - 1)], 0x0000FFu);
    s.SetColor(0x000000);
    EXPECT_EQ(s.selected(), 0);  // the auto colour
    s.SetColor(0x123456);
    EXPECT_EQ(s.selected(), -1);  // a colour of its own
    // "Другие цвета..." starts the dialog from the current colour.
    std::uint32_t started = 0;
    // The callback stands in for the colour dialog: it receives the current colour and returns the
    // chosen one, or an empty optional when cancelled.
    EXPECT_TRUE(s.Choose(41, [&](std::uint32_t from) {
        started = from;
        return std::optional<std::uint32_t>(0x654321);
    }));
    EXPECT_EQ(started, 0x123456u);
    EXPECT_EQ(s.color(), 0x654321u);
    // Cancelled: nothing changes.
    EXPECT_TRUE(s.Choose(41, [](std::uint32_t) { return std::optional<std::uint32_t>(); }));
    // Choose returned true even though the dialog was cancelled: the result says that the entry
    // exists, not that the colour changed.
    EXPECT_EQ(s.color(), 0x654321u);
    // A listed colour needs no dialog, so the callback may be null here.
    EXPECT_TRUE(s.Choose(5, nullptr));
    EXPECT_EQ(s.color(), SelectorColors()[4]);
    EXPECT_TRUE(s.Choose(0, nullptr));
    EXPECT_EQ(s.color(), 0u);
    // Valid entries end at 41; an index past either end is refused with false.
    EXPECT_FALSE(s.Choose(42, nullptr));
    EXPECT_FALSE(s.Choose(-1, nullptr));
}

}  // namespace
