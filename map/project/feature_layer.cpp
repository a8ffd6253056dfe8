/*
 * Draws the objects of a layer's table and finds those under a point. Draw walks the objects in
 * the drawing rectangle, looks up the layer each one names, and either hands it to the building
 * renderer or paints it through DrawFeature, queueing labels with the project on the way.
 * DrawHighlighted prepares the style library and then uses the same DrawFeature, while HitTest
 * walks the table again with a small rectangle around the point. Mapped points pass through a
 * buffer of the screen, so they must be painted before the next mapping reuses it.
 */
#include "map/project/feature_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "map/buildings/building_renderer.h"
#include "map/layers/map_project.h"
#include "map/project/project_attributes.h"
#include "map/screen/screen.h"
#include "map/style/graph_library.h"
#include "storage/mapdb/table.h"

namespace {

// The scale also picks the library's mode: 0.15 gives mode 0, while 0.2 and above give mode 1.
void apply_symbol_scale(GraphLibrary* lib, double f, HDC dc) {
    lib->SetMode(f >= 0.2 ? 1 : 0);
    lib->SetScale(f, dc);
}

// The leading 16-bit value of a point part's blob, which DrawFeature passes on to DrawSymbols; a
// blob shorter than two bytes counts as 0.
int16_t blob_i16(const GeoComplex& part) {
    return part.DataSize() >= 2 ? geo_bytes::get16(part.Data()) : 0;
}

}  // namespace

// On false both outputs are left as they were, so callers must test the result before using them.
bool TextPartOf(const GeoComplex& part, int* placement, std::string* text) {
    if (part.DataSize() < 2 || !part.Data()) return false;
    *placement = geo_bytes::get16(part.Data());
    const char* p = reinterpret_cast<const char*>(part.Data()) + 2;
    std::size_t max = static_cast<std::size_t>(part.DataSize() - 2);
    // The text ends at its first zero byte or at the end of the blob, whichever comes first, so it
    // needs no terminator: a blob of 7 bytes yields at most 5 characters.
    text->assign(p, strnlen(p, max));
    return true;
}

void VLFeatureLayerImpl::ReadAttributes(const unicore::ElementNode& e) {
    VLBaseObjLayerImpl::ReadAttributes(e);
    ReadIntAttribute(e, "SgnPoint", &symbols_[kSymbolPoint]);
    ReadIntAttribute(e, "SgnLine", &symbols_[kSymbolLine]);
    ReadIntAttribute(e, "SgnArea", &symbols_[kSymbolArea]);
    ReadIntAttribute(e, "SgnTitle", &symbols_[kSymbolTitle]);
    ReadIntAttribute(e, "SgnBallon", &symbols_[kSymbolBalloon]);
    ReadIntAttribute(e, "StartDrawTitleScale", &title_start_scale_);
    ReadIntAttribute(e, "EndDrawTitleScale", &title_end_scale_);
    // -1 marks a print limit that was not given, and each one falls back to its screen limit
    // separately. With a screen range of 1000 to 5000 and only EndDrawTitleScalePrint="8000",
    // titles print from 1000 to 8000. The screen limits must therefore be read first.
    int32_t ps = -1, pe = -1;
    ReadIntAttribute(e, "StartDrawTitleScalePrint", &ps);
    ReadIntAttribute(e, "EndDrawTitleScalePrint", &pe);
    print_title_start_scale_ = ps == -1 ? title_start_scale_ : ps;
    print_title_end_scale_ = pe == -1 ? title_end_scale_ : pe;
}

bool VLFeatureLayerImpl::AreTitlesVisibleAtScale(int32_t s, int32_t oid, int mode, bool recursive) {
    bool visible;
    if (mode == kDrawScreen) {
        visible = AlwaysDraw() || InRange(s, title_start_scale_, title_end_scale_);
    } else if (mode == kDrawPrinter) {
        visible = AlwaysDraw() || InRange(s, print_title_start_scale_, print_title_end_scale_);
    } else {
        // In any other drawing mode titles are hidden, even for layers that are always drawn, and
        // the children are not asked.
        return false;
    }
    // With recursive set, the answer is also true when a layer below shows titles at this scale
    // though this one does not.
    if (!visible && recursive) {
        for (IVLMapLayer* child : children_)
            if (child->AreTitlesVisibleAtScale(s, oid, mode, recursive)) return true;
    }
    return visible;
}

