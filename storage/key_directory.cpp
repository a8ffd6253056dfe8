/*
 * Checks a key directory once from end to end, then locates entries in it by key. search narrows
 * an interval of byte offsets by interpolation, with halving as a fallback, and makes the entry it
 * finds current; load does the same for a known offset. The current entry and its successor's key
 * are kept, so nearby searches start from them. Probes and sequential entry reads go through
 * separate buffers, each with its own window rule.
 */
#include "storage/key_directory.h"

#include <algorithm>
#include <vector>

#include "util/exception.h"

namespace NorvData {

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

[[noreturn]] void fail(const char16_t* text) {
    throw tstd::tmsgexception(text);
}

// Probe reads stay within this many bytes of the estimate.
constexpr uint32_t kProbeReach = 512;
// Sequential entry reads fetch at least this many strides of entries.
constexpr uint32_t kSeqEntries = 64;

}  // namespace

key_directory::key_directory(const unicore::file_view& view, uint32_t entry_size,
                             uint32_t data_length)
    : view_(view), e_(entry_size), data_length_(data_length) {
    uint32_t length = view.length();
    // An empty directory lacks even the end marker, and l_ would wrap below zero.
    if (length == 0 || length % e_ != 0) fail(u"invalid directory size");
    l_ = length - e_;
    // One pass over the whole directory in bounded chunks.
    constexpr uint32_t kChunk = 1u << 16;  // a multiple of 4 and 8
    std::vector<uint8_t> chunk(std::min(length, kChunk));
    uint32_t prev_key = 0, prev_off = 0;
    for (uint32_t at = 0; at < length; at += kChunk) {
        uint32_t n = std::min(kChunk, length - at);
        view.read_exact_at(at, chunk.data(), n);
        for (uint32_t i = 0; i < n; i += e_) {
            uint32_t pos = at + i;
            uint32_t key = le32(&chunk[i]);
            if (pos == 0) k0_ = key;
            if (pos > 0 && key < prev_key) fail(u"invalid directory order");
            prev_key = key;
            // The marker at l_ is left out because its offset is unused; its key was still checked
            // for order above.
            if (e_ == 8 && pos < l_) {
                uint32_t off = le32(&chunk[i + 4]);
                if (off > data_length || (pos > 0 && off < prev_off))
                    fail(u"invalid directory offset");
                prev_off = off;
            }
        }
    }
    kl_ = prev_key;
}

directory_reader::directory_reader(std::shared_ptr<const key_directory> dir, uint32_t window)
    : dir_(std::move(dir)),
      probe_(std::make_shared<cache_buffer>()),
      seq_(std::make_shared<cache_buffer>()) {
    uint32_t blocks = dir_->blocks();
    uint32_t length = dir_->data_length();
    // The number of blocks that span one window on average, rounded to nearest.
    if (blocks != 0 && window < length) {
        // Adding length / 2 rounds to nearest: 10 blocks, a window of 4096 and a length of 16384
        // give 49152 / 16384 = 3, from an average of 2.5.
        uint64_t s = (uint64_t(blocks) * window + length / 2) / length;
        stride_ = s == 0 ? 1 : static_cast<uint32_t>(std::min<uint64_t>(s, 0xFFFFFFFFu));
    }
    k_ = k1_ = dir_->first_key();
}

uint32_t directory_reader::key_at(uint32_t e) {
    const uint32_t E = dir_->entry_size();
    const uint32_t W = kProbeReach / E * E;
    // The window reaches at most W bytes to either side of e and is clipped to the current search
    // bounds, since later probes of this search stay inside them.
    uint32_t ws = e >= lo_ + W ? e - W : lo_;
    uint64_t we = std::min<uint64_t>(uint64_t(e) + E + W, std::max(hi_, e + E));
    ws = std::min(ws, e);
    uint8_t b[4];
    uint32_t n = probe_->read(dir_->view(), e, b, 4, ws, static_cast<uint32_t>(we));
    if (n != 4) unicore::throw_read_beyond_eof();
    return le32(b);
}

uint32_t directory_reader::u32_seq(uint32_t p) {
    const uint32_t length = dir_->view().length();
    uint32_t ws = p / 8 * 8;
    // Starts at the entry's first byte and covers 64 entries per stride: 512 bytes for stride 1,
    // 1536 for stride 3.
    uint64_t want =
        std::max<uint64_t>(uint64_t(p) + 4, uint64_t(ws) + uint64_t(kSeqEntries) * 8 * stride_);
    uint32_t we = static_cast<uint32_t>(std::min<uint64_t>(want, length));
    uint8_t b[4];
    if (seq_->read(dir_->view(), p, b, 4, ws, we) != 4) unicore::throw_read_beyond_eof();
    return le32(b);
}

