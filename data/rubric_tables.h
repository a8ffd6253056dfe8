// The three-level rubric tree, its keywords and the links of organisations
// and branches to level-3 rubrics.
//
//   "rub1"          dictionary: "name"
//   "rub2"          dictionary: "name"; "rub1" indexed foreign key (grouped by it)
//   "rub3"          dictionary: "name" (a leading space marks a featured rubric);
//                   "rub2" indexed foreign key (grouped by it);
//                   "logo_layer" unsigned, separate, optional (0 = none)
//   "rub3_keyword"  "kwd" text, separate; "rub3" unsigned, separate
//   "org_rub"       "org" indexed foreign key; "rub" unsigned, separate
//   "fil_rub"       "fil" indexed foreign key; "rub" unsigned, separate
//   "rub_to_org"    index: level-3 rubric -> organisations in it, ascending
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/table_catalogue.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"
#include "storage/column_service.h"
#include "storage/dictionary.h"
#include "storage/index.h"
#include "storage/table_cache.h"

namespace NorvData {

// Reader of a parent foreign key of the rubric tree (as tbl_fil::query_org).
class i_query_parent {
public:
    virtual ~i_query_parent() = default;
    virtual uint32_t parent_of_row(uint32_t row) = 0;  // 0 when the row does not exist
    virtual uint32_t first_of(uint32_t parent) = 0;    // 0 when the parent has no child
    virtual uint32_t run_length() = 0;                 // children of the parent last found
};

class tbl_rub1 : public srv_dictionary_impl {
public:
    static constexpr const char* section_name = section::rub1;
    tbl_rub1(const block_directory& s, table_cache* c) : srv_dictionary_impl(s, c) {}
};

class tbl_rub2 : public srv_dictionary_impl {
public:
    static constexpr const char* section_name = section::rub2;
    using needs = table_list<tbl_rub1>;
    tbl_rub2(const block_directory& s, table_cache* c);

    using i_query_rub1 = i_query_parent;
    class query_rub1;
    std::unique_ptr<i_query_rub1> new_query_rub1() const;

    const srv_ifld_data_file_gen& rub1_service() const { return rub1_; }

private:
    srv_ifld_data_file_gen rub1_;
};

// How a rubric matched the text of tbl_rub3::for_each_tree.
enum rub_match : int32_t {
    rub_match_none = 0,     // no text was given
    rub_match_rub2 = 2,     // the level-2 name contains the text
    rub_match_rub3 = 3,     // the level-3 name contains the text
    rub_match_keyword = 4,  // a keyword of the rubric contains the text
};

class tbl_rub3 : public srv_dictionary_impl {
public:
    static constexpr const char* section_name = section::rub3;
    using needs = table_list<tbl_rub2>;
    tbl_rub3(const block_directory& s, table_cache* c);

    using i_query_rub2 = i_query_parent;
    class query_rub2;
    std::unique_ptr<i_query_rub2> new_query_rub2() const;

    // The map layer of the rubric's logos; 0 without the column or the row.
    uint32_t logo_layer_of(uint32_t row) const;

    using rub2_callback = std::function<bool(uint32_t rub3, const std::u16string& name)>;
    using rub1_callback = std::function<bool(uint32_t rub2, const std::u16string& name2,
                                             uint32_t rub3, const std::u16string& name3)>;
    using tree_callback =
        std::function<bool(uint32_t rub1, const std::u16string& name1, uint32_t rub2,
                           const std::u16string& name2, uint32_t rub3, const std::u16string& name3,
                           const std::vector<std::u16string>& keywords, rub_match kind)>;

    // The level-3 rubrics of a level-2 rubric, in row order.
    uint32_t for_each_of_rub2(const rub2_callback& callback, uint32_t rub2) const;
    // The level-3 rubrics of every level-2 rubric of a level-1 rubric; a
    // level-2 rubric without children is passed over.
    uint32_t for_each_in_rub1(const rub1_callback& callback, uint32_t rub1) const;
    // Every level-3 rubric whose name, a keyword (with use_keywords) or the
    // level-2 name contains text; every rubric for an empty text.
    uint32_t for_each_tree(const tree_callback& callback, const std::u16string& text,
                           bool use_keywords) const;

    // The same walks with the rubric first, as the search panels call them.
    uint32_t for_each_of_rub2(uint32_t rub2, const rub2_callback& callback) const {
        return for_each_of_rub2(callback, rub2);
    }
    uint32_t for_each_in_rub1(uint32_t rub1, const rub1_callback& callback) const {
        return for_each_in_rub1(callback, rub1);
    }

    const srv_ifld_data_file_gen& rub2_service() const { return rub2_; }

private:
    srv_ifld_data_file_gen rub2_;
    std::optional<srv_fld_data_file_gen> logo_layer_;
    table_cache* cache_;
};

class tbl_rub3_keyword : public table_base {
public:
    static constexpr const char* section_name = section::rub3_keyword;
    using needs = table_list<tbl_rub3>;
    tbl_rub3_keyword(const block_directory& s, table_cache* c);

    uint32_t size() const { return kwd_.row_count(); }
    using callback = std::function<bool(uint32_t rub3, const std::u16string& keyword)>;
    // Keywords containing text (all for an empty text), in row order.
    uint32_t search(const callback& cb, const std::u16string& text) const;

private:
    srv_fld_data_file_gen kwd_, rub3_;
};

// The link tables of organisations and branches to level-3 rubrics.
class itf_rub {
public:
    class i_query_rub {
    public:
        virtual ~i_query_rub() = default;
        // The first link of an organisation (or branch); false when it has none.
        virtual bool seek(uint32_t owner) = 0;
        virtual uint32_t rub() = 0;
        virtual bool next() = 0;
    };
    virtual ~itf_rub() = default;
    virtual std::unique_ptr<i_query_rub> new_query() const = 0;
};

// The links "owner" -> "rub" of one section; the owner column is an
// indexed foreign key.
class rub_link_table : public table_base, public itf_rub {
public:
    rub_link_table(const block_directory& s, const char* owner_column);
    uint32_t size() const { return owner_.row_count(); }
    std::unique_ptr<i_query_rub> new_query() const override;

private:
    srv_ifld_data_file_gen owner_;
    srv_fld_data_file_gen rub_;
};

class tbl_org_rub : public rub_link_table {
public:
    static constexpr const char* section_name = section::org_rub;
    using needs = table_list<tbl_org, tbl_rub3>;
    tbl_org_rub(const block_directory& s, table_cache*) : rub_link_table(s, "org") {}
};

class tbl_fil_rub : public rub_link_table {
public:
    static constexpr const char* section_name = section::fil_rub;
    using needs = table_list<tbl_fil, tbl_rub3>;
    tbl_fil_rub(const block_directory& s, table_cache*) : rub_link_table(s, "fil") {}
};

}  // namespace NorvData
