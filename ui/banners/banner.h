// The advertising banners of a city window: MainBanner below the directory
// pane (table "banner_main") and ToolbarBanner in the map window's lower
// right panel (table "banner_toolbar").  Each is a child window that shows
// the pictures of its table in turn on a timer, shows a hand cursor, goes to
// the next picture on a right click and, on a left click, has the directory
// show the organisation of the picture shown.
//
// A missing table, or one without rows, gives an empty banner window.  The
// first row is chosen uniformly from the program's private generator; the
// tool-bar banner starts after the row it showed last in the previous run
// ("LastTopBannerId" of the city's settings key, clamped to the table).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"
#include "ui/banners/banner_host.h"
#include "ui/banners/window_impl.h"

namespace NorvData {
class banner_table;
}

namespace NorvUI {

class Banner : public WindowImpl {
public:
    ~Banner() override;

    // The row shown (from 1; 0 before the first picture), the table's size
    // and the advertiser of the row shown (0 when none).
    uint32_t GetCurrentRow() const { return current_; }
    uint32_t GetCount() const { return count_; }
    uint32_t GetOrg() const { return org_; }
    // The picture shown; null when none.
    const imaging::picture* GetPicture() const { return picture_.get(); }
    // The picture's size (0 x 0 without one).
    SIZE GetPictureSize() const;
    // The next row (after the last, the first) and a fresh rotation period.
    void Next();
    // Paints the picture at (x, y) of dc in its own size.
    void DrawPicture(HDC dc, int x, int y) const;

    // Window classes of the two banners.
    static constexpr const char16_t* kClassName = u"Norv_Banner";

protected:
    struct Kind {
        UINT timer_id;
        uint32_t caption_id;      // the history caption of the search
        bool cursor_client_only;  // hand cursor only over the client area
        bool eats_right_button_up;
    };
    Banner(BannerHost* host, const Kind& kind);
    // Steps 1-5 of the construction; the table may be null (missing).
    void Construct(HWND parent, NorvData::banner_table* table, bool read_last_row);
    // The rotation period in ms; 0: no rotation.
    virtual UINT Period() const = 0;

    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

    BannerHost* host_;
    NorvData::banner_table* table_ = nullptr;
    std::u16string settings_section_;  // the city's key name (header name)

private:
    void on_paint();
    void on_click_up(POINT p);
    void free_bitmap();

    Kind kind_;
    std::shared_ptr<imaging::picture> picture_;
    HBITMAP bitmap_ = nullptr;  // the picture as a bitmap, made on first paint
    uint32_t current_ = 0;
    uint32_t org_ = 0;
    uint32_t count_ = 0;
    bool pressed_ = false;
    bool timer_set_ = false;
};

class MainBanner : public Banner {
public:
    static constexpr UINT kTimerId = 741;
    static constexpr UINT kPeriod = 4000;
    // Creates the window (a child of parent) and shows the first picture;
    // throws std::runtime_error "Can't create banner window".
    MainBanner(HWND parent, BannerHost* host);
    ~MainBanner() override;

protected:
    UINT Period() const override { return kPeriod; }
};

class ToolbarBanner : public Banner {
public:
    static constexpr UINT kTimerId = 742;
    ToolbarBanner(HWND parent, BannerHost* host);
    // Keeps the row shown in "LastTopBannerId" of the city's settings key.
    ~ToolbarBanner() override;

    // As a control of a map panel: the picture's size; placing it moves and
    // shows the window without activating it or changing the z-order.
    SIZE GetSize() const { return GetPictureSize(); }
    void SetPosition(int x, int y);

protected:
    UINT Period() const override { return period_; }

private:
    UINT period_ = 0;  // "abtct" of the options block
};

}  // namespace NorvUI
