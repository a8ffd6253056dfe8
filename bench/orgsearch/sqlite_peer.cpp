/*
 * Builds an in-memory SQLite copy of the generated directory and answers the name searches that
 * the benchmarks time. The constructor fills three tables and prepares three statements, which
 * then live as long as the object. Each query binds its text as a quoted phrase, steps through the
 * rows and resets the statement, so that the next call can bind again. The row number ties the
 * tables together: a name's rowid is its organisation's row, counted from 1.
 */
#include "bench/orgsearch/sqlite_peer.h"

#include <sqlite3.h>

#include <stdexcept>

namespace bench_peer {
namespace {

// Runs SQL that returns no rows. SQLite allocates the message, so it is copied into a string and
// freed before the throw.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(text + " in: " + sql);
    }
}

// The caller owns the statement and must finalize it before the database is closed.
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    return s;
}

void bind_text(sqlite3_stmt* s, int i, const std::u16string& t) {
    // The length is in bytes, two for each char16_t, and SQLITE_TRANSIENT makes SQLite copy the
    // text, which bound needs because its phrase is a temporary.
    sqlite3_bind_text16(s, i, t.data(), int(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

// The FTS5 phrase of a text: in double quotes, its own quotes doubled.
std::u16string phrase(const std::u16string& text) {
    std::u16string p = u"\"";
    for (char16_t c : text) {
        // A lone quote would end the phrase early and leave the rest to be read as query syntax:
        // a"b has to become "a""b".
        if (c == u'"') p += u'"';
        p += c;
    }
    return p + u"\"";
}

// Runs one insert and resets it for the next row. A reset keeps the old bindings, so the loops
// bind every parameter again for each row.
void step_done(sqlite3* db, sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(s);
}

}  // namespace

sqlite_names::sqlite_names(const citywriter::org_model& dir, const citywriter::city_model& geo) {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    exec(db_, "CREATE VIRTUAL TABLE names USING fts5(name, tokenize = 'trigram')");
    exec(db_,
         "CREATE TABLE org (row INTEGER PRIMARY KEY, name TEXT, adv INTEGER, id INTEGER, "
         "ad_level INTEGER, ad_banner INTEGER, ad_file INTEGER, ad_comment TEXT)");
    exec(db_,
         "CREATE TABLE fil (row INTEGER PRIMARY KEY, org INTEGER, map_oid INTEGER, "
         "has_coords INTEGER, x INTEGER, y INTEGER, ad_comment TEXT)");
    // One transaction around all the inserts spares a commit for each row.
    exec(db_, "BEGIN");
    sqlite3_stmt* name = prepare(db_, "INSERT INTO names (rowid, name) VALUES (?, ?)");
    sqlite3_stmt* org = prepare(db_, "INSERT INTO org VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (uint32_t i = 0; i < dir.orgs.size(); ++i) {
        const auto& o = dir.orgs[i];
        // Rows count from 1 while the vector counts from 0, so orgs[0] is row 1 in both tables.
        sqlite3_bind_int64(name, 1, i + 1);
        bind_text(name, 2, o.name);
        step_done(db_, name);
        sqlite3_bind_int64(org, 1, i + 1);
        bind_text(org, 2, o.name);
        sqlite3_bind_int(org, 3, o.adv ? 1 : 0);
        sqlite3_bind_int64(org, 4, o.id);
        sqlite3_bind_int64(org, 5, dir.with_ad_level ? o.ad_level : 0);
        sqlite3_bind_int64(org, 6, o.ad_banner);
        sqlite3_bind_int64(org, 7, o.ad_file);
        bind_text(org, 8, o.ad_comment);
        step_done(db_, org);
    }
    sqlite3_stmt* fil = prepare(db_, "INSERT INTO fil VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (uint32_t i = 0; i < dir.branches.size(); ++i) {
        const auto& b = dir.branches[i];
        // The branch's first address (the lowest row) and its map object.
        uint32_t map_oid = 0;
        int32_t x = 0, y = 0;
        // Address numbers count from 1, with address 1 at index 0. A branch with no address, or
        // with a number past the end, keeps zeros and so gets has_coords 0.
        if (!b.addresses.empty() && b.addresses[0] <= geo.addresses.size()) {
            const auto& a = geo.addresses[b.addresses[0] - 1];
            map_oid = a.map_oid;
            x = a.x, y = a.y;
        }
        sqlite3_bind_int64(fil, 1, i + 1);
        sqlite3_bind_int64(fil, 2, b.org);
        sqlite3_bind_int64(fil, 3, map_oid);
        sqlite3_bind_int(fil, 4, map_oid != 0);
        sqlite3_bind_int(fil, 5, x);
        sqlite3_bind_int(fil, 6, y);
        bind_text(fil, 7, b.ad_comment);
        step_done(db_, fil);
    }
    sqlite3_finalize(name);
    sqlite3_finalize(org);
    sqlite3_finalize(fil);
    // Built after the inserts, so that it is made once instead of being updated for each row. It
    // serves the listing's lookup by organisation as well as its order by branch row.
    exec(db_, "CREATE INDEX fil_org ON fil (org, row)");
    exec(db_, "COMMIT");
    rows_ = prepare(db_, "SELECT rowid FROM names WHERE names MATCH ? ORDER BY rowid");
    search_ =
        prepare(db_, "SELECT n.rowid, n.name FROM names n WHERE names MATCH ? ORDER BY n.rowid");
    // The LEFT JOIN keeps an organisation without branches as one row, whose NULL branch columns
    // read as 0. The CASE gives 1 for an ad file, else 2 for an ad comment of the organisation or
    // of one of its branches, else 0. The column order must match the indexes read in listing.
    listing_ =
        prepare(db_,
                "SELECT o.row, o.name, o.adv, o.id, o.ad_level, o.ad_banner, "
                "CASE WHEN o.ad_file != 0 THEN 1 WHEN o.ad_comment != '' THEN 2 "
                "WHEN EXISTS (SELECT 1 FROM fil c WHERE c.org = o.row AND c.ad_comment != '') "
                "THEN 2 ELSE 0 END, f.row, f.map_oid, f.has_coords, f.x, f.y "
                "FROM names n JOIN org o ON o.row = n.rowid LEFT JOIN fil f ON f.org = o.row "
                "WHERE names MATCH ? ORDER BY o.row, f.row");
}

// The statement must be in its reset state, since SQLite refuses to bind to one that is still
// being stepped.
sqlite3_stmt* sqlite_names::bound(sqlite3_stmt* s, const std::u16string& text) {
    bind_text(s, 1, phrase(text));
    return s;
}

sqlite_names::~sqlite_names() {
    // The statements go first, because sqlite3_close refuses to close a database that still has
    // some.
    sqlite3_finalize(search_);
    sqlite3_finalize(rows_);
    sqlite3_finalize(listing_);
    sqlite3_close(db_);
}

uint32_t sqlite_names::search(const std::u16string& text,
                              const std::function<bool(uint32_t, const std::u16string&)>& f) {
    uint32_t count = 0;
    std::u16string name;
    sqlite3_stmt* s = bound(search_, text);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const void* n = sqlite3_column_text16(s, 1);
        // Bytes to characters: a three-letter Cyrillic name takes 6 bytes, which gives 3.
        std::size_t chars = size_t(sqlite3_column_bytes16(s, 1)) / sizeof(char16_t);
        name.assign(n ? static_cast<const char16_t*>(n) : u"", n ? chars : 0);
        // A row the callback refuses ends the search and is not counted.
        if (!f(uint32_t(sqlite3_column_int64(s, 0)), name)) break;
        ++count;
    }
    // Needed after an early break too, or the next bind would fail.
    sqlite3_reset(s);
    return count;
}

std::size_t sqlite_names::rows_only(const std::u16string& text) {
    // The rows are collected, not just counted, so the time includes storing them.
    std::vector<uint32_t> rows;
    sqlite3_stmt* s = bound(rows_, text);
    while (sqlite3_step(s) == SQLITE_ROW) rows.push_back(uint32_t(sqlite3_column_int64(s, 0)));
    sqlite3_reset(s);
    return rows.size();
}

uint32_t sqlite_names::listing(const std::u16string& text, std::vector<listing_row>& out) {
    out.clear();
    uint32_t orgs = 0, last = 0;
    sqlite3_stmt* s = bound(listing_, text);
    while (sqlite3_step(s) == SQLITE_ROW) {
        listing_row r;
        r.org = uint32_t(sqlite3_column_int64(s, 0));
        if (const void* n = sqlite3_column_text16(s, 1))
            r.name.assign(static_cast<const char16_t*>(n),
                          size_t(sqlite3_column_bytes16(s, 1)) / sizeof(char16_t));
        r.adv = sqlite3_column_int(s, 2);
        r.id = uint32_t(sqlite3_column_int64(s, 3));
        r.ad_level = uint32_t(sqlite3_column_int64(s, 4));
        r.ad_banner = uint32_t(sqlite3_column_int64(s, 5));
        r.ad_content = sqlite3_column_int(s, 6);
        r.fil = uint32_t(sqlite3_column_int64(s, 7));
        r.map_oid = uint32_t(sqlite3_column_int64(s, 8));
        r.has_coords = sqlite3_column_int(s, 9);
        r.x = sqlite3_column_int(s, 10);
        r.y = sqlite3_column_int(s, 11);
        // Rows come ordered by organisation, so a change of number marks a new one: 3, 3, 5 counts
        // 2. Starting from 0 works because rows begin at 1.
        if (r.org != last) ++orgs, last = r.org;
        out.push_back(std::move(r));
    }
    sqlite3_reset(s);
    return orgs;
}

}  // namespace bench_peer