const std::string* VLFeatureLayerImpl::LabelField(IVLMapLayer* layer, int mode) {
    for (IVLMapLayer* l = layer; l; l = l->GetParent()) {
        // Ancestors that are not feature layers have no title field to offer; they are passed over
        // without ending the climb.
        auto* f = dynamic_cast<VLFeatureLayerImpl*>(l);
        if (!f) continue;
        const std::string& field = mode == kDrawPrinter ? f->PrintTitleField() : f->TitleField();
        if (!field.empty()) return &field;
    }
    return nullptr;
}

void VLFeatureLayerImpl::Draw(IVLScreen* screen, intptr_t, int mode, INotifyDrawing* progress) {
    GeoRect r = screen->GetDrawingRect();
    int position = -1;
    VLTable* table = LayerTableOf(this, &position);
    if (!table) return;
    table->open();
    if (!table->is_open()) return;
    table->set_rect_query(r, -1);
    int32_t s = static_cast<TScreen*>(screen)->GetScale();
    GraphLibrary* lib = project_->Library();
    HDC dc = screen->GetDrawingDC();
    bool animating = project_->IsAnimating();
    // Labels are queued unless the map moves or is drawn without them.
    const bool titles = !animating && project_->DrawsTitles();

    bool was_pseudo3d = pseudo3d_;
    bool switched_off = false;
    bool in_3d = false;
    // Outside its pseudo-3D scales the layer is drawn flat. The switch itself is turned off for
    // this pass, because DrawFeature asks the layer for it when it decides about clipping; it is
    // turned on again at the end.
    if (pseudo3d_ && !IsPseudo3DScale(screen)) {
        SetPseudo3D(false, true);
        switched_off = true;
    } else if (pseudo3d_ && renderer_) {
        bool ordered = table->field_index(BuildingRenderer::kOrderField, false) >= 0;
        renderer_->Begin(project_, lib, screen, ordered);
        in_3d = true;
    }
    int order_field = in_3d ? table->field_index(BuildingRenderer::kOrderField, false) : -1;

    uint32_t counter = 1;
    uint32_t oid = 0;
    while (GeoObject* object = table->next_in_rect(&oid, -1)) {
        IVLMapLayer* layer = project_->GetLayerById(object->layer_id);
        // An object whose layer id is not registered is drawn with this layer's own styles and
        // limits.
        if (!layer) layer = this;
        if (layer->GetVisible(false) != 1 || !layer->IsVisibleAtScale(s, object->oid, mode, false))
            continue;
        double f = layer->GetSymbolScale(s);
        // While animating, the library stays in the mode that SetAnimating gave it; setting a
        // scale here would replace that with mode 0 or 1.
        if (!animating) apply_symbol_scale(lib, f, dc);
        if (in_3d) {
            if (order_field >= 0) {
                bool is_null = true;
                const void* v = table->get_value(object->oid, order_field, &is_null);
                // A building with no order value gets the largest one, so it still reaches the
                // renderer.
                int32_t order = (v && !is_null) ? *static_cast<const int32_t*>(v) : INT32_MAX;
                renderer_->AddBuilding(object, layer, order);
            } else {
                renderer_->AddBuilding(object, layer);
            }
        } else {
            // Text parts are left out here, since titles go through the project's queue below.
            DrawFeature(object, screen, layer, false, false);
        }
        // Objects of other kinds of layers, and objects whose label field or
        // text is missing, go to the next object without a progress step.
        if (!dynamic_cast<VLFeatureLayerImpl*>(layer)) continue;
        if (titles && layer->HasSymbol(kSymbolTitle) &&
            layer->AreTitlesVisibleAtScale(s, object->oid, mode, false)) {
            // One text part is enough: the title is queued once for the whole object, with a null
            // text, however many such parts it has.
            for (int i = 0; i < object->PartCount(); ++i) {
                if (object->Part(i)->Kind() == 3) {
                    project_->QueueTitle(layer, object, nullptr, pseudo3d_);
                    break;
                }
            }
        }
        if (titles && layer->HasLabels() &&
            layer->AreTitlesVisibleAtScale(s, object->oid, mode, false)) {
            const std::string* field = LabelField(layer, mode);
            if (!field) continue;
            int fi = table->field_index(field->c_str(), false);
            if (fi < 0) continue;
            std::u16string text;
            if (!project_->GetFieldText(position, object->oid, fi, &text)) continue;
            project_->QueueTitle(layer, object, &text, pseudo3d_);
        }
        if (progress) {
            // Leaves the loop instead of returning, because the buildings collected so far must
            // still be drawn and the pseudo-3D switch restored. ShouldStop is asked for each
            // counted object, Progress only at 1000, 2000 and so on.
            if (progress->ShouldStop()) break;
            if (counter > 999 && counter % 1000 == 0) progress->Progress();
        }
        ++counter;
    }
    if (pseudo3d_ && renderer_ && in_3d) renderer_->DrawAll();
    if (was_pseudo3d && switched_off) {
        // The selection is drawn before pseudo-3D is restored, so that it is painted flat like the
        // objects under it.
        if (mode != kDrawDevice) project_->GetSelectionSet()->Draw(screen, this, mode);
        SetPseudo3D(true, true);
    }
}

