// The open-city, about, file-open and file-save dialogs, driven headless by
// scripted clicks: the city table of the collection, opening a chosen city
// or a chosen file, saving under a typed or a clicked name, the about
// document and its links.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "shell/dialogs/about_dialog.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/file_open_dialog.h"
#include "shell/dialogs/file_save_dialog.h"
#include "shell/dialogs/message_box_window.h"
#include "shell/dialogs/open_base_dialog.h"
#include "tests/shell/dialogs/dialogs_fixture.h"
#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"
#include "ui/html/external_link.h"

namespace {

using namespace dialogs_test;
using NorvShell::OpenBaseDialog;

// The fixture builds paths as UTF-8 strings, while the dialogs and the root report them in UTF-16.
std::u16string wide(const std::string& s) {
    return unicore::from_utf8(s);
}

// The middle of a link of a view, in view coordinates.
POINT link_point(ElementHTMLite& view, const std::u16string& href) {
    // The first link with this href wins; a city's name and its date may carry the same one.
    for (const auto& a : view.View().select("a")) {
        if (a.attribute("href") != href) continue;
        RECT r = view.View().element_rect(a);
        // The rectangle is in document coordinates, so the scroll offset comes off: a link from
        // 300 to 320 in a view scrolled by 100 has its middle at 210.
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2 - view.View().scroll_y()};
    }
    // Marks the test as failed but lets it run on, so the caller still needs a point; this one
    // lies outside the view.
    ADD_FAILURE() << "no link " << unicore::to_utf8(href);
    return POINT{-1, -1};
}

// Shifts a point of the view by the view's place inside its host, giving client coordinates of the
// host window, which is what click() expects.
POINT in_host(NorvShell::HtmlHostWindow& host, POINT p) {
    POINT o = host.ViewOrigin();
    return POINT{p.x + o.x, p.y + o.y};
}

using OpenCity = DialogWorld;

TEST_F(OpenCity, ListsEachCityOnceWithItsIssues) {
    std::string omsk_new = city("prog/omsk-2008.vldat", u"Омск", 39500);
    city("prog/omsk-copy.vldat", u"Омск", 39500);  // the same issue again: one link
    std::string omsk_old = city("prog/omsk-2007.vldat", u"Омск", 39200);
    std::string nsk = city("prog/nsk.vldat", u"Новосибирск", 39400);
    city("prog/abakan.vldat", u"Абакан", 39400, 40000);  // needs a newer program
    std::vector<std::u16string> paths;
    std::u16string doc = OpenBaseDialog::BuildListDocument(paths);
    // Five files give three links: the copy of the same issue is merged and Абакан is left out.
    // The number after gbp: is an index into paths, so the order of this vector is part of the
    // contract with OnLink.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], wide(nsk));
    EXPECT_EQ(paths[2], wide(omsk_old));
    // Two files hold the same issue, and the test leaves open which of them stands for it.
    EXPECT_TRUE(paths[1] == wide(omsk_new) || paths[1] == wide(dir_ / "prog/omsk-copy.vldat"));
    // Cities come in order of name, so Новосибирск is number 0. Its name and its newest issue lead
    // to the same file; 39400 is written out as 14 ноября 2007.
    EXPECT_NE(doc.find(u"<tr bgcolor=#ffffff><td valign=top><a style='color:#006633;' "
                       u"href=\"gbp:0\"><b>Новосибирск</b></a><td align=right><a "
                       u"style='color:#006633' href=\"gbp:0\">14 ноября 2007</a></td></tr>"),
              std::u16string::npos)
        << unicore::to_utf8(doc);
    // Both issues of Омск share one row, newest first: 39500 is 22 февраля 2008 under number 1,
    // and 39200 is 28 апреля 2007 under number 2 in a paler green. The name links to the newest.
    EXPECT_NE(doc.find(u"<tr bgcolor=#E8E8E8><td valign=top><a style='color:#006633;' "
                       u"href=\"gbp:1\"><b>Омск</b></a><td align=right><a "
                       u"style='color:#006633' href=\"gbp:1\">22 февраля 2008</a><br><a "
                       u"style='color:#6aaa6a' href=\"gbp:2\">28 апреля 2007</a></td></tr>"),
              std::u16string::npos);
    EXPECT_EQ(doc.find(u"Абакан"), std::u16string::npos);
    // The closing tags are 8 + 7 + 7 = 22 characters, so this checks that nothing follows them.
    EXPECT_EQ(doc.substr(doc.size() - 22), u"</table></body></html>");
}

