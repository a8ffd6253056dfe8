/*
 * Fades grid rows by mixing a picture of the fade into pixels that are already painted. Start adds
 * one item per cell to fades_, with index_ mapping the cell to its position, and runs the timer; a
 * tick drops expired items and invalidates the grid. During the paint BeginPaint starts the
 * waiting items, and DrawCell then weights a row's picture by the time passed. Purge stops the
 * timer once no item is left. The host must outlive the object, which keeps a plain pointer to it.
 */
#include "directory/row_fade.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "ui/theme/norv_paint_manager.h"

namespace NorvDirectory {

namespace {

constexpr const char16_t* kClassName = u"Norv_DirectoryAnimation";

// The theme's values, for grids drawn without a theme.
constexpr COLORREF kUpdatedBackground = RGB(255, 210, 150);
constexpr COLORREF kActiveBorder = RGB(204, 204, 204);

void fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

}  // namespace

void DirectoryAnimation::FillUpdatedCellBackground(NorvPaintManager* theme, HDC dc,
                                                   const RECT& rect) {
    if (theme)
        theme->FillUpdateCell(dc, rect);
    else
        fill(dc, rect, kUpdatedBackground);
}

void DirectoryAnimation::DrawActiveCellBorder(NorvPaintManager* theme, HDC dc, const RECT& rect) {
    if (theme) {
        theme->DrawActiveCellBorder(dc, rect);
        return;
    }
    // Two lines one pixel high, just inside the row: a row from 10 to 50 gets 10 to 11 and 49 to
    // 50.
    fill(dc, RECT{rect.left, rect.top, rect.right, rect.top + 1}, kActiveBorder);
    fill(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, kActiveBorder);
}

COLORREF DirectoryAnimation::RowColor(int64_t index) {
    return NorvPaintManager::GetRowBackgroundColor(static_cast<int>(index % 2));
}

DirectoryAnimation::DirectoryAnimation(DirectoryAnimationHost* host) : host_(host) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DirectoryAnimation::WindowProc;
    wc.lpszClassName = kClassName;
    WNDCLASSEXW existing{};
    // The class stays registered after the first object, so later ones find it and only create a
    // window.
    if (!GetClassInfoExW(nullptr, kClassName, &existing)) RegisterClassExW(&wc);
    // A message-only window: it only ever gets the timer.
    hwnd_ =
        CreateWindowExW(0, kClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!hwnd_) throw std::runtime_error("Cannot create director animation window");
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

DirectoryAnimation::~DirectoryAnimation() {
    if (hwnd_ && IsWindow(hwnd_)) {
        if (timer_running_) KillTimer(hwnd_, kTimerId);
        // DestroyWindow still sends messages to WindowProc, which must no longer find this object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

LRESULT DirectoryAnimation::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_TIMER) {
        auto* self = reinterpret_cast<DirectoryAnimation*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            // Purge comes first, so that the repaint is asked for with the expired fades already
            // gone.
            self->Purge();
            self->Invalidate();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void DirectoryAnimation::Invalidate() {
    if (HWND grid = host_->GetVisibleWindow()) InvalidateRect(grid, nullptr, TRUE);
}

// The result points into fades_ and is good only until an item is added or removed.
const DirectoryAnimation::AnimationItem* DirectoryAnimation::find(
    NorvCore::IDirectoryViewCell* cell) const {
    auto it = index_.find(cell);
    return it == index_.end() ? nullptr : &fades_[it->second];
}

void DirectoryAnimation::reindex() {
    index_.clear();
    for (size_t i = 0; i < fades_.size(); ++i) index_[fades_[i].cell] = i;
}

bool DirectoryAnimation::HasFade(NorvCore::IDirectoryViewCell* cell) const {
    return find(cell) != nullptr;
}

// The weight belongs to the pixels already there: 0 shows only the fade's picture, 255 almost none
// of it. A slow fade after 400 ms gives 255 * 400 / 1000 = 102. An expired item not yet purged
// gives more than 255, which DrawCell leaves out.
int DirectoryAnimation::GetFadeAlpha(NorvCore::IDirectoryViewCell* cell) const {
    const AnimationItem* f = find(cell);
    if (!f) return -1;
    if (f->waiting) return 0;
    uint64_t now = GetTickCount64();
    // The absolute difference keeps a start later than now from wrapping to a huge unsigned value.
    uint64_t elapsed = now >= f->start ? now - f->start : f->start - now;
    // Too large for the int cast below; 256 is already past the range that is drawn.
    if (elapsed > 0x7FFFFFFF) return 256;
    return MulDiv(255, static_cast<int>(elapsed), static_cast<int>(f->duration));
}

void DirectoryAnimation::Start(NorvCore::IDirectoryViewCell* cell, bool slow, DrawRoutine draw,
                               int64_t row_index, bool waiting) {
    if (!cell) return;
    // Keeps to one item per cell. The Purge inside Remove may stop the timer, which the end of
    // this method starts again.
    Remove(cell);
    AnimationItem item;
    item.cell = cell;
    item.start = GetTickCount64();
    item.slow = slow;
    item.duration = slow ? kSlowDuration : kFastDuration;
    item.waiting = waiting;
    item.draw = std::move(draw);
    item.row_index = row_index;
    // Taken before the push_back, the size is the position the new item will get.
    index_[cell] = fades_.size();
    fades_.push_back(std::move(item));
    if (!timer_running_ && SetTimer(hwnd_, kTimerId, kTimerPeriod, nullptr)) timer_running_ = true;
}

void DirectoryAnimation::Remove(NorvCore::IDirectoryViewCell* cell) {
    auto it = index_.find(cell);
    if (it == index_.end()) return;
    // Expired whatever the clock says.
    fades_.erase(fades_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
    Purge();
}

void DirectoryAnimation::Reset() {
    if (fades_.empty() && !timer_running_) return;
    fades_.clear();
    index_.clear();
    Purge();
}

// A waiting fade's time runs from its first paint, so a delay before that paint does not shorten
// what is seen.
void DirectoryAnimation::BeginPaint() {
    uint64_t now = GetTickCount64();
    for (AnimationItem& f : fades_)
        if (f.waiting) {
            f.waiting = false;
            f.start = now;
        }
}

void DirectoryAnimation::Purge() {
    uint64_t now = GetTickCount64();
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(),
                                [now](const AnimationItem& f) {
                                    // A waiting item has not begun and cannot expire, so it also
                                    // keeps the timer running until a paint starts it.
                                    if (f.waiting) return false;
                                    uint64_t elapsed =
                                        now >= f.start ? now - f.start : f.start - now;
                                    return elapsed > f.duration;
                                }),
                 fades_.end());
    // The index holds one entry per item, so differing sizes show that items went and positions
    // shifted.
    if (fades_.size() != index_.size()) reindex();
    if (!fades_.empty()) return;
    if (timer_running_) {
        KillTimer(hwnd_, kTimerId);
        timer_running_ = false;
        Invalidate();
    }
}

void DirectoryAnimation::BlendBytes(uint8_t* dst, const uint8_t* src, size_t count, int a) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time in 16-bit lanes: a lane's two products sum to
    // at most 255 * 255, so the sum and its shift are exact.
    const __m128i wa = _mm_set1_epi16(static_cast<short>(a)),
                  wb = _mm_set1_epi16(static_cast<short>(255 - a)), zero = _mm_setzero_si128();
    // The loops share i, each taking what the one before left: 23 bytes go as 16, 4 and 3. All
    // must round alike, or a row would show seams.
    for (; i + 16 <= count; i += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), wa),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), wb)),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), wa),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), wb)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
