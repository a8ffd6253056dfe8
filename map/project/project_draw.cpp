// Drawing and hit testing of the map project: layers in order, the first
// ones through the double-size buffer, selections after their layers,
// labels after the anti-aliased layers, layers that draw after labels last.
#include <algorithm>
#include <cmath>

#include "map/labels/label_point.h"
#include "map/project/feature_layer.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "storage/mapdb/vl_exception.h"

namespace {

const std::u16string kDrawingCaption = u"Drwaing error";

// Edges are exclusive: a box ending at x = 10 and one starting at x = 10 do not overlap, so labels
// may touch.
bool overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// For a strip of the map drawn again: the device rectangle a label of an
// object the kept picture lacks may cover, drawn at these points in the
// style: its text's width and its lines' height every way from them (text
// along a line may run past the line's end), with a point symbol's extent.
void report_label_reach(IVLScreen* screen, GraphLibrary& library, int32_t style, const POINT* pts,
                        int count, const std::string& text, const RECT& extent) {
    if (count <= 0) return;
    SIZE sz = library.TextExtent(screen->GetDrawingDC(), style, text);
    LONG lines = 1 + static_cast<LONG>(std::count(text.begin(), text.end(), '\n'));
    RECT box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 1; i < count; ++i) {
        box.left = std::min(box.left, pts[i].x), box.right = std::max(box.right, pts[i].x);
        box.top = std::min(box.top, pts[i].y), box.bottom = std::max(box.bottom, pts[i].y);
    }
    LONG symbol = std::max({std::labs(extent.left), std::labs(extent.top), std::labs(extent.right),
                            std::labs(extent.bottom)});
    // For one line of text 40 wide and 12 high with a symbol reaching 5 pixels, the margin is 40 +
    // 2 * 12 + 5 + 4 = 73 on every side of the points' bounding box.
    LONG g = std::labs(sz.cx) + (lines + 1) * std::labs(sz.cy) + symbol + 4;
    InflateRect(&box, g, g);
    screen->ReportReach(box);
}

}  // namespace

// Draws the selections of the layers collected since the last call, then empties the batch in
// every mode. Because of that, Draw can call it at several points without painting a selection
// twice.
void VLMapProjectImpl::DrawBatchSelections(IVLScreen* screen, std::vector<IVLMapLayer*>& batch,
                                           int mode) {
    if (mode != kDrawDevice) {
        // Selected and highlighted objects are drawn larger than they are.
        if (!batch.empty() && (selections_->GetObjectCount() > 0 || selections_->GetHighlight()))
            screen->ReportUnknownReach();
        for (IVLMapLayer* layer : batch) selections_->Draw(screen, layer, mode);
    }
    batch.clear();
}

void VLMapProjectImpl::Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) {
    SupersamplingBuffer* B = buffer_.get();
    // Runs on the normal path and in both exception handlers. The in_use flag makes a repeated
    // call do nothing, so the buffer is ended once and the library's double size is switched off
    // with it.
    auto end_buffer = [&] {
        if (B && B->in_use) {
            B->End(screen);
            library_.SetDoubleSize(false);
            B->in_use = false;
        }
    };
    point_labels_.clear();
    try {
        // The style library remembers the pen and brush it selected last, in
        // the DC it drew into last: a draw into another DC (a printed page
        // after the window's cache) starts from nothing selected.
        library_.ResetGdi(screen->GetDrawingDC());
        int n = anti_aliased_count_;
        if (!animating_ && B && n > 0) {
            // The flag is set before Begin and cleared again if Begin fails. The library's double
            // size then follows the flag, so symbols are doubled only while the layers really go
            // through the buffer.
            B->in_use = mode == kDrawScreen;
            if (!B->Begin(screen, static_cast<COLORREF>(options_[kOptBackground])))
                B->in_use = false;
            library_.SetDoubleSize(B->in_use);
        }
        // The cast is unchecked: the screen passed in must be a TScreen.
        int32_t s = static_cast<TScreen*>(screen)->GetScale();
        std::vector<IVLMapLayer*> batch;
        int i = 0;
        bool stopped = false;
        std::vector<IVLMapLayer*> list = layers_;  // layers may not change while drawing
        for (IVLMapLayer* L : list) {
            ++i;
            // With n = 2 and layers A, B, C, the selections of A and B are drawn together after B.
            // At C the buffer is ended and the labels queued so far are drawn, so C paints over
            // them. This flush comes before end_buffer, so selections still pending from the first
            // n layers go through the buffer too.
            if (i > n) DrawBatchSelections(screen, batch, mode);
            if (!animating_ && i > n) {
                end_buffer();
                DrawTitles(screen);
            }
            if (L->DrawsAfterTitles()) continue;
            // The layer joins the batch before its visibility is tested, so selections of a hidden
            // or out-of-scale layer are still drawn. Pseudo-3D layers stay out, and this loop
            // draws no selections for them.
            if (!L->IsPseudo3D()) batch.push_back(L);
            if (L->GetVisible(true) != 0 && L->IsVisibleAtScale(s, 0, mode, true)) {
                if (!L->ReportsItsReach()) screen->ReportUnknownReach();
                L->Draw(screen, value, mode, progress);
                if (progress) {
                    progress->Progress();
                    // A stop leaves only this loop; the code below still ends the buffer, draws
                    // the pending selections and labels, and goes through the layers that follow
                    // the labels.
                    if (progress->ShouldStop()) {
                        stopped = true;
                        break;
                    }
                }
            }
            if (i >= n) DrawBatchSelections(screen, batch, mode);
        }
        (void)stopped;
        if (!animating_) end_buffer();
        DrawBatchSelections(screen, batch, mode);
        // While animating, neither labels nor the layers that draw after them are painted.
        if (animating_) return;
        DrawTitles(screen);
        for (IVLMapLayer* L : list) {
            if (!L->DrawsAfterTitles()) continue;
            if (L->GetVisible(true) != 0 && L->IsVisibleAtScale(s, 0, mode, true)) {
                if (!L->ReportsItsReach()) screen->ReportUnknownReach();
                L->Draw(screen, value, mode, progress);
            } else if (mode != kDrawDevice) {
                // Such a layer was skipped before it could join the batch, so when it is not drawn
                // itself its selections are drawn here.
                selections_->Draw(screen, L, mode);
            }
        }
    } catch (const vlcmp::VlException& e) {
        // The buffer is ended before the error is reported, as the report may open a message box.
        // Queued requests are dropped because they hold layer and object pointers that must not
        // reach the next draw.
        end_buffer();
        titles_.clear();
        ReportDrawingError(e.wide_message(), kDrawingCaption);
    } catch (...) {
        end_buffer();
        titles_.clear();
        ReportDrawingError(u"Unknown exeption", kDrawingCaption);
    }
}