TEST_F(OpenCity, RowColoursEndGrey) {
    city("prog/a.vldat", u"Бийск");
    city("prog/b.vldat", u"Тверь");
    city("prog/c.vldat", u"Чита");
    std::vector<std::u16string> paths;
    std::u16string doc = OpenBaseDialog::BuildListDocument(paths);
    std::vector<std::u16string> colours;
    // The text searched for is 12 characters long and the colour after it 7. Stepping at by one
    // keeps the next search from finding the same row again.
    for (std::size_t at = 0; (at = doc.find(u"<tr bgcolor=", at)) != std::u16string::npos; ++at)
        colours.push_back(doc.substr(at + 12, 7));
    // The alternation is counted from the last row: three cities start grey, whereas the two rows
    // of the test above start white. Either way the table ends grey.
    EXPECT_EQ(colours, (std::vector<std::u16string>{u"#E8E8E8", u"#ffffff", u"#E8E8E8"}));
}

TEST_F(OpenCity, AChosenCityOpensInItsWindow) {
    std::string omsk = city("prog/omsk.vldat", u"Омск");
    city("prog/tver.vldat", u"Тверь");
    test_context context;
    // Each round uses a fresh dialog on the same root, so what carries over is the root's map of
    // views.
    for (int round = 0; round < 2; ++round) {
        OpenBaseDialog dialog(&context);
        // Create returns with the dialog open instead of waiting for an answer, which lets the
        // test's own thread send the clicks and pump.
        ASSERT_TRUE(dialog.Create(nullptr));
        pump();
        HWND list = dialog.List()->GetHwnd();
        ASSERT_TRUE(IsWindow(list));
        // Омск sorts before Тверь, so it is number 0. The point goes from view to host coordinates
        // before the click.
        click(list, in_host(*dialog.List(), link_point(dialog.List()->View(), u"gbp:0")));
        pump();
        EXPECT_TRUE(dialog.IsEnded());
        EXPECT_EQ(dialog.GetResult(), NorvShell::IDOK);
    }
    // The second choice of the same city brought up the same window.
    ASSERT_EQ(root().requested, (std::vector<std::u16string>{wide(omsk), wide(omsk)}));
    // Checked first because view_of gives null for a path never requested, and the next line
    // dereferences it.
    ASSERT_TRUE(root().view_of(wide(omsk)));
    EXPECT_EQ(root().view_of(wide(omsk))->activations, (std::vector<int32_t>{3, 3}));
}

TEST_F(OpenCity, OpenFromFile) {
    city("prog/omsk.vldat", u"Омск");
    // Outside the program folder, so the collection does not find this city by itself.
    std::string elsewhere = city("other/perm.vldat", u"Пермь");
    // The extension is right and the content is not, so only reading the file can turn it down.
    std::string junk = dir_ / "other/junk.vldat";
    { std::ofstream(junk) << "not a city"; }
    std::u16string answer;
    int asked = 0;
    NorvShell::FileOpenRequest seen;
    // Stands in for the file-open dialog: it counts the calls, keeps the request and gives back
    // the current answer. An empty answer returns false, which is how a user's Cancel looks to the
    // caller.
    NorvShell::SetFileOpenHook(
        [&](HWND owner, const NorvShell::FileOpenRequest& r, std::u16string& p) {
            ++asked;
            seen = r;
            p = answer;
            return !answer.empty();
        });
    test_context context;
    OpenBaseDialog dialog(&context);
    ASSERT_TRUE(dialog.Create(nullptr));
    pump();
    HWND open_button = GetDlgItem(dialog.GetHwnd(), OpenBaseDialog::kOpenFromFile);
    ASSERT_TRUE(open_button);
    // Cancelled, then a file that is no city file: the dialog stays.
    click_middle(open_button);
    answer = wide(junk);
    click_middle(open_button);
    // Both clicks reached the hook, so the dialog stayed open because of the answers and not
    // because a click missed the button.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(dialog.IsRunning());
    EXPECT_EQ(seen.default_extension, u"vldat");
    EXPECT_EQ(seen.filter, u"Файлы Веллоран (*.vldat)|*.vldat|");
    EXPECT_EQ(seen.flags, 0x1004u);
    // A city file the collection did not know: added and opened.
    answer = wide(elsewhere);
    // The same dialog object goes on after a cancelled and a rejected choice; neither leaves it
    // unable to open a proper file.
    click_middle(open_button);
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.GetResult(), NorvShell::IDOK);
    ASSERT_TRUE(root().view_of(wide(elsewhere)));
    EXPECT_EQ(root().view_of(wide(elsewhere))->activations, std::vector<int32_t>{3});
    // The hook refers to locals of this test, so it has to be gone before they are.
    NorvShell::SetFileOpenHook(nullptr);
}

