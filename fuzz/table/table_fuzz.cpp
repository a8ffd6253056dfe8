// Table sections on arbitrary bytes: every column read as every value kind,
// indexed columns sought by value, the section read as an index and as a
// dictionary.  Damaged data must fail with an exception, never crash, loop
// forever, read outside its window or allocate without bound.
#include <exception>
#include <string>

#include "fuzz/memory_file.h"
#include "storage/dictionary.h"
#include "storage/index.h"
#include "storage/table_filter.h"
#include "storage/text_block_scan.h"
#include "storage/value_file.h"

using namespace NorvData;
using norv_fuzz::guarded;

namespace {

// A bounded walk: seeks near the start, a few jumps and skips.
template <class V>
void walk(V& f, uint32_t first, uint32_t end) {
    // The budget ends the loop even when a damaged section claims a huge key range, which would
    // otherwise look like a hang.
    uint32_t budget = 64;
    for (uint32_t r = first; r < end && budget > 0; ++r, --budget)
        if (f.seek(r)) f.value();
    // These seeks jump backwards and past both borders. With first at 0, first - 1 wraps to
    // 0xFFFFFFFF, and with end at 0, end - 1 does the same, so the reader must also cope with the
    // largest key.
    for (uint32_t r : {first, end - 1, first + (end - first) / 2, first - 1, end, first + 3})
        if (f.seek(r)) f.value();
    for (uint32_t n : {0u, 1u, 2u, 3u, 40u})
        if (f.scan_skip(n)) f.value();
}

// Each value kind opens its own data file under its own guarded, so an exception on one kind still
// lets the next read_as call start with a fresh reader.
template <class V, class S>
void read_as(const S& svc) {
    guarded([&] {
        V f(svc.open_data_file(64));
        walk(f, svc.first_key(), svc.end_key());
    });
}

// The same bytes are opened in three ways: as a plain column, as an indexed column and as an
// index. Each way has its own outer guarded, so a constructor that refuses the bytes skips only
// its own group of reads.
void read_column(const block_directory& column) {
    guarded([&] {
        srv_fld_data_file_gen svc(column);
        read_as<srv_field_separate_val_file<std::u16string>>(svc);
        read_as<srv_field_separate_val_file<uint32_t>>(svc);
        read_as<srv_field_separate_val_file<int32_t>>(svc);
        read_as<srv_field_separate_val_file<byte_vector>>(svc);
        read_as<srv_field_grouped_val_file<uint32_t>>(svc);
        read_as<srv_field_grouped_val_file<bool>>(svc);
        read_as<srv_field_grouped_val_file<std::u16string>>(svc);
        guarded([&] {
            // Block by block, a bounded number of blocks.
            text_block_scan blocks(svc);
            text_block b;
            for (uint32_t budget = 64; budget > 0 && blocks.next(b); --budget) {
            }
        });
        guarded([&] {
            qit_table_filter it;
            it.add_filter_column<srv_field_grouped_val_file<bool>, srv_filter_flag>(svc, 32);
            uint32_t budget = 32;
            for (bool ok = it.find_from(svc.first_key()); ok && budget > 0; ok = it.next(1))
                --budget;
        });
    });
    guarded([&] {
        srv_ifld_data_file_gen svc(column);
        guarded([&] {
            srv_field_grouped_val_file<uint32_t, indexed_data_file> f(svc.open_data_file(16));
            // The values are not in order: 7 after 100 makes the reader seek back.
            for (uint32_t v : {0u, 1u, 2u, 5u, 100u, 7u, 0xFFFFFFFFu}) f.seek_value(v);
        });
        guarded([&] {
            srv_field_separate_val_file<uint32_t, indexed_data_file> f(svc.open_data_file(16));
            for (uint32_t v : {0u, 1u, 3u, 1000u}) f.seek_value(v);
        });
    });
    guarded([&] {
        srv_idx_impl index(column);
        auto c = index.open_cursor();
        uint32_t first = index.service().first_key();
        // The second first, after first + 10, sends the cursor backwards, and the last two keys
        // probe the ends of the key range. The guarded inside the loop keeps a failure on one key
        // from skipping the others.
        for (uint32_t k : {first, first + 1, first + 2, first + 10, first, 0u, 0xFFFFFFFFu}) {
            guarded([&] {
                uint32_t budget = 256;
                if (c->seek(k))
                    while (budget-- > 0 && c->next()) {
                    }
            });
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = norv_fuzz::memory_file(data, size);
    if (fd < 0) return 0;
    guarded([&] {
        unicore::file_view view = unicore::file_view::from_handle(fd);
        block_directory table(view);
        for (const auto& e : table.entries())
            guarded([&] { read_column(block_directory(e.view)); });
        guarded([&] {
            srv_dictionary_impl d(table);
            d.name(1);
            auto q = d.create_query();
            q->name(2);
            uint32_t budget = 64;
            // The callback returns true 63 times and false on its 64th call, which bounds the
            // walk.
            d.for_each([&](uint32_t, const std::u16string&) { return --budget > 0; }, u"a");
        });
    });
    return 0;
}