void VLMapProjectImpl::DrawTitles(IVLScreen* screen) {
    int32_t s = static_cast<TScreen*>(screen)->GetScale();
    HDC dc = screen->GetDrawingDC();
    for (const TitleRequest& r : titles_) {
        // Each request uses the symbol scale of its own layer, so mode and scale are set again for
        // every label. A scale of 0.2 selects mode 1, 0.1 mode 0.
        double f = r.layer->GetSymbolScale(s);
        library_.SetMode(f >= 0.2 ? 1 : 0);
        library_.SetScale(f, dc);
        DrawTitle(screen, r);
    }
    titles_.clear();
}

void VLMapProjectImpl::DrawTitle(IVLScreen* screen, const TitleRequest& r) {
    HDC dc = screen->GetDrawingDC();
    int32_t style = r.layer->GetSymbol(kSymbolTitle);
    const GeoObject* o = r.object;
    double u = screen->GetUnitsPerPixel();
    const bool probed = screen->IsReachProbed(*o);
    // Shifts device points in place by the part's height in pixels: a height of 300 at 2 units per
    // pixel is passed on as 150. dy is subtracted because device y grows downward. The test of u
    // also keeps the division from zero.
    auto raise = [&](POINT* pts, int count, const GeoComplex& part) {
        if (!r.pseudo3d || u <= 0) return;
        int32_t dx = 0, dy = 0;
        GetPseudo3DOffset(static_cast<int32_t>(part.GetHeight() / u), &dx, &dy);
        for (int k = 0; k < count; ++k) pts[k].x += dx, pts[k].y -= dy;
    };
    // An empty text means that the object carries its own: its parts of kind 3 are drawn with the
    // text and placement stored in them, and other parts are passed over.
    if (r.text.empty()) {
        for (int i = 0; i < o->PartCount(); ++i) {
            const GeoComplex& part = *o->Part(i);
            int placement = 0;
            std::string text;
            if (part.Kind() != 3 || !TextPartOf(part, &placement, &text)) continue;
            POINT* pts = screen->MapToDeviceBuffered(part.Points(), part.Count());
            // Raising comes before the reach report, so the reported rectangle covers the place
            // where the text is really drawn.
            raise(pts, part.Count(), part);
            if (probed)
                report_label_reach(screen, library_, style, pts, part.Count(), text, RECT{});
            library_.DrawText(dc, pts, part.Count(), text, style, false, placement);
        }
        return;
    }
    for (int i = 0; i < o->PartCount(); ++i) {
        const GeoComplex& part = *o->Part(i);
        if (part.Count() <= 0) continue;
        if (part.Kind() == 0) {
            RECT extent{0, 0, 0, 0};
            library_.GetSymbolExtent(r.layer->GetSymbol(kSymbolPoint), extent);
            POINT at;
            screen->MapToDevice(part.Points(), &at, 1);
            if (probed) report_label_reach(screen, library_, style, &at, 1, r.text, extent);
            // Point labels (stop names) are placed clear of each other: to
            // the right of the symbol, else left of it, above or below it;
            // a label with no free place is left out.
            library_.Select(dc, kGraphFont, style, false);
            SIZE sz{0, 0};
            // The size is measured in the font just selected, so the selection must stay ahead of
            // this call.
            GetTextExtentPoint32A(dc, r.text.data(), static_cast<int>(r.text.size()), &sz);
            // Without a usable size no box can be tested: the label goes to the right of the
            // symbol and is not recorded as placed.
            if (sz.cx <= 0 || sz.cy <= 0) {
                POINT p{at.x + extent.right, at.y};
                library_.DrawText(dc, &p, 1, r.text, style, false, 10);
                continue;
            }
            // Top left corners of the text, tried in order. For a point at (100, 50), an extent of
            // -4 to 4 both ways and a text of 30 by 10 they are (104, 50), (66, 50), (85, 36) and
            // (85, 54).
            const POINT corners[] = {
                {at.x + extent.right, at.y},
                {at.x + extent.left - sz.cx, at.y},
                {at.x - sz.cx / 2, at.y + extent.top - sz.cy},
                {at.x - sz.cx / 2, at.y + extent.bottom},
            };
            for (const POINT& c : corners) {
                RECT box{c.x, c.y, c.x + sz.cx, c.y + sz.cy};
                // The boxes are kept through the whole draw, not just one call of DrawTitles, so
                // labels of later layers also give way to those placed earlier.
                bool free = std::none_of(point_labels_.begin(), point_labels_.end(),
                                         [&](const RECT& o) { return overlaps(o, box); });
                if (!free) continue;
                point_labels_.push_back(box);
                POINT p = c;
                library_.DrawText(dc, &p, 1, r.text, style, false, 10);
                break;
            }
        } else if (part.Kind() == 1) {
            POINT* pts = screen->MapToDeviceBuffered(part.Points(), part.Count());
            if (probed)
                report_label_reach(screen, library_, style, pts, part.Count(), r.text, RECT{});
            library_.DrawText(dc, pts, part.Count(), r.text, style, false, 0);
        } else if (part.Kind() == 2 && part.Orientation() >= 0) {
            LabelSegment seg;
            FindLabelPointInPolygon(screen->IsAxesSwapped(), part, &seg);
            GeoPoint ends[2] = {{seg.x1, seg.y1}, {seg.x2, seg.y2}};
            POINT d[2];
            screen->MapToDevice(ends, d, 2);
            // The ends are put in order of x so that the text starts at the left one: (90, 20) and
            // (40, 25) are exchanged.
            if (d[1].x < d[0].x) std::swap(d[0], d[1]);
            raise(d, 2, part);
            if (probed) report_label_reach(screen, library_, style, d, 2, r.text, RECT{});
            library_.DrawText(dc, d, 2, r.text, style, false, 12);
        }
    }
}

