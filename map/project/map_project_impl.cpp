// The map project: opening, loading the description, the layer registry and
// the options.  Drawing and hit testing are in project_draw.cpp, the table
// view in project_tables.cpp.
#include "map/project/map_project_impl.h"

#include <algorithm>
#include <cmath>

#include "map/project/base_layer.h"
#include "map/project/bullon_layer.h"
#include "map/project/dynamic_layer.h"
#include "map/project/feature_layer.h"
#include "map/project/project_attributes.h"
#include "platform/shell/message_box.h"
#include "storage/mapdb/vl_exception.h"
#include "util/ansi.h"
#include "util/utf8.h"
#include "util/xml.h"

namespace {

// The user is told in a message box (which also goes to standard error);
// tools that print their own errors install another reporter.
void report_in_a_box(const std::u16string& text, const std::u16string& caption) {
    platform::message_box(unicore::to_utf8(caption), unicore::to_utf8(text),
                          platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

VLMapProjectImpl::error_reporter& reporter() {
    // Created on first use and shared by all projects of the process, so replacing the reporter
    // affects each of them.
    static VLMapProjectImpl::error_reporter r = report_in_a_box;
    return r;
}

// The tests are negated so that NaN also takes the first return instead of reaching the cast. The
// bounds lie one outside the int32_t range because the cast drops the fraction: 2147483647.9 still
// gives INT32_MAX.
int32_t trunc32(double v) {
    if (!(v > -2147483649.0)) return INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Every layer of a subtree, the root included.
void collect(IVLMapLayer* layer, std::vector<IVLMapLayer*>& out) {
    // A layer comes before its children. The pointers are borrowed, so the list must be gathered
    // before the root is deleted.
    out.push_back(layer);
    if (auto* base = dynamic_cast<VLBaseObjLayerImpl*>(layer))
        for (IVLMapLayer* child : base->Children()) collect(child, out);
}

// The whole payload of a sub-file, read in pieces so that a stated length
// larger than the file allocates no more than the bytes that are there.
std::string ReadWhole(VLLimitedInputStream& stream) {
    std::string out;
    uint32_t left = stream.length();
    char chunk[65536];
    while (left > 0) {
        uint32_t n = stream.read(chunk, std::min<uint32_t>(left, sizeof chunk));
        // A read of nothing ends the loop early; the result is then shorter than the stated length
        // and no error is raised here.
        if (n == 0) break;
        out.append(chunk, n);
        left -= n;
    }
    return out;
}

}  // namespace

// The caller owns the result. An element of another name gives null, which Load takes as a sign to
// skip it.
IVLObject* LayerFactory(const std::string& name, IVLMapProject* project, IVLMapLayer* parent) {
    if (ElementNameIs(name, "layer")) return new VLFeatureLayerImpl(project, parent);
    if (ElementNameIs(name, "logolayer")) return new VLBullonLayerImpl(project, parent);
    if (ElementNameIs(name, "table")) return new TableInfo;
    return nullptr;
}

void VLMapProjectImpl::SetErrorReporter(error_reporter r) {
    // An empty function brings the message box back, so the stored reporter can always be called.
    reporter() = r ? std::move(r) : error_reporter(report_in_a_box);
}

VLMapProjectImpl::VLMapProjectImpl() {
    options_[kOptSelectionXor] = 0x00FFFF;
    options_[kOptSelectionColour] = 0x00FFFF;
    options_[kOptIdentifyXor] = 255;
    options_[kOptIdentifyColour] = 255;
    options_[kOptWindow5] = 255;
    options_[kOptWindow6] = 3;
    options_[kOptPickTolerance] = 3;
    options_[kOptBackground] = 0xFFFFFF;
    options_[kOptWheelReversed] = 1;
    options_[kOptZoomAboutCursor] = 1;
    options_[kOptAnimate] = 1;
    selections_ = std::make_unique<SelectionSetImpl>(this);
}

VLMapProjectImpl::~VLMapProjectImpl() {
    Close();
    titles_.clear();
    // Released last, so the selection set still exists while Close deletes the layers.
    selections_.reset();
}

void VLMapProjectImpl::ReportDrawingError(const std::u16string& text,
                                          const std::u16string& caption) {
    // Errors are compared by text alone; the same text under another caption counts as known.
    if (std::find(drawing_errors_.begin(), drawing_errors_.end(), text) != drawing_errors_.end())
        return;
    // The user hears of a damaged map once: the first error; later ones of
    // the same map are kept without another box at every redraw.
    bool first = drawing_errors_.empty();
    // Stored before the reporter runs, so an error raised while a box is still open finds the list
    // filled and opens no second box.
    drawing_errors_.push_back(text);
    if (first) reporter()(text, caption);
}

int VLMapProjectImpl::OpenFile(const std::u16string& path, uint32_t offset) {
    return OpenFileBlock(path, offset, 0);
}

// Returns 0 on success and 1 on failure, with the reason in load_error_. Exceptions derived from
// the two caught types end here. Nothing is rolled back: layers loaded before the failure stay
// until the next load or Close.
int VLMapProjectImpl::OpenFileBlock(const std::u16string& path, uint32_t offset, uint32_t length) {
    load_error_.clear();
    try {
        database_.open(path, offset, length);
        LoadProject();
        return 0;
    } catch (const tstd::texception& e) {
        load_error_ = unicore::to_utf8(e.wide_message());
    } catch (const std::exception& e) {
        load_error_ = e.what();
    }
    // An exception can carry an empty message; callers still get a non-empty text whenever 1 is
    // returned.
    if (load_error_.empty()) load_error_ = "load failure";
    return 1;
}

int VLMapProjectImpl::OpenHandle(int handle, uint32_t offset) {
    load_error_.clear();
    try {
        database_.open(handle, offset);
        LoadProject();
        return 0;
    } catch (const tstd::texception& e) {
        load_error_ = unicore::to_utf8(e.wide_message());
    } catch (const std::exception& e) {
        load_error_ = e.what();
    }
    if (load_error_.empty()) load_error_ = "load failure";
    return 1;
}

void VLMapProjectImpl::LoadProject() {
    // A second open of the same database reads the description again: the
    // layers of the first load are dropped first so that none is doubled.
    if (!layers_.empty()) {
        std::vector<IVLMapLayer*> old;
        // layers_ is emptied first, so nothing called during the deletions can reach a dying layer
        // through it.
        old.swap(layers_);
        for (IVLMapLayer* layer : old) {
            std::vector<IVLMapLayer*> all;
            collect(layer, all);
            // Done for the whole subtree before the delete, as the ids can be read only while the
            // layers live.
            for (IVLMapLayer* l : all) selections_->RemoveObject(l->GetId(), -1);
            delete layer;
        }
        ids_.clear();
    }
    std::unique_ptr<VLLimitedInputStream> stream = database_.open_file("_PROJECT");
    if (!stream) throw vlcmp::VlException(std::string_view("Can not find project data"));
    std::string text = ReadWhole(*stream);
    stream.reset();
    unicore::XmlDocument doc;
    if (!unicore::parse_xml(doc, text.c_str()))
        throw vlcmp::VlException(std::string_view("Incorrect project file"));
    const unicore::Node* root = doc.children().size() ? doc.children().item(0) : nullptr;
    // Type 1 is an element node; the check makes the static_cast below valid.
    if (!root || root->type() != 1)
        throw vlcmp::VlException(std::string_view("Incorrect project file"));
    Load(static_cast<const unicore::ElementNode*>(root));
    // A description without any layer draws nothing: a failure, not an empty map.
    if (layers_.empty()) throw vlcmp::VlException(std::string_view("The project has no layers"));
    // The style library may be absent, unlike the description; one that is present but cannot be
    // read fails the load.
    if (std::unique_ptr<VLLimitedInputStream> lib = database_.open_file("_GRAPHLIB")) {
        std::string bytes = ReadWhole(*lib);
        lib.reset();
        if (!library_.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            throw vlcmp::VlException(std::string_view("Incorrect style library"));
    }
    library_.SetHighlight(255, 255, false);
    // Set from the top-level layers just loaded. AddLayer and the two insert methods leave it
    // alone, so layers added later do not change it.
    anti_aliased_count_ = static_cast<int>(layers_.size());
}

void VLMapProjectImpl::Load(const unicore::ElementNode* root) {
    if (!root || root->type() != 1) return;
    ReadIntAttribute(*root, "StartScale", &start_scale_);
    ReadIntAttribute(*root, "xAsis", &x_axis_);
    ReadIntAttribute(*root, "yAsis", &y_axis_);
    ReadDoubleAttribute(*root, "UnitK", &unit_k_);
    ReadIntAttribute(*root, "MinX", &extent_.minX);
    ReadIntAttribute(*root, "MaxX", &extent_.maxX);
    ReadIntAttribute(*root, "MinY", &extent_.minY);
    ReadIntAttribute(*root, "MaxY", &extent_.maxY);
    ReadTextAttribute(*root, "name", &name_);
    const unicore::NodeList& children = root->children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const unicore::Node* node = children.item(i);
        if (node->type() != 1) continue;
        auto* e = static_cast<const unicore::ElementNode*>(node);
        // Holds the new object until the project takes it over, so an exception from Load or a
        // table that is not wanted frees it.
        std::unique_ptr<IVLObject> object(LayerFactory(e->name(), this, nullptr));
        if (!object) continue;
        // Must come before registration: a layer is filed under its id and a table under its code,
        // and neither key is updated afterwards.
        object->Load(e);
        if (auto* layer = dynamic_cast<IVLMapLayer*>(object.get())) {
            object.release();
            AddLayer(layer);
        } else if (auto* table = dynamic_cast<TableInfo*>(object.get())) {
            // The first table with a given code wins; a later one stays with object and is deleted
            // at the end of this pass.
            if (!tables_.count(table->code)) {
                object.release();
                tables_.emplace(table->code, std::unique_ptr<TableInfo>(table));
            }
        }
    }
}

// Only layers without a parent join layers_, which sets the top-level order; children are reached
// through their parents. The id map takes both kinds, and for a repeated id it keeps the layer
// registered first.
void VLMapProjectImpl::AddLayer(IVLMapLayer* layer) {
    if (!layer) return;
    if (!layer->GetParent()) layers_.push_back(layer);
    ids_.emplace(layer->GetId(), layer);
}

void VLMapProjectImpl::InsertLayerBefore(IVLMapLayer* layer, IVLMapLayer* other) {
    if (!layer) return;
    if (!layer->GetParent()) {
        // A null or unknown neighbour puts the layer at the end of the list.
        auto it = other ? std::find(layers_.begin(), layers_.end(), other) : layers_.end();
        layers_.insert(it, layer);
    }
    ids_.emplace(layer->GetId(), layer);
}

// A null neighbour means the front of the list and an unknown one the end. With layers A and B,
// inserting X after A gives A, X, B, and after null X, A, B.
void VLMapProjectImpl::InsertLayerAfter(IVLMapLayer* layer, IVLMapLayer* other) {
    if (!layer) return;
    if (!layer->GetParent()) {
        if (!other) {
            layers_.insert(layers_.begin(), layer);
        } else {
            auto it = std::find(layers_.begin(), layers_.end(), other);
            layers_.insert(it == layers_.end() ? it : it + 1, layer);
        }
    }
    ids_.emplace(layer->GetId(), layer);
}

// The project owns the layer; the returned pointer is valid until RemoveLayer, Close or another
// load deletes it.
VLDynamicFeatureLayerImpl* VLMapProjectImpl::CreateDynamicLayer() {
    auto* layer = new VLDynamicFeatureLayerImpl(this, NextLayerId());
    AddLayer(layer);
    return layer;
}

// A top-level layer is taken out of the list and deleted. A child is only unregistered together
// with its subtree and stays alive, so its parent's pointer to it remains valid.
void VLMapProjectImpl::RemoveLayer(IVLMapLayer* layer) {
    if (!layer) return;
    selections_->RemoveObject(layer->GetId(), -1);
    bool top = !layer->GetParent();
    if (top) {
        auto it = std::find(layers_.begin(), layers_.end(), layer);
        if (it != layers_.end()) layers_.erase(it);
    }
    std::vector<IVLMapLayer*> all;
    collect(layer, all);
    for (IVLMapLayer* l : all) {
        auto it = ids_.find(l->GetId());
        // An id can belong to another layer that was registered first; that entry must stay.
        if (it != ids_.end() && it->second == l) ids_.erase(it);
    }
    if (top) delete layer;
}

void VLMapProjectImpl::SetOption(int index, int32_t value) {
    // An index out of range is ignored, and GetOption answers 0 for it.
    if (index >= 0 && index < kOptionCount) options_[index] = value;
}

int32_t VLMapProjectImpl::GetOption(int index) const {
    return index >= 0 && index < kOptionCount ? options_[index] : 0;
}

IVLMapLayer* VLMapProjectImpl::FindLayerByTable(const std::string& table, bool recursive) const {
    for (IVLMapLayer* layer : layers_) {
        if (layer->GetTable() == table) return layer;
        // A layer's descendants are searched before the next top-level layer, so a match deep in
        // the first one wins over a later top-level match.
        if (recursive)
            if (IVLMapLayer* found = layer->FindChildByTable(table, recursive)) return found;
    }
    return nullptr;
}

IVLMapLayer* VLMapProjectImpl::GetLayerById(int32_t id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second;
}

GeoObject* VLMapProjectImpl::GetObject(int32_t layer_id, int32_t oid, bool copy) {
    IVLMapLayer* layer = GetLayerById(layer_id);
    return layer ? layer->GetObject(oid, copy) : nullptr;
}

void VLMapProjectImpl::SetAntiAliasing(bool on) {
    // The old buffer is freed before a new one is made, so two are not held at once, and switching
    // on twice starts with a fresh buffer.
    buffer_.reset();
    if (on) buffer_ = std::make_unique<SupersamplingBuffer>();
}

// Returns the former state so that a caller can put it back. Mode 2 holds while animating;
// switching off sets mode 1, and feature layers then choose the mode again for each object they
// draw.
bool VLMapProjectImpl::SetAnimating(bool on) {
    bool previous = animating_;
    animating_ = on;
    library_.SetMode(on ? 2 : 1);
    return previous;
}

int32_t VLMapProjectImpl::NextLayerId() const {
    // One above the highest registered id: 3 and 7 give 8. Once layer 7 is removed the answer is
    // 4, so ids can be used again.
    return ids_.empty() ? 1 : ids_.rbegin()->first + 1;
}

// The layers are deleted before the database is closed, so none outlives the tables it draws from.
// The options and the selection set remain for a later open.
void VLMapProjectImpl::Close() {
    std::vector<IVLMapLayer*> old;
    old.swap(layers_);
    for (IVLMapLayer* layer : old) delete layer;
    ids_.clear();
    database_.close();
    buffer_.reset();
    anti_aliased_count_ = 0;
}

IMapLayerIterator* VLMapProjectImpl::CreateLayerIterator() {
    // The iterator gets the address of the live list, not a copy, so it must not outlive the
    // project; the caller owns it.
    return new MapLayerIteratorImpl(&layers_);
}

void VLMapProjectImpl::GetPseudo3DOffset(int32_t h, int32_t* dx, int32_t* dy) const {
    // The fraction is dropped toward zero: height 10 with a factor of 0.35 gives 3, and with -0.35
    // gives -3. Either output may be null.
    if (dx) *dx = trunc32(h * offset_x_);
    if (dy) *dy = trunc32(h * offset_y_);
}

void VLMapProjectImpl::QueueTitle(IVLMapLayer* layer, const GeoObject* object,
                                  const std::u16string* text, bool pseudo3d) {
    TitleRequest r;
    r.layer = layer;
    // Layer and object are kept as pointers, so both must stay alive until the queued titles have
    // been used.
    r.object = object;
    if (text) r.text = unicore::wide_to_ansi(*text);
    // The limit counts bytes after the conversion to ANSI, not characters of the original text.
    // With a null text the string stays empty.
    if (r.text.size() > kTitleBytes) r.text.resize(kTitleBytes);
    r.pseudo3d = pseudo3d;
    titles_.push_back(std::move(r));
}
