// Filters and the iterators that find rows every filter accepts.
//
// A filter presents current_row, seek(row) and match(): 0 accepts the
// current row, a positive k rejects it and the k - 1 rows after it, -1 says
// no later row can qualify.  qit_table_filter::find_from(a) seeks every
// filter to a in order; a rejection moves a on and restarts with the first
// filter; when all accept, the accessors are positioned on a.
//
// Filter columns are scanners that are also filters; they are owned but are
// not accessors.  Free filters propose rows instead of testing a column:
// rows a child table refers to (srv_filter_kfk), rows listed under one key of
// an index (srv_filter_idxval), the union of several text tests
// (srv_or_free_filter).  qit_table_idxfilter starts at the rows of one key of
// a sorted foreign-key column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/column_service.h"
#include "storage/table_scan.h"
#include "util/text_search.h"

namespace NorvData {

class qit_table_filter : public qit_table_scan {
public:
    class field_filter_base {
    public:
        virtual uint32_t current_row() const = 0;
        virtual bool seek(uint32_t row) = 0;
        virtual int64_t match() = 0;
        virtual ~field_filter_base() = default;
    };

    // A filter column over values of type T with the filter F.
    template <class T, class F>
    class data_filter_field_base : public qit_table_scan::data_field_base<T> {
    public:
        // The address of the value or text compared against.
        virtual const typename F::parameter_type* parameter() const = 0;
    };
    template <class T, class F>
    class data_filter_field_base2 : public data_filter_field_base<T, F>,
                                    public field_filter_base {};

    template <class V, class F>
    class data_filter_field : public qit_table_scan::data_field_scan<
                                  V, data_filter_field_base2<typename V::value_type, F>> {
    public:
        using base =
            qit_table_scan::data_field_scan<V, data_filter_field_base2<typename V::value_type, F>>;
        data_filter_field(V file, typename F::parameter_type parameter)
            : base(std::move(file)), parameter_(std::move(parameter)) {}
        uint32_t current_row() const override { return base::current_row(); }
        bool seek(uint32_t row) override { return base::seek(row); }
        int64_t match() override { return F::match(this->file_, parameter_); }
        const typename F::parameter_type* parameter() const override { return &parameter_; }

    private:
        typename F::parameter_type parameter_;
    };

    class free_filter_base {
    public:
        virtual ~free_filter_base() = default;
    };
    // Wraps a free filter object F (seek, match, recorded_row).
    template <class F>
    class free_filter : public free_filter_base, public field_filter_base {
    public:
        explicit free_filter(F f) : f_(std::move(f)) {}
        uint32_t current_row() const override { return f_.recorded_row(); }
        bool seek(uint32_t row) override { return f_.seek(row); }
        int64_t match() override { return f_.match(); }
        F& filter() { return f_; }

    private:
        F f_;
    };

    // The index filter of qit_table_idxfilter.
    class data_field_idxfilter_base {
    public:
        virtual uint32_t current_row() const = 0;
        virtual bool set_key(uint32_t value) = 0;
        virtual bool set_start(uint32_t row) = 0;
        virtual ~data_field_idxfilter_base() = default;
    };

    // Adds an owned filter column (not an accessor) with its parameter.
    template <class V, class F, class S>
    data_filter_field<V, F>* add_filter_column(const S& service, uint32_t window,
                                               typename F::parameter_type parameter = {}) {
        auto* f =
            new data_filter_field<V, F>(V(service.open_data_file(window)), std::move(parameter));
        adopt(f, false);
        filters_.push_back(f);
        return f;
    }
    // Adds an owned free filter, appended to the filter list.
    template <class F>
    free_filter<F>* add_free_filter(F f) {
        auto owned = std::make_unique<free_filter<F>>(std::move(f));
        free_filter<F>* raw = owned.get();
        free_.push_back(std::move(owned));
        filters_.push_back(raw);
        return raw;
    }

    bool find_from(uint32_t row);
    // The row of the first owned scanner (the last accepted row when there is none).
    uint32_t current_row() const;
    bool next(uint32_t n = 1);
    // With an index filter: its set_key(key), then find_from its row.
    bool find_first_free(uint32_t key);
    // With an index filter: its set_start(row), then find_from(row).
    bool find_first_from(uint32_t row);

