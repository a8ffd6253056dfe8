// The layout engine's document container: everything litehtml asks of its
// host, answered through the drawing layer.  Fonts are LOGFONTs (face names
// through the drawing layer's substitution rules, heights in pixels as
// negative em heights), text goes through TextOutW, backgrounds and borders
// through brushes, images only from the view's image source (by name; no
// file or network is ever touched), clipping through the DC's clip region.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <litehtml.h>

#include "platform/gdi/gdi.h"
#include "platform/html/picture_draw.h"
#include "platform/image/picture.h"

namespace html {

class image_source;

class gdi_container final : public litehtml::document_container {
public:
    gdi_container();
    ~gdi_container();
    gdi_container(const gdi_container&) = delete;
    gdi_container& operator=(const gdi_container&) = delete;

    void set_images(std::shared_ptr<const image_source> images);
    void set_print_media(bool print) { print_ = print; }
    void set_viewport(int width, int height) {
        view_w_ = width;
        view_h_ = height;
    }
    // The DC that set_clip and del_clip act on while a document draws;
    // end_draw undoes clips the engine left set.
    void begin_draw(HDC dc);
    void end_draw();
    // Called with the CSS cursor name whenever the engine sets one.
    std::function<void(const std::string&)> on_cursor;

    // A picture of the image source by name (null when it has none).
    std::shared_ptr<const imaging::picture> find_picture(const std::string& name) const;

    // ---- litehtml::document_container ----
    litehtml::uint_ptr create_font(const char* face, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const char* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const char* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const char* src, const char* baseurl, bool redraw_on_ready) override;
    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& draw_pos, bool root) override;
    void set_caption(const char* caption) override;
    void set_base_url(const char* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc,
              const litehtml::element::ptr& el) override;
    void on_anchor_click(const char* url, const litehtml::element::ptr& el) override;
    void set_cursor(const char* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius,
                  bool valid_x, bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(
        const char* tag_name, const litehtml::string_map& attributes,
        const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

    // The marker the view writes into an element's background image name
    // for the nine-slice and stretched backgrounds of the dialect
    // (css_dialect.h): "\x01" mode ',' top ',' right ',' bottom ',' left
    // "\x01" name, mode 'E' (expand) or 'S' (stretch).
    static std::string background_marker(char mode, const int insets[4], const std::string& name);

private:
    struct font;
    std::shared_ptr<const image_source> images_;
    picture_cache pictures_;
    HDC measure_dc_ = nullptr;
    HGDIOBJ measure_old_font_ = nullptr;
    bool print_ = false;
    int view_w_ = 0, view_h_ = 0;
    HDC draw_dc_ = nullptr;
    int clip_depth_ = 0;  // SaveDC levels of pending set_clip calls
};

}  // namespace html