namespace {

// For a strip of the map drawn again: how far the drawing of an object the
// kept picture lacks reaches (its bounds, its styles' reach, and at least the
// ten pixels past its bounds any drawing may spill).
void report_feature_reach(const GeoObject& o, IVLScreen* screen, IVLMapLayer* layer,
                          GraphLibrary* lib, bool text_parts) {
    // No bounds are worked out for text, so an object drawn with its titles reports an unknown
    // reach.
    if (text_parts && layer->GetSymbol(kSymbolTitle)) {
        screen->ReportUnknownReach();
        return;
    }
    int reach = 10;
    reach = std::max(reach, lib->StyleReach(kGraphBrush, layer->GetSymbol(kSymbolArea)));
    reach = std::max(reach, lib->StyleReach(kGraphPen, layer->GetSymbol(kSymbolLine)));
    reach = std::max(reach, lib->StyleReach(kGraphSymbol, layer->GetSymbol(kSymbolPoint)));
    // Supersampling doubles the margin. If the pen reaches 14 pixels and the other styles less,
    // the bounds grow by 15 pixels on each side, or by 30 when supersampled.
    const int k = screen->GetSupersampling() ? 2 : 1;
    RECT d;
    screen->MapRectToDevice(o, &d);
    InflateRect(&d, (reach + 1) * k, (reach + 1) * k);
    screen->ReportReach(d);
}

}  // namespace

// Paints areas, then lines, point symbols and text, so that later kinds lie on top. A style of 0
// skips its kind. The result is 0 only without a library or a device context; an object with
// nothing to paint still returns 1.
int VLFeatureLayerImpl::DrawFeature(const GeoObject* o, IVLScreen* screen, IVLMapLayer* layer,
                                    bool highlight, bool text_parts) {
    IVLMapProject* project = layer->GetProject();
    GraphLibrary* lib = project->Library();
    HDC dc = screen->GetDrawingDC();
    if (!lib || !dc) return 0;
    if (screen->IsReachProbed(*o)) report_feature_reach(*o, screen, layer, lib, text_parts);
    if (int32_t area = layer->GetSymbol(kSymbolArea)) {
        // Kept between calls to reuse its memory, so it must be emptied for each object.
        thread_local std::vector<INT> counts;
        counts.clear();
        int used = 0;
        bool clip = !highlight && !layer->IsPseudo3D();
        for (int i = 0; i < o->PartCount(); ++i) {
            const GeoComplex* part = o->Part(i);
            if (part->Kind() != 2) continue;
            // Rings are laid end to end in the screen's buffer and filled in one call. Rings of 4
            // and 5 device points take places 0 to 3 and 4 to 8, with counts {4, 5}; a ring that
            // maps to nothing takes no place.
            int n = screen->MapPolygonToDevice(part->Points(), used, part->Count(), clip);
            if (n <= 0) continue;
            counts.push_back(n);
            used += n;
        }
        if (!counts.empty())
            lib->FillArea(dc, screen->GetBuffer(), counts.data(), static_cast<int>(counts.size()),
                          area, highlight);
    }
    if (int32_t pen = layer->GetSymbol(kSymbolLine)) {
        for (int i = 0; i < o->PartCount(); ++i) {
            const GeoComplex* part = o->Part(i);
            if (part->Kind() != 1) continue;
            // Each line is mapped to the start of the buffer, over the one before it, so it has to
            // be drawn before the next is mapped.
            int n = screen->MapPolylineToDevice(part->Points(), 0, part->Count(), false);
            lib->DrawPolyline(dc, screen->GetBuffer(), n, pen, highlight);
        }
    }
    if (int32_t symbol = layer->GetSymbol(kSymbolPoint)) {
        for (int i = 0; i < o->PartCount(); ++i) {
            const GeoComplex* part = o->Part(i);
            if (part->Kind() != 0) continue;
            POINT* pts = screen->MapToDeviceBuffered(part->Points(), part->Count());
            lib->DrawSymbols(dc, pts, part->Count(), symbol, highlight, blob_i16(*part));
        }
    }
    if (int32_t font = layer->GetSymbol(kSymbolTitle); font && text_parts) {
        for (int i = 0; i < o->PartCount(); ++i) {
            const GeoComplex* part = o->Part(i);
            int placement = 0;
            std::string text;
            if (part->Kind() != 3 || !TextPartOf(*part, &placement, &text)) continue;
            POINT* pts = screen->MapToDeviceBuffered(part->Points(), part->Count());
            lib->DrawText(dc, pts, part->Count(), text, font, highlight, placement);
        }
    }
    return 1;
}

