// Container readers: scan a container of entries once (headers and tails
// only, payloads skipped), then find an entry by key and open its payload as
// a window onto the container's stream.
//   VLDBFileReader     top level, key = name, entries sorted by name (bytes,
//                      unsigned, shorter first on a common prefix)
//   VLDBFieldReader    table sub-file, key = position (file order)
//   VLMiniBlockReader  field sub-file, key = position (file order)
// A reader does not own its stream; windows share the stream's position, so
// a window is read right after it is opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/mapdb/db_entry.h"

template <class Key>
class VLDBReader {
public:
    virtual ~VLDBReader() = default;

    // The payload window of the entry (an empty window when its stored size
    // is 0), or null when there is no such entry; header_copy receives the
    // entry's 20 header bytes.
    std::unique_ptr<VLLimitedInputStream> open(Key key, uint8_t* header_copy = nullptr);
    // Gives a window back (it is deleted; the container's stream stays open).
    void close(std::unique_ptr<VLLimitedInputStream> window) { window.reset(); }

    virtual int find(Key key) const = 0;
    bool contains(Key key) const { return find(key) >= 0; }

    std::size_t count() const { return entries_.size(); }
    uint32_t next_header_position() const { return next_header_; }
    IDataInputStream& input() const { return *input_; }

protected:
    explicit VLDBReader(IDataInputStream& input) : input_(&input) {}
    virtual std::unique_ptr<VLBaseEntry> new_entry() const = 0;
    virtual void finish_scan() {}
    void scan();

    IDataInputStream* input_;
    std::vector<std::unique_ptr<VLBaseEntry>> entries_;
    uint32_t next_header_ = 0;
};

class VLDBFileReader : public VLDBReader<const char*> {
public:
    explicit VLDBFileReader(IDataInputStream& input, bool no_scan = false);
    int find(const char* name) const override;
    const VLFileEntry& entry(std::size_t i) const {
        return static_cast<const VLFileEntry&>(*entries_[i]);
    }

protected:
    std::unique_ptr<VLBaseEntry> new_entry() const override;
    void finish_scan() override;
};

class VLDBFieldReader : public VLDBReader<unsigned int> {
public:
    explicit VLDBFieldReader(IDataInputStream& input, bool no_scan = false);
    int find(unsigned int position) const override {
        return position < entries_.size() ? static_cast<int>(position) : -1;
    }
    const VLFieldEntry& entry(std::size_t i) const {
        return static_cast<const VLFieldEntry&>(*entries_[i]);
    }

protected:
    std::unique_ptr<VLBaseEntry> new_entry() const override;
};

class VLMiniBlockReader : public VLDBReader<unsigned int> {
public:
    explicit VLMiniBlockReader(IDataInputStream& input, bool no_scan = false);
    int find(unsigned int position) const override {
        return position < entries_.size() ? static_cast<int>(position) : -1;
    }
    const VLMiniBlockEntry& entry(std::size_t i) const {
        return static_cast<const VLMiniBlockEntry&>(*entries_[i]);
    }

protected:
    std::unique_ptr<VLBaseEntry> new_entry() const override;
};
