// Table cache and table base.
//
// The block "data" of a city file is a block directory with one section per
// table or index.  table_cache opens each table type on first request and
// keeps it for the life of the data file; an absent or unreadable table is
// remembered as null for good.
//
// A table type T provides:
//   static constexpr const char* section_name;       // e.g. "street"
//   using needs = NorvData::table_list<A, B, ...>;    // optional: tables T needs
//   T(const NorvData::block_directory& columns, NorvData::table_cache* cache);
#pragma once

#include <map>
#include <memory>
#include <typeindex>

#include "storage/block_directory.h"

namespace NorvData {

class table_base {
public:
    table_base() = default;
    table_base(const table_base&) = delete;
    table_base& operator=(const table_base&) = delete;
    virtual ~table_base() = default;
};

template <class... Ts>
struct table_list {};

namespace detail {
template <class T, class = void>
struct needs_of {
    using type = table_list<>;
};
template <class T>
struct needs_of<T, std::void_t<typename T::needs>> {
    using type = typename T::needs;
};
}  // namespace detail

class table_cache {
public:
    // Parses the window of a block "data" as a block directory.
    explicit table_cache(const unicore::file_view& data_block) : dir_(data_block) {}
    table_cache(const table_cache&) = delete;
    table_cache& operator=(const table_cache&) = delete;
    ~table_cache() { tables_.clear(); }

    // The one instance of T, opened on first request; null when its section is
    // absent, a table it needs is absent, or opening it failed.  Never throws
    // for a missing or damaged table.
    template <class T>
    T* get() {
        std::type_index key(typeid(T));
        auto it = tables_.find(key);
        if (it != tables_.end()) return static_cast<T*>(it->second.get());
        std::shared_ptr<table_base> made;
        const unicore::file_view* section = dir_.find(T::section_name);
        if (section && needs_exist(typename detail::needs_of<T>::type{})) {
            try {
                block_directory columns(*section);
                made = std::make_shared<T>(columns, this);
            } catch (...) {
                made.reset();
            }
        }
        auto ins = tables_.emplace(key, std::move(made));
        return static_cast<T*>(ins.first->second.get());
    }

    // True when T's section is present and every table it needs exists;
    // opens nothing.
    template <class T>
    bool exists() const {
        return dir_.find(T::section_name) != nullptr &&
               needs_exist(typename detail::needs_of<T>::type{});
    }

    const block_directory& directory() const { return dir_; }

private:
    template <class... Ts>
    bool needs_exist(table_list<Ts...>) const {
        return (exists<Ts>() && ...);
    }

    block_directory dir_;
    std::map<std::type_index, std::shared_ptr<table_base>> tables_;
};

}  // namespace NorvData
