/*
 * Keeps a map project's selected objects as named lists of object copies, plus one highlighted
 * object, and draws, measures and hit-tests them. The set passes a call on to its selections in
 * the order they were created and combines their answers. The identify selection stores no object:
 * it turns selection calls into changes of the set's highlight through a back pointer. Draw is
 * given a layer, and an object's layer id, looked up in the project at that moment, decides
 * whether the object is drawn with it.
 */
#include "map/project/selection_set.h"

#include <cmath>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"

namespace {
const std::string kIdentifyName = "identify";
}

bool SelectionDrawsWith(const IVLMapLayer* l, const IVLMapLayer* v) {
    if (!v) return false;
    return l ? l->IsAncestorOf(v) : !v->DrawsAfterTitles();
}

// ---- SelectionImpl ----------------------------------------------------------

SelectionImpl::SelectionImpl(std::string name, IVLMapProject* project)
    : name_(std::move(name)),
      colour_(project ? static_cast<COLORREF>(project->GetOption(kOptSelectionXor)) : 0x00FFFF),
      project_(project) {}

SelectionImpl::~SelectionImpl() = default;

bool SelectionImpl::GetObjectAt(int index, int32_t* layer_id, int32_t* oid) const {
    if (layer_id) *layer_id = 0;
    if (oid) *oid = 0;
    if (objects_.empty() || index < 0 || index >= GetCount()) return false;
    if (layer_id) *layer_id = objects_[index]->layer_id;
    if (oid) *oid = objects_[index]->oid;
    return true;
}

bool SelectionImpl::GetExtent(GeoRect* out) const {
    out->SetEmpty();
    for (const auto& o : objects_) *out = GeoRectUnion(*out, *o);
    return !out->IsEmpty();
}

// Takes ownership of the copy the project returns. Duplicates are not checked: adding (7, 12)
// twice stores two copies, GetCount reports 2, and one RemoveObject(7, 12) drops both. A null from
// the project adds nothing.
void SelectionImpl::AddObject(int32_t layer_id, int32_t oid) {
    if (!project_) return;
    if (GeoObject* copy = project_->GetObject(layer_id, oid, true)) objects_.emplace_back(copy);
}

void SelectionImpl::AddGeoObject(std::unique_ptr<GeoObject> object) {
    if (object) objects_.push_back(std::move(object));
}

void SelectionImpl::RemoveObject(int32_t layer_id, int32_t oid) {
    std::erase_if(objects_, [&](const std::unique_ptr<GeoObject>& o) {
        // An oid of -1 stands for the whole layer: RemoveObject(7, -1) drops each object of layer
        // 7.
        return o->layer_id == layer_id && (oid == -1 || o->oid == oid);
    });
}

bool SelectionImpl::Contains(int32_t layer_id, int32_t oid) const {
    for (const auto& o : objects_)
        if (o->layer_id == layer_id && o->oid == oid) return true;
    return false;
}

void SelectionImpl::Clear() {
    objects_.clear();
}

void SelectionImpl::Draw(IVLScreen* screen, IVLMapLayer* layer, int) {
    if (!project_) return;
    // DrawObject takes no colour, so this selection's colour is lent to two project options for
    // the loop and the old values are put back at the end. A return in between would leave the
    // project with this colour.
    int32_t saved1 = project_->GetOption(kOptSelectionXor);
    int32_t saved2 = project_->GetOption(kOptSelectionColour);
    project_->SetOption(kOptSelectionXor, static_cast<int32_t>(colour_));
    project_->SetOption(kOptSelectionColour, static_cast<int32_t>(colour_));
    GeoRect r = screen->GetDrawingRect();
    for (const auto& o : objects_) {
        if (!o->BoundsOverlap(r)) continue;
        IVLMapLayer* v = project_->GetLayerById(o->layer_id);
        if (!SelectionDrawsWith(layer, v)) continue;
        project_->DrawObject(o.get(), screen, 1);
    }
    project_->SetOption(kOptSelectionXor, saved1);
    project_->SetOption(kOptSelectionColour, saved2);
}

