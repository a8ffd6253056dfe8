/*
 * Keeps the tree of map layers and objects and converts it to and from the KML tree. Loading walks
 * the features with CreateChildrenFromKML; folders, points, lines and polygons start from their
 * parent's values and let their resolved style override them, so a parent must be read before its
 * children. Saving clears the old style ids, begins a new document in the parser, writes the
 * styles with parents first, and then the features that refer to them by id. The document holds
 * the parser, the style counter and split_index, which parts the brand layers at the front of its
 * children from the user layers behind them.
 */
#include "sketchlayer/layer_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace sketch {

namespace {

// Four style maps in a row that end in a Style still resolve; a fifth gives nothing. The bound
// also ends maps that point at each other.
constexpr int kMaxStyleMapHops = 4;

// Accepts a whole decimal integer with blanks or tabs around it: " 12 " gives 12, while "12px",
// "+5" and a number too large for int are refused. After false, v may still have been written
// ("12px" leaves 12), so read it only after true.
bool strict_int(std::string_view s, int& v) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The tree holds colours without alpha; they are written fully opaque.
std::string kml_colour(std::uint32_t c) { return ColorToKMLColor((c & 0xFFFFFF) | 0xFF000000u); }

TKMLDocument* document_of(TKMLObject* o) {
    // The search begins with the object itself, so a document is its own document.
    for (; o; o = o->parent)
        if (auto* d = dynamic_cast<TKMLDocument*>(o)) return d;
    return nullptr;
}

TKMLStyle* follow_selector(TKMLObject* o, TKMLDocument* doc, int hops) {
    if (!o || hops > kMaxStyleMapHops) return nullptr;
    if (auto* s = dynamic_cast<TKMLStyle*>(o)) return s;
    if (auto* m = dynamic_cast<TKMLStyleMap*>(o)) {
        const TKMLStyleMapPair* p = m->normal_pair();
        if (!p) return nullptr;
        // A map is followed through the style address of its normal pair, which may name another
        // map.
        return follow_selector(KMLFindStyle(p->styleUrl, doc), doc, hops + 1);
    }
    return nullptr;
}

void read_poly_fill(TKMLPolyStyle* ps, int& fill_type, std::uint32_t& fill_color) {
    if (!ps) return;
    // Fill with outline is type 1, outline alone 0 and fill alone 2. When both are off none of the
    // cases applies, and the type the caller passed in, normally the parent's, stays.
    bool fill = KMLBoolToBool(ps->text("fill"), true);
    bool outline = KMLBoolToBool(ps->text("outline"), true);
    if (fill && outline) fill_type = 1;
    else if (outline) fill_type = 0;
    else if (fill) fill_type = 2;
    if (!ps->text("color").empty()) fill_color = KMLStrToColor(ps->text("color")) & 0xFFFFFF;
}

void write_poly_fill(TKMLStyle* s, int fill_type, std::uint32_t fill_color) {
    TKMLPolyStyle* ps = s->GetPolyStyle();
    ps->text("color") = kml_colour(fill_color);
    // The inverse of read_poly_fill: type 0 writes fill 0 and outline 1, type 1 writes 1 and 1,
    // type 2 writes 1 and 0.
    ps->text("fill") = fill_type != 0 ? "1" : "0";
    ps->text("outline") = fill_type != 2 ? "1" : "0";
}

void write_line(TKMLStyle* s, std::uint32_t color, int width) {
    TKMLLineStyle* ls = s->GetLineStyle();
    ls->text("color") = kml_colour(color);
    ls->text("width") = std::to_string(std::max(1, width));
}

void read_line(TKMLStyle* s, std::uint32_t& color, int& width) {
    // Without a LineStyle both values stay as the caller set them, which is how a parent's line is
    // inherited; an empty width or colour inside one is inherited in the same way.
    if (!s || !s->line_style()) return;
    TKMLLineStyle* ls = s->line_style();
    if (!ls->text("width").empty()) width = KMLStrToWidth(ls->text("width"));
    if (!ls->text("color").empty()) color = KMLStrToColor(ls->text("color")) & 0xFFFFFF;
    if (width < 1) width = 1;
}

void write_label_style(TKMLStyle* s, const LabelValues& l) {
    TKMLLabelStyle* ls = s->GetLabelStyle();
    ls->text("color") = kml_colour(l.color);
    // Size 10 is scale 1, so size 12 is written as 1.2 and read back as 12.
    ls->text("scale") = FloatToKMLStr(l.size / 10.0);
    ls->text("face") = l.font;
    ls->text("visible") = BoolToKMLBool(!l.hidden);
}

void read_label_style(TKMLStyle* s, LabelValues& l) {
    if (!s || !s->label_style()) return;
    TKMLLabelStyle* ls = s->label_style();
    if (!ls->text("color").empty()) l.color = KMLStrToColor(ls->text("color")) & 0xFFFFFF;
    // An empty scale is the KML default 1 (size 10).
    double scale = ls->text("scale").empty() ? 1.0 : KMLStrToFloat(ls->text("scale"));
    // Halves go to the even number: scale 1.25 gives 12.5 and so size 12. The result is held
    // between 1 and 720, so scale 0 gives size 1 and scale 100 gives 720.
    long long size = round_half_even(scale * 10);
    l.size = int(std::clamp(size, 1ll, 720ll));
    // Where a LabelStyle is present, an empty face means Arial, not the parent's font, just as an
    // empty scale means size 10. Colour and visibility do keep the inherited value when empty.
    l.font = ls->text("face").empty() ? "Arial" : ls->text("face");
    if (!ls->text("visible").empty()) l.hidden = !KMLBoolToBool(ls->text("visible"));
}

void write_icon_style(TKMLStyle* s, TKMLParser& parser, const IconValues& icon) {
    // For a KMZ this call also copies the picture into the archive's work folder. Without a
    // reference no IconStyle is written at all.
    std::string href = parser.ExportResource(icon.file);
    if (href.empty()) return;
    TKMLIconStyle* is = s->GetIconStyle();
    is->text("scale") = "1.0";
    is->GetIcon()->text("href") = href;
    is->hotSpot.x = FloatToKMLStr(icon.hot_x);
    is->hotSpot.y = FloatToKMLStr(icon.hot_y);
    // Hot spots are kept as fractions of the picture, so that form is written whatever units were
    // read.
    is->hotSpot.xunits = "fraction";
    is->hotSpot.yunits = "fraction";
}

// The icon of an IconStyle imported into the resource folder; false when the
// style names none or it cannot be fetched.
bool read_icon_style(TKMLStyle* s, TKMLParser& parser, IconValues& icon, const std::string& skip_name) {
    if (!s || !s->icon_style() || !s->icon_style()->icon()) return false;
    const std::string& href = s->icon_style()->icon()->text("href");
    if (href.empty()) return false;
    // skip_name is the icon file of the parent. A reference to that same file name is not imported
    // again, and false lets the caller stay with the parent's icon.
    if (!skip_name.empty() && KMLFileNameOf(href) == skip_name) return false;
    std::string local = parser.ImportResource(href);
    const SourceKind kind = ClassifySource(href);
    if (local.empty() && kind == SourceKind::Web) {
        // A web icon that could not be fetched now keeps its address, so that
        // it is fetched later and written back as it was.
        icon.file = href;
        icon.hot_x = 0.5;
        icon.hot_y = 1.0;
        const TKMLVec2& h = s->icon_style()->hotSpot;
        // Just fractions can be taken over here, since pixel units need the size of a picture that
        // has not been loaded.
        if (!h.x.empty() && xml_name_equal(h.xunits, "fraction")) icon.hot_x = KMLStrToFloat(h.x);
        if (!h.y.empty() && xml_name_equal(h.yunits, "fraction")) icon.hot_y = KMLStrToFloat(h.y);
        return true;
    }
    // A picture that is not there counts as one that fails to load.
    if (local.empty() || !file_exists(local)) return false;
    // An absolute reference keeps its full path; others are kept as a bare file name, which
    // ExportResource later turns back into a reference.
    icon.file = kind == SourceKind::Absolute ? local : KMLFileNameOf(local);
    const TKMLVec2& h = s->icon_style()->hotSpot;
    int w = 0, ht = 0;
    bool sized = picture_size(local, w, ht);
    // Turns one hot spot coordinate into a fraction. In a picture 32 pixels wide, 16 "pixels" give
    // 0.5 and 8 "insetPixels", counted from the far edge, give 1 - 0.25 = 0.75. Other units are
    // taken as a fraction already.
    auto coord = [&](const std::string& v, const std::string& units, int extent, double def) {
        if (v.empty()) return def;
        double x = KMLStrToFloat(v);
        // Pixels need the picture's size; without it the default stands.
        if (xml_name_equal(units, "pixels")) return sized && extent > 0 ? x / extent : def;
        if (xml_name_equal(units, "insetPixels")) return sized && extent > 0 ? 1.0 - x / extent : def;
        return x;
    };
    icon.hot_x = coord(h.x, h.xunits, w, 0.5);
    icon.hot_y = coord(h.y, h.yunits, ht, 1.0);
    return true;
}

std::vector<GeoPoint> read_points(TKMLCoordinates* c, bool ring) {
    std::vector<GeoPoint> out;
    if (!c) return out;
    out.reserve(c->Tuples().size());
    for (const auto& t : c->Tuples()) {
        double lon, lat;
        // A tuple without two numbers adds no point.
        if (!KMLTryStrToFloat(t.longitude, lon) || !KMLTryStrToFloat(t.latitude, lat)) continue;
        out.push_back({lon, lat});
    }
    // Rings are held without their closing point: A B C A becomes A B C. The comparison is exact,
    // so an end point that differs in the last digit stays as a point of its own.
    if (ring && out.size() >= 2 && out.front().lon == out.back().lon && out.front().lat == out.back().lat)
        out.pop_back();
    return out;
}

void write_points(TKMLPoint* g, const std::vector<GeoPoint>& points) {
    auto& t = g->NeedCoordinates()->Tuples();
    // Old tuples are replaced, not added to, and the height is written as "0".
    t.clear();
    t.reserve(points.size());
    for (const auto& p : points) t.push_back({FloatToKMLStr(p.lon), FloatToKMLStr(p.lat), "0"});
}

}  // namespace

