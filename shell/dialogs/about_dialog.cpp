/*
 * Builds the about dialog as one HTML document and shows it in a view that fills the window. The
 * constructor fetches the icon and composes the text, so the issue date and city name are fixed
 * before the window exists. OnInitDialog then fits the window to the measured document, and
 * OnMessage passes painting and mouse input to the view. A clicked link comes back through OnLink
 * as a short code, which the link table turns into the target to open.
 */
#include "shell/dialogs/about_dialog.h"

#include <cstdio>
#include <mutex>

#include "platform/com/bstr_t.h"
#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "shell/collection/program_dates.h"
#include "shell/collection/root_object.h"
#include "shell/dialogs/maker_links.h"
#include "ui/html/external_link.h"
#include "ui/html/html_param_context.h"
#include "util/date_ru.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvShell {

namespace {

// Guards g_icon, which can be replaced while a dialog is being constructed.
std::mutex g_icon_mutex;
ProgramIconProvider g_icon;

constexpr int kTemplateWidth = 274, kTemplateHeight = 198;

// The code is what stands in an href of BuildDocument; the two must be spelled alike or the click
// finds no target.
struct link_entry {
    const char16_t* code;
    const char16_t* target;
};

// The link table of the dialog, made once for the process.
const link_entry* links(std::size_t& count) {
    static const link_entry table[] = {
        {u"open_velmap_site", kMakerSiteUrl},
        {u"mailto_velmap_site", kDevelopersMailUrl},
        {u"open_update_site", kUpdateSiteUrl},
        {u"open_plugins_site", kPluginsSiteUrl},
    };
    count = sizeof(table) / sizeof(table[0]);
    return table;
}

// Asks the root object first and falls back to the built-in date when there is no root, the call
// fails or something throws, so the dialog can still be built.
DATE program_issue_date() {
    try {
        if (NorvCore::INorvPtr root = GetRootObject()) {
            DATE d = 0;
            if (SUCCEEDED(root->get_IssueDate(&d))) return d;
        }
    } catch (...) {
    }
    return kProgramIssueDate;
}

// Gives an empty text when the context, the reference or its name is not to be had; the document
// then shows the label with nothing after it.
std::u16string city_full_name(IDialogContext* context) {
    if (!context) return {};
    NorvCore::IBaseReferencePtr ref = context->GetDialogBaseReference();
    _bstr_t name;
    if (!ref || FAILED(ref->get_FullName(name.GetAddress()))) return {};
    return std::u16string(name.view());
}

}  // namespace

ProgramIconProvider SetProgramIconProvider(ProgramIconProvider provider) {
    std::lock_guard<std::mutex> lock(g_icon_mutex);
    // After the swap the parameter holds the former provider, which goes back to the caller.
    std::swap(g_icon, provider);
    return provider;
}

CAboutDlg::CAboutDlg(IDialogContext* context)
    : context_(context), images_(std::make_shared<ImageMap>()), view_(u"screen") {
    ProgramIconProvider icon;
    {
        std::lock_guard<std::mutex> lock(g_icon_mutex);
        icon = g_icon;
    }
    // The provider is called on a copy, outside the lock. Without a provider or a picture nothing
    // is added under kIconName, though the document still refers to it.
    if (icon)
        if (auto picture = icon()) images_->Add(kIconName, picture);
    view_.SetImageMap(images_);
    // The document reads context_, which is already set because members are initialised in the
    // order of their declaration.
    document_ = BuildDocument();
    view_.LoadHtml(document_);
    view_.SetEventHandler(this);
}

CAboutDlg::~CAboutDlg() = default;

