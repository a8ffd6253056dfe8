/*
 * Builds the list of compatible city files as an HTML document and opens the city the user picks
 * there or in the file-open dialog. The document's links carry only numbers: BuildListDocument
 * writes "gbp:" plus an index and fills the path vector in the same pass, and OnLink turns the
 * number back into a path. The vector and the document must therefore come from the same call.
 * Both ways of choosing look the path up with FindBase and end in OpenCity, which activates the
 * city's view through the root object.
 */
#include "shell/dialogs/open_base_dialog.h"

#include "platform/com/bstr_t.h"
#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "shell/collection/base_collection.h"
#include "shell/collection/base_reference.h"
#include "shell/collection/root_object.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/file_open_dialog.h"
#include "shell/dialogs/maker_links.h"
#include "ui/html/html_param_context.h"
#include "util/date_ru.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvShell {

namespace {

constexpr int kTemplateWidth = 304, kTemplateHeight = 186;
constexpr int kActivateMaximised = 3;

struct record {
    std::u16string name, path;
    DATE date = 0;
};

// Calls one of the reference's string getters, passed as a member pointer; a failed getter gives
// an empty string, so the record is still listed with a blank name or path.
std::u16string text_of(NorvCore::IBaseReference* ref,
                       HRESULT (NorvCore::IBaseReference::*get)(BSTR*)) {
    _bstr_t t;
    if (FAILED((ref->*get)(t.GetAddress()))) return {};
    return std::u16string(t.view());
}

// Walks the collection once, in its own order, which BuildListDocument relies on for grouping. A
// null collection or a failed iterator gives an empty list.
std::vector<record> compatible_records() {
    std::vector<record> out;
    NorvCore::IBaseCollectionPtr collection = ProgramBaseCollection();
    NorvCore::IBaseIteratorPtr it;
    if (!collection || FAILED(collection->GetBaseIterator(&it)) || !it) return out;
    for (;;) {
        NorvCore::IBaseReferencePtr ref;
        // Any result but S_OK ends the walk, so an error midway keeps the records read so far.
        if (it->GetNext(&ref) != S_OK || !ref) break;
        try {
            if (!IsBaseCompatible(ref)) continue;
        } catch (...) {
            // An exception from the compatibility check drops that one file and goes on with the
            // next.
            continue;
        }
        record r;
        r.name = text_of(ref, &NorvCore::IBaseReference::get_Name);
        r.path = text_of(ref, &NorvCore::IBaseReference::get_FullPath);
        // Without an issue date there is no caption for the link and nothing to compare, so the
        // record is dropped.
        if (FAILED(ref->get_IssueDate(&r.date))) continue;
        out.push_back(std::move(r));
    }
    return out;
}

std::u16string number(std::size_t k) {
    return unicore::decimal_text(static_cast<long long>(k));
}

}  // namespace

NorvCore::IBaseCollectionPtr ProgramBaseCollection() {
    NorvCore::IBaseCollectionPtr collection;
    // An exception or a null result from the root object is not final: both fall through to the
    // process's own collection below.
    try {
        if (NorvCore::INorvPtr root = GetRootObject()) {
            root->get_BaseCollection(&collection);
            if (collection) return collection;
        }
    } catch (...) {
    }
    GetBaseCollection(&collection);
    return collection;
}

