// directory: the organisation directory's search on a criteria set (each
// KEY=VALUE a text criterion, normalised as the directory pane does; none is
// the start list), printed as
//   cards N
//   card <org row> <branch rows, comma-separated, in card order>
// card: one organisation's card as the result grid gets it (without the
// page's head and tail), in mode 1 (screen), 2 (print), 3 (clipboard HTML)
// or 4 (clipboard text); collapsed unless --expanded; --highlight marks it.
#include <string>

#include "data/tbl_org.h"
#include "directory/criteria_normalise.h"
#include "directory/criteria_set.h"
#include "directory/directory_org.h"
#include "directory/directory_page.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "storage/base_file.h"
#include "tools/inspect/criteria_args.h"
#include "tools/inspect/inspect.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

constexpr const char* kDirectoryUsage = "directory FILE [KEY=VALUE...]";
constexpr const char* kCardUsage = "card FILE ORG_ROW [--mode 1|2|3|4] [--expanded] [--highlight]";

// Runs one search from arguments to text: the arguments after the file name become the set, the
// set is normalised against the file's tables, and the cursor then hands out the cards one by one.
int cmd_directory(context& ctx) {
    if (ctx.args.empty()) usage_error(std::string("usage: norv-inspect ") + kDirectoryUsage);
    NorvCore::ICriteriaSetPtr set = criteria_from_args(ctx.args, 1);
    // Only the file name was given, so the set is empty; the Boolean norv_initial asks for the
    // start list instead.
    if (ctx.args.size() == 1) {
        _variant_t yes{true};
        check_hresult(set->put_Criterion(_bstr_t(u"norv_initial").raw(), yes));
    }
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    NorvDirectory::NormaliseCriteria(set, &file);
    NorvCore::IDirectoryPtr directory = NorvDirectory::CreateDirectoryOrg(nullptr, &file);
    Private::IDirectoryInternalPtr internal(directory);
    NorvCore::IDirectorySearchCursorPtr cursor;
    check_hresult(internal->Search(set, &cursor));
    // Lines are collected first because the number of cards, known only after the last one, is
    // printed above them.
    std::string lines;
    size_t count = 0;
    // A null cursor skips the loop, which leaves "cards 0" as the output.
    while (cursor) {
        NorvCore::IDirectoryViewCellControllerPtr card;
        if (FAILED(cursor->Next(&card)) || !card) break;
        ++count;
        lines += "card " + std::to_string(NorvDirectory::OrgCardRow(card)) + ' ';
        bool first = true;
        for (uint32_t b : NorvDirectory::OrgCardBranches(card)) {
            if (!first) lines += ',';
            first = false;
            lines += std::to_string(b);
        }
        lines += '\n';
    }
    ctx.out << "cards " << count << '\n' << lines;
    return 0;
}

// Accepts rows 1 to 4294967295. The digit test turns away "-1" and "+5", which stoull would take;
// the limit of ten characters keeps stoull from overflowing, and the range check then rejects
// values such as 4294967296.
uint32_t parse_row(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        usage_error("not an organisation row: " + text);
    unsigned long long v = std::stoull(text);
    if (v == 0 || v > UINT32_MAX) usage_error("not an organisation row: " + text);
    return static_cast<uint32_t>(v);
}

int cmd_card(context& ctx) {
    if (ctx.args.size() < 2) usage_error(std::string("usage: norv-inspect ") + kCardUsage);
    uint32_t row = parse_row(ctx.args[1]);
    int mode = 1;
    bool expanded = false, highlight = false;
    // Options may come in any order, and a repeated --mode takes the last value. The ++i steps
    // over the value; a --mode with nothing after it falls through to the usage error.
    for (size_t i = 2; i < ctx.args.size(); ++i) {
        const std::string& a = ctx.args[i];
        if (a == "--expanded") {
            expanded = true;
        } else if (a == "--highlight") {
            highlight = true;
        } else if (a == "--mode" && i + 1 < ctx.args.size()) {
            const std::string& m = ctx.args[++i];
            if (m != "1" && m != "2" && m != "3" && m != "4") usage_error("--mode is 1, 2, 3 or 4");
            // The text is known to be one digit from 1 to 4 here, so '3' - '0' gives 3 and the
            // cast to CardMode below stays in range.
            mode = m[0] - '0';
        } else {
            usage_error(std::string("usage: norv-inspect ") + kCardUsage);
        }
    }
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    NorvCore::IDirectoryPtr directory = NorvDirectory::CreateDirectoryOrg(nullptr, &file);
    auto state = NorvDirectory::GetOrgDirectoryState(directory);
    // Empty when the directory has no state, the state has no reader, or ListOrg finds no such
    // row; all three end in the same error.
    std::optional<NorvData::org_row_info> info =
        state && state->reader ? state->reader->ListOrg(row) : std::nullopt;
    if (!info) throw std::runtime_error("no organisation " + std::to_string(row));
    // The last false makes the pointer take over the reference MakeOrgCard returns without adding
    // another, which would keep the card alive for good.
    NorvCore::IDirectoryViewCellControllerPtr card(
        NorvDirectory::MakeOrgCard(state, *info, false, false), false);
    if (!card) throw std::runtime_error("organisation " + std::to_string(row) + " has no branch");
    // Highlight and expansion are set on the card before its content is made, since OrgCardContent
    // is given only the card and the mode.
    NorvDirectory::SetOrgCardHighlighted(card, highlight);
    if (expanded) {
        // Asks the same card for its expandable interface, so Expand acts on the object that card
        // is printed from.
        NorvCore::IDirectoryExpandableViewCellControllerPtr e(card);
        check_hresult(e->Expand());
    }
    ctx.out << unicore::to_utf8(
        NorvDirectory::OrgCardContent(card, static_cast<NorvDirectory::CardMode>(mode)));
    return 0;
}

}  // namespace

NORV_INSPECT_COMMAND("directory", cmd_directory, kDirectoryUsage);
NORV_INSPECT_COMMAND("card", cmd_card, kCardUsage);

}  // namespace norv_inspect