// Writes hits behind those already in the array: start is how many entries are taken, capacity the
// size of the whole array. With start 3 and capacity 5 at most results[3] and results[4] are
// filled, and the return value counts just these new hits.
int SelectionImpl::HitTest(IVLMapLayer* layer, GeoPoint p, double tolerance, HitResult* results,
                           int capacity, int start, bool outline, bool first_hit) {
    int32_t t = GeoHitTolerance(tolerance);
    int written = 0;
    for (const auto& o : objects_) {
        if (start + written >= capacity) break;
        IVLMapLayer* v = project_ ? project_->GetLayerById(o->layer_id) : nullptr;
        // An object whose layer is not found is tested as one of the given layer, and a hit then
        // carries that layer's id.
        if (!v) v = layer;
        if (!v || !v->IsSelectable() || !layer || !layer->IsAncestorOf(v)) continue;
        int r = o->HitTest(p, t, outline, first_hit);
        if (r != 0) results[start + written++] = {v->GetId(), o->oid, r};
    }
    return written;
}

// ---- SelectionIdentify ------------------------------------------------------

const std::string& SelectionIdentify::GetName() const {
    return kIdentifyName;
}
int SelectionIdentify::GetCount() const {
    return set_->HasHighlight() ? 1 : 0;
}

bool SelectionIdentify::GetObjectAt(int index, int32_t* layer_id, int32_t* oid) const {
    if (layer_id) *layer_id = 0;
    if (oid) *oid = 0;
    GeoObject* h = set_->GetHighlight();
    if (!h || index != 0) return false;
    if (layer_id) *layer_id = h->layer_id;
    if (oid) *oid = h->oid;
    return true;
}

bool SelectionIdentify::GetExtent(GeoRect* out) const {
    out->SetEmpty();
    if (GeoObject* h = set_->GetHighlight()) *out = GeoRectUnion(*out, *h);
    return !out->IsEmpty();
}

void SelectionIdentify::AddObject(int32_t layer_id, int32_t oid) {
    if (!project_) return;
    // Replaces the previous highlight. If the project returns no object, the old highlight stays.
    if (GeoObject* copy = project_->GetObject(layer_id, oid, true))
        set_->SetHighlight(std::unique_ptr<GeoObject>(copy));
}

// The identify selection holds no objects of its own: the one it is given
// becomes the highlighted object, owned by the set like any selected one.
void SelectionIdentify::AddGeoObject(std::unique_ptr<GeoObject> object) {
    if (object) set_->SetHighlight(std::move(object));
}

void SelectionIdentify::RemoveObject(int32_t layer_id, int32_t oid) {
    if (set_->IsHighlighted(layer_id, oid)) set_->ClearHighlight();
}

bool SelectionIdentify::Contains(int32_t layer_id, int32_t oid) const {
    return set_->IsHighlighted(layer_id, oid);
}

void SelectionIdentify::Clear() {
    set_->ClearHighlight();
}

COLORREF SelectionIdentify::GetColour() const {
    // The colour lives in the project's option, not in this object, so it is shared with whatever
    // else reads that option. Without a project the answer is 255, pure red in a COLORREF.
    return project_ ? static_cast<COLORREF>(project_->GetOption(kOptIdentifyXor)) : 255;
}

void SelectionIdentify::SetColour(COLORREF colour) {
    if (project_) project_->SetOption(kOptIdentifyXor, static_cast<int32_t>(colour));
}

// ---- SelectionSetImpl -------------------------------------------------------

SelectionSetImpl::SelectionSetImpl(IVLMapProject* project) : project_(project) {
    // Must come first: GetSelection answers a null or empty name with the front of the list.
    GetOrCreateSelection("default");
    selections_.push_back(std::make_unique<SelectionIdentify>(this, project));
}