uint32_t directory_reader::data_offset_of(uint32_t i) {
    uint32_t e = i * 8;
    if (e >= dir_->end_offset()) return dir_->data_length();
    return u32_seq(e + 4);
}

void directory_reader::load(uint32_t e) {
    const key_directory& d = *dir_;
    const uint32_t E = d.entry_size();
    current_ = true;
    o_ = e;
    if (E == 8) {
        k_ = u32_seq(e);
        d_ = u32_seq(e + 4);
        // As e is below L, the entry at e + 8 exists; at the furthest it is the end marker.
        k1_ = u32_seq(e + 8);
        d1_ = e + 8 >= d.end_offset() ? d.data_length() : u32_seq(e + 12);
    } else {
        // An earlier search may have left narrow bounds that do not contain e, so they are widened
        // to the whole directory.
        lo_ = 0;
        hi_ = d.end_offset();
        k_ = key_at(e);
        k1_ = e + E >= d.end_offset() ? d.end_key() : key_at(e + E);
        d_ = d1_ = 0;
    }
}

uint32_t directory_reader::search(uint32_t x) {
    const key_directory& d = *dir_;
    const uint32_t E = d.entry_size();
    const uint32_t L = d.end_offset();
    const uint32_t K0 = d.first_key(), KL = d.end_key();
    // Returning L leaves the current entry as it was. Equal first and end keys mean that no block
    // covers a key.
    if (x >= KL || K0 == KL) return L;
    // A repeated lookup within the same block is answered without reading.
    if (current_ && k_ <= x && x < k1_) return o_;
    if (x < K0) {
        load(0);
        return 0;
    }
    // Invariant: key(lo) <= x < key(hi), key(L) being KL; so lo < hi.
    uint32_t lo, hi, klo, khi;
    if (current_ && x >= k_) {
        if (x >= k1_) {
            // Since k1_ <= x < KL, the following entry is not the end marker, so lo stays below
            // hi.
            lo = o_ + E;
            klo = k1_;
        } else {
            lo = o_;
            klo = k_;
        }
        hi = L;
        khi = KL;
    } else if (current_ && x < k_ && o_ > 0) {
        lo = 0;
        klo = K0;
        // x lies before the current entry, whose key is already known and serves as the upper
        // bound.
        hi = o_;
        khi = k_;
    } else {
        lo = 0;
        klo = K0;
        hi = L;
        khi = KL;
    }
    bool bisect = false;
    while (hi - lo > E) {
        uint32_t t;
        if (bisect) {
            t = lo + (hi - lo) / 2 / E * E;
        } else {
            // Interpolate between the bounds (64-bit product, truncated).
            uint64_t span = hi - lo;
            // With E = 8, lo = 0, hi = 80, klo = 0, khi = 1000 and x = 250, the estimate is 20,
            // cut to offset 16. The divisor is above zero because klo <= x < khi.
            t = lo +
                static_cast<uint32_t>(uint64_t(x - klo) * span / (uint64_t(khi) - klo)) / E * E;
        }
        // Keeps t strictly between the bounds, so each probe shrinks the interval and the loop
        // ends.
        t = std::clamp(t, lo + E, hi - E);
        lo_ = lo;
        hi_ = hi;
        uint32_t before = hi - lo;
        uint32_t kt = key_at(t);
        // Equality moves lo up, so among equal keys the last entry wins.
        if (kt <= x) {
            lo = t;
            klo = kt;
        } else {
            hi = t;
            khi = kt;
        }
        // Fall back to halving for one step whenever interpolation did not
        // at least halve the interval, so skewed keys cannot make it linear.
        bisect = !bisect && (hi - lo) * 2 > before;
    }
    // hi = lo + E here: the entry at lo is the answer.
    current_ = true;
    o_ = lo;
    k_ = klo;
    k1_ = khi;
    if (E == 8) {
        d_ = u32_seq(lo + 4);
        d1_ = lo + 8 >= L ? d.data_length() : u32_seq(lo + 12);
    }
    return lo;
}

}  // namespace NorvData