TEST_F(OpenCity, CloseAndForeignLinks) {
    city("prog/omsk.vldat", u"Омск");
    test_context context;
    OpenBaseDialog dialog(&context);
    ASSERT_TRUE(dialog.Create(nullptr));
    pump();
    // Links that are not numbers of the list are ignored.
    for (const char16_t* href :
         {u"gbp:1", u"gbp:", u"gbp:-1", u"gbp:99999999999999", u"gbp:0x", u"http://x/", u"gbp:٣"})
        dialog.OnLink(href);
    EXPECT_TRUE(dialog.IsRunning());
    // Staying open is not enough: none of the bad links may have asked the root for a view either.
    EXPECT_TRUE(root().requested.empty());
    std::vector<std::u16string> opened;
    NorvUtil::SetExternalLinkOpener([&](const std::u16string& u) { opened.push_back(u); });
    click_middle(GetDlgItem(dialog.GetHwnd(), OpenBaseDialog::kSiteLink));
    EXPECT_EQ(opened.size(), 1u);
    NorvUtil::SetExternalLinkOpener(nullptr);
    click_middle(GetDlgItem(dialog.GetHwnd(), OpenBaseDialog::kClose));
    EXPECT_TRUE(dialog.IsEnded());
    // Closing gives 0, which a caller can tell from the IDOK of a chosen city.
    EXPECT_EQ(dialog.GetResult(), 0);
}

using About = DialogWorld;

TEST_F(About, ShowsTheProgramAndTheCity) {
    test_context context;
    auto about = about_omsk(context);
    // Without the city in the collection the document would lack its line, and the checks below
    // would fail for a misleading reason.
    ASSERT_TRUE(context.ref);
    NorvShell::CAboutDlg& dialog = *about;
    const std::u16string& doc = dialog.Document();
    EXPECT_NE(doc.find(u"Версия программы: 2 мая 2008<br>"), std::u16string::npos);
    // The issue is given here by month and year only: 39500, which is 22 February 2008, becomes
    // февраль 2008.
    EXPECT_NE(doc.find(u"База города: Омск (февраль 2008)<br>"), std::u16string::npos);
    EXPECT_NE(doc.find(u"Сайт проекта: <a href=open_velmap_site>"), std::u16string::npos);
    EXPECT_NE(doc.find(u"<img src='norv_icon'></img>"), std::u16string::npos);
    // The update link is not part of this document, although LinkTarget knows its code.
    EXPECT_EQ(doc.find(u"open_update_site"), std::u16string::npos);
    ASSERT_TRUE(dialog.Create(nullptr));
    pump();
    // The window is the document's preferred size, not the template's.
    RECT client;
    GetClientRect(dialog.GetHwnd(), &client);
    // A second view without a window loads the same document and measures it, so the expected size
    // follows the font and the text and is not a fixed number.
    ElementHTMLite probe;
    probe.LoadHtml(doc);
    SIZE preferred = probe.Measure();
    EXPECT_EQ(client.right, preferred.cx);
    EXPECT_EQ(client.bottom, preferred.cy);
    // Guards the two checks above: a window left at the template's width of 274 dialog units would
    // fail here.
    EXPECT_LT(client.right, NorvShell::DialogWindow::UnitsX(274));
    // The icon is drawn from the image map.
    frame_buffer_view fb = window_frame_buffer(dialog.GetHwnd());
    ASSERT_TRUE(fb.pixels);
    int icon_pixels = 0;
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x)
            if ((fb.pixels[y * fb.stride + x] & 0xFFFFFF) == 0x2060A0) ++icon_pixels;
    // An exact count: the icon must be drawn once, unscaled and unclipped, and nothing else may
    // use its colour. 32 * 32 is 1024 pixels.
    EXPECT_EQ(icon_pixels, 32 * 32);
}