    // The value column of the index filter (null without one).
    qit_table_scan::data_field_base<uint32_t>* index_column() const { return index_column_; }

protected:
    std::vector<field_filter_base*> filters_;
    std::vector<std::unique_ptr<free_filter_base>> free_;
    data_field_idxfilter_base* index_filter_ = nullptr;
    qit_table_scan::data_field_base<uint32_t>* index_column_ = nullptr;
    uint32_t accepted_ = 0;
};

// Scanner interface of the index filter columns: a value column that is also
// a filter.
class index_column_base : public qit_table_scan::data_field_base<uint32_t>,
                          public qit_table_filter::field_filter_base {};

class qit_table_idxfilter : public qit_table_filter {
public:
    // Index filter columns over an indexed foreign-key column (value file V,
    // whose reader is an indexed_data_file).  A key query of idxfilter
    // yields the rows holding the key; idxstart yields the rows from the
    // first one whose value is at least the key.
    template <class V, bool AtLeast>
    class data_field_index_column : public qit_table_scan::data_field_scan<V, index_column_base>,
                                    public data_field_idxfilter_base {
    public:
        using base = qit_table_scan::data_field_scan<V, index_column_base>;
        explicit data_field_index_column(V file) : base(std::move(file)) {}

        uint32_t current_row() const override { return base::current_row(); }
        bool seek(uint32_t row) override { return base::seek(row); }
        bool set_key(uint32_t v) override {
            key_ = v;
            start_ = 0;
            bool ok = this->file_.seek_value(v);
            if (AtLeast) return ok;
            return ok && this->file_.value() == v;
        }
        bool set_start(uint32_t row) override {
            key_ = 0;
            start_ = row;
            return this->file_.seek(row);
        }
        int64_t match() override {
            if (start_ != 0 && this->file_.current_row() == start_) return 0;
            if (key_ != 0) {
                uint32_t v = this->file_.value();
                if (AtLeast ? v >= key_ : v == key_) return 0;
            }
            return -1;
        }

    private:
        uint32_t key_ = 0;
        uint32_t start_ = 0;
    };
    template <class V>
    using data_field_idxfilter = data_field_index_column<V, false>;
    template <class V>
    using data_field_idxstart = data_field_index_column<V, true>;

    // Adds the index filter column; owned, appended to the filter list.
    template <class C>
    C* add_index_filter(const srv_ifld_data_file_gen& service, uint32_t window) {
        using V = decltype(std::declval<C&>().file());
        auto* c = new C(std::remove_reference_t<V>(service.open_data_file(window)));
        adopt(c, false);
        filters_.push_back(c);
        index_filter_ = c;
        index_column_ = c;
        return c;
    }
};

// Filter kinds of filter columns: F::match(value file, parameter).

// Grouped unsigned: accepts values equal to the parameter.
template <class T>
struct srv_filter_eq_val {
    using parameter_type = T;
    template <class V>
    static int64_t match(V& f, const T& p) {
        return f.value() == p ? 0 : int64_t(f.run_left());
    }
};

// Grouped flag or separate unsigned: accepts set flags (non-zero values).
struct srv_filter_flag {
    struct parameter_type {};
    template <class V>
    static int64_t match(V& f, const parameter_type&) {
        return f.value() ? 0 : int64_t(f.run_left());
    }
};

// Separate or grouped text: accepts values containing the parameter,
// ignoring case (text_find); an empty parameter occurs everywhere.  The
// parameter keeps the text folded, so that rows only fold their own text.
struct srv_filter_substring {
    class parameter_type {
    public:
        parameter_type() : needle_(std::u16string_view()) {}
        parameter_type(const std::u16string& text) : needle_(text) {}
        parameter_type(const char16_t* text)
            : needle_(text ? std::u16string_view(text) : std::u16string_view()) {}
        const unicore::folded_needle& needle() const { return needle_; }

    private:
        unicore::folded_needle needle_;
    };
    template <class V>
    static int64_t match(V& f, const parameter_type& p) {
        return p.needle().find_in(std::u16string_view(f.value())) >= 0 ? 0 : int64_t(f.run_left());
    }
};

}  // namespace NorvData
