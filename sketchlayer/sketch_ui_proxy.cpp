/*
 * Carries an object's properties between the layer document and an editable copy, and holds the
 * rules for new names, point counts, icons and colour choices. A copy starts from a parent
 * folder's style (CreateNew) or from an existing object (CreateFrom), and Apply writes it into
 * that object or into a new one made under the parent. Both directions branch on the kind before
 * casting, so the copy's kind has to match the object's real type. ColorSelector is independent of
 * the copy and keeps a colour and its list entry in step.
 */
#include "sketchlayer/sketch_ui_proxy.h"

#include <memory>

#include "util/utf8.h"

namespace sketch {

namespace {

bool is_folder(UIKind k) {
    return k == UIKind::Folder || k == UIKind::Group;
}

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Red goes in the low byte, the Windows COLORREF order: rgb(0x99, 0x33, 0x00) gives 0x003399.
    return r | (g << 8) | (b << 16);
}

// The style a folder passes on to its direct children ("Применить ко всем
// вложенным").
void restyle_child(const TUIFolder& f, TUIObject& c) {
    // Folders and groups take the whole style, points only label and icon, lines only label and
    // line, polygons also the fill. There is no recursion, so the contents of a nested folder keep
    // their look. The label is copied by font, size and colour rather than as a whole.
    switch (c.kind) {
        case UIKind::Folder:
        case UIKind::Group: {
            auto& d = static_cast<TUIFolder&>(c);
            d.show_always = f.show_always;
            d.show_type = f.show_type;
            d.label.font = f.label.font;
            d.label.size = f.label.size;
            d.label.color = f.label.color;
            d.icon = f.icon;
            d.line_width = f.line_width;
            d.line_color = f.line_color;
            d.fill_color = f.fill_color;
            d.fill_type = f.fill_type;
            break;
        }
        case UIKind::Point: {
            auto& p = static_cast<TUIPoint&>(c);
            p.label.font = f.label.font;
            p.label.size = f.label.size;
            p.label.color = f.label.color;
            p.icon = f.icon;
            p.icon_shared = true;
            break;
        }
        case UIKind::Line:
        case UIKind::Polygon: {
            // A polygon is a line with a fill, so both kinds share this branch and the polygon
            // adds its fill below.
            auto& l = static_cast<TUILine&>(c);
            l.label.font = f.label.font;
            l.label.size = f.label.size;
            l.label.color = f.label.color;
            l.line_width = f.line_width;
            l.line_color = f.line_color;
            if (c.kind == UIKind::Polygon) {
                auto& p = static_cast<TUIPolygon&>(c);
                p.fill_color = f.fill_color;
                p.fill_type = f.fill_type;
            }
            break;
        }
    }
}

}  // namespace

// Only the copy is filled here; the document gets no object until Apply. The name is left unset by
// this method, and the map centre is used for points alone: other kinds ignore it.
TUIProxy TUIProxy::CreateNew(UIKind kind, const TUIFolder& parent,
                             std::optional<GeoPoint> map_centre) {
    TUIProxy p;
    p.kind = kind;
    p.is_new = true;
    p.open = parent.open;
    p.hide_nested = parent.hide_nested;
    p.show_always = parent.show_always;
    p.show_type = parent.show_type;
    p.label.font = parent.label.font;
    p.label.size = parent.label.size;
    p.label.color = parent.label.color;
    p.icon = parent.icon;
    p.line_width = parent.line_width;
    p.line_color = parent.line_color;
    p.fill_color = parent.fill_color;
    p.fill_type = parent.fill_type;
    if (kind == UIKind::Point && map_centre) {
        // The centre is stored twice, as the single shape point and as longitude and latitude, so
        // both descriptions of the place agree from the start.
        p.points.assign(1, *map_centre);
        p.longitude = map_centre->lon;
        p.latitude = map_centre->lat;
    }
    return p;
}

