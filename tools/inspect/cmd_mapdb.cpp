// maptables, mapfields, mapvalues, maprect: the map database of a city file
// (its block "map"), or with --mapdb a bare map database file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "storage/mapdb/database.h"
#include "tools/inspect/inspect.h"
#include "tools/inspect/map_database.h"

namespace norv_inspect {
namespace {

// Gives back an opened table, ready for its fields and blocks to be read. The reference points
// into db, so the caller keeps db alive while using it and does not free the table.
VLTable& table_arg(VLDatabase& db, const std::string& name) {
    VLTable* t = db.find_table(name.c_str(), true);
    if (!t) usage_error("no such map table: " + name);
    t->open();
    return *t;
}

int cmd_maptables(context& ctx) {
    expect_args(ctx, 1, "maptables FILE");
    auto db = open_map_database(ctx);
    std::vector<VLTable*> tables;
    for (std::size_t i = 0; i < db->table_count(); ++i) tables.push_back(db->table(i));
    // Listed in the database's name order (bytes, unsigned).
    for (VLTable* t : tables) {
        t->open();
        ctx.out << escape_ansi(t->name()) << "\t" << t->record_count() << "\n";
    }
    return 0;
}

int cmd_mapfields(context& ctx) {
    expect_args(ctx, 2, "mapfields FILE TABLE");
    auto db = open_map_database(ctx);
    VLTable& t = table_arg(*db, ctx.args[1]);
    for (uint32_t i = 0; i < t.field_count(); ++i) {
        const VLFieldEntry& f = t.field(i);
        ctx.out << f.number << "\t" << escape_ansi(f.name) << "\t" << f.type << "\t"
                << escape_ansi(f.compressor) << "\n";
    }
    return 0;
}

// Writes one shape on one line, its parts set apart by " | ". Layer 3 with one part of kind 2,
// positive orientation, no data and two points gives "L3 | K2 O+1 P 10,20 30,40".
void print_shape(std::ostream& out, const GeoObject& g) {
    out << "L" << g.layer_id;
    for (int i = 0; i < g.PartCount(); ++i) {
        const GeoComplex& p = *g.Part(i);
        out << " | K" << p.Kind() << " O"
            << (p.Orientation() > 0   ? "+1"
                : p.Orientation() < 0 ? "-1"
                                      : "0");
        // The size test comes before the read of the first byte, so a part without data is not
        // touched; a height needs the 'H' and at least four bytes after it.
        if (p.Kind() == 2 && p.DataSize() > 4 && p.Data()[0] == 'H') out << " H" << p.GetHeight();
        if (p.Kind() >= 3 && p.DataSize() > 0) out << " A" << hex(p.Data(), p.DataSize());
        out << " P";
        for (int32_t j = 0; j < p.Count(); ++j)
            out << " " << p.Points()[j].x << "," << p.Points()[j].y;
    }
}

int cmd_mapvalues(context& ctx) {
    expect_args(ctx, 3, "mapvalues FILE TABLE FIELD");
    auto db = open_map_database(ctx);
    VLTable& t = table_arg(*db, ctx.args[1]);
    // A negative index means no such field, so it is tested before the cast to unsigned below.
    int field = t.field_index(ctx.args[2].c_str(), false);
    if (field < 0) usage_error("no such field: " + ctx.args[2]);
    uint16_t type = t.field(field).type;
    uint32_t f = static_cast<uint32_t>(field);
    // Records in stored order: block by block of the field, row by row.
    for (uint32_t b = 0; b < t.block_count(f); ++b) {
        for (uint32_t r = 0; r < t.block_record_count(f, b); ++r) {
            // A row's id comes from the table's own id field if it has one, otherwise from the id
            // index by block and row.
            if (t.oid_field() >= 0) {
                bool oid_null = true;
                const void* o =
                    t.block_value(b, static_cast<uint32_t>(t.oid_field()), r, &oid_null);
                // The id is filled and printed only if the value exists. memcpy avoids relying on
                // the alignment of the stored bytes, and the cast prints a stored -1 as
                // 4294967295.
                int32_t oid;
                if (o) std::memcpy(&oid, o, 4);
                if (o)
                    ctx.out << static_cast<uint32_t>(oid);
                else
                    ctx.out << "null";
            } else {
                ctx.out << t.oid_index()->oid_of(b, r);
            }
            ctx.out << "\t";
            bool is_null = true;
            const void* v = t.block_value(b, f, r, &is_null);
            // The pointer alone decides whether the value is null; is_null is only there for the
            // call.
            if (!v) {
                ctx.out << "null";
            } else if (type == kFieldShape) {
                print_shape(ctx.out, *static_cast<const GeoObject*>(v));
            } else if (type == kFieldText) {
                ctx.out << escape_ansi(static_cast<const char*>(v));
            } else {
                // Types other than shape and text are read as signed 32-bit integers.
                int32_t i;
                std::memcpy(&i, v, 4);
                ctx.out << i;
            }
            ctx.out << "\n";
        }
        // The values are printed: the block may make way for the next ones.
        t.release_values();
    }
    return 0;
}

int cmd_maprect(context& ctx) {
    expect_args(ctx, 6, "maprect FILE TABLE MINX MINY MAXX MAXY");
    // The corners are parsed before the database is opened, so a bad number fails early. The
    // limits passed to parse_int make the cast lossless.
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = static_cast<int32_t>(parse_int(ctx.args[2 + i], INT32_MIN, INT32_MAX));
    auto db = open_map_database(ctx);
    VLTable& t = table_arg(*db, ctx.args[1]);
    t.set_rect_query(GeoRect(v[0], v[1], v[2], v[3]), -1);
    std::vector<uint32_t> oids;
    uint32_t oid = 0;
    while (t.next_in_rect(&oid, -1)) oids.push_back(oid);
    // Sorting makes the output independent of the order in which the query finds records. Repeats
    // are kept: 7, 3, 7 prints "3 7 7", and no hits print an empty line.
    std::sort(oids.begin(), oids.end());
    for (std::size_t i = 0; i < oids.size(); ++i) ctx.out << (i ? " " : "") << oids[i];
    ctx.out << "\n";
    return 0;
}

NORV_INSPECT_COMMAND("maptables", cmd_maptables, "maptables FILE");
NORV_INSPECT_COMMAND("mapfields", cmd_mapfields, "mapfields FILE TABLE");
NORV_INSPECT_COMMAND("mapvalues", cmd_mapvalues, "mapvalues FILE TABLE FIELD");
NORV_INSPECT_COMMAND("maprect", cmd_maprect, "maprect FILE TABLE MINX MINY MAXX MAXY");

}  // namespace
}  // namespace norv_inspect
