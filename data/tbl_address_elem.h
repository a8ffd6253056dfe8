// Address elements: one postal address each (street, house number, the map
// object of its building), ranked by priority among the addresses of one
// map object.
//
//   "street"    grouped unsigned, indexed ("idir")   tbl_street row
//   "building"  separate text                        house number
//   "priority"  separate unsigned                    lower comes first
//   "map_oid"   separate unsigned                    0 = no map object
//   "is_map"    grouped flag
//   "is_dir"    grouped flag
//   "map_x", "map_y"  separate signed, optional      used only when both exist
// Rows are grouped by street, streets ascending; an element's id is its row id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/table_catalogue.h"
#include "data/tbl_street.h"

namespace NorvData {

class tbl_address_elem : public table_base {
public:
    static constexpr const char* section_name = section::address_elem;
    using needs = table_list<tbl_street>;

    struct address_full_name {
        tbl_street::street_full_name street;
        std::u16string building;
        uint32_t priority = 0;
        uint32_t address_id = 0;
    };
    using address_list = std::vector<address_full_name>;

    class i_query_address {
    public:
        // A new record, or null when the row does not exist.
        virtual std::unique_ptr<address_full_name> read(uint32_t address_id) = 0;
        virtual ~i_query_address() = default;
    };
    class i_query_addresses {
    public:
        // The elements stored under the key, by ascending priority (index
        // order among equal priorities); a shared empty list for an absent
        // key.  Valid until the next read through this query.
        virtual const address_list& read(uint32_t key) = 0;
        virtual ~i_query_addresses() = default;
    };
    class i_query_mapoid {
    public:
        // The element's map object id; 0 for id 0, an absent row or an
        // element without map object.  Sets the point-valid flag.
        virtual uint32_t map_oid(uint32_t address_id) = 0;
        virtual bool has_point() const = 0;
        virtual int32_t map_x() const = 0;
        virtual int32_t map_y() const = 0;
        virtual ~i_query_mapoid() = default;
    };
    class i_query_mapcoord_cached : public i_query_mapoid {
    public:
        // True when fil_map_oid of the branch is not 0 and has a point.
        virtual bool fil_has_point(uint32_t fil_id) = 0;
        // The map object of the branch's first address in "fil_to_addrelem".
        virtual uint32_t fil_map_oid(uint32_t fil_id) = 0;
        // Reads the first addresses of the branches (ascending rows) ahead,
        // in address order, into the cache, so that fil_map_oid of them
        // reads nothing; the current answer is kept.  A branch that cannot
        // be read is left for fil_map_oid.
        virtual void read_ahead(const std::vector<uint32_t>& fil_rows) = 0;
    };
    class i_query_mapcoord_scan {
    public:
        virtual bool first() = 0;
        virtual bool next() = 0;
        virtual uint32_t row() const = 0;
        virtual uint32_t map_oid() const = 0;
        virtual int32_t map_x() const = 0;
        virtual int32_t map_y() const = 0;
        virtual ~i_query_mapcoord_scan() = default;
    };
    class query_address;
    class query_addresses;
    class query_mapoid;
    class query_mapcoord_cached;
    class query_mapcoord_scan;

    // (address id, house number) -> false to stop.
    using house_callback = std::function<bool(uint32_t, const std::u16string&)>;

    tbl_address_elem(const block_directory& columns, table_cache* cache);
    ~tbl_address_elem() override;

    uint32_t size() const;
    std::unique_ptr<i_query_address> new_query_address() const;
    // Over "map_to_addrelem" (key: map object id); null without that index.
    std::unique_ptr<i_query_addresses> new_query_addresses() const;
    // Over "fil_to_addrelem" (key: branch row); null without that index.
    std::unique_ptr<i_query_addresses> new_query_addresses_of_fil() const;
    std::unique_ptr<i_query_mapoid> new_query_mapoid() const;
    // Null unless both coordinate columns and "fil_to_addrelem" exist.
    std::unique_ptr<i_query_mapcoord_cached> new_query_mapcoord_cached() const;
    // Null unless both coordinate columns exist.
    std::unique_ptr<i_query_mapcoord_scan> new_query_mapcoord_scan(bool directory_only) const;

    uint32_t map_oid_of(uint32_t address_id) const;
    bool is_in_directory(uint32_t address_id) const;
    address_list addresses_at_map_oid(uint32_t map_oid) const;
    // In the order of addresses_at_map_oid: by priority, equal priorities in
    // index order.  The priority is what ranks the addresses of a building;
    // among equals the table's own order holds.
    address_list addresses_of_same_building(uint32_t address_id) const;

    // Houses of the street whose number contains the text ignoring case
    // (every house for an empty text), in row order.  Returns the calls made.
    uint32_t search_on_map(const house_callback& cb, uint32_t street_id,
                           std::u16string_view house) const;
    uint32_t search_in_directory(const house_callback& cb, uint32_t street_id,
                                 std::u16string_view house) const;
    uint32_t search_all(const house_callback& cb, uint32_t street_id,
                        std::u16string_view house) const;
    // Every element of the street with "is_dir" set, in row order.
    uint32_t for_each_in_directory(const std::function<bool(uint32_t)>& cb,
                                   uint32_t street_id) const;

    bool has_coordinates() const { return map_x_ && map_y_; }

private:
    enum class restriction { on_map, in_directory, none };
    uint32_t search(restriction r, const house_callback& cb, uint32_t street_id,
                    std::u16string_view house) const;
    friend class query_address;
    friend class query_addresses;
    friend class query_mapoid;
    friend class query_mapcoord_cached;
    friend class query_mapcoord_scan;

    table_cache* cache_;
    srv_ifld_data_file_gen street_;
    srv_fld_data_file_gen building_, priority_, map_oid_, is_map_, is_dir_;
    std::optional<srv_fld_data_file_gen> map_x_, map_y_;
};

}  // namespace NorvData