TUIProxy TUIProxy::CreateFrom(TUIObject& o) {
    TUIProxy p;
    p.kind = o.kind;
    p.is_new = false;
    p.tree_picture_file = o.tree_picture_file;
    p.tree_image_index = o.tree_image_index;
    p.name = o.name;
    p.description = o.description;
    p.visible = o.GetVisible();
    p.special = o.special;
    // Folders and groups return from inside this block, because they are not map objects and the
    // cast after it would be invalid for them.
    if (is_folder(o.kind)) {
        auto& f = static_cast<TUIFolder&>(o);
        p.open = f.open;
        p.hide_nested = f.hide_nested;
        p.show_always = f.show_always;
        p.show_type = f.show_type;
        p.label = f.label;
        p.icon = f.icon;
        p.line_width = f.line_width;
        p.line_color = f.line_color;
        p.fill_color = f.fill_color;
        p.fill_type = f.fill_type;
        if (o.kind == UIKind::Group) {
            auto& g = static_cast<TUIGroup&>(o);
            p.source = g.source;
            p.move_to_objects = g.move_to_objects;
            p.update_type = g.update_type;
            p.period_ms = g.period_ms;
        }
        return p;
    }
    auto& m = static_cast<TUIMapObject&>(o);
    p.address_mode = m.address_mode;
    p.latitude = m.latitude;
    p.longitude = m.longitude;
    // Slot 0 of the address is not copied: Apply derives it again from the city.
    p.city = m.address[1];
    p.street = m.address[2];
    p.house = m.address[3];
    p.points = m.points;
    // This changes the object itself, not the copy, so o cannot be const. Apply raises the flag
    // again when address mode is on and the city, street or house differs.
    m.address_pending = false;
    p.label = m.label;
    if (o.kind == UIKind::Point) {
        p.icon = static_cast<TUIPoint&>(o).icon;
    } else {
        auto& l = static_cast<TUILine&>(o);
        p.line_width = l.line_width;
        p.line_color = l.line_color;
        if (o.kind == UIKind::Polygon) {
            auto& poly = static_cast<TUIPolygon&>(o);
            p.fill_color = poly.fill_color;
            p.fill_type = poly.fill_type;
        }
    }
    return p;
}

// Null means nothing was written: either a new object had no parent, or the existing object is of
// another kind. Otherwise the result is the object written to, and a new one belongs to its
// parent.
TUIObject* TUIProxy::Apply(TUIDocument& document, TUIObject* o, TUIFolder* parent) const {
    if (!o) {
        if (!parent) return nullptr;
        std::unique_ptr<TUIObject> made;
        switch (kind) {
            case UIKind::Folder:
                made = std::make_unique<TUIFolder>(parent, &document);
                break;
            case UIKind::Group:
                made = std::make_unique<TUIGroup>(parent, &document);
                break;
            case UIKind::Point:
                made = std::make_unique<TUIPoint>(parent, &document);
                break;
            case UIKind::Line:
                made = std::make_unique<TUILine>(parent, &document);
                break;
            case UIKind::Polygon:
                made = std::make_unique<TUIPolygon>(parent, &document);
                break;
        }
        // The raw pointer is taken before the move, which leaves made empty; the object itself
        // stays at the same address.
        o = made.get();
        parent->AddChild(std::move(made));
    } else if (o->kind != kind) {
        // Checked before the first write, since the casts below trust the copy's kind.
        return nullptr;
    }
    o->tree_picture_file = tree_picture_file;
    o->tree_image_index = tree_image_index;
    o->name = name;
    o->description = description;
    o->special = special;
    if (is_folder(kind)) {
        auto& f = static_cast<TUIFolder&>(*o);
        f.open = open;
        f.hide_nested = hide_nested;
        f.show_always = show_always;
        f.show_type = show_type;
        f.label = label;
        f.icon = icon;
        f.line_width = line_width;
        f.line_color = line_color;
        f.fill_color = fill_color;
        f.fill_type = fill_type;
        if (kind == UIKind::Group) {
            auto& g = static_cast<TUIGroup&>(*o);
            g.source = source;
            g.move_to_objects = move_to_objects;
            g.update_type = update_type;
            g.period_ms = period_ms;
            g.just_reloaded = false;  // the next attach refreshes it once
        }
        // Runs after the folder's own fields are written, so the children receive the new style
        // and not the previous one.
        if (apply_to_nested)
            for (auto& c : f.children) restyle_child(f, *c);
        // A folder is shown while any of its objects is: its own flag
        // alone would be overruled by its children.
        if (f.children.empty()) f.SetVisible(visible);
        return o;
    }
    o->SetVisible(visible);
    auto& m = static_cast<TUIMapObject&>(*o);
    m.address_mode = address_mode;
    m.latitude = latitude;
    m.longitude = longitude;
    // The comparison has to come before the address is overwritten below. With address mode on,
    // changing house 5 to 7 raises the flag; an unchanged address leaves it as it was.
    if (address_mode && (m.address[1] != city || m.address[2] != street || m.address[3] != house))
        m.address_pending = true;
    m.address[1] = city;
    m.address[2] = street;
    m.address[3] = house;
    // The first slot follows from an exact match on the city, whatever it held before.
    m.address[0] = city == "Одесса" ? "Украина" : "Россия";
    m.points = points;
    m.label = label;
    if (kind == UIKind::Point) {
        auto& p = static_cast<TUIPoint&>(*o);
        p.icon = icon;
        // Only the file names are compared, so a point with the folder's picture but another hot
        // spot still counts as sharing it.
        p.icon_shared = p.parent && p.parent->icon.file == icon.file;
    } else {
        auto& l = static_cast<TUILine&>(*o);
        // A width of 0 or less is stored as 1.
        l.line_width = line_width < 1 ? 1 : line_width;
        l.line_color = line_color;
        if (kind == UIKind::Polygon) {
            auto& poly = static_cast<TUIPolygon&>(*o);
            poly.fill_color = fill_color;
            poly.fill_type = fill_type;
        }
    }
    return o;
}