#endif
    // Four bytes at a time as 16-bit lanes of one 64-bit word, likewise.
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    // Puts each byte into its own 16-bit lane: 0xAABBCCDD becomes 0x00AA00BB00CC00DD.
    auto spread = [](uint32_t v) {
        uint64_t x = v;
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
        return (x | (x << 8)) & kLanes;
    };
    const uint64_t la = static_cast<uint64_t>(a), lb = static_cast<uint64_t>(255 - a);
    for (; i + 4 <= count; i += 4) {
        uint32_t d, s;
        std::memcpy(&d, dst + i, 4);
        std::memcpy(&s, src + i, 4);
        // A lane's sum is at most 65025, so it does not carry into the next. The shift moves a
        // neighbour's low byte into each lane's upper half, and the mask clears it.
        uint64_t m = ((spread(d) * la + spread(s) * lb) >> 8) & kLanes;
        m = (m | (m >> 8)) & 0x0000FFFF0000FFFFull;
        const uint32_t out = static_cast<uint32_t>(m | (m >> 16));
        std::memcpy(dst + i, &out, 4);
    }
    // With dst 200, src 100 and a = 64: (12800 + 19100) / 256 = 124, rounded down.
    for (; i < count; ++i) dst[i] = static_cast<uint8_t>((dst[i] * a + src[i] * (255 - a)) / 256);
}

