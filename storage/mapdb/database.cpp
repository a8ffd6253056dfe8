/*
 * Opens a map database from a path, a descriptor or a given stream, and lists its tables. The open
 * overloads meet in open_at, which wraps the stream in a window when an offset or length is given,
 * scans the entries and makes a table for each entry of kind 1. The reader works on the stream
 * held here, so the stream must outlive it. Having a reader is what counts as being open.
 */
#include "storage/mapdb/database.h"

#include "storage/mapdb/vl_exception.h"

bool vl_equal_ignoring_ascii_case(const std::string& a, const char* b) {
    if (!b) return false;
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (!y) return false;
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    // Here a is used up, so b must end too: "ab" against "abc" stops at 'c' and is unequal.
    return b[i] == 0;
}

VLDatabase::VLDatabase(std::u16string path) : path_(std::move(path)) {}

VLDatabase::~VLDatabase() { close(); }

void VLDatabase::open(const std::u16string& path, uint32_t offset, uint32_t length) {
    // With the same path nothing is closed, and the overload called below returns at once,
    // ignoring the new offset and length.
    if (is_open() && path != path_) close();
    path_ = path;
    open(offset, length);
}

void VLDatabase::open(uint32_t offset, uint32_t length) {
    if (is_open()) return;
    open_at(std::make_unique<VLFileInputStream>(path_), offset, length);
}

void VLDatabase::open(int handle, uint32_t offset, uint32_t length) {
    close();
    path_.clear();
    open_at(std::make_unique<VLFileInputStream>(handle), offset, length);
}

void VLDatabase::open_at(std::unique_ptr<IDataInputStream> stream, uint32_t offset,
                         uint32_t length) {
    close();
    if (offset != 0 || length != 0) {
        stream->seek(offset, 0);
        // Ownership passes to the window, which deletes its parent because it is created with
        // true.
        IDataInputStream* parent = stream.release();
        stream_ = std::make_unique<VLLimitedInputStream>(parent, true, offset, length, length != 0);
    } else {
        stream_ = std::move(stream);
    }
    try {
        stream_->seek(0, 0);
        top_ = std::make_unique<VLDBFileReader>(*stream_);
        // The reader has sorted its entries by name, so tables_ takes over that order.
        for (std::size_t i = 0; i < top_->count(); ++i)
            if (top_->entry(i).kind == 1)
                tables_.push_back(std::make_unique<VLTable>(this, top_->entry(i)));
    } catch (...) {
        // A failure partway drops the reader and any tables already made, so is_open() is false
        // when the caller sees the exception.
        close();
        throw;
    }
}

void VLDatabase::close() {
    // Tables are closed while the reader and stream still exist, then the reader goes before the
    // stream it points to.
    for (auto& t : tables_) t->close();
    tables_.clear();
    top_.reset();
    if (stream_) stream_->close();
    stream_.reset();
}

VLDBFileReader& VLDatabase::top_reader() {
    if (!top_) throw vlcmp::VlException("Database not open");
    return *top_;
}

VLTable* VLDatabase::find_table(const char* text, bool by_name, int* position) {
    if (!top_) throw vlcmp::VlException("Database not open");
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        const std::string& s = by_name ? tables_[i]->name() : tables_[i]->caption();
        // The first match in name order wins, which matters when captions repeat; without a match
        // position is left untouched.
        if (vl_equal_ignoring_ascii_case(s, text)) {
            if (position) *position = static_cast<int>(i);
            return tables_[i].get();
        }
    }
    return nullptr;
}

std::unique_ptr<VLLimitedInputStream> VLDatabase::open_file(const char* name,
                                                            uint8_t* header_copy) {
    return top_reader().open(name, header_copy);
}

GeoRect VLDatabase::extent() {
    GeoRect r;
    for (auto& t : tables_) {
        t->open();
        r = GeoRectUnion(r, t->extent());
    }
    return r;
}
