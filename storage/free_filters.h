// Free filters: filters that propose rows instead of testing a column.  Each
// is wrapped in qit_table_filter::free_filter when added to an iterator and
// presents seek(row), match() and its recorded row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/index.h"
#include "storage/table_filter.h"

namespace NorvData {

// Rows of this table that accepted rows of a child table refer to.  The inner
// query runs over the child table; its index filter is a data_field_idxstart
// on the child's foreign key to this table.
class srv_filter_kfk {
public:
    explicit srv_filter_kfk(std::unique_ptr<qit_table_idxfilter> inner)
        : inner_(std::move(inner)) {}

    bool seek(uint32_t a) {
        ok_ = inner_->find_first_free(a);
        if (ok_) row_ = a;
        return ok_;
    }
    // 0 when an accepted child row refers to the recorded row, else the
    // distance to the next row referred to.
    int64_t match() {
        if (!ok_) return -1;
        int64_t d = int64_t(inner_->index_column()->value()) - row_;
        return d < 0 ? -1 : d;
    }
    uint32_t recorded_row() const { return row_; }
    qit_table_idxfilter& inner() { return *inner_; }

private:
    std::unique_ptr<qit_table_idxfilter> inner_;
    bool ok_ = false;
    uint32_t row_ = 0;
};

// Rows listed under one key of an index.
class srv_filter_idxval {
public:
    srv_filter_idxval(const srv_idx_impl& index, uint32_t key)
        : cursor_(index.open_cursor()), valid_(cursor_->seek(key)) {}

    bool seek(uint32_t a) {
        if (!valid_) return false;
        while (cursor_->current_row() < a) {
            valid_ = cursor_->next();
            if (!valid_) return false;
        }
        target_ = a;
        return true;
    }
    int64_t match() { return valid_ ? int64_t(cursor_->current_row()) - target_ : -1; }
    uint32_t recorded_row() const { return target_; }

private:
    std::unique_ptr<idx_cursor> cursor_;
    bool valid_;
    uint32_t target_ = 0;
};

// A column with a filter that remembers its verdict for the current run, so a
// text is tested once per run of a grouped column.
template <class V, class F>
class srv_field_free_filter {
public:
    srv_field_free_filter(V file, typename F::parameter_type parameter)
        : file_(std::move(file)), parameter_(std::move(parameter)) {}

    bool seek(uint32_t a) {
        if (a < run_start_ || a >= run_end_) verdict_ = unknown;
        return file_.seek(a);
    }
    int64_t match() {
        uint32_t a = file_.current_row();
        if (verdict_ == unknown) {
            run_start_ = a;
            run_end_ = static_cast<uint32_t>(
                std::min<uint64_t>(uint64_t(a) + file_.run_left(), 0xFFFFFFFFu));
            verdict_ = F::match(file_, parameter_) == 0 ? accepted : rejected;
        }
        return verdict_ == accepted ? 0 : int64_t(run_end_) - a;
    }

private:
    enum { unknown, accepted, rejected } verdict_ = unknown;
    V file_;
    typename F::parameter_type parameter_;
    uint32_t run_start_ = 0, run_end_ = 0;
};

// The union of several filters: a row qualifies when any member accepts it.
class srv_or_free_filter {
public:
    class i_ff {
    public:
        virtual ~i_ff() = default;
        virtual bool seek(uint32_t row) = 0;
        virtual int64_t match() = 0;
    };
    template <class M>
    class ff : public i_ff {
    public:
        explicit ff(M filter) : f_(std::move(filter)) {}
        bool seek(uint32_t row) override { return f_.seek(row); }
        int64_t match() override { return f_.match(); }

    private:
        M f_;
    };
    // A substring member over a grouped text column.
    template <class S>
    static std::unique_ptr<i_ff> substring_member(const S& service, uint32_t window,
                                                  std::u16string text) {
        using V = srv_field_grouped_val_file<std::u16string>;
        using M = srv_field_free_filter<V, srv_filter_substring>;
        return std::make_unique<ff<M>>(M(V(service.open_data_file(window)), std::move(text)));
    }

    srv_or_free_filter() : members_(std::make_shared<std::vector<member>>()) {}
    void add(std::unique_ptr<i_ff> m) { members_->push_back({std::move(m), false}); }

    bool seek(uint32_t a);
    // The smallest answer of the active members, compared as unsigned
    // numbers (so -1 is largest); -1 when none is active.
    int64_t match();
    uint32_t recorded_row() const { return row_; }

private:
    struct member {
        std::shared_ptr<i_ff> filter;
        bool active;
    };
    std::shared_ptr<std::vector<member>> members_;
    uint32_t row_ = 0;
};

}  // namespace NorvData