// ---- objects ----

TUIObject::TUIObject(UIKind kind, TUIFolder* parent, TUIDocument* document)
    : kind(kind), parent(parent), document(document) {}

bool TUIObject::IsInsideGroup() const {
    // The walk begins with the object itself, so a group counts as inside a group.
    // CreateChildrenFromKML relies on that for the direct children of a group.
    for (const TUIObject* o = this; o; o = o->parent)
        if (o->kind == UIKind::Group) return true;
    return false;
}

TKMLStyle* TUIObject::resolve_style(TKMLFeature* feature) const {
    if (!feature) return nullptr;
    TKMLDocument* doc = document_of(feature);
    // The referenced style is tried first. If the address leads to no Style, the inline styles are
    // tried in order and the first one that resolves is used.
    if (!feature->styleUrl.empty()) {
        if (TKMLStyle* s = follow_selector(KMLFindStyle(feature->styleUrl, doc), doc, 0)) return s;
    }
    // A feature's own inline Style counts where no styleUrl names one.
    for (auto& s : feature->styles)
        if (TKMLStyle* st = follow_selector(s.get(), doc, 0)) return st;
    return nullptr;
}

void TUIObject::read_list_style(TKMLStyle* style) {
    if (!style || !style->list_style()) return;
    TKMLListStyle* ls = style->list_style();
    const std::string& href = ls->tail.find("href") ? *ls->tail.find("href") : std::string();
    if (!href.empty()) {
        std::string name = KMLFileNameOf(href);
        // A picture with the parent's file name is taken over from the parent without another
        // import.
        if (parent && !name.empty() && name == parent->tree_picture_file) {
            tree_picture_file = parent->tree_picture_file;
            // An index of -1 marks an object shown with its own picture; new_style writes the
            // picture's reference when the index lies outside 0 to 6.
            tree_image_index = -1;
        } else if (document) {
            std::string local = document->parser().ImportResource(href);
            if (!local.empty()) {
                tree_picture_file = KMLFileNameOf(local);
                tree_image_index = -1;
            }
        }
    }
    int index;
    // This comes after the picture, so a valid defIndex overrides it. A number outside 0 to 6,
    // such as 9, falls back to the index of the object's kind; text that is no integer changes
    // nothing.
    if (strict_int(*ls->tail.find("defIndex"), index))
        tree_image_index = (index >= 0 && index <= 6) ? index : int(kind);
    const std::string& sp = *ls->tail.find("special");
    if (!sp.empty()) special = KMLBoolToBool(sp);
    // Set last, so that a special folder gets its own image whatever the style said before.
    if (special && (kind == UIKind::Folder)) tree_image_index = kNotesFolderImageIndex;
}