std::string PropertiesCaption(UIKind kind) {
    switch (kind) {
        case UIKind::Folder:
            return "Свойства каталога";
        case UIKind::Group:
            return "Свойства обновляемой группы";
        case UIKind::Point:
            return "Свойства точечного объекта";
        case UIKind::Line:
            return "Свойства линии";
        case UIKind::Polygon:
            return "Свойства многоугольника";
    }
    return {};
}

std::string DefaultObjectName(UIKind kind, const TUIFolder& parent) {
    switch (kind) {
        case UIKind::Folder:
            return "Новый каталог";
        case UIKind::Group:
            return "Новая группа";
        case UIKind::Point:
            // The number comes from the parent's count and not from the names in use: a count of 4
            // gives "Новая заметка 5", which may repeat a name if earlier notes were removed.
            if (parent.special) return "Новая заметка " + std::to_string(parent.GetCount() + 1);
            return "Новая точка";
        case UIKind::Line:
            return "Новая линия";
        case UIKind::Polygon:
            return "Новый многоугольник";
    }
    return {};
}

// An empty result means the shape has enough points; otherwise it holds the message to show. One
// point fails for a line and two pass. Folders and groups pass with any number, as no test names
// them.
std::optional<std::string> CheckShapePoints(UIKind kind, std::size_t points) {
    if (kind == UIKind::Point && points < 1) return std::string("Координаты объекта не заданы");
    if (kind == UIKind::Line && points < 2)
        return std::string("Линия должна содержать не менее двух точек");
    if (kind == UIKind::Polygon && points < 3)
        return std::string("Многоугольник должен содержать не менее трех точек");
    return std::nullopt;
}

// Works on UTF-16 units and covers ASCII and the Cyrillic capitals only; other characters stay as
// they are. "З" (0x417) becomes 0x437 and "Ё" (0x401) becomes 0x451, hence the two different
// offsets.
std::string LowerCase(const std::string& text) {
    std::u16string s = unicore::from_utf8(text);
    for (char16_t& c : s) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        else if (c >= 0x410 && c <= 0x42F)
            c = static_cast<char16_t>(c + 0x20);  // А..Я
        else if (c >= 0x400 && c <= 0x40F)
            c = static_cast<char16_t>(c + 0x50);  // Ѐ..Џ, Ё
    }
    return unicore::to_utf8(s);
}

// Matches the word anywhere in the name and in any case, so "Мои Заметки" counts. Existing folders
// are left alone, so renaming one does not turn it into a notes folder. It changes only the copy
// and therefore has to run before Apply.
bool ApplyNotesFolderRule(TUIProxy& proxy) {
    if (!proxy.is_new || proxy.kind != UIKind::Folder) return false;
    if (LowerCase(proxy.name).find("заметки") == std::string::npos) return false;
    proxy.special = true;
    proxy.tree_image_index = kNotesFolderImageIndex;
    proxy.icon = IconValues{kNoteIconFile, 0.5, 1.0};
    return true;
}

IconValues IconWithHotSpot(const std::string& file, double hot_x, double hot_y) {
    // The pin picture has a fixed hot spot, and the one passed in is ignored for it. The search
    // accepts the pin's file name with a path in front.
    if (file.find(kPinIconFile) != std::string::npos) return IconValues{file, 0.0, 1.0};
    return IconValues{file, hot_x, hot_y};
}

