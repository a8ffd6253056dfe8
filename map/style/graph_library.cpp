// The library half of GraphLibrary: the defaults, loading and lookup.
#include <cstring>
#include <iostream>
#include <mutex>

#include "map/style/graph_library.h"
#include "util/utf8.h"

using NorvMap::byte_reader;

namespace {

std::mutex& reporter_mutex() {
    static std::mutex m;
    return m;
}

// Built on first use, so there is no start-up order to mind. SetErrorReporter replaces the
// function through this reference and Load calls it; both hold reporter_mutex() meanwhile.
GraphLibrary::error_reporter& reporter() {
    static GraphLibrary::error_reporter r = [](const std::u16string& text,
                                               const std::u16string& caption) {
        std::cerr << unicore::to_utf8(caption) << ": " << unicore::to_utf8(text) << "\n";
    };
    return r;
}

std::unique_ptr<TGraphObject> make_default(int kind) {
    auto o = std::make_unique<TGraphObject>();
    o->id = GraphLibrary::kDefaultId;
    o->kind = static_cast<uint8_t>(kind);
    switch (kind) {
        case kGraphSymbol:
            o->first = std::make_unique<TMetafile>();
            break;
        case kGraphPen:
            o->pen = LOGPEN{PS_SOLID, {1, 0}, 0};
            break;
        case kGraphBrush:
            o->brush = BrushRecord{0, 0, {BS_SOLID, 0, 0}, 0x7FFF, 0x7FFF};
            break;
        case kGraphFont: {
            LOGFONTW f{};
            f.lfHeight = 40;
            const char16_t face[] = u"Arial Cyr";
            // The size counts the terminator: nine characters and a zero make 20 bytes.
            std::memcpy(f.lfFaceName, face, sizeof(face));
            o->font = f;
            break;
        }
    }
    return o;
}

}  // namespace

GraphLibrary::GraphLibrary() {
    for (int k = 0; k < 4; ++k) defaults_[k] = make_default(k);
}

GraphLibrary::~GraphLibrary() {
    // GDI objects still created are freed; they may be selected in a DC
    // that is gone by now, so they are only marked when held.
    if (pen_) DeleteObject(pen_);
    if (brush_) DeleteObject(brush_);
    if (font_) DeleteObject(font_);
}

void GraphLibrary::SetErrorReporter(error_reporter r) {
    std::lock_guard<std::mutex> lock(reporter_mutex());
    reporter() = std::move(r);
}

// The picture pointers may look into objects the maps own, so they are dropped together with them.
// The defaults and the GDI handles stay; ids of -1 mean that no style is current.
void GraphLibrary::Clear() {
    for (auto& m : objects_) m.clear();
    picture_ = pattern_ = symbol_picture_ = nullptr;
    brush_id_ = pen_id_ = symbol_id_ = font_id_ = -1;
}

bool GraphLibrary::Load(const uint8_t* data, size_t size) {
    Clear();
    byte_reader in(data, size);
    bool unknown_record = false;
    for (int kind = 0; kind < 4; ++kind) {
        in.u32();
        in.u32();
        in.skip(in.u16());
        for (int i = 0; i < 4; ++i) in.u16();
        int16_t count = in.i16();
        in.u16();
        in.u16();
        // A failed reader hands out zeros, so this one check covers the whole header. Without it a
        // cut section would pass for one with no records.
        if (!in.ok()) break;
        for (int16_t r = 0; r < count; ++r) {
            // A record needs at least its id; a stream cut before it ends here.
            if (in.remaining() < 4) {
                in.fail();
                break;
            }
            auto o = std::make_unique<TGraphObject>();
            o->Read(in);
            unknown_record = unknown_record || o->unknown_record;
            int32_t id = o->id;
            auto& m = objects_[kind];
            // The first record of an id wins; a later one is read only to move the stream on.
            // Filing comes before the ok() check, so a record cut after its id is still kept.
            if (m.find(id) == m.end()) m.emplace(id, std::move(o));
            if (!in.ok()) break;
        }
        if (!in.ok()) break;
    }
    if (unknown_record) {
        std::lock_guard<std::mutex> lock(reporter_mutex());
        // The reporter runs with the lock held, and std::mutex is not recursive, so a reporter
        // must not call SetErrorReporter.
        if (reporter()) reporter()(kUnknownMetaRecordText, kUnknownMetaRecordCaption);
    }
    return in.ok();
}

// Map nodes do not move on insertion, so a returned pointer stays valid until Clear or Load,
// whatever is looked up in between.
TGraphObject* GraphLibrary::Find(int kind, int32_t id) {
    if (kind < 0 || kind > 3) return nullptr;
    if (id < 0) return defaults_[kind].get();
    auto& m = objects_[kind];
    auto it = m.find(id);
    if (it == m.end()) it = m.emplace(id, nullptr).first;
    return it->second.get();
}
