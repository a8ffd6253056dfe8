// The organisation search by parameters (tbl_org::list_by_params): any
// combination of street, address element, rubric, district, name, phone,
// web, e-mail, web-or-e-mail, a spatial area and external filters.  The
// criteria become filters of three scans (organisations, branches, phones)
// joined through their ordered foreign keys; each organisation that passes
// is handed to the callback with the branches that pass, in row order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/tbl_org.h"
#include "storage/spatial_filter.h"

namespace NorvData {

class tbl_org::i_list_by_params {
public:
    virtual ~i_list_by_params() = default;
    virtual void add_org_filter(std::shared_ptr<i_external_index_filter> filter) = 0;
    virtual void add_fil_filter(std::shared_ptr<i_external_index_filter> filter) = 0;
    virtual bool can_by_street() = 0;
    virtual void set_street(uint32_t street) = 0;
    virtual bool can_by_address() = 0;
    virtual void set_address_elem(uint32_t address_elem) = 0;
    virtual bool can_by_rubric() = 0;
    virtual void set_rubric(uint32_t rub3) = 0;
    virtual bool can_by_district() = 0;
    virtual void set_district(uint32_t district) = 0;
    virtual bool can_by_name() = 0;
    virtual void set_name(const std::u16string& text) = 0;
    virtual bool can_by_phone() = 0;
    virtual void set_phone(const std::u16string& text) = 0;
    virtual bool can_by_web() = 0;
    virtual void set_web(const std::u16string& text) = 0;
    virtual bool can_by_email() = 0;
    virtual void set_email(const std::u16string& text) = 0;
    virtual bool can_by_eaddr() = 0;
    virtual void set_eaddr(const std::u16string& text) = 0;
    virtual bool can_by_spatial() = 0;
    // Takes ownership; a filter set before is deleted.
    virtual void set_spatial(std::unique_ptr<i_filter_spatial> area) = 0;
    // Runs the search; returns the number of records emitted, the one whose
    // callback returned false included.
    virtual uint32_t execute(const listing_callback& callback) = 0;

    // The names later callers use for two of the operations.
    void add_external_filter(std::shared_ptr<i_external_index_filter> filter) {
        add_org_filter(std::move(filter));
    }
    void set_spatial_filter(std::unique_ptr<i_filter_spatial> area) {
        set_spatial(std::move(area));
    }
};

class tbl_org::list_by_params : public tbl_org::i_list_by_params {
public:
    explicit list_by_params(const tbl_org& table) : table_(table) {}

    void add_org_filter(std::shared_ptr<i_external_index_filter> f) override {
        org_filters_.push_back(std::move(f));
    }
    void add_fil_filter(std::shared_ptr<i_external_index_filter> f) override {
        fil_filters_.push_back(std::move(f));
    }
    bool can_by_street() override;
    void set_street(uint32_t v) override { street_ = v; }
    bool can_by_address() override;
    void set_address_elem(uint32_t v) override { address_ = v; }
    bool can_by_rubric() override;
    void set_rubric(uint32_t v) override { rubric_ = v; }
    bool can_by_district() override;
    void set_district(uint32_t v) override { district_ = v; }
    bool can_by_name() override { return true; }
    void set_name(const std::u16string& t) override { name_ = t; }
    bool can_by_phone() override;
    void set_phone(const std::u16string& t) override { phone_ = t; }
    bool can_by_web() override;
    void set_web(const std::u16string& t) override { web_ = t; }
    bool can_by_email() override;
    void set_email(const std::u16string& t) override { email_ = t; }
    bool can_by_eaddr() override;
    void set_eaddr(const std::u16string& t) override { eaddr_ = t; }
    bool can_by_spatial() override;
    void set_spatial(std::unique_ptr<i_filter_spatial> area) override {
        spatial_ = std::move(area);
    }
    uint32_t execute(const listing_callback& callback) override;

    // The branch-level rubric filter: a branch passes when its organisation
    // has the rubric or the branch itself has it.
    class filter_fil_by_rub_ext;

private:
    const tbl_org& table_;
    uint32_t street_ = 0, address_ = 0, rubric_ = 0, district_ = 0;
    std::u16string phone_, name_, web_, email_, eaddr_;
    std::vector<std::shared_ptr<i_external_index_filter>> org_filters_, fil_filters_;
    std::unique_ptr<i_filter_spatial> spatial_;
};

}  // namespace NorvData
