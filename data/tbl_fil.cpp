/*
 * Reads branches by organisation or by their own row, and phone numbers by branch. In both tables
 * a query finds the first row of a foreign key through the filter on the key column and then steps
 * on with next while it returns true. The full card query also gathers the addresses and the map
 * point of a branch, through queries of the address table, each time it moves. Column readers give
 * the values of the current row, so a seek has to succeed before they are read.
 */
#include "data/tbl_fil.h"

#include "data/directory_columns.h"
#include "data/foreign_key_reader.h"

namespace NorvData {

using namespace directory_columns;

tbl_fil::columns::columns(const block_directory& t)
    : org(column_directory(t, "org")),
      http(column_directory(t, "http")),
      mailto(column_directory(t, "mailto")),
      office(column_directory(t, "office")),
      ad_comment(column_directory(t, "ad_comment")) {}

tbl_fil::tbl_fil(const block_directory& columns, table_cache* cache)
    : cols_(columns), cache_(cache) {}

tbl_fil::~tbl_fil() = default;

uint32_t tbl_fil::size() const {
    // The key column is required, so its row count stands for that of the whole table.
    return cols_.org.row_count();
}

class tbl_fil::query_org : public tbl_fil::i_query_org {
public:
    explicit query_org(const columns& c) : key_(c.org) {}
    uint32_t org_of_row(uint32_t fil) override { return key_.parent_of_row(fil); }
    uint32_t first_of(uint32_t org) override { return key_.first_of(org); }
    uint32_t run_length() override { return key_.run_length(); }

private:
    foreign_key_reader key_;
};

std::unique_ptr<tbl_fil::i_query_org> tbl_fil::new_query_org() const {
    return std::make_unique<query_org>(cols_);
}

uint32_t tbl_fil::org_of(uint32_t fil) const {
    // Sets up a key reader for this single lookup; a caller with many rows can keep one from
    // new_query_org instead.
    return query_org(cols_).org_of_row(fil);
}

// Tells whether an organisation has branches and whether one of them carries an advertising
// comment, without reading addresses or other card columns.
class tbl_fil::query_basecardscan : public tbl_fil::i_query_basecardscan {
public:
    explicit query_basecardscan(const columns& c) {
        scan_.add_index_filter<idxfilter>(c.org, uint_window);
        comment_ = scan_.add_column<text_grp>(c.ad_comment, text_window);
    }
    bool seek_org(uint32_t org) override {
        // Reset before the seek, so a failed one does not leave the answer for the previous
        // organisation.
        has_comment_ = false;
        if (org == 0 || !scan_.find_first_free(org)) return false;
        // Stops at the first comment that is not empty: if only the third of five branches has
        // one, the last two are not read. An organisation whose comments are all empty still gives
        // true, because the result only says that it has branches.
        do {
            if (!comment_->value_ref().empty()) {
                has_comment_ = true;
                break;
            }
        } while (scan_.next(1));
        return true;
    }
    bool has_ad_comment() override { return has_comment_; }

private:
    qit_table_idxfilter scan_;
    qit_table_scan::data_field_base<std::u16string>* comment_;
    bool has_comment_ = false;
};

std::unique_ptr<tbl_fil::i_query_basecardscan> tbl_fil::new_query_basecardscan() const {
    return std::make_unique<query_basecardscan>(cols_);
}

class tbl_fil::query_cardscan : public tbl_fil::i_query_cardscan {
public:
    query_cardscan(const columns& c, table_cache* cache) {
        scan_.add_index_filter<idxfilter>(c.org, uint_window);
        http_ = scan_.add_column<text_grp>(c.http, text_window);
        mailto_ = scan_.add_column<text_grp>(c.mailto, text_window);
        office_ = scan_.add_column<text_grp>(c.office, text_window);
        comment_ = scan_.add_column<text_grp>(c.ad_comment, text_window);
        // Without a cache or an address table both queries stay null; read then reports no
        // addresses and no point, while the text columns of the branch work as usual.
        if (const tbl_address_elem* a = cache ? cache->get<tbl_address_elem>() : nullptr) {
            addresses_query_ = a->new_query_addresses_of_fil();
            mapoid_ = a->new_query_mapoid();
        }
    }
    bool seek_org(uint32_t org) override {
        // Allows next to step on again after an earlier seek_fil on the same query.
        single_ = false;
        return read(org != 0 && scan_.find_first_free(org));
    }
    bool seek_fil(uint32_t fil) override {
        // The scan is placed by row number, not by organisation, so next is blocked and the card
        // stays on this one branch.
        single_ = true;
        return read(fil != 0 && scan_.find_first_from(fil));
    }
    // After seek_fil the test of single_ ends the expression before read is called, so the
    // addresses and the point found there remain. When the scan itself runs out, read(false)
    // clears them.
    bool next() override { return !single_ && read(scan_.next(1)); }
    uint32_t row() override { return scan_.current_row(); }
    const std::vector<address>& addresses() override { return addresses_; }
    uint32_t map_oid() override { return map_oid_; }
    bool has_coords() override { return has_coords_; }
    int32_t x() override { return x_; }
    int32_t y() override { return y_; }
    const std::u16string& office() override { return office_->value_ref(); }
    const std::u16string& ad_comment() override { return comment_->value_ref(); }
    const std::u16string& http() override { return http_->value_ref(); }
    const std::u16string& mailto() override { return mailto_->value_ref(); }

private:
    // Reads the addresses and the point of the branch the scan stands on.
    bool read(bool positioned) {
        // Everything is cleared before the position is tested, so a failed seek or step leaves
        // nothing of the previous branch behind.
        addresses_.clear();
        map_oid_ = 0;
        has_coords_ = false;
        x_ = y_ = 0;
        if (!positioned) return false;
        if (addresses_query_) addresses_ = addresses_query_->read(scan_.current_row());
        if (!addresses_.empty() && mapoid_) {
            // Only the first address supplies the map object and point; later ones are not tried
            // when it has none.
            map_oid_ = mapoid_->map_oid(addresses_.front().address_id);
            // has_point takes no id and answers for the lookup just made, so it has to follow
            // map_oid. A branch can have a map object without a point; x and y are then 0, and
            // only has_coords tells this from a real point at 0, 0.
            if (map_oid_ != 0 && mapoid_->has_point()) {
                has_coords_ = true;
                x_ = mapoid_->map_x();
                y_ = mapoid_->map_y();
            }
        }
        return true;
    }

