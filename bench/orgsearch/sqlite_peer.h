// The peer of the name search: SQLite with an FTS5 table of the trigram
// tokenizer, in memory, over the same organisation names (row id = the
// organisation's row), and for the listing plain tables of the
// organisations and branches joined to it.
//
// A text is asked for as an FTS5 phrase: a substring match, ignoring case.
// The trigram index answers texts of three characters or more only, so the
// comparison uses such texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/citywriter/city_model.h"
#include "tools/citywriter/org_model.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bench_peer {

// One row of the joined listing: the organisation's fields and one branch.
struct listing_row {
    uint32_t org = 0;
    std::u16string name;
    int32_t adv = 0, ad_content = 0;
    uint32_t id = 0, ad_level = 0, ad_banner = 0;
    uint32_t fil = 0, map_oid = 0;
    int32_t has_coords = 0, x = 0, y = 0;
};

class sqlite_names {
public:
    sqlite_names(const citywriter::org_model& dir, const citywriter::city_model& geo);
    ~sqlite_names();
    sqlite_names(const sqlite_names&) = delete;
    sqlite_names& operator=(const sqlite_names&) = delete;

    // Calls back the rows whose name contains text, ascending, with their
    // names, until the callback returns false; the number of true answers.
    uint32_t search(const std::u16string& text,
                    const std::function<bool(uint32_t, const std::u16string&)>& callback);
    // Only the rows whose name contains text, ascending (no names).
    std::size_t rows_only(const std::u16string& text);
    // The listing of those organisations with their branches, in the order
    // of organisation and branch rows; the number of organisations.
    uint32_t listing(const std::u16string& text, std::vector<listing_row>& out);

private:
    // The statement with the text bound as an FTS5 phrase.
    sqlite3_stmt* bound(sqlite3_stmt* s, const std::u16string& text);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* search_ = nullptr;
    sqlite3_stmt* rows_ = nullptr;
    sqlite3_stmt* listing_ = nullptr;
};

}  // namespace bench_peer
