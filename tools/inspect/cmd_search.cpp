// search: runs the organisation search by parameters and prints one line per
// organisation found, in the order found:
//   <org row> TAB <name> TAB <branch rows, comma-separated>
#include <memory>
#include <sstream>

#include "data/org_search.h"
#include "storage/base_file.h"
#include "storage/spatial_filter.h"
#include "util/utf8.h"
#include "tools/inspect/inspect.h"

namespace norv_inspect {
namespace {

// Turns the command's options into one organisation query and prints the organisations it reports.
// Options are taken out of the context first, so that the argument count left to check covers just
// the file. Each option given sets one criterion on a query made by the organisation table of the
// opened file, and an option left out leaves its criterion untouched. The query then hands its
// results one by one to a callback, which prints a line and decides whether the search goes on.
constexpr const char* kUsage =
    "search FILE [--name T] [--phone T] [--web T] [--mail T] [--street ID] [--address ID] "
    "[--rubric ID] [--district ID] [--rect MINX,MINY,MAXX,MAXY] [--circle X,Y,R] [--limit N]";

// "a,b,c" as n signed 32-bit integers.
std::vector<int32_t> parse_list(const std::string& text, std::size_t n, const char* what) {
    std::vector<int32_t> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        out.push_back(int32_t(parse_int(item, INT32_MIN, INT32_MAX)));
    // The count is checked after splitting, so an empty text, which yields no items, ends in the
    // usage error too.
    if (out.size() != n)
        usage_error(std::string(what) + " takes " + std::to_string(n) + " numbers");
    return out;
}

uint32_t parse_row(const std::string& text) {
    return uint32_t(parse_int(text, 0, UINT32_MAX));
}

int cmd_search(context& ctx) {
    std::string name, phone, web, mail, street, address, rubric, district, rect, circle, limit;
    bool has_name = take_option(ctx, "--name", name);
    bool has_phone = take_option(ctx, "--phone", phone);
    bool has_web = take_option(ctx, "--web", web);
    bool has_mail = take_option(ctx, "--mail", mail);
    bool has_street = take_option(ctx, "--street", street);
    bool has_address = take_option(ctx, "--address", address);
    bool has_rubric = take_option(ctx, "--rubric", rubric);
    bool has_district = take_option(ctx, "--district", district);
    bool has_rect = take_option(ctx, "--rect", rect);
    bool has_circle = take_option(ctx, "--circle", circle);
    bool has_limit = take_option(ctx, "--limit", limit);
    expect_args(ctx, 1, kUsage);
    // Both options fill the query's one spatial filter through set_spatial, so they can't be
    // combined.
    if (has_rect && has_circle) usage_error("--rect and --circle exclude each other");
    uint64_t max_lines = has_limit ? uint64_t(parse_int(limit, 0, UINT32_MAX)) : UINT64_MAX;

    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    NorvData::tbl_org* org = file.tables().get<NorvData::tbl_org>();
    if (!org) throw std::runtime_error("the file has no organisation table");
    auto query = org->new_list_by_params();
    if (has_name) query->set_name(unicore::from_utf8(name));
    if (has_phone) query->set_phone(unicore::from_utf8(phone));
    if (has_web) query->set_web(unicore::from_utf8(web));
    if (has_mail) query->set_email(unicore::from_utf8(mail));
    if (has_street) query->set_street(parse_row(street));
    if (has_address) query->set_address_elem(parse_row(address));
    if (has_rubric) query->set_rubric(parse_row(rubric));
    if (has_district) query->set_district(parse_row(district));
    if (has_rect) {
        auto v = parse_list(rect, 4, "--rect");
        // The filter takes both x bounds before both y bounds, unlike the option: "10,20,30,40" is
        // passed on as 10, 30, 20, 40.
        query->set_spatial(std::make_unique<NorvData::rect_filter>(v[0], v[2], v[1], v[3]));
    }
    if (has_circle) {
        auto v = parse_list(circle, 3, "--circle");
        if (v[2] < 0) usage_error("--circle: the radius must not be negative");
        query->set_spatial(NorvData::make_circle_filter(v[0], v[1], v[2]));
    }
    // The callback prints before it compares the count, so a limit of 0 has to end here or one
    // line would still come out.
    if (max_lines == 0) return 0;
    uint64_t lines = 0;
    query->execute([&](const NorvData::org_row_info& info) {
        ctx.out << info.row << '\t' << escape(info.name ? info.name : u"") << '\t';
        for (std::size_t i = 0; i < info.fils.size(); ++i)
            ctx.out << (i ? "," : "") << info.fils[i].row;
        ctx.out << '\n';
        // True asks for the next organisation. With --limit 2 the first line gives 1 < 2 and goes
        // on, the second gives 2 < 2 and stops.
        return ++lines < max_lines;
    });
    return 0;
}

NORV_INSPECT_COMMAND("search", cmd_search, kUsage);

}  // namespace
}  // namespace norv_inspect