// ---- colour selectors ---------------------------------------------------------------

const std::vector<std::uint32_t>& SelectorColors() {
    // The order is part of the contract: list entry n shows colour n - 1, so entry 1 is black and
    // entry 40 is white. Adding or removing a colour also means changing the limit of 40 in
    // ColorSelector::Choose.
    static const std::vector<std::uint32_t> colors = {
        rgb(0x00, 0x00, 0x00), rgb(0x99, 0x33, 0x00), rgb(0x33, 0x33, 0x00), rgb(0x00, 0x33, 0x00),
        rgb(0x00, 0x33, 0x66), rgb(0x00, 0x00, 0x80), rgb(0x33, 0x33, 0x99), rgb(0x33, 0x33, 0x33),
        rgb(0x80, 0x00, 0x00), rgb(0xFF, 0x66, 0x00), rgb(0x80, 0x80, 0x00), rgb(0x00, 0x80, 0x00),
        rgb(0x00, 0x80, 0x80), rgb(0x00, 0x00, 0xFF), rgb(0x66, 0x66, 0x99), rgb(0x80, 0x80, 0x80),
        rgb(0xFF, 0x00, 0x00), rgb(0xFF, 0x99, 0x00), rgb(0x99, 0xCC, 0x00), rgb(0x33, 0x99, 0x66),
        rgb(0x33, 0xCC, 0xCC), rgb(0x33, 0x66, 0xFF), rgb(0x80, 0x00, 0x80), rgb(0x99, 0x99, 0x99),
        rgb(0xFF, 0x00, 0xFF), rgb(0xFF, 0xCC, 0x00), rgb(0xFF, 0xFF, 0x00), rgb(0x00, 0xFF, 0x00),
        rgb(0x00, 0xFF, 0xFF), rgb(0x00, 0xCC, 0xFF), rgb(0x99, 0x33, 0x66), rgb(0xC0, 0xC0, 0xC0),
        rgb(0xFF, 0x99, 0xCC), rgb(0xFF, 0xCC, 0x99), rgb(0xFF, 0xFF, 0x99), rgb(0xCC, 0xFF, 0xCC),
        rgb(0xCC, 0xFF, 0xFF), rgb(0x99, 0xCC, 0xFF), rgb(0xCC, 0x99, 0xFF), rgb(0xFF, 0xFF, 0xFF),
    };
    return colors;
}

void ColorSelector::SetColor(std::uint32_t color) {
    // The top byte is dropped so that only the three colour bytes take part in the comparisons:
    // 0xFF003399 becomes 0x003399, found at index 1 and selected as entry 2 unless it is the
    // automatic colour.
    color_ = color & 0xFFFFFF;
    // The automatic colour is tested first, so a colour that is both automatic and in the list
    // selects entry 0.
    if (color_ == auto_color_) {
        selected_ = 0;
        return;
    }
    const auto& c = SelectorColors();
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] == color_) {
            selected_ = static_cast<int>(i) + 1;
            return;
        }
    // -1 marks a colour that no list entry shows; the colour itself is still kept.
    selected_ = -1;
}

// Entry 0 is the automatic colour, 1 to 40 are the list, and a higher valid entry opens the colour
// dialog. False means only that the entry is out of range.
bool ColorSelector::Choose(
    int entry, const std::function<std::optional<std::uint32_t>(std::uint32_t)>& color_dialog) {
    if (entry < 0 || entry >= kColorEntries) return false;
    if (entry == 0) {
        color_ = auto_color_;
        selected_ = 0;
    } else if (entry <= 40) {
        color_ = SelectorColors()[static_cast<std::size_t>(entry - 1)];
        // The clicked entry stays selected even if its colour equals the automatic one, where
        // SetColor would pick entry 0.
        selected_ = entry;
    } else {
        // The dialog starts from the current colour. If it is cancelled, or no dialog was given,
        // colour and selection stay unchanged and the result is still true.
        std::optional<std::uint32_t> chosen = color_dialog ? color_dialog(color_) : std::nullopt;
        // Going through SetColor selects the matching entry when the dialog returns a colour from
        // the list.
        if (chosen) SetColor(*chosen);
    }
    return true;
}

// Only the first and last entries have a text; the colours between them give an empty string.
std::string ColorSelector::EntryText(int entry) {
    if (entry == 0) return kAutoColorText;
    if (entry == kColorEntries - 1) return kMoreColorsText;
    return {};
}

}  // namespace sketch