void TUIObject::LoadFromKML(TKMLGeometry*, TKMLFeature* feature) {
    // These values are reset before the early return, so loading the document itself or a null
    // feature still leaves defined ones.
    tree_image_index = int(kind);
    special = false;
    visible = true;
    if (this == static_cast<TUIObject*>(document) || !feature) return;
    name = feature->text("name");
    description = feature->description;
    int index;
    // The feature's id carries the image index that write_feature put there. It is read before the
    // list style, which may replace it.
    if (strict_int(feature->id, index) && index >= 0 && index <= 6) tree_image_index = index;
    read_list_style(resolve_style(feature));
}

// Adds a style to the document and keeps its id in written_style, where write_feature and the
// children's SaveStyleToKML look for it. The object needs a document, since that numbers the
// styles and holds the parser.
TKMLStyle* TUIObject::new_style(TKMLDocument* doc) {
    TKMLStyle* s = doc->AddDocStyle();
    s->id = document->NextStyleId(name);
    written_style = s->id;
    TKMLListStyle* ls = s->GetListStyle();
    if (special) *ls->tail.find("special") = "1";
    if ((tree_image_index < 0 || tree_image_index > 6) && !tree_picture_file.empty())
        *ls->tail.find("href") = document->parser().ExportResource(tree_picture_file);
    return s;
}

void TUIObject::SaveStyleToKML(TKMLDocument* doc) {
    // An object that differs in nothing from its parent shares the parent's style. This works only
    // if the parent was handled first. A parent outside the saved part has an empty written_style,
    // so the topmost saved object writes a style of its own.
    if (UsesParentStyle() && parent && !parent->written_style.empty()) {
        written_style = parent->written_style;
        return;
    }
    write_style_parts(new_style(doc));
}

void TUIObject::write_feature(TKMLFeature* f) {
    f->text("name") = name;
    f->description = description;
    f->text("visibility") = "1";
    // The id is the image index of a note or else the number of the kind, and LoadFromKML takes it
    // as the image index.
    f->id = std::to_string(tree_image_index == kNoteImageIndex ? kNoteImageIndex : int(kind));
    // The styles must have been saved before this, or the feature is written without a style
    // reference.
    if (!written_style.empty()) f->styleUrl = "#" + written_style;
}

// ---- folders ----

TUIFolder::TUIFolder(TUIFolder* parent, TUIDocument* document, UIKind kind)
    : TUIObject(kind, parent, document) {}

TUIFolder::~TUIFolder() = default;

int TUIFolder::MaxScale() const {
    if (show_always) return 0;
    // show_type runs from 0 to 3 and picks the largest scale at which the folder shows, 200000 for
    // 0 down to 1500 for 3. A result of 0 stands for no limit.
    static const int scales[4] = {200000, 30000, 6000, 1500};
    return scales[std::clamp(show_type, 0, 3)];
}

bool TUIFolder::GetVisible() {
    bool any = false;
    // The loop does not stop at the first visible child, because the call also refreshes the
    // stored flag of each nested folder. A folder without children comes out as not visible.
    for (auto& c : children)
        if (c->GetVisible()) any = true;
    visible = any;
    return visible;
}

void TUIFolder::AddChild(std::unique_ptr<TUIObject> child) {
    // The folder takes ownership and becomes the parent. The child goes to the end, so split_index
    // needs no change.
    child->parent = this;
    children.push_back(std::move(child));
}

bool TUIFolder::InsertChild(std::unique_ptr<TUIObject> child, TUIObject* before) {
    // The place must be a direct child of this folder. If it is not found, false is returned and
    // the object passed in is destroyed with the parameter.
    auto it = std::find_if(children.begin(), children.end(), [&](auto& c) { return c.get() == before; });
    if (it == children.end()) return false;
    child->parent = this;
    // Inserted among the root's brand layers, the object is one of them: the
    // split moves on, so the last brand layer does not become a user layer.
    std::size_t pos = std::size_t(it - children.begin());
    // With a split of 3, inserting at position 1 moves it to 4. Inserting at position 3 leaves it
    // at 3, so the object becomes the first user layer.
    if (auto* root = dynamic_cast<TUIDocument*>(this); root && root->split_index > 0 &&
                                                       pos < std::size_t(root->split_index))
        ++root->split_index;
    children.insert(it, std::move(child));
    return true;
}

