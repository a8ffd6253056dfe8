// Column scanners and the iterator that keeps several of them on one row.
//
// A scanner reads one column through its value file (value_file.h).  Its
// operations, in slot order: current_row, seek, skip, value, value_ref,
// run_left.  value is cached until the scanner moves; for text it is the
// zero-terminated UTF-16 characters.
//
// qit_table_scan owns its scanners (in the order they were added); the
// accessors among them follow the iterator's row.
#pragma once

#include <boost/ptr_container/ptr_vector.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/value_file.h"

namespace NorvData {

// What value() of a scanner over T returns.
template <class T>
struct scan_value {
    using type = T;
    static type get(const T& v) { return v; }
};
template <>
struct scan_value<std::u16string> {
    using type = const char16_t*;
    static type get(const std::u16string& v) { return v.c_str(); }
};
template <>
struct scan_value<byte_vector> {
    using type = const byte_vector&;
    static type get(const byte_vector& v) { return v; }
};

class qit_table_scan {
public:
    class field_scan_base {
    public:
        field_scan_base() = default;
        field_scan_base(const field_scan_base&) = delete;
        field_scan_base& operator=(const field_scan_base&) = delete;
        virtual ~field_scan_base() = default;
        virtual uint32_t current_row() const = 0;
        // False when the row is beyond the column.
        virtual bool seek(uint32_t row) = 0;
        virtual bool skip(uint32_t n) = 0;
        // One past the last row of the column.
        virtual uint32_t end_row() const = 0;
    };

    // A scanner that can be an accessor of an iterator.
    class field_scan_base_acc : public field_scan_base {};

    template <class T>
    class data_field_base : public field_scan_base_acc {
    public:
        using value_type = T;
        virtual typename scan_value<T>::type value() = 0;
        virtual const T& value_ref() = 0;
        // Rows from the current one to the end of its run (1 for separate values).
        virtual uint32_t run_left() = 0;
    };

    // A scanner over the value file V; B is the interface it implements.
    template <class V, class B = data_field_base<typename V::value_type>>
    class data_field_scan : public B {
    public:
        using value_type = typename V::value_type;
        explicit data_field_scan(V file) : file_(std::move(file)) {}

        uint32_t current_row() const override { return file_.current_row(); }
        bool seek(uint32_t row) override { return file_.seek(row); }
        bool skip(uint32_t n) override { return file_.scan_skip(n); }
        uint32_t end_row() const override { return file_.end_row(); }
        typename scan_value<value_type>::type value() override {
            return scan_value<value_type>::get(file_.value());
        }
        const value_type& value_ref() override { return file_.value(); }
        uint32_t run_left() override { return file_.run_left(); }

        V& file() { return file_; }

    protected:
        V file_;
    };

    // A grouped unsigned foreign-key column that keeps a scan of the
    // referenced table on the row it names.  Its value is 0 while the
    // referenced scan is not positioned.
    template <class V>
    class fk_field_scan : public data_field_scan<V> {
    public:
        fk_field_scan(V file, std::unique_ptr<qit_table_scan> referenced)
            : data_field_scan<V>(std::move(file)), ref_(std::move(referenced)) {}

        bool seek(uint32_t row) override { return follow(this->file_.seek(row)); }
        bool skip(uint32_t n) override { return follow(this->file_.scan_skip(n)); }
        uint32_t value() override { return ref_ok_ ? this->file_.value() : 0; }
        const uint32_t& value_ref() override { return ref_ok_ ? this->file_.value() : zero(); }

        qit_table_scan& referenced() { return *ref_; }
        bool referenced_positioned() const { return ref_ok_; }

    private:
        static const uint32_t& zero() {
            static const uint32_t z = 0;
            return z;
        }
        bool follow(bool ok) {
            if (ok) {
                uint32_t v = this->file_.value();
                ref_ok_ = v != 0 && ref_->seek(v);
            } else {
                ref_ok_ = false;
            }
            return ok;
        }
        std::unique_ptr<qit_table_scan> ref_;
        bool ref_ok_ = false;
    };

    qit_table_scan() = default;
    qit_table_scan(const qit_table_scan&) = delete;
    qit_table_scan& operator=(const qit_table_scan&) = delete;
    virtual ~qit_table_scan() = default;

    // Adds an owned scanner over a column service, opened with the window
    // size; it becomes an accessor.  V is the value file, for example
    // srv_field_grouped_val_file<uint32_t>.
    template <class V, class S>
    data_field_scan<V>* add_column(const S& service, uint32_t window) {
        auto* s = new data_field_scan<V>(V(service.open_data_file(window)));
        adopt(s, true);
        return s;
    }
    // Adds an owned join scanner (also an accessor).
    template <class V, class S>
    fk_field_scan<V>* add_fk_column(const S& service, uint32_t window,
                                    std::unique_ptr<qit_table_scan> referenced) {
        auto* s = new fk_field_scan<V>(V(service.open_data_file(window)), std::move(referenced));
        adopt(s, true);
        return s;
    }

    // The i-th owned scanner; out of range throws boost::bad_index
    // "'at()' out of bounds".
    field_scan_base& field(std::size_t i) { return owned_.at(i); }
    std::size_t field_count() const { return owned_.size(); }

    // Seeks every accessor in order; false as soon as one fails (the rest
    // are not moved); true when there are none.
    bool seek(uint32_t row) {
        for (field_scan_base* s : accessors_)
            if (!s->seek(row)) return false;
        return true;
    }
    // Skips every accessor by n in order; false as soon as one fails.
    bool skip(uint32_t n) {
        for (field_scan_base* s : accessors_)
            if (!s->skip(n)) return false;
        return true;
    }

protected:
    // Takes ownership of s; an accessor follows the iterator's row.
    void adopt(field_scan_base* s, bool accessor);

    boost::ptr_vector<field_scan_base> owned_;
    std::vector<field_scan_base*> accessors_;
};

}  // namespace NorvData