TEST_F(About, LinksOpenTheirTargetsOnce) {
    test_context context;
    // The context has no city here, so the dialog and its links must work without one.
    NorvShell::CAboutDlg dialog(&context);
    ASSERT_TRUE(dialog.Create(nullptr));
    pump();
    std::vector<std::u16string> opened;
    NorvUtil::SetExternalLinkOpener([&](const std::u16string& u) { opened.push_back(u); });
    // No in_host() here, unlike the list dialogs: the point of the view is used directly as a
    // point of the dialog window.
    click(dialog.GetHwnd(), link_point(dialog.View(), u"open_velmap_site"));
    pump();
    // Comparing the whole vector also catches a click that opens its target twice.
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://www.velloran.example/"}));
    EXPECT_TRUE(dialog.IsRunning());
    click(dialog.GetHwnd(), link_point(dialog.View(), u"mailto_velmap_site"));
    pump();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], u"mailto:norv@velloran.example");
    // An unknown code opens nothing and does not end anything.
    dialog.OnLink(u"no_such_code");
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(NorvShell::CAboutDlg::LinkTarget(u"open_update_site"),
              u"https://www.velloran.example/update/");
    NorvUtil::SetExternalLinkOpener(nullptr);
    // Key input goes to the window with the focus, so the dialog takes it before Esc is sent.
    SetFocus(dialog.GetHwnd());
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    pump();
    EXPECT_TRUE(dialog.IsEnded());
    // 2 is the value of IDCANCEL in Windows.
    EXPECT_EQ(dialog.GetResult(), 2);
}

using FileOpen = DialogWorld;