// Hands the child back to the caller, who then owns it; dropping the result deletes the child with
// its whole subtree. Null means it was no direct child.
std::unique_ptr<TUIObject> TUIFolder::RemoveChild(TUIObject* child) {
    auto it = std::find_if(children.begin(), children.end(), [&](auto& c) { return c.get() == child; });
    if (it == children.end()) return nullptr;
    std::size_t pos = std::size_t(it - children.begin());
    std::unique_ptr<TUIObject> out = std::move(*it);
    children.erase(it);
    out->parent = nullptr;
    // The position was taken before the erase: with a split of 3, removing position 1 moves the
    // split to 2, while removing position 3 leaves it alone.
    if (auto* root = dynamic_cast<TUIDocument*>(this); root && root->split_index > 0 &&
                                                       pos < std::size_t(root->split_index))
        --root->split_index;
    return out;
}

void TUIFolder::read_folder_values(TKMLContainer* c, TKMLStyle* style) {
    // Everything is copied from the parent first, and the container and style then override single
    // values. The parent must therefore hold its final values by now.
    if (parent) {
        show_always = parent->show_always;
        show_type = parent->show_type;
        label = parent->label;
        line_color = parent->line_color;
        line_width = parent->line_width;
        fill_color = parent->fill_color;
        fill_type = parent->fill_type;
        icon = parent->icon;
    } else {
        // The root has no parent and goes back to fixed defaults. Its icon is not touched here, so
        // the one set in the constructor stays for the layers below to inherit.
        show_always = true;
        show_type = 0;
        label = LabelValues{};
        line_color = kDefaultLineColor;
        line_width = 1;
        fill_color = kDefaultFillColor;
        fill_type = 1;
    }
    if (!c) return;
    open = KMLBoolToBool(c->text("open"), false);
    int st = KMLStrToInt(c->text("showType"));
    // An empty, zero or negative showType means the folder shows at all scales. Values 1 to 4
    // become show_type 0 to 3, and larger ones are held at 3.
    if (c->text("showType").empty() || st < 1) {
        show_always = true;
    } else {
        show_always = false;
        show_type = std::clamp(st - 1, 0, 3);
    }
    if (style) {
        // A copy is filled and taken over on success alone, so a missing picture leaves the
        // inherited icon in place.
        IconValues got = icon;
        if (read_icon_style(style, document->parser(), got, {})) icon = got;
        read_line(style, line_color, line_width);
        read_poly_fill(style->poly_style(), fill_type, fill_color);
        read_label_style(style, label);
    }
}

void TUIFolder::ReadChildren(TKMLContainer* c) {
    if (!c) return;
    for (auto& f : c->features) CreateChildrenFromKML(this, f.get());
}

void TUIFolder::LoadFromKML(TKMLGeometry* g, TKMLFeature* feature) {
    TUIObject::LoadFromKML(g, feature);
    auto* c = dynamic_cast<TKMLContainer*>(feature);
    // The root takes no style from the file; its values remain the defaults that new layers
    // inherit.
    TKMLStyle* style = this == static_cast<TUIObject*>(document) ? nullptr : resolve_style(feature);
    read_folder_values(c, style);
    // A folder without a name gets a caption all the same.
    if (name.empty() && this != static_cast<TUIObject*>(document)) name = kNewFolderName;
    // Children come last because they copy this folder's values while they load.
    ReadChildren(c);
}

void TUIFolder::write_folder(TKMLFolder* f) {
    write_feature(f);
    f->text("open") = BoolToKMLBool(open);
    // The inverse of read_folder_values: "0" for a folder that always shows, else show_type plus
    // one, so 2 is written as "3".
    f->text("showType") = show_always ? "0" : std::to_string(std::clamp(show_type, 0, 3) + 1);
    for (auto& c : children) c->SaveToKML(f);
}

void TUIFolder::SaveToKML(TKMLContainer* container) { write_folder(container->AddFolder()); }

void TUIFolder::write_style_parts(TKMLStyle* s) {
    if (!icon.file.empty()) write_icon_style(s, document->parser(), icon);
    write_line(s, line_color, line_width);
    write_poly_fill(s, fill_type, fill_color);
    write_label_style(s, label);
}

void TUIFolder::SaveStyleToKML(TKMLDocument* doc) {
    // The folder's own style must be settled before the children's, since they may share it
    // through written_style.
    TUIObject::SaveStyleToKML(doc);
    for (auto& c : children) c->SaveStyleToKML(doc);
}

bool TUIFolder::UsesParentStyle() const {
    if (!parent) return false;
    // An empty tree_picture_file means no picture of its own and so no difference. The show
    // settings are not compared, because write_folder stores them in the folder and not in the
    // style.
    if (!tree_picture_file.empty() && tree_picture_file != parent->tree_picture_file) return false;
    if (special != parent->special) return false;
    return icon.file == parent->icon.file && line_color == parent->line_color &&
           line_width == parent->line_width && fill_type == parent->fill_type &&
           fill_color == parent->fill_color && label == parent->label;
}

// ---- groups ----

TUIGroup::TUIGroup(TUIFolder* parent, TUIDocument* document) : TUIFolder(parent, document, UIKind::Group) {
    // The document lists its groups by plain pointer; the destructor takes the entry out again, so
    // the list holds no deleted group.
    if (document) document->groups.push_back(this);
}

TUIGroup::~TUIGroup() {
    if (document) {
        auto& g = document->groups;
        g.erase(std::remove(g.begin(), g.end(), this), g.end());
    }
}

