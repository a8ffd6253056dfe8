/*
 * Turns the requests and replies of the hand-off into flat byte frames and back. The encoders
 * append through a writer to the caller's string; the decoders walk a view of the received bytes
 * with a reader that remembers its first failure, so several fields can be read before one check.
 * Each encoder's switch has a twin in its decoder, and a field added to one must be added to the
 * other at the same place. A reply does not name its kind, so both ends must pass the kind of the
 * request it answers.
 */
#include "shell/app/remote_protocol.h"

#include <cstring>

namespace NorvShell::wire {
namespace {

enum tag : std::uint8_t {
    tag_empty = 0,
    tag_null = 1,
    tag_text = 2,
    tag_int = 3,
    tag_bool = 4,
    tag_double = 5,
    tag_date = 6,
};

// Starting a writer empties the target string, so one writer makes one frame. When an encoder
// gives up, the string keeps the bytes written so far and is no usable frame.
class writer {
public:
    explicit writer(std::string& out) : out_(out) { out_.clear(); }
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // Shifting, rather than copying memory, fixes the byte order whatever the machine's own is:
    // 0x01020304 goes out as 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    // The count is in UTF-16 units, not bytes: "ab" takes 8 bytes, 02 00 00 00 61 00 62 00.
    void text(std::u16string_view t) {
        u32(static_cast<std::uint32_t>(t.size()));
        for (char16_t c : t) {
            out_.push_back(static_cast<char>(c & 0xFF));
            out_.push_back(static_cast<char>(c >> 8));
        }
    }
    // Returns false only from the conversion in the default case, before anything is appended for
    // this value. encode_reply relies on that when it puts an empty value in its place.
    bool value(const VARIANT& v) {
        switch (v.vt) {
            case VT_EMPTY:
                u8(tag_empty);
                return true;
            case VT_NULL:
                u8(tag_null);
                return true;
            case VT_BSTR:
                u8(tag_text);
                text(bstr_view(v.bstrVal));
                return true;
            case VT_I4:
            case VT_INT:
                u8(tag_int);
                i32(v.lVal);
                return true;
            case VT_BOOL:
                u8(tag_bool);
                // VARIANT_TRUE is -1, so the flag is brought to 1 here; the reader refuses any
                // byte above 1.
                u8(v.boolVal ? 1 : 0);
                return true;
            case VT_R8:
                u8(tag_double);
                f64(v.dblVal);
                return true;
            case VT_DATE:
                u8(tag_date);
                f64(v.date);
                return true;
            // The original type is lost on this path: a VT_I2 of 5 arrives as the text "5", not as
            // a number.
            default: {
                // Other numbers travel as text.
                _variant_t t;
                if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR))) return false;
                u8(tag_text);
                text(bstr_view(t.bstrVal));
                return true;
            }
        }
    }
    void reference(const reference_info& r) {
        text(r.name);
        text(r.full_name);
        text(r.full_path);
        f64(r.issue_date);
    }

private:
    std::string& out_;
};

// Once ok_ is false it stays false: later reads give zero or an empty text and do not move on.
// Zeros are therefore no proof of success; callers must look at ok() or finished(). The bytes
// viewed must outlive the reader.
class reader {
public:
    explicit reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    bool finished() const { return ok_ && pos_ == in_.size(); }

