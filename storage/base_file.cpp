/*
 * Opens a city data file, checks its signature and section sizes, and builds its parts on demand.
 * The constructor records only where the header, directory and quick-data sections lie. What an
 * accessor builds is kept in a member, so the references handed out last as long as the base_file.
 * The map block, the tables and the options are reached through directory(), while the header and
 * the quick data have sections of their own and do not need it.
 */
#include "storage/base_file.h"

#include <cstring>
#include <stdexcept>

namespace NorvData {
namespace {

constexpr uint8_t kSignature[5] = {0x07, 0x51, 0x54, 0x58, 0xEF};
constexpr uint32_t kCrcChunk = 65536;

std::runtime_error fail(const char* text) { return std::runtime_error(text); }

// The section is wrapped twice: the outer payload is a version byte, a byte that is read but not
// used, and an inner CRC-checked section holding the directory of keys. Keys fetched with at() are
// required and throw when absent; those fetched with find() or read_uint() are optional.
base_header read_header(const unicore::file_view& section) {
    unicore::file_view payload = crc_checked_payload(section);
    uint8_t version;
    payload.read_exact_at(0, &version, 1);
    if (version != 1) throw fail("unsupported header version");
    uint8_t skipped;
    payload.read_exact_at(1, &skipped, 1);
    unicore::file_view inner = crc_checked_payload(payload.sub_view(2, payload.length() - 2));
    block_directory keys(inner);

    base_header h;
    uint32_t v = 0;
    h.bd = keys.at("bd").read_packed_uint_at(0).first;
    h.bvd = keys.read_uint("bvd", v) ? double(v) : h.bd;
    h.mpd = keys.at("mpd").read_packed_uint_at(0).first;
    {
        unicore::view_reader r(keys.at("name"));
        h.name = unicore::read_packed_wstring(r);
    }
    {
        uint8_t b[2];
        keys.at("arch").read_exact_at(0, b, 2);
        h.arch = static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    if (const auto* e = keys.find("ic16")) h.ic16 = e->read_all();
    if (const auto* e = keys.find("ic32")) h.ic32 = e->read_all();
    if (const auto* e = keys.find("cpt")) {
        unicore::view_reader r(*e);
        h.cpt = unicore::read_packed_wstring(r);
    }
    return h;
}

// v is used only after read_uint() reports the key present, so an absent key, or a null opt,
// leaves the default in place, such as 5000 for trchc.
base_options read_options(const block_directory* opt) {
    base_options o;
    if (!opt) return o;
    uint32_t v = 0;
    if (opt->read_uint("maaon", v)) o.maaon = v != 0;
    if (opt->read_uint("maalc", v)) o.maalc = v;
    if (opt->read_uint("mp3d", v)) o.mp3d = v != 0;
    if (const auto* e = opt->find("dphcr")) {
        unicore::view_reader r(*e);
        while (r.position() < e->length()) {
            std::u16string first = unicore::read_packed_wstring(r);
            std::u16string second = unicore::read_packed_wstring(r);
            // Tested before the moves below, which leave first unspecified. The pair with the
            // empty first string ends the list but is still stored.
            bool last = first.empty();
            o.dphcr.emplace_back(std::move(first), std::move(second));
            if (last) break;
        }
    }
    if (const auto* e = opt->find("msref")) {
        unicore::view_reader r(*e);
        std::vector<uint8_t> text = unicore::read_packed_bytes(r);
        o.msref_text.assign(text.begin(), text.end());
        for (int i = 0; i < 4; ++i) {
            uint8_t b[4];
            r.read_exactly(b, 4);
            // Assembled unsigned so that the top byte is not shifted into a sign bit; FF FF FF FF
            // becomes -1.
            o.msref[i] = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 |
                                              uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        }
    }
    if (opt->read_uint("aaao", v)) o.aaao = v != 0;
    if (opt->read_uint("abtct", v)) o.abtct = v;
    if (opt->read_uint("trchc", v)) o.trchc = v;
    return o;
}

}  // namespace

unicore::file_view crc_checked_payload(const unicore::file_view& section) {
    auto [stored, p] = section.read_packed_uint_at(0);
    unicore::file_view payload = section.sub_view(p, section.length() - p);
    std::vector<uint8_t> buffer(std::min(payload.length(), kCrcChunk));
    crc32 crc;
    uint32_t at = 0;
    while (at < payload.length()) {
        uint32_t n = payload.read_at(at, buffer.data(), static_cast<uint32_t>(buffer.size()));
        // A read that yields nothing ends the loop; the CRC then covers only the bytes read and is
        // still compared.
        if (n == 0) break;
        crc.update(buffer.data(), n);
        at += n;
    }
    if (crc.value() != stored) throw fail("crc check failed");
    return payload;
}

base_file::base_file(std::u16string path) : path_(std::move(path)) {
    file_ = unicore::file_view::open(path_);
    uint8_t sig[5];
    if (file_.read_at(0, sig, 5) != 5 || std::memcmp(sig, kSignature, 5) != 0)
        throw fail("invalid file format");
    uint32_t size = file_.file_size();
    if (size < 13) throw fail("invalid file format");
    uint32_t a = file_.read_u32_at(5).first;
    uint32_t b = file_.read_u32_at(9).first;
    uint32_t g = size - 13;
    if (g < a || g < b || g < uint32_t(a + b)) throw fail("file is too short");
    header_offset_ = 13;
    header_size_ = a;
    dir_offset_ = 13 + a;
    dir_size_ = b;
    if (g - a - b > 4) {
        uint32_t q = file_.read_u32_at(13 + a + b).first;
        // For a size of 113 with A = 60 and B = 30, Q is read at 103 and may be at most 113 - 107
        // = 6. A larger Q does not fail the open; the offsets stay 0 and quick_tables() reports
        // the block as absent.
        if (size - (17 + a + b) >= q) {
            quick_offset_ = 17 + a + b;
            quick_size_ = q;
        }
    }
}

base_file::~base_file() {
    // Objects made from a directory are released before that directory.
    quick_tables_.reset();
    quick_dir_.reset();
    options_.reset();
    tables_.reset();
    header_.reset();
    dir_.reset();
}

const block_directory& base_file::directory() {
    if (!dir_) {
        unicore::file_view payload = crc_checked_payload(file_.window(dir_offset_, dir_size_));
        dir_ = std::make_unique<block_directory>(payload);
    }
    return *dir_;
}

const base_header& base_file::header() {
    if (!header_)
        header_ = std::make_unique<base_header>(read_header(file_.window(header_offset_, header_size_)));
    return *header_;
}

unicore::file_view base_file::map_block() { return directory().at("map"); }

table_cache& base_file::tables() {
    if (!tables_) tables_ = std::make_unique<table_cache>(directory().at("data"));
    return *tables_;
}

const base_options& base_file::options() {
    if (!options_) {
        const unicore::file_view* opt = directory().find("opt");
        if (opt) {
            // The directory can be local because base_options holds values, not windows.
            block_directory keys(*opt);
            options_ = std::make_unique<base_options>(read_options(&keys));
        } else {
            options_ = std::make_unique<base_options>(read_options(nullptr));
        }
    }
    return *options_;
}

table_cache& base_file::quick_tables() {
    if (!quick_dir_) {
        if (quick_offset_ == 0 || quick_size_ == 0) throw fail("quickdata block is absent");
        try {
            unicore::file_view payload = crc_checked_payload(file_.window(quick_offset_, quick_size_));
            quick_dir_ = std::make_unique<block_directory>(payload);
        } catch (...) {
            // A failure here marks the block as absent, so later calls throw that error without
            // reading the section again.
            quick_offset_ = 0;
            quick_size_ = 0;
            throw;
        }
    }
    if (!quick_tables_) quick_tables_ = std::make_unique<table_cache>(quick_dir_->at("data"));
    return *quick_tables_;
}

}  // namespace NorvData