void TUIGroup::LoadFromKML(TKMLGeometry* g, TKMLFeature* feature) {
    // This reads the children as well. The reload settings follow, and they are first set to
    // defaults so that a folder without them leaves none from an earlier load.
    TUIFolder::LoadFromKML(g, feature);
    source.clear();
    move_to_objects = false;
    update_type = 1;
    period_ms = 0;
    auto* c = dynamic_cast<TKMLContainer*>(feature);
    if (!c || !c->refresh()) return;
    move_to_objects = KMLBoolToBool(c->refresh()->text("flyToView"), false);
    if (TKMLLink* l = c->refresh()->link()) {
        source = l->text("href");
        if (xml_name_equal(l->text("refreshMode"), "onInterval")) {
            // update_type 0 reloads at an interval; 1 stands for anything else and leaves the
            // period at 0.
            update_type = 0;
            // Whole seconds (halves to even), clamped to a day so the period
            // in milliseconds cannot overflow.
            double secs = KMLStrToFloat(l->text("refreshInterval"));
            // An interval of 2.5 seconds rounds to 2 and gives 2000 ms; a negative one gives 0.
            long long s = round_half_even(std::clamp(secs, 0.0, 86400.0));
            period_ms = s * 1000;
        }
    }
}

void TUIGroup::SaveToKML(TKMLContainer* container) {
    TKMLFolder* f = container->AddFolder();
    write_folder(f);
    // Written even for a group without a source, because the presence of this element is what
    // makes CreateChildrenFromKML build a group and not a plain folder.
    TKMLNetworkLink* r = f->GetRefresh();
    r->text("flyToView") = BoolToKMLBool(move_to_objects);
    // The link is left out when it would say nothing: no source and no interval.
    if (source.empty() && update_type == 1) return;
    TKMLLink* l = r->GetLink();
    l->text("href") = source;
    if (update_type == 0) {
        l->text("refreshMode") = "onInterval";
        l->text("refreshInterval") = FloatToKMLStr(double(period_ms) / 1000.0);
    }
}

void TUIGroup::ReloadChildren(TKMLDocument* d) {
    // The old children are deleted here, so pointers to them must be given up before the call. The
    // group's own name, style and settings are kept; just the features of the given document are
    // read.
    children.clear();
    just_reloaded = true;
    ReadChildren(d);
}

// ---- map objects ----

const LabelValues& TUIMapObject::parent_label() const {
    // Stands in for the parent's label when the object has no parent.
    static const LabelValues defaults;
    return parent ? parent->label : defaults;
}

void TUIMapObject::LoadFromKML(TKMLGeometry* geometry, TKMLFeature* feature) {
    TUIObject::LoadFromKML(geometry, feature);
    address_mode = false;
    // Parts 1, 2 and 3 must all be filled for an address. Part 0 may be empty, as write_map_object
    // fills it from the city.
    if (feature && !feature->address_parts[1].empty() && !feature->address_parts[2].empty() &&
        !feature->address_parts[3].empty()) {
        address_mode = true;
        for (int i = 0; i < 4; ++i) address[i] = feature->address_parts[i];
        address_pending = true;
    }
    TKMLGeometry* g = geometry;
    // CreateChildrenFromKML passes the one geometry meant for this object. Without it the
    // placemark's own geometry is used, and a MultiGeometry there would yield no points.
    if (!g)
        if (auto* p = dynamic_cast<TKMLPlaceMark*>(feature)) g = p->geometry();
    points.clear();
    // The more special types are tested before TKMLPoint, which also serves as the general type
    // for coordinates, as write_points shows. Polygons and rings lose their closing point, other
    // geometries keep all theirs.
    if (auto* poly = dynamic_cast<TKMLPolygon*>(g)) points = read_points(poly->GetCoordinates(), true);
    else if (auto* ring = dynamic_cast<TKMLLinearRing*>(g)) points = read_points(ring->GetCoordinates(), true);
    else if (auto* pt = dynamic_cast<TKMLPoint*>(g)) points = read_points(pt->GetCoordinates(), false);
    // Without points the former longitude and latitude stay.
    if (!points.empty()) {
        longitude = points.front().lon;
        latitude = points.front().lat;
    }
}

void TUIMapObject::write_map_object(TKMLPlaceMark* p) {
    write_feature(p);
    if (address_mode) {
        for (int i = 0; i < 4; ++i) p->address_parts[i] = address[i];
        // The country comes from the city.
        p->address_parts[0] = address[1] == "Одесса" ? "Украина" : "Россия";
    }
}

void TUIMapObject::read_label(TKMLStyle* style) {
    // The label is first set to the parent's, so a style without a label part means the parent's
    // label.
    label = parent_label();
    read_label_style(style, label);
}

void TUIMapObject::write_label(TKMLStyle* style) const { write_label_style(style, label); }

TUIPoint::TUIPoint(TUIFolder* parent, TUIDocument* document) : TUIMapObject(UIKind::Point, parent, document) {
    if (parent) icon = parent->icon;
}

void TUIPoint::LoadFromKML(TKMLGeometry* g, TKMLFeature* feature) {
    TUIMapObject::LoadFromKML(g, feature);
    TKMLStyle* style = resolve_style(feature);
    read_label(style);
    // The point starts out sharing the parent's icon and gets its own only if the style names
    // another file that can be used.
    icon_shared = true;
    icon = parent ? parent->icon : IconValues{"", 0.5, 1.0};
    if (!parent) icon.file.clear();
    IconValues own = icon;
    if (read_icon_style(style, document->parser(), own, parent ? parent->icon.file : std::string())) {
        // Compared again after the import, because the file name that comes out of it can differ
        // from the one in the reference and match the parent's after all.
        if (!parent || own.file != parent->icon.file) {
            icon = own;
            icon_shared = false;
        }
    }
}