void DirectoryAnimation::DrawCell(NorvCore::IDirectoryViewCell* cell, uint32_t* pixels, int stride,
                                  const RECT& clip) {
    if (fades_.empty() || !cell || !pixels) return;
    const AnimationItem* f = find(cell);
    if (!f) return;
    int64_t top = 0;
    int height = 0;
    if (!host_->FindCellRow(cell, &top, &height)) return;
    const int64_t scroll = host_->GetScrollY();
    // A row wholly above or below the visible part needs no picture.
    if (top > scroll + host_->GetClientHeight() || top + height < scroll) return;
    const int a = GetFadeAlpha(cell);
    if (a < 0 || a > 255) return;
    // The row in client coordinates, and the band of it inside the clip.
    const int64_t row_top = top - scroll;
    // A row at client top -10, 40 high, in a clip from 0 to 100 gives a band from 0 to 30, and dy
    // below is -10.
    const int64_t band_top = std::max<int64_t>(row_top, clip.top);
    const int64_t band_bottom = std::min<int64_t>(row_top + height, clip.bottom);
    const int width = clip.right - clip.left;
    if (band_bottom <= band_top || width <= 0) return;
    const int band_h = static_cast<int>(band_bottom - band_top);
    // The fade's picture of the band: the zebra colour, then the routine
    // over the whole row rectangle (moved so that the band is at 0).
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height makes the bitmap's top row come first, in the same order as the paint
    // buffer.
    bi.bmiHeader.biHeight = -band_h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        if (bmp) DeleteObject(bmp);
        DeleteDC(mem);
        return;
    }
    HGDIOBJ old = SelectObject(mem, bmp);
    const int dy = static_cast<int>(row_top - band_top);
    RECT row{-clip.left, dy, host_->GetLaidOutWidth() - clip.left, dy + height};
    RECT all{0, 0, width, band_h};
    fill(mem, all, RowColor(f->row_index));
    // The routine gets the whole row, even the parts outside the bitmap, so edges land where they
    // belong. It must not add or remove fades, since f points into fades_.
    if (f->draw) f->draw(host_->GetTheme(), mem, row);
    // GDI may batch its drawing; the bits can be read only after the flush.
    GdiFlush();
    const auto* pic = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < band_h; ++y) {
        auto* dst = reinterpret_cast<uint8_t*>(
            pixels + static_cast<size_t>(band_top - clip.top + y) * static_cast<size_t>(stride));
        // At 32 bits a pixel the bitmap's rows have no padding, so a row is width * 4 bytes, while
        // the buffer steps by its own stride.
        const uint8_t* src = pic + static_cast<size_t>(y) * width * 4;
        BlendBytes(dst, src, static_cast<size_t>(width) * 4, a);
    }
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

}  // namespace NorvDirectory
