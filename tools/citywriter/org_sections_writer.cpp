/*
 * Turns the row-based model into named table and index sections. Each write function walks the
 * rows once, splits them into parallel vectors, one per column, and hands these to
 * sections::table(), which applies the edits and stores the finished table. The indexes follow the
 * tables and come straight from the model's own methods. Sections end up in the result in the
 * order in which they are added.
 */
#include "tools/citywriter/org_sections_writer.h"

#include "tools/citywriter/table_writer.h"

namespace citywriter {

namespace {

// Collects the finished sections in out and carries the options and edits that apply to them. It
// keeps references only, so both arguments must outlive the object; org_sections() uses it as a
// local, which meets this.
class sections {
public:
    sections(const section_options& o, const org_section_edits& edits) : o_(o), edits_(edits) {}

    // Adds the table, leaving out or replacing the edited columns.
    void table(const std::string& name, const std::vector<column>& columns) {
        table_writer t;
        for (const column& c : columns) {
            // Edits are looked up by table and column, such as "org.ad_level". A raw replacement
            // is tested first, so it wins if the same column is also listed for omission.
            std::string key = name + "." + c.name;
            auto raw = edits_.raw_columns.find(key);
            if (raw != edits_.raw_columns.end())
                t.add_raw(c.name, raw->second);
            else if (!edits_.omit_columns.count(key))
                t.add(c);
        }
        out.emplace_back(name, t.finish());
    }

    void index(const std::string& name, const index_map& m) {
        out.emplace_back(name, index_section(m, o_));
    }

    uint32_t rows() const { return o_.block_rows; }

