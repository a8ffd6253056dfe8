// print FILE [KEY=VALUE...] --out OUT.pdf [--paper A4|A3|Letter] [--landscape]
//       [--columns 1..9] [--margins L,T,R,B]
//       [--map MINX,MINY,MAXX,MAXY [--fill-sheet] [--callouts N [--simple-callouts]]]
//       [--comment TEXT]
//   prints what the print flow of a city window prints, one copy, into a PDF
//   file (the file printer), and prints "pages N": the directory search of
//   the criteria (none: the start list) in the cards' print form, the map
//   fragment of the extent as a map window of 1024 x 768 pixels shows it
//   (none: no map), callouts open on the first N found buildings (in their
//   full view where they fit, with --simple-callouts as numbered markers
//   and cards below the map), margins in millimetres, the comment as the
//   user's plain text.
#include <set>
#include <sstream>
#include <string>

#include "directory/criteria_normalise.h"
#include "directory/directory_org.h"
#include "directory/directory_page.h"
#include "directory/html_param_context.h"
#include "directory/org_card.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "map/view/engine_factory.h"
#include "map/view/map_view.h"
#include "map/view/map_view_host.h"
#include "map/view/resource_module.h"
#include "mapview/callouts/callout.h"
#include "mapview/callouts/map_view_objects.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "print/print_html.h"
#include "print/print_job.h"
#include "print/print_root.h"
#include "print/print_service.h"
#include "print/print_spooler.h"
#include "print/printer_settings.h"
#include "shell/collection/base_reference.h"
#include "storage/base_file.h"
#include "tools/inspect/criteria_args.h"
#include "tools/inspect/inspect.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

// One text serves the usage errors and the registration at the end, so a new option is described
// only here.
constexpr const char* kPrintUsage =
    "print FILE [KEY=VALUE...] --out OUT.pdf [--paper A4|A3|Letter] [--landscape] "
    "[--columns 1..9] [--margins L,T,R,B] [--map MINX,MINY,MAXX,MAXY [--fill-sheet] "
    "[--callouts N [--simple-callouts]]] [--comment TEXT]";
// The map window the fragment is taken from.
constexpr int kMapWidth = 1024, kMapHeight = 768;
// Comments longer than this (UTF-8 bytes) are refused.
constexpr std::size_t kMaxCommentBytes = 4 << 20;

// Splits text at the commas and demands exactly count numbers, each within min and max. getline
// yields no item after a final comma, so "1,2,3,4," would pass as four numbers without the
// separate test of the last character.
std::vector<int64_t> numbers(const std::string& text, std::size_t count, int64_t min, int64_t max,
                             const char* what) {
    std::vector<int64_t> out;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) out.push_back(parse_int(item, min, max));
    if (out.size() != count || (!text.empty() && text.back() == ','))
        usage_error(std::string(what) + " takes " + std::to_string(count) +
                    " comma-separated numbers");
    return out;
}

// Handles the messages already waiting and returns without blocking when there are none. A WM_QUIT
// is taken off the queue and ends the loop.
void drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Takes the fragment's window down in a fixed order: the project is detached from the view first,
// then the window is destroyed, then the messages left over are handled. Either member may still
// be null if setting up stopped half way.
struct map_window {
    HWND hwnd = nullptr;
    IVLMapView* view = nullptr;
    ~map_window() {
        if (view) view->SetProject(nullptr);
        if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        drain();
    }
};

// The city window as printing sees it, made of the command line.
class InspectPrintContext : public NorvPrint::PrintCityContext {
public:
    // A reference cannot be empty, so a request for icons has to throw.
    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override {
        throw std::runtime_error("no icons here");
    }
    void SwitchViewMode(int) override {}
    std::u16string GetCityFullName() override { return full_name; }
    // Hands out a copy, so the list stays complete for a further call. cmd_print fills it before
    // the print service is made.
    bool GetPrintableCards(std::vector<NorvPrint::PrintableCard>* out) override {
        *out = cards;
        return true;
    }
    std::u16string GetCurrentSearchDescription() override { return description; }
    // Stays null unless --map was given and its window was set up.
    IVLMapView* GetPrintMapView() override { return view; }
    // No graphic is held back: the ones cmd_print adds to the view are callouts meant for the
    // paper.
    bool IsCalloutShown(IVLGraphic*) override { return true; }

    std::u16string full_name, description;
    std::vector<NorvPrint::PrintableCard> cards;
    IVLMapView* view = nullptr;
};

// The search description is markup, so text from the command line is escaped first; a value "a<b"
// would otherwise open a tag.
std::u16string xml_text(const std::string& utf8) { return unicore::html_escape(unicore::from_utf8(utf8)); }