void TUIPoint::SaveToKML(TKMLContainer* container) {
    TKMLPlaceMark* p = container->AddPlacemark();
    write_map_object(p);
    // A point without a list of points is written from its longitude and latitude; otherwise the
    // first point alone is written.
    write_points(p->CreatePoint(), points.empty() ? std::vector<GeoPoint>{{longitude, latitude}}
                                                  : std::vector<GeoPoint>{points.front()});
}

void TUIPoint::write_style_parts(TKMLStyle* s) {
    if (!icon.file.empty()) write_icon_style(s, document->parser(), icon);
    write_label(s);
}

bool TUIPoint::UsesParentStyle() const {
    if (!parent) return false;
    if (!tree_picture_file.empty() && tree_picture_file != parent->tree_picture_file) return false;
    // A point has neither line nor fill, so just its icon and label decide.
    return icon.file == parent->icon.file && label == parent->label;
}

TUILine::TUILine(TUIFolder* parent, TUIDocument* document, UIKind kind) : TUIMapObject(kind, parent, document) {}

void TUILine::LoadFromKML(TKMLGeometry* g, TKMLFeature* feature) {
    TUIMapObject::LoadFromKML(g, feature);
    TKMLStyle* style = resolve_style(feature);
    read_label(style);
    line_color = parent ? parent->line_color : kDefaultLineColor;
    line_width = parent ? parent->line_width : 1;
    read_line(style, line_color, line_width);
    // read_line corrects the width only where a LineStyle exists, so a width below 1 from the
    // parent is corrected here.
    if (line_width < 1) line_width = 1;
}

void TUILine::SaveToKML(TKMLContainer* container) {
    TKMLPlaceMark* p = container->AddPlacemark();
    write_map_object(p);
    write_points(p->CreateLineString(), points);
}

void TUILine::write_style_parts(TKMLStyle* s) {
    write_line(s, line_color, line_width);
    write_label(s);
}

bool TUILine::UsesParentStyle() const {
    if (!parent) return false;
    if (!tree_picture_file.empty() && tree_picture_file != parent->tree_picture_file) return false;
    // The width is compared as write_line would write it: a line of width 0 is written as 1 and
    // may share the style of a parent of width 1.
    return line_color == parent->line_color && std::max(1, line_width) == parent->line_width &&
           label == parent->label;
}

TUIPolygon::TUIPolygon(TUIFolder* parent, TUIDocument* document) : TUILine(parent, document, UIKind::Polygon) {}

void TUIPolygon::LoadFromKML(TKMLGeometry* g, TKMLFeature* feature) {
    TUILine::LoadFromKML(g, feature);
    fill_color = parent ? parent->fill_color : kDefaultFillColor;
    fill_type = parent ? parent->fill_type : 1;
    // TUILine has already read the line and the label from this style; the fill is what remains.
    // Without a style the parent's fill stays.
    if (TKMLStyle* style = resolve_style(feature)) read_poly_fill(style->poly_style(), fill_type, fill_color);
}

void TUIPolygon::SaveToKML(TKMLContainer* container) {
    TKMLPlaceMark* p = container->AddPlacemark();
    write_map_object(p);
    // The ring is closed when written (TKMLLinearRing does it).
    write_points(p->CreatePolygon()->GetOuterRing(), points);
}

void TUIPolygon::write_style_parts(TKMLStyle* s) {
    write_line(s, line_color, line_width);
    write_poly_fill(s, fill_type, fill_color);
    write_label(s);
}

bool TUIPolygon::UsesParentStyle() const {
    // The base check comes first and fails without a parent, so parent is not null in the rest of
    // the expression.
    return TUILine::UsesParentStyle() && fill_type == parent->fill_type && fill_color == parent->fill_color;
}

// Builds the objects for one feature below parent and returns how many were attached directly to
// it: one for a container, none for a feature without usable geometry, and possibly several for a
// placemark with a MultiGeometry.
int CreateChildrenFromKML(TUIFolder* parent, TKMLFeature* feature) {
    TUIDocument* doc = parent->document;
    auto attach = [&](std::unique_ptr<TUIObject> o, TKMLGeometry* g) {
        TUIObject* raw = o.get();
        // The parent takes ownership before loading, and the raw pointer stays valid because the
        // object itself does not move.
        parent->AddChild(std::move(o));
        raw->LoadFromKML(g, feature);
        return 1;
    };
    if (auto* c = dynamic_cast<TKMLContainer*>(feature)) {
        // Groups do not nest: a container with reload settings inside a group becomes a plain
        // folder.
        if (c->refresh() && !parent->IsInsideGroup()) return attach(std::make_unique<TUIGroup>(parent, doc), nullptr);
        return attach(std::make_unique<TUIFolder>(parent, doc), nullptr);
    }
    auto* p = dynamic_cast<TKMLPlaceMark*>(feature);
    if (!p || !p->geometry()) return 0;
    // Depth-first over nested MultiGeometry, with an explicit bound.
    int made = 0;
    std::vector<std::pair<TKMLGeometry*, int>> stack{{p->geometry(), 0}};
    std::vector<TKMLGeometry*> order;
    while (!stack.empty()) {
        auto [g, depth] = stack.back();
        stack.pop_back();
        if (auto* m = dynamic_cast<TKMLMultiGeometry*>(g)) {
            if (depth > 64) continue;
            // Children are pushed in reverse so that they are popped in document order: A, (B, C),
            // D comes out as A, B, C, D. Parts below a MultiGeometry nested deeper than 64 levels
            // are dropped.
            for (auto it = m->geometries.rbegin(); it != m->geometries.rend(); ++it)
                stack.push_back({it->get(), depth + 1});
            continue;
        }
        order.push_back(g);
    }
    // Each geometry becomes an object of its own, and all of them load name, style and address
    // from the same feature. Rings standing alone and models make no object. Lines are tested
    // before points, because a line string also converts to TKMLPoint.
    for (TKMLGeometry* g : order) {
        if (dynamic_cast<TKMLPolygon*>(g)) made += attach(std::make_unique<TUIPolygon>(parent, doc), g);
        else if (dynamic_cast<TKMLLinearRing*>(g) || dynamic_cast<TKMLModel*>(g)) continue;
        else if (dynamic_cast<TKMLLineString*>(g)) made += attach(std::make_unique<TUILine>(parent, doc), g);
        else if (dynamic_cast<TKMLPoint*>(g)) made += attach(std::make_unique<TUIPoint>(parent, doc), g);
    }
    return made;
}

