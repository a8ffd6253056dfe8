// norv-inspect html IN.html --width W --out OUT.png [--media print]
//   renders an HTML document through the program's HTML engine at a width
//   of W pixels into a picture as tall as the document.  Images named by
//   the document are the picture files lying in the folder of IN.html, by
//   file name (the image map of the program's documents); nothing else is
//   read.  The file is UTF-8, or UTF-16 with its byte-order mark.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/html/dom.h"
#include "platform/html/view.h"
#include "platform/image/picture.h"
#include "tools/inspect/inspect.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

constexpr const char* kHtmlUsage = "html IN.html --width W --out OUT.png [--media print]";

std::string read_file(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::string data;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof(buf));
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        if (data.size() > limit) throw std::runtime_error("the document is too large");
    }
    return data;
}

// The document as UTF-8: a UTF-16 byte-order mark (of either byte order)
// selects UTF-16.
std::string as_utf8(const std::string& bytes, bool& wide, std::u16string& text) {
    wide = false;
    if (unicore::from_utf16_with_mark(bytes, text)) {
        wide = true;
        return {};
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    return bytes;
}

// Pictures of one folder by file name, decoded on first use.
class folder_images : public html::image_source {
public:
    explicit folder_images(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::shared_ptr<const imaging::picture> find_image(const std::string& name) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(name);
        if (it != cache_.end()) return it->second;
        std::shared_ptr<const imaging::picture> found;
        // Plain file names only: nothing outside the folder is reached.
        if (!name.empty() && name.find('/') == std::string::npos &&
            name.find('\\') == std::string::npos && name != "." && name != "..") {
            std::filesystem::path p = folder_ / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec) &&
                std::filesystem::file_size(p, ec) <= (64u << 20)) {
                std::ifstream in(p, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
                auto pic = std::make_shared<imaging::picture>();
                if (imaging::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    *pic))
                    found = pic;
            }
        }
        cache_[name] = found;
        return found;
    }

private:
    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<const imaging::picture>> cache_;
};

int run_html(context& ctx) {
    std::string width_text, out, media = "screen";
    bool has_width = take_option(ctx, "--width", width_text);
    bool has_out = take_option(ctx, "--out", out);
    take_option(ctx, "--media", media);
    if (!has_width || !has_out) usage_error(std::string("usage: norv-inspect ") + kHtmlUsage);
    expect_args(ctx, 1, kHtmlUsage);
    if (media != "screen" && media != "print")
        usage_error("unknown media: " + media + " (screen or print)");
    int width = static_cast<int>(parse_int(width_text, 1, imaging::kMaxDimension));

    std::filesystem::path in = ctx.args.at(0);
    std::string bytes = read_file(in, html::kMaxSourceBytes + 4);
    html::register_standard_behaviors();
    html::view v(media);
    std::filesystem::path folder = in.parent_path().empty() ? "." : in.parent_path();
    v.set_image_source(std::make_shared<folder_images>(folder));
    bool wide = false;
    std::u16string text;
    std::string utf8 = as_utf8(bytes, wide, text);
    std::string error;
    bool ok = wide ? v.load(text, u"", &error) : v.load_utf8(utf8, &error);
    if (!ok) throw std::runtime_error(error.empty() ? "the document cannot be loaded" : error);
    v.set_view_size(width, 0);
    SIZE size = v.content_size();
    int height = std::clamp<int>(size.cy, 1, imaging::kMaxDimension);
    if (static_cast<int64_t>(width) * height > imaging::kMaxPixels)
        height = static_cast<int>(imaging::kMaxPixels / width);
    v.set_view_size(width, height);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    v.draw(dc, all);
    bool saved = gdi::save_png(dc, out);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (!saved) throw std::runtime_error("cannot write " + out);
    ctx.out << "size=" << width << "x" << height << "\n";
    // A document taller than a picture may be is drawn only down to the cut.
    if (size.cy > height)
        ctx.out << "cut: the document is " << size.cy << " pixels high, the picture shows its first "
                << height << "\n";
    return 0;
}

NORV_INSPECT_COMMAND("html", run_html, kHtmlUsage);

}  // namespace
}  // namespace norv_inspect