// Returns 0 if the object's layer_id is not registered; the layer does the drawing, with its last
// argument true only for kind 0.
int VLMapProjectImpl::DrawObject(const GeoObject* object, IVLScreen* screen, int kind) {
    IVLMapLayer* layer = GetLayerById(object->layer_id);
    if (!layer) return 0;
    return layer->DrawHighlighted(object, screen, kind, kind == 0);
}

int VLMapProjectImpl::HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results,
                              int capacity, bool outline, bool first_hit) {
    if (!database_.is_open() || capacity <= 0) return 0;
    int32_t s = static_cast<TScreen*>(screen)->GetScale();
    int count = 0;
    try {
        // Goes from the last layer to the first, so what was painted later is found first.
        // Selections of a layer are tested before the layer itself, and even if it is hidden.
        for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
            IVLMapLayer* L = *it;
            count +=
                selections_->HitTest(L, p, tolerance, results, capacity, count, outline, first_hit);
            if (count >= capacity) break;
            if (L->GetVisible(true) != 0 && L->IsVisibleAtScale(s, 0, kDrawScreen, true)) {
                // The running count is passed along so that new hits follow those already in
                // results; the return value is the number added. A negative one discards
                // everything found so far.
                int h =
                    L->HitTest(screen, p, tolerance, results, capacity, count, outline, first_hit);
                if (h < 0) return 0;
                count += h;
                if (count >= capacity) break;
            }
        }
    } catch (const vlcmp::VlException& e) {
        // Hits counted before the exception are still returned.
        ReportDrawingError(e.wide_message(), kDrawingCaption);
    } catch (...) {
        ReportDrawingError(u"Unknown exeption", kDrawingCaption);
    }
    return count;
}
