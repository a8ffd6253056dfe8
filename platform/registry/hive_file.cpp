/*
 * Turns a tree of keys into one flat run of bytes and back. Writing walks the tree with an
 * explicit stack and numbers the records as they go out, so a record can name its parent by a
 * number already used. Reading keeps a table from record number to key and hangs a new key below
 * its parent once its record is in. Repeated names and sibling order are dealt with in a second
 * pass. The strict and the salvaging read share one loop and part ways at a fault.
 */
#include "platform/registry/hive_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::registry {
namespace {

constexpr char kMagic[8] = {'N', 'O', 'R', 'V', 'R', 'E', 'G', '1'};
// Cannot clash with a real index: a parent must lie below records.size(), which stays below the
// u32 count while records are read.
constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_name(std::vector<std::uint8_t>& out, const std::u16string& name) {
    put_u16(out, static_cast<std::uint32_t>(name.size()));
    for (char16_t c : name) put_u16(out, c);
}

// Records in pre-order without recursion: an explicit stack of (key, its
// record index).
std::uint32_t count_keys(const key& root) {
    std::uint32_t n = 0;
    std::vector<const key*> stack = {&root};
    while (!stack.empty()) {
        const key* k = stack.back();
        stack.pop_back();
        ++n;
        for (const auto& c : k->children) stack.push_back(c.get());
    }
    return n;
}

void write_keys(const key& root, std::vector<std::uint8_t>& out) {
    put_u32(out, count_keys(root));
    std::vector<std::pair<const key*, std::uint32_t>> stack = {{&root, kNoParent}};
    std::uint32_t next_index = 0;
    while (!stack.empty()) {
        auto [k, parent] = stack.back();
        stack.pop_back();
        // The number is given when a key comes off the stack, since that is the order in which
        // records are written. A root with children a and b, where a has a child c, gives root 0,
        // a 1, c 2 (parent 1), b 3 (parent 0).
        std::uint32_t index = next_index++;
        put_u32(out, parent);
        put_name(out, k->name);
        put_u32(out, static_cast<std::uint32_t>(k->values.size()));
        for (const value& v : k->values) {
            put_name(out, v.name);
            put_u32(out, v.type);
            put_u32(out, static_cast<std::uint32_t>(v.data.size()));
            out.insert(out.end(), v.data.begin(), v.data.end());
        }
        // Pushed last to first, so the first child comes off first and siblings are written in
        // their kept order.
        for (auto it = k->children.rbegin(); it != k->children.rend(); ++it)
            stack.emplace_back(it->get(), index);
    }
}

// A cursor over bytes it does not own. pos_ stays at or below the size, so size() - pos_ cannot
// wrap; the checks compare what is left instead of adding to pos_.
class reader {
public:
    explicit reader(std::string_view bytes) : bytes_(bytes) {}
    bool at_end() const { return pos_ == bytes_.size(); }
    bool u16(std::uint32_t& v) {
        if (bytes_.size() - pos_ < 2) return false;
        v = byte(0) | (byte(1) << 8);
        pos_ += 2;
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (bytes_.size() - pos_ < 4) return false;
        v = byte(0) | (byte(1) << 8) | (byte(2) << 16) | (std::uint32_t(byte(3)) << 24);
        pos_ += 4;
        return true;
    }
    bool name(std::u16string& out, std::size_t max_length) {
        std::uint32_t n;
        // The length is held against the limit and the bytes left before anything is resized.
        // Seven bytes left have room for 3 units, so a length of 4 is refused; u16 in the loop
        // below therefore cannot fail.
        if (!u16(n) || n > max_length || (bytes_.size() - pos_) / 2 < n) return false;
        out.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t c = 0;
            u16(c);
            out[i] = static_cast<char16_t>(c);
        }
        return true;
    }
    bool data(std::vector<std::uint8_t>& out, std::uint32_t n) {
        if (bytes_.size() - pos_ < n) return false;
        out.assign(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return true;
    }
    bool magic() {
        if (bytes_.size() < sizeof kMagic || std::memcmp(bytes_.data(), kMagic, sizeof kMagic))
            return false;
        pos_ = sizeof kMagic;
        return true;
    }

private:
    // Through unsigned char, as plain char may be signed: 0xFF would otherwise widen to 0xFFFFFFFF
    // and spoil the bytes or-ed in beside it.
    std::uint32_t byte(std::size_t i) const { return static_cast<unsigned char>(bytes_[pos_ + i]); }
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

bool read_values(reader& r, key& k) {
    std::uint32_t count;
    if (!r.u32(count)) return false;
    // No room is reserved from count: a value takes at least 10 bytes (2 + 4 + 4), so a false
    // count soon runs out of input.
    for (std::uint32_t i = 0; i < count; ++i) {
        value v;
        std::uint32_t size;
        if (!r.name(v.name, kMaxValueNameLength) || !r.u32(v.type) || !r.u32(size) ||
            !r.data(v.data, size))
            return false;
        k.values.push_back(std::move(v));
    }
    return true;
}

// Sorting once keeps a hostile file with many names from costing quadratic
// time: names are checked for repeats after sorting, and children put in
// the order that key lookups rely on.
bool names_unique(std::vector<std::u16string_view> names) {
    std::sort(names.begin(), names.end(), [](std::u16string_view a, std::u16string_view b) {
        return key_name_compare(a, b) < 0;
    });
    for (std::size_t i = 1; i < names.size(); ++i)
        if (key_name_compare(names[i - 1], names[i]) == 0) return false;
    return true;
}

// Values are checked through views and stay in the order they were read; the children themselves
// are moved into order.
bool finish_key(key& k) {
    std::vector<std::u16string_view> names;
    for (const value& v : k.values) names.push_back(v.name);
    if (!names_unique(std::move(names))) return false;
    std::sort(k.children.begin(), k.children.end(),
              [](const std::unique_ptr<key>& a, const std::unique_ptr<key>& b) {
                  return key_name_compare(a->name, b->name) < 0;
              });
    for (std::size_t i = 1; i < k.children.size(); ++i)
        if (key_name_compare(k.children[i - 1]->name, k.children[i]->name) == 0) return false;
    return true;
}

// Keeps the first of each repeated value or key name, then orders the keys.
void drop_repeats(key& k) {
    // By sorting, as in names_unique: a damaged file with many names must not
    // cost quadratic time.
    std::vector<std::size_t> order(k.values.size());
    // Indexes are sorted in place of the values, so the survivors keep their order. For b, a, B
    // the sorted indexes are 1, 0, 2; index 2 repeats index 0 and is dropped, which leaves b, a.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return key_name_compare(k.values[a].name, k.values[b].name) < 0;
    });
    std::vector<bool> keep(k.values.size(), true);
    for (std::size_t i = 1; i < order.size(); ++i)
        if (key_name_compare(k.values[order[i - 1]].name, k.values[order[i]].name) == 0)
            keep[order[i]] = false;  // a later one of the same name
    std::vector<value> values;
    for (std::size_t i = 0; i < k.values.size(); ++i)
        if (keep[i]) values.push_back(std::move(k.values[i]));
    k.values = std::move(values);
    std::stable_sort(k.children.begin(), k.children.end(),
                     [](const std::unique_ptr<key>& a, const std::unique_ptr<key>& b) {
                         return key_name_compare(a->name, b->name) < 0;
                     });
    auto repeat = std::unique(k.children.begin(), k.children.end(),
                              [](const std::unique_ptr<key>& a, const std::unique_ptr<key>& b) {
                                  return key_name_compare(a->name, b->name) == 0;
                              });
    k.children.erase(repeat, k.children.end());
}

}  // namespace