// ---- the document ----

TUIDocument::TUIDocument(std::string map_name_) : TUIFolder(nullptr, this), map_name(std::move(map_name_)) {
    // The document is the root folder: it has no parent and is its own document, which is how
    // other methods recognise it. The values set here are what the top layers inherit.
    name = kRootLayerName;
    show_always = true;
    icon.file = "defpin.png";
    icon.hot_x = 0.5;
    icon.hot_y = 1.0;
}

// The children must go while groups still exists, because each TUIGroup destructor removes itself
// from that list. Left to the base class, this would happen after the list is destroyed.
TUIDocument::~TUIDocument() { children.clear(); }

std::string TUIDocument::NextStyleId(const std::string& object_name) {
    // The counter keeps ids apart when objects share a name. With the counter at 0, "Roads 1"
    // gives "s0_Style_Roads_1".
    std::string raw = std::to_string(style_counter++) + "_Style_" + object_name;
    // An XML id may not start with a digit, hence the leading letter. Bytes from 0x80 up are kept,
    // so UTF-8 names survive whole.
    std::string id = "s";
    for (unsigned char c : raw) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.' || c >= 0x80;
        id += ok ? char(c) : '_';
    }
    return id;
}

bool TUIDocument::load_layers(const std::string& path) {
    error_.clear();
    parser_.set_trusted(true);
    if (!parser_.Open(path) || !parser_.ReadRoot()) {
        error_ = parser_.error();
        return false;
    }
    // A file with a valid root but no Document adds nothing and still counts as loaded.
    if (TKMLDocument* d = parser_.root()->FirstDocument()) {
        // The root keeps its own name and description.
        std::string keep_name = name, keep_desc = description;
        TUIFolder::LoadFromKML(nullptr, d);
        name = keep_name;
        description = keep_desc;
        show_always = true;
    }
    return true;
}

bool TUIDocument::LoadBrandLayers(const std::string& path) { return load_layers(path); }

bool TUIDocument::LoadUserLayers(const std::string& path) {
    // The layers present now become the brand part, so this call belongs after LoadBrandLayers.
    // With 3 of them and 2 read from the file, the split is 3 and the new layers take positions 3
    // and 4.
    split_index = int(children.size());
    // Reading appends: the brand layers stay in front.
    std::vector<std::unique_ptr<TUIObject>> brand;
    brand.swap(children);
    bool ok = load_layers(path);
    // This runs after a failed load too, so the brand layers are always put back.
    for (auto& c : children) brand.push_back(std::move(c));
    children.swap(brand);
    return ok;
}

void TUIDocument::clear_written_styles(TUIObject* o) {
    // Ids left from an earlier save would make objects refer to styles that the new file does not
    // hold.
    o->written_style.clear();
    if (auto* f = dynamic_cast<TUIFolder*>(o))
        for (auto& c : f->children) clear_written_styles(c.get());
}

// Writes the top layers from position from up to but not including to. The root's own style is not
// written, so each top layer gets a style of its own.
bool TUIDocument::save_range(const std::string& path, std::size_t from, std::size_t to) {
    error_.clear();
    style_counter = 0;
    clear_written_styles(this);
    // Must precede the styles: they export pictures, and ExportResource depends on the KMZ choice
    // and the empty file list set here.
    parser_.NewDocument(path, XmlSaveForm::OwnUtf16);
    TKMLDocument* d = parser_.NeedRoot()->AddDocument();
    d->text("name") = map_name;
    d->mapName = map_name;
    to = std::min(to, children.size());
    // All styles are written before the first feature, since write_feature takes the id that this
    // pass leaves in written_style.
    for (std::size_t i = from; i < to; ++i) children[i]->SaveStyleToKML(d);
    for (std::size_t i = from; i < to; ++i) children[i]->SaveToKML(d);
    if (!parser_.Save(path)) {
        error_ = parser_.error();
        return false;
    }
    return true;
}

bool TUIDocument::SaveBrandLayers(const std::string& path) {
    // With a negative split_index the brand file gets no layers and the user file below gets them
    // all.
    return save_range(path, 0, split_index < 0 ? 0 : std::size_t(split_index));
}

bool TUIDocument::SaveUserLayers(const std::string& path) {
    return save_range(path, split_index < 0 ? 0 : std::size_t(split_index), children.size());
}

