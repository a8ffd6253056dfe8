// Fixtures of the HTML engine tests: a canvas to draw into, an image source
// of made-up pictures, and a host that records what a view tells it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/html/view.h"
#include "tests/support/pinned_font.h"
#include "util/utf8.h"

namespace html_test {

// Every picture of these tests is drawn with the bundled font.
inline const bool pinned = norv_test::pin_bundled_font();

class canvas {
public:
    canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : w_(w), h_(h) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(nullptr, w, h);
        old_ = SelectObject(dc_, bitmap_);
        clear(fill);
    }
    ~canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;
    void clear(COLORREF fill) {
        RECT all{0, 0, w_, h_};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc_, &all, b);
        DeleteObject(b);
    }
    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    imaging::picture picture() const { return gdi::picture_from_bitmap(bitmap_); }
    // Pixels in a rectangle that differ from the colour.
    int count_not(COLORREF c, RECT r) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (at(x, y) != c) ++n;
        return n;
    }
    int count(COLORREF c, RECT r) const {
        return (r.right - r.left) * (r.bottom - r.top) - count_not(c, r);
    }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// Draws a view of w x h into a fresh canvas.
inline std::unique_ptr<canvas> render(html::view& v, int w, int h) {
    auto c = std::make_unique<canvas>(w, h);
    v.set_view_size(w, h);
    v.draw(c->dc(), RECT{0, 0, w, h});
    return c;
}

inline std::shared_ptr<imaging::picture> solid(int w, int h, uint32_t argb) {
    auto p = std::make_shared<imaging::picture>();
    p->width = w;
    p->height = h;
    p->pixels.assign(static_cast<size_t>(w) * h, argb);
    p->has_alpha = (argb >> 24) != 0xFF;
    return p;
}

class images : public html::image_source {
public:
    std::shared_ptr<const imaging::picture> find_image(const std::string& name) const override {
        asked.push_back(name);
        auto it = pictures.find(name);
        return it == pictures.end() ? nullptr : it->second;
    }
    std::map<std::string, std::shared_ptr<imaging::picture>> pictures;
    mutable std::vector<std::string> asked;
};

class recording_host : public html::view_host {
public:
    void on_document_complete() override { events.push_back("complete"); }
    void on_refresh(const RECT&) override { ++refreshes; }
    void on_timer_request(unsigned id, unsigned period) override {
        events.push_back("timer " + std::to_string(id) + " " + std::to_string(period));
    }
    void on_cursor(int index) override { events.push_back("cursor " + std::to_string(index)); }
    void on_link(const html::element& e, const std::u16string& href) override {
        events.push_back("link " + unicore::to_utf8(href) + " <" + e.tag() + ">");
    }
    void on_button_click(const html::element& e) override {
        events.push_back("button " + unicore::to_utf8(e.attribute("id")));
    }
    void on_mouse_up(const html::element& e) override { events.push_back("up <" + e.tag() + ">"); }
    void on_notify(int code, intptr_t a, intptr_t b) override {
        events.push_back("notify " + std::to_string(code));
    }
    std::vector<std::string> events;
    int refreshes = 0;
};

// A click: down and up at one point.
inline void click(html::view& v, int x, int y) {
    v.on_mouse(html::mouse_event::move, x, y, 0, 0);
    v.on_mouse(html::mouse_event::down, x, y, html::kButtonLeft, 0);
    v.on_mouse(html::mouse_event::up, x, y, html::kButtonLeft, 0);
}

// The middle of an element's box in view coordinates.
inline POINT middle(html::view& v, const html::element& e) {
    RECT r = v.element_rect(e);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2 - v.scroll_y()};
}

}  // namespace html_test