    std::uint8_t u8() {
        if (!need(1)) return 0;
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint32_t u32() {
        if (!need(4)) return 0;
        std::uint32_t v = 0;
        // Each byte is made unsigned before it is widened. A plain char of 0xFF may be -1, and its
        // sign bits would overwrite the higher bytes.
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<std::uint8_t>(in_[pos_++])) << (8 * i);
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    double f64() {
        if (!need(8)) return 0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t(static_cast<std::uint8_t>(in_[pos_++])) << (8 * i);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    std::u16string text() {
        // Dividing what is left, instead of doubling n, keeps the test free of overflow:
        // 0x80000000 doubled in 32 bits would be 0 and pass. With 5 bytes left, at most 2 units
        // are accepted. The loop below then needs no check of its own.
        std::uint32_t n = u32();
        // The count is checked against what is left before anything is made.
        if (!ok_ || n > (in_.size() - pos_) / 2) {
            ok_ = false;
            return {};
        }
        std::u16string t(n, u'\0');
        for (std::uint32_t i = 0; i < n; ++i) {
            t[i] = static_cast<char16_t>(static_cast<std::uint8_t>(in_[pos_]) |
                                         (static_cast<std::uint8_t>(in_[pos_ + 1]) << 8));
            pos_ += 2;
        }
        return t;
    }
    // At the end of the input u8() gives 0, which is also tag_empty, so the switch alone would
    // take a cut frame for an empty value. Returning ok_ makes it a failure. v may have been
    // changed even then.
    bool value(_variant_t& v) {
        switch (u8()) {
            case tag_empty:
                v = _variant_t();
                break;
            case tag_null:
                v = _variant_t();
                v.vt = VT_NULL;
                break;
            case tag_text:
                // The temporary text lives until the end of the full expression, so the view stays
                // valid while the variant is constructed.
                v = _variant_t(std::u16string_view(text()));
                break;
            case tag_int:
                v = _variant_t(i32());
                break;
            case tag_bool: {
                std::uint8_t b = u8();
                if (b > 1) ok_ = false;  // only 0 and 1
                v = _variant_t(b == 1);
                break;
            }
            case tag_double:
                v = _variant_t(f64());
                break;
            case tag_date:
                // The explicit type keeps a date a date; the number alone would make a double.
                v = _variant_t(f64(), VT_DATE);
                break;
            default:
                ok_ = false;
        }
        return ok_;
    }
    reference_info reference() {
        reference_info r;
        r.name = text();
        r.full_name = text();
        r.full_path = text();
        r.issue_date = f64();
        return r;
    }

private:
    // pos_ never passes the size, so the subtraction cannot wrap, whereas adding n to pos_ could.
    bool need(std::size_t n) {
        if (!ok_ || in_.size() - pos_ < n) ok_ = false;
        return ok_;
    }
    std::string_view in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Works as a range test because the kinds are numbered without gaps. A kind added after the last
// one must become the new upper bound, or decode_request refuses it.
bool known_kind(std::uint8_t k) {
    return k >= static_cast<std::uint8_t>(kind::hello) &&
           k <= static_cast<std::uint8_t>(kind::execute_command_line);
}

}  // namespace

bool encode_request(const request& r, std::string& out) {
    writer w(out);
    w.u8(static_cast<std::uint8_t>(r.k));
    switch (r.k) {
        case kind::hello:
        case kind::iterator_next:
        case kind::iterator_release:
            w.u32(r.number);
            break;
        case kind::find_base:
            w.text(r.key);
            break;
        case kind::execute_command_line:
            if (r.arguments.size() > kMaxArguments) return false;
            w.u32(static_cast<std::uint32_t>(r.arguments.size()));
            for (const _variant_t& a : r.arguments)
                if (!w.value(a)) return false;
            w.text(r.startup_id);
            break;
        // The remaining kinds have no fields: their request is the kind byte alone, and
        // decode_request refuses anything after it.
        default:
            break;
    }
    return true;
}

// out is reset only once the kind is known, and may be half filled when a later field fails; use
// it only after true.
bool decode_request(std::string_view bytes, request& out) {
    reader r(bytes);
    std::uint8_t k = r.u8();
    if (!r.ok() || !known_kind(k)) return false;
    out = request();
    out.k = static_cast<kind>(k);
    switch (out.k) {
        case kind::hello:
        case kind::iterator_next:
        case kind::iterator_release:
            out.number = r.u32();
            break;
        case kind::find_base:
            out.key = r.text();
            break;
        case kind::execute_command_line: {
            std::uint32_t n = r.u32();
            // The same limit as in encode_request: 4096 arguments pass and 4097 are refused,
            // before any value is read.
            if (!r.ok() || n > kMaxArguments) return false;
            for (std::uint32_t i = 0; i < n; ++i) {
                _variant_t v;
                if (!r.value(v)) return false;
                out.arguments.push_back(std::move(v));
            }
            out.startup_id = r.text();
            break;
        }
        default:
            break;
    }
    return r.finished();
}

bool encode_reply(kind k, const reply& rep, std::string& out) {
    writer w(out);
    w.i32(rep.hr);
    if (rep.hr == S_FALSE && (k == kind::iterator_next || k == kind::find_base)) return true;
    // A failed process_id call is thus a frame of 4 bytes, the result alone. Command lines go on,
    // since S_FALSE still carries a value and a failure its text. decode_reply takes the same
    // exits in the same order.
    if (rep.hr != S_OK && k != kind::execute_command_line) return true;
    switch (k) {
        case kind::hello:
        case kind::process_id:
        case kind::base_iterator:
            w.i32(rep.number);
            break;
        case kind::issue_date:
        case kind::min_base_date:
            w.f64(rep.date);
            break;
        case kind::iterator_next:
        case kind::find_base:
            w.reference(rep.reference);
            break;
        case kind::execute_command_line:
            if (FAILED(rep.hr)) {
                w.text(rep.failure);
                break;
            }
            if (!w.value(rep.value)) {
                // A result that cannot travel arrives empty.
                w.u8(tag_empty);
            }
            break;
        default:
            break;
    }
    return true;
}

// A true result means that the frame was well formed, not that the call succeeded; that is in
// out.hr.
bool decode_reply(kind k, std::string_view bytes, reply& out) {
    reader r(bytes);
    out = reply();
    out.hr = r.i32();
    if (!r.ok()) return false;
    if (out.hr == S_FALSE && (k == kind::iterator_next || k == kind::find_base))
        return r.finished();
    if (out.hr != S_OK && k != kind::execute_command_line) return r.finished();
    switch (k) {
        case kind::hello:
        case kind::process_id:
        case kind::base_iterator:
            out.number = r.i32();
            break;
        case kind::issue_date:
        case kind::min_base_date:
            out.date = r.f64();
            break;
        case kind::iterator_next:
        case kind::find_base:
            out.reference = r.reference();
            out.has_reference = true;
            break;
        case kind::execute_command_line:
            if (FAILED(out.hr)) {
                out.failure = r.text();
                break;
            }
            if (!r.value(out.value)) return false;
            break;
        default:
            break;
    }
    return r.finished();
}

}  // namespace NorvShell::wire
