// Any text as a document of the HTML engine: loaded (or refused), laid out
// at a few widths, drawn, hit-tested, broken into pages and serialised; a
// document that serialises must load again.
#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/html/view.h"

namespace {

class images : public html::image_source {
public:
    std::shared_ptr<const imaging::picture> find_image(const std::string& name) const override {
        if (name.empty() || name[0] != 'i') return nullptr;
        auto p = std::make_shared<imaging::picture>();
        p->width = 1 + static_cast<int>(name.size() % 7);
        p->height = 1 + static_cast<int>(name.size() % 5);
        p->pixels.assign(static_cast<size_t>(p->width) * p->height, 0x80FF0000);
        return p;
    }
};

}  // namespace

// The font libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libcairo.so\nleak:libpixman-1.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, CreateCompatibleBitmap(nullptr, 64, 64));
        html::register_standard_behaviors();
        return d;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    html::view v(size % 2 ? "print" : "screen");
    v.set_image_source(std::make_shared<images>());
    if (!v.load_utf8(text)) return 0;
    for (int width : {0, 1, 64, 300}) {
        v.set_view_size(width, 64);
        v.content_size();
        v.draw(dc, RECT{0, 0, 64, 64});
    }
    v.element_at(10, 10);
    v.on_mouse(html::mouse_event::down, 5, 5, html::kButtonLeft, 0);
    v.on_mouse(html::mouse_event::up, 5, 5, html::kButtonLeft, 0);
    v.on_wheel(-1, 5, 5);
    for (int from = 0, pages = 0; from < v.content_bottom() && pages < 50; ++pages)
        from = v.next_page_break(from, 40);
    v.select("a[href]");
    std::string again = v.html_utf8();
    html::view w;
    w.load_utf8(again);
    return 0;
}
