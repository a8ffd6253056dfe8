// DirectoryAnimation: the fading of the result grid's rows.  A new result
// list or a changed card flashes its rows in the updated-cell colour, which
// fades back to the row's zebra background within a second; the row the
// mouse left fades its active-cell border out within 50 ms.  The fades are
// driven by one 50 ms timer of a hidden window and blended into the grid's
// paint buffer while the grid paints.  Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "api/directory_view.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

class NorvPaintManager;

namespace NorvDirectory {

// What the animation reads of its grid.
class DirectoryAnimationHost {
public:
    virtual ~DirectoryAnimationHost() = default;
    // The row of a cell: its top (content coordinates) and height; false
    // when the cell is no row of the grid.
    virtual bool FindCellRow(NorvCore::IDirectoryViewCell* cell, int64_t* top, int* height) = 0;
    virtual int64_t GetScrollY() const = 0;
    virtual int GetClientHeight() const = 0;
    virtual int GetLaidOutWidth() const = 0;
    // The grid's window while it exists and is visible, else null.
    virtual HWND GetVisibleWindow() const = 0;
    // The theme (null: the theme's default colours).
    virtual NorvPaintManager* GetTheme() const = 0;
};

class DirectoryAnimation {
public:
    static constexpr UINT_PTR kTimerId = 2875;
    static constexpr UINT kTimerPeriod = 50;
    static constexpr DWORD kSlowDuration = 1000, kFastDuration = 50;

    // What a fade paints over a row rectangle.
    using DrawRoutine = std::function<void(NorvPaintManager*, HDC, const RECT&)>;
    // The flash (DirUpdateCellBackground) and the hover border
    // (DirActiveCellBorder along the top and bottom edges).
    static void FillUpdatedCellBackground(NorvPaintManager* theme, HDC dc, const RECT& rect);
    static void DrawActiveCellBorder(NorvPaintManager* theme, HDC dc, const RECT& rect);
    // The zebra colour of a row index.
    static COLORREF RowColor(int64_t index);

    // Throws std::runtime_error "Cannot create director animation window"
    // when its window cannot be made.
    explicit DirectoryAnimation(DirectoryAnimationHost* host);
    ~DirectoryAnimation();
    DirectoryAnimation(const DirectoryAnimation&) = delete;
    DirectoryAnimation& operator=(const DirectoryAnimation&) = delete;

    // Replaces the cell's fade by a new one starting now (a waiting one
    // starts at the next paint) and runs the timer.
    void Start(NorvCore::IDirectoryViewCell* cell, bool slow, DrawRoutine draw, int64_t row_index,
               bool waiting);
    void Remove(NorvCore::IDirectoryViewCell* cell);
    void Reset();
    // Every waiting fade starts now.
    void BeginPaint();
    // Blends the cell's fade into the paint buffer: pixels (32 bits, top row
    // first, `stride` pixels a row) cover `clip`, a rectangle of the grid's
    // client area; row tops are turned into client coordinates with the
    // scroll offset.
    void DrawCell(NorvCore::IDirectoryViewCell* cell, uint32_t* pixels, int stride,
                  const RECT& clip);
    // One row of a fade's blend: every byte of dst becomes
    // (dst * a + src * (255 - a)) / 256, for a weight a of 0 to 255.
    static void BlendBytes(uint8_t* dst, const uint8_t* src, size_t count, int a);
    // Drops expired fades; with none left the timer stops and the grid is
    // painted once more without fades.
    void Purge();

    bool IsTimerRunning() const { return timer_running_; }
    size_t GetFadeCount() const { return fades_.size(); }
    bool HasFade(NorvCore::IDirectoryViewCell* cell) const;
    // The blend weight of the cell's fade now (255 x elapsed / duration),
    // -1 without a fade.
    int GetFadeAlpha(NorvCore::IDirectoryViewCell* cell) const;
    HWND GetWindow() const { return hwnd_; }

private:
    struct AnimationItem {
        NorvCore::IDirectoryViewCell* cell = nullptr;  // identity only
        uint64_t start = 0;
        DWORD duration = 0;
        bool waiting = false;
        DrawRoutine draw;
        bool slow = false;
        int64_t row_index = 0;
    };
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    void Invalidate();
    const AnimationItem* find(NorvCore::IDirectoryViewCell* cell) const;
    void reindex();

    DirectoryAnimationHost* host_;
    HWND hwnd_ = nullptr;
    std::vector<AnimationItem> fades_;
    std::unordered_map<NorvCore::IDirectoryViewCell*, size_t> index_;
    bool timer_running_ = false;
};

}  // namespace NorvDirectory