TUIFolder* TUIDocument::ImportFile(const std::string& path) {
    error_.clear();
    // A foreign file may not name pictures by absolute path.
    parser_.set_trusted(false);
    // Nothing has been added to the tree yet, so a failure here leaves it unchanged.
    if (!parser_.Open(path) || !parser_.ReadRoot()) {
        error_ = parser_.error();
        return nullptr;
    }
    TKMLRoot* root = parser_.root();
    auto folder = std::make_unique<TUIFolder>(this, this);
    TUIFolder* raw = folder.get();
    AddChild(std::move(folder));
    if (TKMLDocument* d = root->FirstDocument()) {
        raw->LoadFromKML(nullptr, d);
        if (d->text("name").empty()) {
            std::string title = last_component(path);
            std::size_t dot = title.find_last_of('.');
            // "roads.kml" gives "roads"; the test for a dot past position 0 keeps a name such as
            // ".kml" from becoming empty.
            if (dot != std::string::npos && dot > 0) title.resize(dot);
            raw->name = title.empty() ? kNewFolderName : title;
        }
    } else {
        // A file without a Document has no feature to load the folder from. It gets the base
        // defaults here and the root's values further down, and then the features standing
        // directly below the KML root are read into it.
        raw->TUIObject::LoadFromKML(nullptr, nullptr);
        raw->name = kNewFolderName;
        raw->description = raw->name;
        raw->tree_image_index = 0;
        raw->read_folder_values(nullptr, nullptr);
        raw->show_always = true;
        for (auto& o : root->objects)
            if (auto* f = dynamic_cast<TKMLFeature*>(o.get())) CreateChildrenFromKML(raw, f);
    }
    return raw;
}

bool TUIDocument::SaveSelection(const std::string& path, TUIObject* object, XmlSaveForm form) {
    error_.clear();
    style_counter = 0;
    clear_written_styles(this);
    parser_.NewDocument(path, form);
    TKMLDocument* d = parser_.NeedRoot()->AddDocument();
    d->text("name") = last_component(path);
    // Only a folder carries the map name along; for a single object the field stays unset.
    if (dynamic_cast<TUIFolder*>(object)) d->mapName = map_name;
    // The style goes first, as the object refers to it by id. Its parent has no written style
    // here, so it writes a full one even where it matches the parent.
    object->SaveStyleToKML(d);
    object->SaveToKML(d);
    if (!parser_.Save(path)) {
        error_ = parser_.error();
        return false;
    }
    return true;
}

bool TUIDocument::ExportContent(const std::string& path, TUIFolder* folder) {
    error_.clear();
    style_counter = 0;
    clear_written_styles(this);
    parser_.NewDocument(path, XmlSaveForm::ExportUtf8);
    TKMLDocument* d = parser_.NeedRoot()->AddDocument();
    d->text("name") = folder->name;
    // The folder itself becomes the Document: its name, description, style and scale limit are put
    // there, and its children stand directly below, with no folder element around them.
    d->description = folder->description;
    folder->SaveStyleToKML(d);
    if (!folder->written_style.empty()) d->styleUrl = "#" + folder->written_style;
    // showType is left out for a folder that always shows; read_folder_values takes an empty one
    // to mean the same.
    if (!folder->show_always) d->text("showType") = std::to_string(std::clamp(folder->show_type, 0, 3) + 1);
    for (auto& c : folder->children) c->SaveToKML(d);
    if (!parser_.Save(path)) {
        error_ = parser_.error();
        return false;
    }
    return true;
}

bool TUIDocument::IsUserObject(const TUIObject* object) const {
    if (split_index == 0) return true;
    // Climbs to the object's top layer, whose position decides: with a split of 3, objects below
    // layers 0 to 2 are not user objects. The root itself is found in no position and gives false.
    const TUIObject* top = object;
    while (top && top->parent && top->parent != this) top = top->parent;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == top) return split_index < 0 ? false : int(i) >= split_index;
    return false;
}

void TUIDocument::RemoveUserLayers() {
    if (split_index < 0) return;
    // Deletes the layers behind the split with all they contain, so pointers to user objects are
    // invalid afterwards. The split itself stays.
    if (std::size_t(split_index) < children.size()) children.resize(std::size_t(split_index));
}

std::string CalloutHtml(const std::string& description) {
    // The link at the bottom carries kEditAction, which ClassifyCalloutLink recognises as the edit
    // command.
    return "<table width=\"100%\" height=\"100%\"><tr><td><div style=\"width:100%; height:100%; overflow:auto; "
           "padding-bottom:10px; margin-left:3px; margin-right:3px;\">" +
           description +
           "</div></td></tr><tr height=\"1px\"><td width=\"100%\"><hr size=\"1px\">"
           "<a style=\"color:#0066CC;\" href=\"" + std::string(kEditAction) + "\">Редактировать объект</a></td></tr></table>";
}

CalloutLink ClassifyCalloutLink(std::string_view href) {
    // The edit action must match exactly, while schemes match in any letter case. An empty address
    // and all other schemes are refused.
    if (href == kEditAction) return CalloutLink::Edit;
    auto starts = [&](std::string_view p) { return href.size() >= p.size() && xml_name_equal(href.substr(0, p.size()), p); };
    if (starts("http://") || starts("https://") || starts("mailto:")) return CalloutLink::Open;
    return CalloutLink::Refused;
}

bool picture_size(const std::string& path, int& width, int& height) {
    std::string bytes, why;
    width = height = 0;
    // The PNG branch reads up to byte 23, hence the minimum of 24; smaller files of either kind
    // are refused.
    if (!read_regular_file(path, kMaxKmzEntryBytes, bytes, why) || bytes.size() < 24) return false;
    auto u8 = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(bytes[i])); };
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        // PNG keeps width and height as four bytes each, highest byte first: 0 0 0 32 is 32. A
        // value with the top bit set turns negative as int and is refused below.
        width = int((u8(16) << 24) | (u8(17) << 16) | (u8(18) << 8) | u8(19));
        height = int((u8(20) << 24) | (u8(21) << 16) | (u8(22) << 8) | u8(23));
        return width > 0 && height > 0;
    }
    if (bytes.compare(0, 3, "GIF") == 0) {
        // GIF keeps both as two bytes, lowest first: 44 1 is 44 + 256 = 300.
        width = int(u8(6) | (u8(7) << 8));
        height = int(u8(8) | (u8(9) << 8));
        return width > 0 && height > 0;
    }
    // Other formats give no size, and read_icon_style then uses its default for hot spots given in
    // pixels.
    return false;
}

}  // namespace sketch