TEST_F(FileOpen, WalksFoldersAndChoosesAFile) {
    std::string base = dir_ / "files";
    std::filesystem::create_directories(base + "/sub");
    // A folder and, below, a file whose names begin with a dot; neither may be listed. notes.txt
    // is there to be dropped by the filter.
    std::filesystem::create_directories(base + "/.hidden");
    city("files/sub/a.vldat", u"Омск");
    { std::ofstream(base + "/sub/notes.txt") << "x"; }
    { std::ofstream(base + "/sub/.b.vldat") << "x"; }
    NorvShell::FileOpenRequest r;
    r.filter = u"Файлы Веллоран (*.vldat)|*.vldat|";
    r.initial_folder = wide(base);
    NorvShell::FileOpenDialog dialog(r);
    ASSERT_TRUE(dialog.Create(nullptr));
    pump();
    // The filter applies to files, not to folders: sub is listed although it does not match
    // *.vldat, and base itself holds no file to show.
    EXPECT_EQ(dialog.Folders(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(dialog.Files().empty());
    HWND list = dialog.List()->GetHwnd();
    // The number after dir: is an index into Folders(), and the one after file: into Files(). Both
    // lists are rebuilt on entering a folder, so each click looks its link up again.
    click(list, in_host(*dialog.List(), link_point(dialog.List()->View(), u"dir:0")));
    pump();
    EXPECT_EQ(dialog.Folder(), base + "/sub");
    EXPECT_EQ(dialog.Files(), std::vector<std::string>{"a.vldat"});
    click(list, in_host(*dialog.List(), link_point(dialog.List()->View(), u"up:")));
    pump();
    EXPECT_EQ(dialog.Folder(), base);
    // Links are called directly here, because the document shows none with these numbers to click.
    dialog.OnLink(u"dir:7");   // out of range: nothing
    dialog.OnLink(u"file:0");  // no files here: nothing
    EXPECT_TRUE(dialog.IsRunning());
    click(list, in_host(*dialog.List(), link_point(dialog.List()->View(), u"dir:0")));
    pump();
    click(list, in_host(*dialog.List(), link_point(dialog.List()->View(), u"file:0")));
    pump();
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.GetResult(), NorvShell::IDOK);
    // The result is the full path, joined from the folder walked to and the file's name, not from
    // the initial folder.
    EXPECT_EQ(dialog.Chosen(), wide(base + "/sub/a.vldat"));
}

using FileSave = DialogWorld;

// The boxes the dialog shows, answered as the test says.
struct box_answers {
    std::vector<std::string> texts;
    int answer = platform::IDNO;
    // Initialising this member installs the presenter. It stands last so that texts and answer
    // exist before a box can be shown. The lambda holds this, so the object must stay where it was
    // made.
    platform::message_box_presenter previous = platform::set_message_box_presenter(
        [this](const platform::message_box_request& r) {
            texts.push_back(r.text);
            return answer;
        });
    // Puts back the presenter that was there before, also when an ASSERT leaves the test early.
    ~box_answers() { platform::set_message_box_presenter(previous); }
};

TEST_F(FileSave, ANameTypedOrClickedIsChosenWithTheDefaultExtension) {
    std::string base = dir_ / "save";
    std::filesystem::create_directories(base + "/sub");
    { std::ofstream(base + "/old.kmz") << "old"; }
    { std::ofstream(base + "/notes.txt") << "x"; }
    NorvShell::FileSaveRequest r;
    // The filter decides which files are listed and default_extension what is added to a bare
    // name; the row with copy.zip shows that the filter does not limit what may be typed.
    r.filter = u"KMZ Files (*.kmz)|*.kmz|";
    r.default_extension = u"kmz";
    r.initial_folder = wide(base);
    box_answers boxes;
    // Rows: what is typed, the path chosen (empty: the dialog stays open),
    // the boxes it showed, the answer to them.
    const struct {
        const char16_t* typed;
        std::string chosen;
        std::size_t boxes;
        int answer;
    } rows[] = {
        {u"", "", 0, platform::IDNO},                        // nothing typed: nothing chosen
        {u"   ", "", 0, platform::IDNO},                     // nor blanks
        {u"backup", base + "/backup.kmz", 0, platform::IDNO},  // the extension added
        {u"  copy.zip ", base + "/copy.zip", 0, platform::IDNO},  // one of its own kept, blanks cut
        {u"old", "", 1, platform::IDNO},                       // a file there: not replaced on No
        {u"old.kmz", base + "/old.kmz", 1, platform::IDYES},    // replaced on Yes
        {u"missing/x.kmz", "", 1, platform::IDYES},             // no such folder
        {u"sub/in.kmz", base + "/sub/in.kmz", 0, platform::IDNO},  // relative to the folder shown
        {u"../save/up", base + "/up.kmz", 0, platform::IDNO},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(unicore::to_utf8(row.typed));
        // A new dialog for each row. It only reports a path and writes no file, so earlier rows do
        // not change what later ones find.
        NorvShell::FileSaveDialog dialog(r);
        ASSERT_TRUE(dialog.Create(nullptr));
        pump();
        EXPECT_EQ(dialog.Files(), std::vector<std::string>{"old.kmz"});
        // The recorder is shared by the rows, so it is emptied before each count.
        boxes.texts.clear();
        boxes.answer = row.answer;
        dialog.NameEdit().SetText(row.typed);
        click_middle(GetDlgItem(dialog.GetHwnd(), NorvShell::FileSaveDialog::kSave));
        EXPECT_EQ(boxes.texts.size(), row.boxes);
        // An empty path in the row means two things together: the dialog is still running, and it
        // reports no choice.
        if (row.chosen.empty()) {
            EXPECT_TRUE(dialog.IsRunning());
            EXPECT_TRUE(dialog.Chosen().empty());
        } else {
            EXPECT_TRUE(dialog.IsEnded());
            EXPECT_EQ(dialog.GetResult(), NorvShell::IDOK);
            EXPECT_EQ(dialog.Chosen(), wide(row.chosen));
        }
    }
    // The question names the file.
    {
        NorvShell::FileSaveDialog dialog(r);
        ASSERT_TRUE(dialog.Create(nullptr));
        pump();
        boxes.texts.clear();
        boxes.answer = platform::IDNO;
        // A file's link puts its name into the field; Enter there saves.
        HWND list = dialog.List()->GetHwnd();
        // Unlike in the file-open dialog, a click on a file does not end the dialog, so the name
        // can still be edited before saving.
        click(list, in_host(*dialog.List(), link_point(dialog.List()->View(), u"file:0")));
        pump();
        EXPECT_TRUE(dialog.IsRunning());
        EXPECT_EQ(dialog.NameEdit().GetText(), u"old.kmz");
        // The keys below need an active dialog, and the click then puts the focus into the name
        // field, so Enter arrives there.
        SetActiveWindow(dialog.GetHwnd());
        click_middle(dialog.NameEdit().GetSafeHwnd());
        win32_input::key(VK_RETURN, true, u"\r");
        win32_input::key(VK_RETURN, false);
        pump();
        // One box shows that Enter went the same way as the Save button; with the answer No the
        // dialog stays open.
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("old.kmz уже существует."), std::string::npos) << boxes.texts[0];
        EXPECT_TRUE(dialog.IsRunning());
        // A folder's name goes into the folder; links out of range do nothing.
        dialog.OnLink(u"file:9");
        dialog.OnLink(u"file:");
        dialog.NameEdit().SetText(u"sub");
        // A name that is an existing folder moves the list there and empties the field instead of
        // choosing a path, so the next name is typed afresh. sub holds no files, hence the empty
        // list.
        dialog.Save();
        EXPECT_TRUE(dialog.IsRunning());
        EXPECT_EQ(dialog.Folder(), base + "/sub");
        EXPECT_EQ(dialog.NameEdit().GetText(), u"");
        EXPECT_TRUE(dialog.Files().empty());
        click_middle(GetDlgItem(dialog.GetHwnd(), NorvShell::IDCANCEL));
        EXPECT_TRUE(dialog.IsEnded());
        // The result is that of the Cancel button, reached after the dialog had changed folders.
        EXPECT_EQ(dialog.GetResult(), NorvShell::IDCANCEL);
    }
    // The hook answers in place of the dialog.
    std::u16string seen;
    // With a hook set, ShowFileSaveDialog returns the hook's result and path and needs no clicks.
    // The request passes through unchanged, as its extension shows; the hook's path is not checked
    // against any folder.
    NorvShell::SetFileSaveHook([&](HWND, const NorvShell::FileSaveRequest& q, std::u16string& p) {
        seen = q.default_extension;
        p = u"/x.kmz";
        return true;
    });
    std::u16string path;
    EXPECT_TRUE(NorvShell::ShowFileSaveDialog(nullptr, r, path));
    EXPECT_EQ(path, u"/x.kmz");
    EXPECT_EQ(seen, u"kmz");
    // The hook refers to seen, a local of this test, and would otherwise also answer for later
    // callers.
    NorvShell::SetFileSaveHook(nullptr);
}

}  // namespace