    qit_table_idxfilter scan_;
    qit_table_scan::data_field_base<std::u16string>*http_, *mailto_, *office_, *comment_;
    std::unique_ptr<tbl_address_elem::i_query_addresses> addresses_query_;
    std::unique_ptr<tbl_address_elem::i_query_mapoid> mapoid_;
    std::vector<address> addresses_;
    uint32_t map_oid_ = 0;
    bool has_coords_ = false;
    int32_t x_ = 0, y_ = 0;
    bool single_ = false;
};

std::unique_ptr<tbl_fil::i_query_cardscan> tbl_fil::new_query_cardscan() const {
    return std::make_unique<query_cardscan>(cols_, cache_);
}

tbl_fil_phone::columns::columns(const block_directory& t)
    : fil(column_directory(t, "fil")),
      phone(column_directory(t, "phone")),
      type(column_directory(t, "type")),
      comment(column_directory(t, "comment")) {}

tbl_fil_phone::tbl_fil_phone(const block_directory& columns, table_cache*) : cols_(columns) {}

tbl_fil_phone::~tbl_fil_phone() = default;

uint32_t tbl_fil_phone::size() const {
    return cols_.fil.row_count();
}

// Walks the phone numbers of one branch: seek_fil places the scan on the first, next moves on, and
// all readers share that position.
class tbl_fil_phone::query_cardscan : public tbl_fil_phone::i_query_cardscan {
public:
    explicit query_cardscan(const columns& c) {
        scan_.add_index_filter<idxfilter>(c.fil, uint_window);
        phone_ = scan_.add_column<text_sep>(c.phone, text_window);
        type_ = scan_.add_column<uint_sep>(c.type, uint_window);
        comment_ = scan_.add_column<text_grp>(c.comment, text_window);
    }
    // Branch 0 is refused before the scan is touched, so the readers must not be used after a
    // false result as if they belonged to the new branch.
    bool seek_fil(uint32_t fil) override { return fil != 0 && scan_.find_first_free(fil); }
    uint32_t row() override { return scan_.current_row(); }
    const std::u16string& phone() override { return phone_->value_ref(); }
    uint32_t type() override { return type_->value(); }
    const std::u16string& comment() override { return comment_->value_ref(); }
    bool next() override { return scan_.next(1); }

private:
    qit_table_idxfilter scan_;
    qit_table_scan::data_field_base<std::u16string>* phone_;
    qit_table_scan::data_field_base<uint32_t>* type_;
    qit_table_scan::data_field_base<std::u16string>* comment_;
};

std::unique_ptr<tbl_fil_phone::i_query_cardscan> tbl_fil_phone::new_query_cardscan() const {
    return std::make_unique<query_cardscan>(cols_);
}

}  // namespace NorvData
