// A vector kept sorted lazily: inserting appends, and the first read after
// an out-of-order insert sorts (and, with the unique policy, drops repeats).
//
//   sorted_vector<uint32_t, sorted_vector_data_unique> ids;
//   ids.insert(5); ids.insert(2); ids.insert(5);
//   ids.items();  // {2, 5}
//
// An insert smaller than the current last element sets the needs-sorting
// flag; with the unique policy an insert equal to the current last element
// is dropped at once.  Reads on a normalised vector write nothing, so a
// vector normalised once may be read from several threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace NorvRouter {

// Policies: repeats kept, or repeats removed.
struct sorted_vector_data {
    static constexpr bool unique = false;
};
struct sorted_vector_data_unique {
    static constexpr bool unique = true;
};

template <class T, class Policy = sorted_vector_data, class Less = std::less<T>>
class sorted_vector {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    sorted_vector() = default;

    void insert(const T& v) {
        if (!items_.empty()) {
            const T& last = items_.back();
            if (Less()(v, last)) {
                unsorted_ = true;
            } else if constexpr (Policy::unique) {
                if (!Less()(last, v)) return;  // equal to the last element
            }
        }
        items_.push_back(v);
    }
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }
    void reserve(std::size_t n) { items_.reserve(n); }
    void clear() {
        items_.clear();
        unsorted_ = false;
    }

    // The normalised contents.
    const std::vector<T>& items() const {
        normalize();
        return items_;
    }
    const_iterator begin() const { return items().begin(); }
    const_iterator end() const { return items().end(); }
    std::size_t size() const { return items().size(); }
    bool empty() const { return items_.empty(); }
    const T& operator[](std::size_t i) const { return items()[i]; }

    bool contains(const T& v) const {
        const auto& s = items();
        return std::binary_search(s.begin(), s.end(), v, Less());
    }
    // True when the two share an element.
    bool intersects(const sorted_vector& other) const {
        const auto& a = items();
        const auto& b = other.items();
        auto i = a.begin();
        auto j = b.begin();
        while (i != a.end() && j != b.end()) {
            if (Less()(*i, *j))
                ++i;
            else if (Less()(*j, *i))
                ++j;
            else
                return true;
        }
        return false;
    }

    sorted_vector unite(const sorted_vector& other) const {
        sorted_vector out;
        const auto& a = items();
        const auto& b = other.items();
        out.items_.reserve(a.size() + b.size());
        if constexpr (Policy::unique)
            std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out.items_),
                           Less());
        else
            std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out.items_),
                       Less());
        return out;
    }
    sorted_vector subtract(const sorted_vector& other) const {
        sorted_vector out;
        const auto& a = items();
        const auto& b = other.items();
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out.items_),
                            Less());
        return out;
    }
    sorted_vector intersect(const sorted_vector& other) const {
        sorted_vector out;
        const auto& a = items();
        const auto& b = other.items();
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                              std::back_inserter(out.items_), Less());
        return out;
    }

    bool operator==(const sorted_vector& other) const { return items() == other.items(); }

    // Sorts (and removes repeats) when an insert came out of order.
    void normalize() const {
        if (!unsorted_) return;
        std::stable_sort(items_.begin(), items_.end(), Less());
        if constexpr (Policy::unique) {
            auto equal = [](const T& a, const T& b) { return !Less()(a, b) && !Less()(b, a); };
            items_.erase(std::unique(items_.begin(), items_.end(), equal), items_.end());
        }
        unsorted_ = false;
    }

private:
    mutable std::vector<T> items_;
    mutable bool unsorted_ = false;
};

}  // namespace NorvRouter
