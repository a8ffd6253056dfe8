// The faces the drawing layers' font dialog offers are the font families
// installed here, as fontconfig knows them: with the test program's one
// bundled font (see pinned_font.h), exactly that family; the label's own
// face, when it is not installed, is listed first, and a face that is
// installed is not listed twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/font_list.h"
#include "platform/win32/message_queue.h"
#include "sketchlayer/sketch_font_dialog.h"
#include "tests/support/pinned_font.h"
#include "tests/support/site_window.h"

namespace {

const bool pinned = norv_test::pin_bundled_font();

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

TEST(SketchFontFaces, TheFontDialogListsTheInstalledFamilies) {
    ASSERT_TRUE(pinned);
    EXPECT_EQ(gdi::installed_font_families(), std::vector<std::string>{"Liberation Sans"});
    EXPECT_TRUE(gdi::installed_font_families(0).empty());
    EXPECT_EQ(sketch::SketchFontDialog::Faces(), std::vector<std::string>{"Liberation Sans"});

    HWND owner = norv_test::make_site_window(u"SketchFontFacesOwner", norv_test::white_site_proc, 400, 300);
    const struct {
        const char* face;
        std::vector<std::u16string> listed;
    } cases[] = {
        {"Liberation Sans", {u"Liberation Sans"}},
        {"Verdana", {u"Verdana", u"Liberation Sans"}},
        {"", {u"Liberation Sans"}},  // no face: the first installed one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        sketch::SketchFontDialog dialog;
        ASSERT_TRUE(dialog.Open(owner, c.face, 10, [](bool, const std::string&, int) {}));
        pump();
        EXPECT_EQ(dialog.face_list().GetItems(), c.listed);
        EXPECT_EQ(dialog.face_list().GetCurSel(), 0);
        dialog.EndDialog(NorvShell::IDCANCEL);
        pump();
    }
    DestroyWindow(owner);
    pump();
}

}  // namespace