// The message box window, headless, answered by scripted keys and clicks on
// its own thread: its buttons in order with their captions, the default
// button marked by Enter, Esc as Cancel (OK for a box with OK alone, nothing
// for a box without Cancel), the answer returned; the caller's other windows
// are disabled while it is up.
TEST(MessageBoxWindow, ButtonsKeysAndAnswers) {
    // How the test thread answers each box. The rows pair these with flags so that the result
    // tells which button was the default or which key was obeyed.
    enum class act { enter, escape, click_second, escape_then_enter, tab_then_enter,
                     left_then_enter };
    const struct {
        unsigned flags;
        act how;
        int answer;
    } rows[] = {
        {platform::MB_OK | platform::MB_ICONINFORMATION, act::escape, platform::IDOK},
        {platform::MB_OKCANCEL, act::escape, platform::IDCANCEL},
        {platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON3, act::enter, platform::IDCANCEL},
        {platform::MB_YESNO | platform::MB_ICONQUESTION, act::click_second, platform::IDNO},
        {platform::MB_YESNO | platform::MB_DEFBUTTON2, act::escape_then_enter, platform::IDNO},
        {platform::MB_ABORTRETRYIGNORE | platform::MB_ICONERROR, act::click_second,
         platform::IDRETRY},
        {platform::MB_CANCELTRYCONTINUE | platform::MB_DEFBUTTON2, act::enter,
         platform::IDTRYAGAIN},
        // The default moves along the buttons, round at the ends.
        {platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON3, act::tab_then_enter,
         platform::IDYES},
        {platform::MB_RETRYCANCEL, act::left_then_enter, platform::IDCANCEL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        // -1 means not answered yet; it is none of the button ids in the rows. The variables are
        // atomic because the asking thread and the test thread share them.
        std::atomic<int> answer{-1};
        std::atomic<HWND> box{nullptr}, other{nullptr};
        std::atomic<bool> other_disabled{false}, other_enabled_after{false};
        // ShowMessageBoxWindow blocks until there is an answer, so it runs on a thread of its own
        // while this one sends the input. The lambda refers to locals of the loop body, so the
        // join below must come before they go.
        std::thread asker([&] {
            // A window of the asking thread: the box (without owner) is modal
            // over it.
            WNDCLASSW wc{};
            wc.lpszClassName = u"NorvTestAskingWindow";
            wc.lpfnWndProc = DefWindowProcW;
            // The result is ignored: from the second row on the class is already registered, and
            // the window is created from that one.
            RegisterClassW(&wc);
            HWND w = CreateWindowExW(0, u"NorvTestAskingWindow", u"другое", WS_POPUP | WS_VISIBLE, 0, 0,
                                     50, 50, nullptr, nullptr, nullptr, nullptr);
            // Stored before the box is shown, so once the box is seen this handle is set too.
            other = w;
            platform::message_box_request q;
            q.caption = "Вопрос";
            q.text = "Сохранить изменения?";
            q.flags = row.flags;
            answer = NorvShell::ShowMessageBoxWindow(q);
            // Read after the box has returned and before the window is destroyed, the only time at
            // which its being enabled again can be seen.
            other_enabled_after = w && IsWindowEnabled(w);
            DestroyWindow(w);
        });
        // True once the active window is a message box. The asking window may be active first;
        // MessageBoxTextLayout gives nothing for it, and box stays null.
        auto up = [&] {
            HWND found = nullptr;
            HWND active = GetActiveWindow();
            if (active && NorvShell::MessageBoxTextLayout(active, nullptr, nullptr)) found = active;
            box = found;
            return found != nullptr;
        };
        // Polls every 2 ms for at most 30 seconds, so a box that never comes fails the test
        // instead of hanging it. The condition is evaluated once more at the end, and that value
        // is returned.
        auto until = [](const std::function<bool()>& done) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return done();
        };
        ASSERT_TRUE(until(up));
        ASSERT_NE(other.load(), nullptr);
        // Although the box was given no owner, the other window of its thread must be disabled
        // while it is up.
        other_disabled = other.load() && !IsWindowEnabled(other.load());
        EXPECT_TRUE(other_disabled.load());
        std::vector<std::pair<int, std::u16string>> buttons;
        // The callback captures nothing, as the API takes a plain function pointer, so the vector
        // travels through the LPARAM. Returning TRUE keeps the enumeration going.
        EnumChildWindows(
            box,
            [](HWND c, LPARAM p) -> BOOL {
                char16_t text[64] = {};
                GetWindowTextW(c, text, 64);
                reinterpret_cast<std::vector<std::pair<int, std::u16string>>*>(p)->emplace_back(
                    GetDlgCtrlID(c), text);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&buttons));
        std::vector<int> ids;
        for (auto& [id, text] : buttons) {
            ids.push_back(id);
            EXPECT_EQ(text, NorvShell::MessageBoxButtonText(id));
        }
        // Compares the order too, not just the set. It must hold before going on, because
        // click_second reads ids[1].
        ASSERT_EQ(ids, platform::message_box_buttons(row.flags));
        auto press = [](UINT vk) {
            win32_input::key(vk, true);
            win32_input::key(vk, false);
        };
        switch (row.how) {
            case act::enter:
                press(VK_RETURN);
                break;
            case act::escape:
                press(VK_ESCAPE);
                break;
            // The default is the third button, so one step forward wraps to the first and Enter
            // answers Yes.
            case act::tab_then_enter:
                press(VK_TAB);
                press(VK_RETURN);
                break;
            // The other direction: the default is the first button, Retry, and one step back wraps
            // to the last, Cancel.
            case act::left_then_enter:
                press(VK_LEFT);
                press(VK_RETURN);
                break;
            case act::escape_then_enter:
                press(VK_ESCAPE);
                // Something that does not happen cannot be waited for, so the box gets 200 ms to
                // react wrongly to Esc. The Enter that follows still answers No, so Esc did not
                // move the default either.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                EXPECT_EQ(answer.load(), -1);  // no Cancel: the box stays
                EXPECT_TRUE(IsWindow(box.load()));
                press(VK_RETURN);
                break;
            case act::click_second: {
                HWND b = GetDlgItem(box, ids[1]);
                RECT r;
                // The rectangle is in screen coordinates, while the input calls take points of the
                // box, hence the conversion of the middle point.
                GetWindowRect(b, &r);
                POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                ScreenToClient(box, &p);
                win32_input::mouse_move(box, p.x, p.y);
                win32_input::mouse_button(box, win32_input::button::left, true, p.x, p.y);
                win32_input::mouse_button(box, win32_input::button::left, false, p.x, p.y);
                break;
            }
        }
        EXPECT_TRUE(until([&] { return answer.load() != -1; }));
        // The answer is stored before other_enabled_after is, so seeing the answer is not enough;
        // after the join both are final.
        asker.join();
        EXPECT_EQ(answer.load(), row.answer);
        EXPECT_TRUE(other_enabled_after.load());
    }
}
