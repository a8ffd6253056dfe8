/*
 * Lets the user pick a label font without blocking the caller, and supplies the sample control
 * that previews it. Open settles the starting face, size and list contents first, because
 * OnInitDialog fills the controls from those members. From then on a change in either list runs
 * changed(), which updates the members and repaints the sample, and OK or Cancel runs close(),
 * which hands the result to the callback. Each sample window keeps its own state on the heap,
 * reached through its user data.
 */
#include "sketchlayer/sketch_font_dialog.h"

#include <algorithm>

#include "platform/gdi/font_list.h"
#include "platform/toolkit/draw.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/dialog_controls.h"
#include "util/utf8.h"

namespace sketch {

using namespace NorvShell;

namespace {

constexpr char16_t kSampleClass[] = u"Norv_SketchFontSample";

struct sample {
    std::string face = "Arial";
    int size = 10;
};

LRESULT sample_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* s = reinterpret_cast<sample*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    switch (m) {
        case WM_NCCREATE:
            SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new sample));
            break;
        case WM_NCDESTROY:
            // s was read before the switch, so the slot can be emptied first; a later message
            // finds null instead of freed memory.
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            delete s;
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r;
            GetClientRect(h, &r);
            FillSysColor(dc, r, COLOR_BTNFACE);
            // For 10 points, (960 + 36) / 72 gives 13 pixels; the added 36, half of 72, rounds to
            // the nearest pixel. The minus sign asks CreateFontW for character height rather than
            // cell height.
            if (s) {
                // Points at 96 pixels an inch, as the map's labels are sized.
                int height = -(s->size * 96 + 36) / 72;
                std::u16string face = unicore::from_utf8(s->face);
                HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                         face.c_str());
                xtp_draw::text(dc, u"Образец", r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, font,
                               RGB(0, 0, 0));
                DeleteObject(font);
            }
            EndPaint(h, &ps);
            return 0;
        }
        // WM_PAINT fills the whole client, so erasing first would only add flicker.
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}

// Checks the class before casting, since another window's user data may hold anything; a null or
// foreign handle gives null.
sample* sample_of(HWND h) {
    char16_t cls[64] = {};
    if (!h || !GetClassNameW(h, cls, 63) || std::u16string(cls) != kSampleClass) return nullptr;
    return reinterpret_cast<sample*>(GetWindowLongPtrW(h, GWLP_USERDATA));
}