// A nameless root without values or children comes to 22 bytes: magic 8, count 4, parent 4, name
// length 2, value count 4.
std::vector<std::uint8_t> write_hive(const key& root) {
    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
    write_keys(root, out);
    return out;
}

namespace {

// Reads the records; strict: any fault gives null; salvaging: what came whole
// before the fault is kept and repeated names are dropped.
std::unique_ptr<key> read_records(std::string_view bytes, bool salvaging) {
    auto root = std::make_unique<key>();
    if (bytes.empty()) return root;
    reader r(bytes);
    std::uint32_t count;
    if (!r.magic() || !r.u32(count) || count == 0) return salvaging ? std::move(root) : nullptr;
    // Record index to key and its depth; every record's parent comes before it.
    std::vector<std::pair<key*, std::size_t>> records;
    bool whole = true;
    while (records.size() < count) {
        std::uint32_t parent;
        std::u16string name;
        if (!r.u32(parent) || !r.name(name, kMaxKeyNameLength)) {
            whole = false;
            break;
        }
        key* k;
        std::size_t depth;
        std::unique_ptr<key> made;
        if (records.empty()) {
            if (parent != kNoParent || !name.empty()) {
                whole = false;
                break;
            }
            k = root.get();
            depth = 0;
        } else {
            // A parent index below the own one rules out cycles. A name with '\' could not be
            // reached by a path that is split there. A parent at depth 511 may still have a child,
            // one at 512 may not.
            if (parent >= records.size() || name.empty() ||
                name.find(u'\\') != std::u16string::npos ||
                records[parent].second + 1 > kMaxKeyDepth) {
                whole = false;
                break;
            }
            made = std::make_unique<key>();
            made->name = std::move(name);
            k = made.get();
            depth = records[parent].second + 1;
        }
        if (!read_values(r, *k)) {
            whole = false;
            break;  // a key whose values do not hold is not kept
        }
        // Hung into the tree after its values are read. Its position in records equals its record
        // number, which is what later records give as parent.
        if (made) records[parent].first->children.push_back(std::move(made));
        records.emplace_back(k, depth);
    }
    if (whole && !r.at_end()) whole = false;
    if (!whole && !salvaging) return nullptr;
    for (auto& record : records) {
        if (finish_key(*record.first)) continue;
        if (!salvaging) return nullptr;
        drop_repeats(*record.first);
    }
    return root;
}

}  // namespace

std::unique_ptr<key> read_hive(std::string_view bytes) {
    return read_records(bytes, false);
}

std::unique_ptr<key> salvage_hive(std::string_view bytes) {
    return read_records(bytes, true);
}

}  // namespace platform::registry