// Each link's number is the size of paths just before its path is added. With two issues of one
// city followed by one of another, the links are gbp:0, gbp:1 and gbp:2, and paths holds three
// entries in that order.
std::u16string OpenBaseDialog::BuildListDocument(std::vector<std::u16string>& paths) {
    paths.clear();
    NorvUtil::HTMLParamContext params;
    std::u16string d = u"<html><head><style>html {font-family:" + params.GetFontFace() +
                       u";font-size:" + unicore::decimal_text(params.GetFontSize()) + u"px;}" +
                       u"body {margin-top:0px; margin-bottom:0px; margin-left:0px; "
                       u"margin-right:0px;}" +
                       u" a { color:yellow; } a:visited{ color:'#006633'; } a:hover{ color:red; }" +
                       u"</style></head><body>";

    // Rows: equal names (natural comparison) together, the collection's
    // order putting the newest issue first; a second file of the same
    // issue is left out.
    std::vector<std::vector<record>> rows;
    std::u16string previous_name;
    DATE previous_date = 0;
    for (record& r : compatible_records()) {
        if (!rows.empty()) {
            // Only the record kept last is compared, so duplicates are dropped when they stand
            // next to each other in the collection.
            if (r.name == previous_name && r.date == previous_date) continue;
            // A new row starts when the name differs from the first name of the current row; the
            // same name met again after another city would get a second row.
            if (unicore::text_compare_natural(r.name, rows.back().front().name) != 0)
                rows.emplace_back();
        } else {
            rows.emplace_back();
        }
        // The name is copied before r is moved into the row, since the move may leave it empty.
        previous_name = r.name;
        previous_date = r.date;
        rows.back().push_back(std::move(r));
    }

    d += u"<table width='100%' border=0 cellspacing=0 cellpadding=10>";
    std::size_t n = rows.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& row = rows[i];
        // Colours are counted from the end, so the last row is grey whatever the count: three rows
        // are grey, white, grey and two are white, grey.
        std::u16string background = (i % 2) == (n % 2) ? u"#ffffff" : u"#E8E8E8";
        // Taken before the path is added, so it is the index of the row's first path; the city's
        // name and its first date both link to it.
        std::u16string k = number(paths.size());
        d += u"<tr bgcolor=" + background + u">";
        d += u"<td valign=top><a style='color:#006633;' href=\"gbp:" + k + u"\"><b>" +
             unicore::html_escape(row.front().name) + u"</b></a>";
        d += u"<td align=right>";
        d += u"<a style='color:" + std::u16string(u"#006633") + u"' " + u"href=\"gbp:" + k +
             u"\">" + unicore::html_escape(unicore::format_date_ru(row.front().date, false)) +
             u"</a>";
        paths.push_back(row.front().path);
        // Further issues of the city follow under the first date in a paler green, each with its
        // own number and path.
        for (std::size_t j = 1; j < row.size(); ++j) {
            std::u16string kj = number(paths.size());
            d += u"<br><a style='color:" + std::u16string(u"#6aaa6a") + u"' " + u"href=\"gbp:" +
                 kj + u"\">" + unicore::html_escape(unicore::format_date_ru(row[j].date, false)) +
                 u"</a>";
            paths.push_back(row[j].path);
        }
        d += u"</td></tr>";
    }
    d += u"</table>";
    d += params.GetFoot();
    return d;
}

OpenBaseDialog::BasesViewWindow::BasesViewWindow(IDialogContext*,
                                                 IElementHTMLiteEventHandler* dialog,
                                                 std::vector<std::u16string>* paths)
    : HtmlHostWindow(dialog, RGB(255, 255, 255)) {
    // The caller's path vector is filled here, in the constructor, so links can be resolved as
    // soon as the view exists.
    document_ = BuildListDocument(*paths);
    Load(document_);
}

OpenBaseDialog::OpenBaseDialog(IDialogContext* context) : context_(context) {}

OpenBaseDialog::~OpenBaseDialog() = default;

SIZE OpenBaseDialog::InitialSize() const {
    return SIZE{UnitsX(kTemplateWidth), UnitsY(kTemplateHeight)};
}

bool OpenBaseDialog::OnInitDialog() {
    HWND h = GetHwnd();
    // The list takes the place of control 1059 (4, 4, 295 x 159).
    RECT placeholder = UnitsRect(4, 4, 295, 159);
    // The dialog is passed as the event handler, so clicks in the list reach OnLink and repaint
    // requests reach OnInvalidate.
    list_ = std::make_unique<BasesViewWindow>(context_, this, &paths_);
    list_->Create(h, placeholder, kListPlaceholder);
    CreateDialogLabel(h, kSiteLabel, u"Базы городов на сайте", UnitsRect(4, 170, 84, 10));
    CreateDialogLink(h, kSiteLink, kMakerSiteText, kMakerSiteUrl, UnitsRect(88, 170, 90, 10),
                     RGB(0, 141, 223), RGB(240, 0, 0));
    CreateDialogButton(h, kOpenFromFile, u"Открыть из файла", UnitsRect(180, 167, 70, 14), true);
    CreateDialogButton(h, kClose, u"Закрыть", UnitsRect(253, 167, 46, 14), false);
    SetFocus(h);
    CenterOverOwner();
    return true;
}