std::u16string decimal(int v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

// The id travels in the menu parameter, as Win32 expects for child windows; changed() finds the
// sample by it.
HWND CreateFontSample(HWND parent, int id, const RECT& rect) {
    static bool registered = false;
    if (!registered) {
        RegisterDialogClass(kSampleClass, sample_proc);
        registered = true;
    }
    return CreateWindowExW(0, kSampleClass, u"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           nullptr, nullptr);
}

void SetFontSample(HWND h, const std::string& face, int size) {
    if (sample* s = sample_of(h)) {
        s->face = face;
        s->size = size;
        InvalidateRect(h, nullptr, FALSE);
    }
}

bool FontSampleOf(HWND h, std::string& face, int& size) {
    sample* s = sample_of(h);
    if (!s) return false;
    face = s->face;
    size = s->size;
    return true;
}

const std::vector<std::string>& SketchFontDialog::Faces() {
    // Asked once: the fonts do not change while the program runs, and a
    // machine with many fonts takes a while to list them.
    static const std::vector<std::string> faces = [] {
        std::vector<std::string> f = gdi::installed_font_families(kMaxFaces);
        if (f.empty()) f.push_back("Arial");  // drawn with the program's fallback face
        return f;
    }();
    return faces;
}

SketchFontDialog::~SketchFontDialog() = default;

bool SketchFontDialog::Open(HWND owner, const std::string& face, int size,
                            std::function<void(bool, const std::string&, int)> done) {
    done_ = std::move(done);
    closing_ = false;
    face_ = face.empty() ? Faces().front() : face;
    // The clamp also keeps the size list's row in range: 20 becomes 14, which is row 6.
    size_ = std::clamp(size, kMinLabelFontSize, kMaxLabelFontSize);
    faces_ = Faces();
    // Makes sure OnInitDialog finds face_ in the list. The insertion changes this dialog's copy,
    // not the shared Faces().
    if (std::find(faces_.begin(), faces_.end(), face_) == faces_.end()) faces_.insert(faces_.begin(), face_);
    if (!CreateWithOwnerWaiting(owner)) return false;
    SetFocus(face_list_.GetFocusHwnd());
    return true;
}

std::u16string SketchFontDialog::Caption() const {
    return u"Шрифт";
}

SIZE SketchFontDialog::InitialSize() const {
    return SIZE{300, 150};
}

bool SketchFontDialog::OnInitDialog() {
    HWND h = GetHwnd();
    CreateDialogLabel(h, kFaceLabel, u"Шрифт:", RECT{10, 14, 70, 30});
    face_list_.Create(h, RECT{76, 11, 290, 32}, kFace, false);
    std::vector<std::u16string> faces;
    for (const auto& f : faces_) faces.push_back(unicore::from_utf8(f));
    face_list_.SetItems(faces);
    face_list_.SetCurSel(static_cast<int>(std::find(faces_.begin(), faces_.end(), face_) - faces_.begin()));
    CreateDialogLabel(h, kSizeLabel, u"Размер:", RECT{10, 42, 70, 58});
    size_list_.Create(h, RECT{76, 39, 136, 60}, kSize, false);
    std::vector<std::u16string> sizes;
    for (int s = kMinLabelFontSize; s <= kMaxLabelFontSize; ++s) sizes.push_back(decimal(s));
    size_list_.SetItems(sizes);
    // Row 0 is the smallest size, so 10 points is row 2; changed() adds the minimum back.
    size_list_.SetCurSel(size_ - kMinLabelFontSize);
    HWND sample = CreateFontSample(h, kSample, RECT{10, 70, 290, 108});
    SetFontSample(sample, face_, size_);
    // Connected only after both lists and the sample are set up, so filling them cannot run
    // changed() on a half-built dialog.
    face_list_.on_change = [this] { changed(); };
    size_list_.on_change = [this] { changed(); };
    // Posted, not sent, so the list's key handler returns before close() ends the dialog that
    // holds the list.
    auto keys = [h](UINT vk) {
        if (vk == VK_ESCAPE) PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
        if (vk == VK_RETURN) PostMessageW(h, WM_COMMAND, IDOK, 0);
        return vk == VK_ESCAPE || vk == VK_RETURN;
    };
    face_list_.on_key = keys;
    size_list_.on_key = keys;
    CreateDialogButton(h, kOk, u"ОК", RECT{124, 118, 204, 142}, true);
    CreateDialogButton(h, kCancel, u"Отмена", RECT{210, 118, 290, 142}, false);
    CenterOverOwner();
    return true;
}

void SketchFontDialog::changed() {
    int f = face_list_.GetCurSel(), s = size_list_.GetCurSel();
    // With no row selected the index is negative and the former value stays.
    if (f >= 0 && f < static_cast<int>(faces_.size())) face_ = faces_[static_cast<std::size_t>(f)];
    if (s >= 0) size_ = kMinLabelFontSize + s;
    SetFontSample(GetDlgItem(GetHwnd(), kSample), face_, size_);
}

// closing_ turns away a second call, so done runs at most once per Open. The callback and the
// results go into locals before EndDialog, so nothing after it reads a member that the callback
// might change.
void SketchFontDialog::close(bool accepted) {
    if (closing_) return;
    closing_ = true;
    auto done = std::move(done_);
    std::string face = face_;
    int size = size_;
    EndDialog(accepted ? IDOK : IDCANCEL);
    if (done) done(accepted, face, size);
}

void SketchFontDialog::OnCommand(int id) {
    switch (id) {
        // The button has its own id, while Enter in a list posts IDOK.
        case kOk:
        case IDOK:
            close(true);
            break;
        case kCancel:
        case IDCANCEL:
            close(false);
            break;
        default:
            break;
    }
}

}  // namespace sketch