std::u16string CAboutDlg::BuildDocument() {
    NorvUtil::HTMLParamContext params;
    std::u16string d = params.GetHead();
    d += u"<div style='width:max-intrinsic; margin-left: 10px; margin-top: 10px; "
         u"margin-right: 10px; margin-bottom: 10px'>";
    d += u"<table border=0><tr><td valign=top><img src='";
    d += kIconName;
    d += u"'></img></td>";
    d += u"<td valign=top>" + unicore::load_resource_string(310) + u" <a href=open_velmap_site>" +
         kMakerSiteText + u"</a><br>";
    d += unicore::load_resource_string(311) + u" <a href=mailto_velmap_site>" +
         kDevelopersMailText + u"</a><br>";
    d += unicore::load_resource_string(312) + u"</td></tr></table>";
    d += unicore::load_resource_string(313) + u" " +
         unicore::format_date_ru(program_issue_date(), false) + u"<br>";
    d += unicore::load_resource_string(314) + u" " + city_full_name(context_) + u"<br>";
    d += u"<div style='margin-top: 10px; margin-bottom: 5px; '>" +
         unicore::load_resource_string(316) + u" <a href=open_plugins_site>" + kPluginsSiteText +
         u"</a>";
    d += u"</div></div>";
    d += params.GetFoot();
    return d;
}

// Compares the codes exactly, case included, one table entry after another.
std::u16string CAboutDlg::LinkTarget(const std::u16string& code) {
    std::size_t n = 0;
    const link_entry* t = links(n);
    for (std::size_t i = 0; i < n; ++i)
        if (code == t[i].code) return t[i].target;
    return {};
}

SIZE CAboutDlg::InitialSize() const {
    // The template's size; the window takes the document's size at once.
    return SIZE{UnitsX(kTemplateWidth), UnitsY(kTemplateHeight)};
}

bool CAboutDlg::OnInitDialog() {
    view_.SetLayoutWidth(0);
    SIZE preferred = view_.Measure();
    // An empty measurement keeps the size the window was created with.
    if (preferred.cx > 0 && preferred.cy > 0)
        SetWindowPos(GetHwnd(), nullptr, 0, 0, preferred.cx, preferred.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(GetHwnd());
    // Centring comes after the resize, since it has to work with the final size.
    CenterOverOwner();
    return true;
}

// The dialog's result is 1 for OK and 2 for cancel.
void CAboutDlg::OnCommand(int id) {
    if (id == IDOK)
        EndDialog(1);
    else if (id == IDCANCEL)
        EndDialog(2);
}

void CAboutDlg::Paint() {
    PaintBuffered(GetHwnd(), [this](HDC dc, const RECT& client) {
        // The document is drawn from the client area's corner; mouse messages are given the same
        // origin, 0,0, so hits match what is seen. Changing one means changing the other.
        view_.Draw(dc, 0, 0, client.right, client.bottom);
    });
}

LRESULT CAboutDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (message) {
        case WM_PAINT:
            handled = true;
            Paint();
            return 0;
        case WM_ERASEBKGND:
            handled = true;
            // Reports the background as erased. Painting covers the client area from a buffer, and
            // a separate erase would flicker.
            return 1;
        case WM_SETCURSOR:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            handled = view_.OnMouseMessage(POINT{0, 0}, message, wparam, lparam);
            // TRUE for WM_SETCURSOR tells the system that the cursor has been dealt with.
            return message == WM_SETCURSOR ? TRUE : 0;
        default:
            return DialogWindow::OnMessage(message, wparam, lparam, handled);
    }
}

void CAboutDlg::OnLink(const std::u16string& code) {
    std::u16string target = LinkTarget(code);
    if (target.empty()) {
        // A code that is not in the table: an error of the document, which
        // must not end the program from inside the event's delivery.
        std::fprintf(stderr, "%s\n",
                     unicore::to_utf8(u"Некорректный код ссылки в диалоге \"" +
                                      std::u16string(kTitle) + u"\"")
                         .c_str());
        return;
    }
    NorvUtil::OpenExternalLink(target);
}

void CAboutDlg::OnInvalidate(const RECT&) {
    // The check matters because the view can report a change while there is no window, and
    // InvalidateRect with a null handle would repaint every window. The whole client area is
    // repainted, whatever part was reported.
    if (GetHwnd()) InvalidateRect(GetHwnd(), nullptr, TRUE);
}

}  // namespace NorvShell