SelectionSetImpl::~SelectionSetImpl() = default;

int SelectionSetImpl::GetObjectCount() const {
    int n = 0;
    // The highlight is counted through the identify selection: three objects in default plus a
    // highlight give 4, even when the highlighted object is also one of the three.
    for (const auto& s : selections_) n += s->GetCount();
    return n;
}

bool SelectionSetImpl::GetExtent(GeoRect* out) const {
    out->SetEmpty();
    for (const auto& s : selections_) {
        GeoRect r;
        if (s->GetExtent(&r)) *out = GeoRectUnion(*out, r);
    }
    return !out->IsEmpty();
}

void SelectionSetImpl::ClearAll() {
    for (const auto& s : selections_) s->Clear();
}

void SelectionSetImpl::Draw(IVLScreen* screen, IVLMapLayer* layer, int mode) {
    if (mode == kDrawDevice) return;
    for (const auto& s : selections_) s->Draw(screen, layer, mode);
    // The identify selection draws nothing itself. The highlight is drawn here, after the
    // selections, so it lands on top of them, with mode 2 where selected objects use 1.
    if (highlight_ && project_) {
        IVLMapLayer* v = project_->GetLayerById(highlight_->layer_id);
        if (SelectionDrawsWith(layer, v)) project_->DrawObject(highlight_.get(), screen, 2);
    }
}

bool SelectionSetImpl::IsEmpty() const {
    for (const auto& s : selections_)
        if (!s->IsEmpty()) return false;
    return true;
}

// The pointer stays owned by the set and survives later additions, since a growing list moves its
// unique_ptrs and not the selections.
IVLSelection* SelectionSetImpl::GetSelection(const char* name) const {
    if (!name || !*name) return selections_.empty() ? nullptr : selections_.front().get();
    for (const auto& s : selections_)
        if (s->GetName() == name) return s.get();
    return nullptr;
}

IVLSelection* SelectionSetImpl::GetOrCreateSelection(const char* name) {
    if (IVLSelection* s = GetSelection(name)) return s;
    if (!name) return nullptr;
    selections_.push_back(std::make_unique<SelectionImpl>(name, project_));
    return selections_.back().get();
}

bool SelectionSetImpl::FindObject(int32_t layer_id, int32_t oid, IVLSelection** out) const {
    // The oldest selection wins when several hold the object.
    for (const auto& s : selections_) {
        if (s->Contains(layer_id, oid)) {
            if (out) *out = s.get();
            return true;
        }
    }
    if (out) *out = nullptr;
    return false;
}

void SelectionSetImpl::RemoveObject(int32_t layer_id, int32_t oid) {
    for (const auto& s : selections_) s->RemoveObject(layer_id, oid);
    if (IsHighlighted(layer_id, oid)) ClearHighlight();
}

void SelectionSetImpl::SetHighlight(std::unique_ptr<GeoObject> object) {
    highlight_ = std::move(object);
}

void SelectionSetImpl::SetHighlight(const GeoObject& object) {
    highlight_ = std::make_unique<GeoObject>(object);
}

int SelectionSetImpl::HitTest(IVLMapLayer* layer, GeoPoint p, double tolerance, HitResult* results,
                              int capacity, int start, bool outline, bool first_hit) {
    int total = 0;
    for (const auto& s : selections_) {
        if (start + total >= capacity) break;
        // start + total moves the write position past the hits of earlier selections. The identify
        // selection reports none, so a highlighted object is hit here only if it is also selected.
        total +=
            s->HitTest(layer, p, tolerance, results, capacity, start + total, outline, first_hit);
    }
    return total;
}

bool SelectionSetImpl::IsHighlighted(int32_t layer_id, int32_t oid) const {
    return highlight_ && highlight_->layer_id == layer_id && (oid == -1 || highlight_->oid == oid);
}