    named_sections out;

private:
    const section_options& o_;
    const org_section_edits& edits_;
};

void write_orgs(sections& s, const org_model& m) {
    std::vector<std::u16string> name, ad_comment, ad_article;
    std::vector<uint32_t> id, listpos, ad_file, ad_banner, ad_level;
    std::vector<bool> adv;
    // Every organisation adds one value to every vector, empty or 0 where nothing is set. Position
    // i in each column therefore belongs to row i + 1.
    for (const auto& o : m.orgs) {
        name.push_back(o.name);
        id.push_back(o.id);
        listpos.push_back(o.ad_listpos);
        adv.push_back(o.adv);
        ad_comment.push_back(o.ad_comment);
        ad_file.push_back(o.ad_file);
        ad_article.push_back(o.ad_article);
        ad_banner.push_back(o.ad_banner);
        ad_level.push_back(o.ad_level);
    }
    uint32_t b = s.rows();
    std::vector<column> cols = {
        column::text("name", name, b),
        column::unsigned_values("id", id, b),
        column::unsigned_values("ad_listpos", listpos, b),
        column::grouped_flags("adv", adv, b),
        column::grouped_text("ad_comment", ad_comment, b),
        column::grouped_unsigned("ad_file", ad_file, b),
        column::grouped_text("ad_article", ad_article, b),
        column::grouped_unsigned("ad_banner", ad_banner, b),
    };
    // When the flag is off the column is missing from the table altogether, not filled with zeros.
    if (m.with_ad_level) cols.push_back(column::grouped_unsigned("ad_level", ad_level, b));
    s.table("org", cols);
}

void write_branches(sections& s, const org_model& m) {
    std::vector<uint32_t> org, phone_fil, phone_type, fil_rub_fil, fil_rub_rub;
    std::vector<std::u16string> http, mailto, office, comment, phone, phone_comment;
    for (uint32_t i = 0; i < m.branches.size(); ++i) {
        const auto& f = m.branches[i];
        org.push_back(f.org);
        http.push_back(f.http);
        mailto.push_back(f.mailto);
        office.push_back(f.office);
        comment.push_back(f.ad_comment);
        // Phones go into a table of their own, linked by the branch row. If branch 1 has two
        // phones, branch 2 none and branch 3 one, the fil column holds 1, 1, 3.
        for (const auto& p : f.phones) {
            phone_fil.push_back(i + 1);
            phone.push_back(p.phone);
            phone_type.push_back(p.type);
            phone_comment.push_back(p.comment);
        }
        // Only rubrics set on the branch itself are listed here; those of the organisation go to
        // org_rub.
        for (uint32_t r : f.rubrics) {
            fil_rub_fil.push_back(i + 1);
            fil_rub_rub.push_back(r);
        }
    }
    uint32_t b = s.rows();
    s.table("fil",
            {column::indexed("org", org, b), column::grouped_text("http", http, b),
             column::grouped_text("mailto", mailto, b), column::grouped_text("office", office, b),
             column::grouped_text("ad_comment", comment, b)});
    s.table("fil_phone", {column::indexed("fil", phone_fil, b), column::text("phone", phone, b),
                          column::unsigned_values("type", phone_type, b),
                          column::grouped_text("comment", phone_comment, b)});
    s.table("fil_rub", {column::indexed("fil", fil_rub_fil, b),
                        column::unsigned_values("rub", fil_rub_rub, b)});
}

// Writes the three levels of the tree, with each lower level naming its parent row, and two link
// tables for keywords and for the rubrics of organisations.
void write_rubrics(sections& s, const org_model& m) {
    uint32_t b = s.rows();
    std::vector<std::u16string> n2, n3, kwd;
    std::vector<uint32_t> p2, p3, logo, kwd_rub, org_rub_org, org_rub_rub;
    for (const auto& r : m.rub2) {
        n2.push_back(r.name);
        p2.push_back(r.rub1);
    }
    for (uint32_t i = 0; i < m.rub3.size(); ++i) {
        const auto& r = m.rub3[i];
        n3.push_back(r.name);
        p3.push_back(r.rub2);
        logo.push_back(r.logo_layer);
        // One row per keyword, so a rubric without keywords does not appear in rub3_keyword.
        for (const auto& k : r.keywords) {
            kwd.push_back(k);
            kwd_rub.push_back(i + 1);
        }
    }
    // Walking the organisations in row order keeps org_rub_org ascending, with one entry for each
    // rubric an organisation has.
    for (uint32_t i = 0; i < m.orgs.size(); ++i)
        for (uint32_t r : m.orgs[i].rubrics) {
            org_rub_org.push_back(i + 1);
            org_rub_rub.push_back(r);
        }
    s.table("rub1", {column::text("name", m.rub1, b)});
    s.table("rub2", {column::text("name", n2, b), column::indexed("rub1", p2, b)});
    std::vector<column> rub3 = {column::text("name", n3, b), column::indexed("rub2", p3, b)};
    if (m.with_logo_layer) rub3.push_back(column::unsigned_values("logo_layer", logo, b));
    s.table("rub3", rub3);
    s.table("rub3_keyword",
            {column::text("kwd", kwd, b), column::unsigned_values("rub3", kwd_rub, b)});
    s.table("org_rub", {column::indexed("org", org_rub_org, b),
                        column::unsigned_values("rub", org_rub_rub, b)});
}

void write_advertising(sections& s, const org_model& m) {
    uint32_t b = s.rows();
    // banner_main and banner_toolbar have the same two columns, so one helper serves both.
    auto banners = [&](const char* name, const std::vector<banner_entry>& v) {
        std::vector<uint32_t> org;
        std::vector<bytes> pict;
        for (const auto& e : v) {
            org.push_back(e.org);
            pict.push_back(e.pict);
        }
        s.table(name, {column::unsigned_values("org", org, b), column::byte_vectors("pict", pict)});
    };
    banners("banner_main", m.banner_main);
    banners("banner_toolbar", m.banner_toolbar);
    // These pictures have no org column. An organisation points to its picture through ad_banner,
    // so the order of m.org_banner must be kept.
    s.table("org_banner", {column::byte_vectors("pict", m.org_banner)});
    auto splashes = [&](const char* name, const std::vector<splash_entry>& v, bool with_org) {
        std::vector<uint32_t> org, file;
        std::vector<std::u16string> article;
        std::vector<bytes> pict;
        for (const auto& e : v) {
            org.push_back(e.org);
            file.push_back(e.ad_file);
            article.push_back(e.ad_article);
            pict.push_back(e.pict);
        }
        std::vector<column> cols;
        // back_splash is written without this column; the values gathered for it above are then
        // dropped.
        if (with_org) cols.push_back(column::unsigned_values("org", org, b));
        cols.push_back(column::unsigned_values("ad_file", file, b));
        cols.push_back(column::text("ad_article", article, b));
        cols.push_back(column::byte_vectors("pict", pict));
        s.table(name, cols);
    };
    splashes("back_splash", m.back_splash, false);
    splashes("front_splash", m.front_splash, true);
    // Empty entries are passed on as well: leaving one out would shift the rows that ad_file
    // refers to.
    s.table("chm_store", {column::byte_vectors("data", m.chm_store)});
    s.table("org_firstpage", {column::unsigned_values("org", m.firstpage, b)});
}

}  // namespace

// Of the geography only the addresses are used, and only by map_to_org, to get from an address row
// to its map object.
named_sections org_sections(const org_model& m, const city_model& geo,
                            const section_options& options, const org_section_edits& edits) {
    sections s(options, edits);
    write_orgs(s, m);
    write_branches(s, m);
    write_rubrics(s, m);
    write_advertising(s, m);
    // The indexes are computed from the model, not from the written columns. Omitting or replacing
    // a column through the edits therefore leaves them unchanged.
    s.index("id_to_org", m.id_to_org());
    s.index("map_to_org", m.map_to_org(geo));
    s.index("rub_to_org", m.rub_to_org());
    s.index("addrelem_to_fil", m.addrelem_to_fil());
    s.index("fil_to_addrelem", m.fil_to_addrelem());
    s.index("district_to_fil", m.district_to_fil());
    s.index("logo_to_fil", m.logo_to_fil());
    s.index("logoar_to_fil", m.logoar_to_fil());
    // out is a member and not a local variable, so a plain return would copy every section; the
    // move avoids that.
    return std::move(s.out);
}

}  // namespace citywriter
