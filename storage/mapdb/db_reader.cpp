#include "storage/mapdb/db_reader.h"

#include <algorithm>
#include <cstring>

template <class Key>
void VLDBReader<Key>::scan() {
    for (;;) {
        std::unique_ptr<VLBaseEntry> e = new_entry();
        next_header_ = input_->tell();
        if (!e->read(*input_)) break;
        e->payload_position = input_->tell();
        uint64_t next = uint64_t(e->payload_position) + e->stored_size();
        // A payload running past the 32-bit positions cannot be addressed: the
        // container ends before that entry.
        if (next > UINT32_MAX) break;
        input_->seek(int64_t(next), 0);
        entries_.push_back(std::move(e));
        // A window that cannot move on (its end reached) ends the scan too.
        if (input_->tell() < next) break;
    }
    finish_scan();
}

template <class Key>
std::unique_ptr<VLLimitedInputStream> VLDBReader<Key>::open(Key key, uint8_t* header_copy) {
    int i = find(key);
    if (i < 0) return nullptr;
    const VLBaseEntry& e = *entries_[i];
    if (header_copy) std::memcpy(header_copy, e.header(), kEntryHeaderSize);
    input_->seek(e.payload_position, 0);
    // The window reads from the container's stream, which stays where it is.
    // A stored size of 0 is an empty payload: a window without an end would
    // read on into the entries that follow.
    uint32_t size = e.stored_size();
    return std::make_unique<VLLimitedInputStream>(input_, false, input_->tell(), size, true);
}

template class VLDBReader<const char*>;
template class VLDBReader<unsigned int>;

namespace {

bool name_less(const std::string& a, const std::string& b) {
    // Unsigned bytes; a prefix sorts first (std::string compares chars as
    // signed on this platform, so compare explicitly).
    std::size_t n = std::min(a.size(), b.size());
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0;
    return a.size() < b.size();
}

}  // namespace

VLDBFileReader::VLDBFileReader(IDataInputStream& input, bool no_scan) : VLDBReader(input) {
    if (!no_scan) scan();
}

std::unique_ptr<VLBaseEntry> VLDBFileReader::new_entry() const {
    return std::make_unique<VLFileEntry>();
}

void VLDBFileReader::finish_scan() {
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return name_less(static_cast<const VLFileEntry&>(*a).name,
                         static_cast<const VLFileEntry&>(*b).name);
    });
}

int VLDBFileReader::find(const char* name) const {
    std::string key(name ? name : "");
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const auto& e, const std::string& k) {
                                   return name_less(static_cast<const VLFileEntry&>(*e).name, k);
                               });
    if (it == entries_.end() || static_cast<const VLFileEntry&>(**it).name != key) return -1;
    return static_cast<int>(it - entries_.begin());
}

VLDBFieldReader::VLDBFieldReader(IDataInputStream& input, bool no_scan) : VLDBReader(input) {
    if (!no_scan) scan();
}

std::unique_ptr<VLBaseEntry> VLDBFieldReader::new_entry() const {
    return std::make_unique<VLFieldEntry>();
}

VLMiniBlockReader::VLMiniBlockReader(IDataInputStream& input, bool no_scan) : VLDBReader(input) {
    if (!no_scan) scan();
}

std::unique_ptr<VLBaseEntry> VLMiniBlockReader::new_entry() const {
    return std::make_unique<VLMiniBlockEntry>();
}