// Works in stages that depend on each other: check the options, search the directory and collect
// cards and callout buildings, show the map with those callouts, set up the printer, lay out the
// pages, print. The option checks come before the file is opened, so a mistyped option costs no
// search. Objects are declared so that what others point to is destroyed after them, for example
// the file after the directory and the settings after the service.
int cmd_print(context& ctx) {
    std::string out, paper = "A4", columns, margins, map, callouts, comment;
    // The options are taken out of the arguments first; what remains is the file followed by the
    // criteria, which the code below counts on.
    if (!take_option(ctx, "--out", out)) usage_error(std::string("usage: norv-inspect ") + kPrintUsage);
    take_option(ctx, "--paper", paper);
    const bool landscape = take_flag(ctx, "--landscape");
    const bool has_columns = take_option(ctx, "--columns", columns);
    const bool has_margins = take_option(ctx, "--margins", margins);
    const bool has_map = take_option(ctx, "--map", map);
    const bool fill_sheet = take_flag(ctx, "--fill-sheet");
    const bool has_callouts = take_option(ctx, "--callouts", callouts);
    const bool simple_callouts = take_flag(ctx, "--simple-callouts");
    const bool has_comment = take_option(ctx, "--comment", comment);
    if (ctx.args.empty()) usage_error(std::string("usage: norv-inspect ") + kPrintUsage);
    // Anything still starting with "--" was not taken above and would otherwise be read as a
    // criterion. The file name at index 0 is not tested.
    for (std::size_t i = 1; i < ctx.args.size(); ++i)
        if (ctx.args[i].rfind("--", 0) == 0) usage_error("unknown option " + ctx.args[i]);
    if ((fill_sheet || has_callouts) && !has_map) usage_error("--fill-sheet and --callouts need --map");
    if (simple_callouts && !has_callouts) usage_error("--simple-callouts needs --callouts");
    // The length test keeps the position for compare from wrapping below zero. The comparison is
    // case-sensitive, so "OUT.PDF" is refused.
    if (out.size() < 4 || out.compare(out.size() - 4, 4, ".pdf") != 0)
        usage_error("the output must be a .pdf file: " + out);
    std::string paper_id;
    if (paper == "A4")
        paper_id = "iso_a4_210x297mm";
    else if (paper == "A3")
        paper_id = "iso_a3_297x420mm";
    else if (paper == "Letter")
        paper_id = "na_letter_8.5x11in";
    else
        usage_error("--paper is A4, A3 or Letter");
    // 0 stands for "not given", as the parser accepts only 1 to 9; the column settings are then
    // left alone further down.
    int column_count = has_columns ? int(parse_int(columns, 1, 9)) : 0;
    RECT margin_rect = NorvPrint::PrinterSettings::kDefaultMargins;
    if (has_margins) {
        std::vector<int64_t> m = numbers(margins, 4, 0, 1000, "--margins");
        // Margins are kept in hundredths of a millimetre, so 15 becomes 1500. The option's order
        // L,T,R,B is that of the RECT members.
        margin_rect = RECT{LONG(m[0] * 100), LONG(m[1] * 100), LONG(m[2] * 100), LONG(m[3] * 100)};
    }
    GeoRect extent;
    if (has_map) {
        std::vector<int64_t> e = numbers(map, 4, INT32_MIN, INT32_MAX, "--map");
        // Equal bounds are refused too, so the extent always has a width and a height.
        if (e[0] >= e[2] || e[1] >= e[3]) usage_error("--map needs MINX < MAXX and MINY < MAXY");
        extent = GeoRect(int32_t(e[0]), int32_t(e[1]), int32_t(e[2]), int32_t(e[3]));
    }
    // 0 is allowed and gives a map without callouts.
    int callout_count = has_callouts ? int(parse_int(callouts, 0, 100)) : 0;
    if (comment.size() > kMaxCommentBytes) usage_error("the comment is longer than 4 MiB");

    const std::string& path = ctx.args[0];
    InspectPrintContext city;
    NorvData::base_file file(unicore::from_utf8(path));
    city.full_name = NorvShell::base_full_name(file.header().name, file.header().bd);

    // The directory's search and its description.
    NorvCore::ICriteriaSetPtr set = criteria_from_args(ctx.args, 1);
    // Only the file is left, so there are no criteria: the start list is asked for by its own
    // criterion and described by a resource text.
    if (ctx.args.size() == 1) {
        _variant_t yes{true};
        check_hresult(set->put_Criterion(_bstr_t(u"norv_initial").raw(), yes));
        city.description = unicore::load_resource_string(343);
    } else {
        city.description = u"<caption>Поиск</caption>";
        for (std::size_t i = 1; i < ctx.args.size(); ++i) {
            // The split is at the first '=', so "name=a=b" has the key "name" and the value "a=b".
            std::size_t eq = ctx.args[i].find('=');
            city.description += u"<criterion>" + xml_text(ctx.args[i].substr(0, eq)) + u": " +
                                xml_text(ctx.args[i].substr(eq + 1)) + u"</criterion>";
        }
    }
    NorvDirectory::NormaliseCriteria(set, &file);
    // The directory is given the address of file, which therefore has to stay open while cards and
    // branches are read.
    NorvCore::IDirectoryPtr directory = NorvDirectory::CreateDirectoryOrg(nullptr, &file);
    Private::IDirectoryInternalPtr internal(directory);
    NorvCore::IDirectorySearchCursorPtr cursor;
    check_hresult(internal->Search(set, &cursor));
    auto state = NorvDirectory::GetOrgDirectoryState(directory);
    const std::u16string head = NorvDirectory::HTMLParamContext::MakePageHead(u"Tahoma", 11);
    // What one callout needs: its place on the map, its title as plain text, and the card content
    // without the page head.
    struct building {
        GeoPoint at;
        std::u16string address, html;
    };
    std::vector<building> buildings;
    std::set<uint32_t> seen;
    while (cursor) {
        NorvCore::IDirectoryViewCellControllerPtr card;
        // A failed step and an empty card both end the list quietly; the cards read so far are
        // printed.
        if (FAILED(cursor->Next(&card)) || !card) break;
        const std::u16string content =
            NorvDirectory::OrgCardContent(card, NorvDirectory::CardMode::Print);
        // The printed card is a complete page, head and closing tags included, while the callout
        // below gets the bare content.
        city.cards.push_back({head + content + u"</body></html>", NorvPrint::CardPrintImages(card)});
        // A building's callout shows the card of the organisation found there.
        if (int(buildings.size()) < callout_count && state && state->reader)
            for (uint32_t b : NorvDirectory::OrgCardBranches(card)) {
                NorvDirectory::OrgBranchRecord r = state->reader->ReadBranch(b);
                // One callout per building, from the first organisation found there. The point is
                // tested before the insert, so a branch without a point does not use up its
                // building. The count is tested again because one card can have several branches:
                // with --callouts 2 and three buildings on the first card, the third is left out.
                if (r.has_point && seen.insert(r.building).second &&
                    int(buildings.size()) < callout_count)
                    buildings.push_back(
                        {GeoPoint{r.x, r.y}, unicore::html_unescape(r.address_html), content});
            }
    }

    // The map window of the fragment, with its callouts.
    // The project outlives the window that shows it.
    std::unique_ptr<IVLMapProject, void (*)(IVLMapProject*)> project(nullptr, DestroyMapProject);
    map_window w;
    if (has_map) {
        // The map is a block inside the city file. The project opens the same path itself and
        // needs the block's offset and length to find it.
        unicore::file_view block = file.map_block();
        ScreenDevice device;
        device.width_px = kMapWidth, device.height_px = kMapHeight;
        // The physical size follows from 96 pixels per inch: 1024 * 25.4 / 96 is about 270.9 mm,
        // and 768 gives 203.2 mm.
        device.width_mm = kMapWidth * 25.4 / 96, device.height_mm = kMapHeight * 25.4 / 96;
        SetDesktopDevice(device);
        // Errors are not reported through this callback; a failed load is told by the exception
        // below, with the text of LoadError.
        VLMapProjectImpl::SetErrorReporter([](const std::u16string&, const std::u16string&) {});
        project.reset(CreateMapProject());
        auto* impl = static_cast<VLMapProjectImpl*>(project.get());
        if (impl->OpenFileBlock(unicore::from_utf8(path), block.offset(), block.length()) != 0)
            throw std::runtime_error("cannot open the map: " + impl->LoadError());
        InstallMapViewObjects();
        w.view = CreateMapView();
        w.view->Create(vlres::program_module(), u"norv-inspect", true, 20);
        w.hwnd = CreateMapViewHost(w.view, nullptr, RECT{0, 0, kMapWidth, kMapHeight},
                                   WS_POPUP | WS_VISIBLE, true);
        if (!w.hwnd) {
            // Without a window the view is destroyed here and set to null, or the destructor of w
            // would still call SetProject on it.
            DestroyMapView(w.view);
            w.view = nullptr;
            throw std::runtime_error("cannot create the map's window");
        }
        w.view->SetProject(project.get());
        w.view->SetVisibleRect(&extent, false, false, true);
        // Messages queued by showing the window and moving to the extent are handled before the
        // callouts are placed.
        drain();
        for (std::size_t i = 0; i < buildings.size(); ++i) {
            // The callout is handed to the view by AddGraphic and is not deleted here. Its name is
            // numbered from "print0", so each one differs.
            auto* c = new VLCallout();
            c->CreateSized(w.view, buildings[i].at, 30, -90, 200, 80, "print" + std::to_string(i),
                           buildings[i].html, 0);
            c->SetTitle(buildings[i].address);
            RECT b = c->GetBalloon();
            c->SetBoundsRect(b);
            w.view->AddGraphic(c);
        }
        drain();
        city.view = w.view;
    }

    // The printer: the file printer with the paper, orientation and margins.
    NorvPrint::PrinterSettings settings;
    platform_print::device_mode mode;
    mode.printer = platform_print::kFilePrinter;
    mode.paper = paper_id;
    mode.orientation = landscape ? 2 : 1;
    mode.file = out;
    if (!settings.SetDeviceMode(mode)) throw std::runtime_error("the PDF printer is not available");
    // Whether the margins leave room depends on the paper and its orientation, so they are set
    // after the device mode.
    if (!settings.SetMargins(margin_rect)) throw std::runtime_error("the margins leave no room on the paper");

    // The service keeps a function that refers to settings, and a pointer to city; both are
    // declared earlier and so outlive it.
    NorvPrint::PrintService service(&city,
                                    [&settings](HDC dc) { return settings.GetPrintableRect(dc); });
    // The comment goes in as plain text, not escaped like the criteria above.
    if (has_comment) service.GetComment().SetText(unicore::from_utf8(comment));
    service.Prepare();
    NorvPrint::PrintElementTree& tree = service.GetTree();
    if (!has_map) {
        // Parts that were not asked for are switched off before the first layout, so they take no
        // space on the pages. Callouts go with the map, having nothing to point at without it.
        tree.SetElementEnabled(tree.MapIndex(), false, &service.GetDrawer());
        tree.SetElementEnabled(tree.CalloutsIndex(), false, &service.GetDrawer());
    } else if (fill_sheet) {
        tree.SetMapFillSheet(true, &service.GetDrawer());
    }
    if (!has_comment) tree.SetElementEnabled(tree.CommentIndex(), false, &service.GetDrawer());
    if (column_count > 0) {
        auto dir = std::dynamic_pointer_cast<NorvPrint::DirectoryPrintElement>(
            tree.GetElement(tree.DirectoryIndex()));
        // A count from the command line replaces the automatic choice of columns, so manual mode
        // is switched on along with it.
        dir->SetManualColumns(true);
        dir->SetColumnCount(column_count);
    }

    NorvPrint::NorvPrintDrawer& drawer = service.GetDrawer();
    // The pages are counted on the printer's own sheet, as the preview does.
    HDC ic = settings.CreatePrinterIC();
    // This context serves only to measure the sheet for the layout; the printing itself goes
    // through the spooler target.
    if (!ic) throw std::runtime_error("the paper is not usable");
    drawer.BeginPrinting();
    drawer.Layout(ic);
    if (simple_callouts) {
        // The callouts exist once the map is laid out; as markers they lay
        // out again.
        if (auto m = std::dynamic_pointer_cast<NorvPrint::MapPrintElement>(tree.GetElement(tree.MapIndex())))
            for (int i = 0; i < m->GetCount(); ++i) m->GetCallout(i)->SetFullMode(false);
        drawer.ClearLayout();
        drawer.Layout(ic);
    }
    // Released only after the last layout, since the second one for simple callouts uses it as
    // well.
    platform_print::delete_dc(ic);
    // Read after the final layout, because markers in place of full callouts can change the number
    // of pages.
    const int pages = drawer.GetPageCount();
    // The device mode carries the output file's name from --out to the target.
    NorvPrint::SpoolerTarget target(settings.GetDeviceMode());
    NorvPrint::PrintJob job;
    // The page number passed is at least 1 even if the layout counted 0 pages; the line printed at
    // the end still gives the counted number.
    bool ok = job.StartPrintJob(&target, &drawer, unicore::load_resource_string(174), 1,
                                std::max(1, pages), 1, false);
    // Closes what BeginPrinting opened, and comes before the test of ok so that a failed job is
    // closed too.
    drawer.EndPrinting();
    if (!ok) throw std::runtime_error(job.GetError().empty() ? "printing failed" : job.GetError());
    ctx.out << "pages " << pages << '\n';
    return 0;
}

}  // namespace

NORV_INSPECT_COMMAND("print", cmd_print, kPrintUsage);

}  // namespace norv_inspect