void OpenBaseDialog::OnCommand(int id) {
    switch (id) {
        case kOpenFromFile:
            OpenFromFile();
            break;
        case kClose:
            // Closing ends the dialog with 0, a chosen city with IDOK.
            EndDialog(0);
            break;
        default:
            break;
    }
}

LRESULT OpenBaseDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    if (message == WM_PAINT) {
        handled = true;
        PaintBuffered(GetHwnd());
        return 0;
    }
    return DialogWindow::OnMessage(message, wparam, lparam, handled);
}

bool OpenBaseDialog::OpenCity(NorvCore::IBaseReference* ref) {
    // A city that cannot be opened leaves things as they are; the failure
    // is the root's to report.
    try {
        NorvCore::INorvPtr root = GetRootObject();
        if (!root) return false;
        NorvCore::IBaseViewThreadPtr view;
        // Success without a view counts as failure too, as there would be nothing to activate.
        if (FAILED(root->GetBaseView(ref, VARIANT_TRUE, VARIANT_TRUE, &view)) || !view)
            return false;
        return SUCCEEDED(view->Activate(kActivateMaximised));
    } catch (...) {
        return false;
    }
}

void OpenBaseDialog::OnLink(const std::u16string& url) {
    // "gbp:" and the number of a path of the list; anything else is no link
    // of this document and is ignored.
    if (url.size() <= 4 || url.compare(0, 4, u"gbp:") != 0 || url.size() > 4 + 9) return;
    std::size_t k = 0;
    for (std::size_t i = 4; i < url.size(); ++i) {
        if (url[i] < u'0' || url[i] > u'9') return;
        // Decimal digits are added from the left: "gbp:12" gives 1, then 1 * 10 + 2 = 12.
        k = k * 10 + static_cast<std::size_t>(url[i] - u'0');
    }
    if (k >= paths_.size()) return;
    NorvCore::IBaseCollectionPtr collection = ProgramBaseCollection();
    if (!collection) return;
    NorvCore::IBaseReferencePtr ref;
    _bstr_t key(paths_[k].c_str());
    // The file is looked up again at the click; if the collection no longer yields it, the dialog
    // stays open.
    if (collection->FindBase(key.raw(), &ref) != S_OK || !ref) return;
    EndDialog(IDOK);
    // The result is not used: the dialog has already been ended, and ref keeps the reference alive
    // for this call.
    OpenCity(ref);
}

void OpenBaseDialog::OnInvalidate(const RECT& rect) {
    // list_ is still null while the view's constructor runs, so a request made during its Load is
    // dropped here.
    if (list_ && list_->GetHwnd()) InvalidateRect(list_->GetHwnd(), &rect, FALSE);
}

void OpenBaseDialog::OpenFromFile() {
    FileOpenRequest request;
    request.default_extension = u"vldat";
    request.filter = unicore::load_resource_string(361);
    request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    std::u16string path;
    // A cancelled file dialog or an empty path leaves this dialog open and unchanged.
    if (!ShowFileOpenDialog(GetHwnd(), request, path) || path.empty()) return;
    NorvCore::IBaseCollectionPtr collection = ProgramBaseCollection();
    if (!collection) return;
    NorvCore::IBaseReferencePtr ref;
    _bstr_t key(path.c_str());
    if (collection->FindBase(key.raw(), &ref) != S_OK || !ref)
        return;  // not a city file: stay open
    OpenCity(ref);
    EndDialog(IDOK);
}

}  // namespace NorvShell