int VLFeatureLayerImpl::DrawHighlighted(const GeoObject* o, IVLScreen* screen, int kind,
                                        bool shrink) {
    GraphLibrary* lib = project_->Library();
    double f = GetSymbolScale(static_cast<TScreen*>(screen)->GetScale());
    double factor;
    if (!shrink) {
        // Unless shrinking is asked for, a highlighted object is never drawn below full size: a
        // scale of 0.4 becomes 1, while 1.5 stays. With shrink, 0.4 is used as it is.
        factor = f >= 1 ? f : 1;
        lib->SetMode(1);
    } else {
        factor = f;
        lib->SetMode(f >= 0.2 ? 1 : 0);
    }
    lib->SetScale(factor, screen->GetDrawingDC());
    if (kind == 2) {
        lib->SetHighlight(project_->GetOption(kOptIdentifyColour),
                          project_->GetOption(kOptIdentifyXor), false);
    } else if (kind == 1) {
        lib->SetHighlight(project_->GetOption(kOptSelectionColour),
                          project_->GetOption(kOptSelectionXor), false);
    } else {
        // Other kinds clear the highlight colours, which would otherwise remain from an earlier
        // call, as the library keeps its settings.
        lib->SetHighlight(0, 0, false);
    }
    return DrawFeature(o, screen, this, true, true);
}

int VLFeatureLayerImpl::HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results,
                                int capacity, int start, bool outline, bool first_hit) {
    VLTable* table = LayerTableOf(this);
    if (!table) return 0;
    table->open();
    if (!table->is_open()) return 0;
    int32_t t = GeoHitTolerance(tolerance);
    int32_t s = static_cast<TScreen*>(screen)->GetScale();
    bool raised = pseudo3d_ && IsPseudo3DScale(screen);
    GeoRect q = GeoRectAround(p, t, t);
    // A raised building can cover the point while its ground outline lies elsewhere, so the
    // renderer supplies the rectangle to search.
    if (raised) q = BuildingRenderer::HitSearchRect(p, t, project_);
    table->set_rect_query(q, -1);
    int written = 0;
    uint32_t oid = 0;
    while (start + written < capacity) {
        GeoObject* o = table->next_in_rect(&oid, -1);
        if (!o) break;
        IVLMapLayer* layer = project_->GetLayerById(o->layer_id);
        if (!layer) layer = this;
        // Visibility is judged as for the screen, and objects of layers that cannot be selected
        // are passed over before any geometry is tested.
        if (layer->GetVisible(false) != 1 || !layer->IsSelectable() ||
            !layer->IsVisibleAtScale(s, o->oid, kDrawScreen, false))
            continue;
        int r;
        if (layer->IsPseudo3D() && layer->IsPseudo3DScale(screen)) {
            std::unique_ptr<GeoObject> raised_object(
                BuildingRenderer::BuildExtrudedObject(*o, project_));
            r = raised_object->HitTest(p, t, outline, first_hit);
            // The absolute value of r is a part number counted from 1, and the raised shape can
            // have parts the stored object lacks. With 2 stored parts, a hit of 5 is reported as
            // 1, while -2 is kept.
            if (std::abs(r) - 1 >= o->PartCount()) r = 1;
        } else {
            r = o->HitTest(p, t, outline, first_hit);
        }
        if (r != 0) results[start + written++] = {layer->GetId(), o->oid, r};
    }
    return written;
}
