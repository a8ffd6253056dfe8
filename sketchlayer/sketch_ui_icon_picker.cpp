/*
 * Supplies the icons a user can pick: the built-in ones are painted by code on first use, the
 * user's are read from a folder under limits on bytes, sides, count and total pixels. One index
 * ties the parts together, as the hot spot table, the drawing code and the front of the thumbnail
 * list share the same order, and user icons follow from kBuiltinIconCount on. LoadIcons has to run
 * before the picker's other calls, because it sets the folder and lays down that front part.
 * TakeSelection then publishes the chosen entry, and StoreIconInResources puts an icon's file
 * where the layers look for it.
 */
#include "sketchlayer/sketch_ui_icon_picker.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "sketchlayer/file_safety.h"

namespace sketch {

namespace {

// ---- the built-in icons, drawn on a 32 x 32 canvas (0xAARRGGBB)

constexpr int N = kBuiltinIconSize;

// A square picture of N rows of N pixels, stored row by row and fully transparent at first. Shapes
// are painted without blending, so a later one replaces what lies under it; outlines are made by a
// dark shape with a smaller coloured one on top.
struct canvas {
    imaging::picture p;
    canvas() {
        p.width = p.height = N;
        p.has_alpha = true;
        p.pixels.assign(N * N, 0);
    }
    void set(int x, int y, uint32_t c) {
        // Clips to the canvas, so shapes may run over the edge.
        if (x >= 0 && y >= 0 && x < N && y < N) p.pixels[y * N + x] = c;
    }
    // Pixels whose centres the shape holds.
    template <class Inside>
    void fill(uint32_t c, Inside inside) {
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                if (inside(x + 0.5, y + 0.5)) set(x, y, c);
    }
    // Left and top belong to the shape, right and bottom do not: rect(4, 1, 28, 23) paints columns
    // 4 to 27 and rows 1 to 22, and rectangles sharing an edge do not overlap.
    void rect(double l, double t, double r, double b, uint32_t c) {
        fill(c, [&](double x, double y) { return x >= l && x < r && y >= t && y < b; });
    }
    void circle(double cx, double cy, double radius, uint32_t c) {
        fill(c, [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; });
    }
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, uint32_t c) {
        auto side = [](double px, double py, double qx, double qy, double x, double y) {
            // The sign tells on which side of the edge from p to q the point lies; 0 is on the
            // edge.
            return (qx - px) * (y - py) - (qy - py) * (x - px);
        };
        fill(c, [&](double x, double y) {
            double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y), d3 = side(cx, cy, ax, ay, x, y);
            bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
            // Inside means that no two edges disagree, so the corners may be given in either
            // turning direction, and points on an edge count as inside.
            return !(neg && pos);
        });
    }
    // A line of the width between two points.
    void line(double ax, double ay, double bx, double by, double width, uint32_t c) {
        double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        fill(c, [&](double x, double y) {
            // The nearest point of the segment, as a fraction of its length. Clamping keeps it
            // between the ends, which makes them round, and a line of no length becomes a dot.
            double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
            double qx = ax + t * dx - x, qy = ay + t * dy - y;
            return qx * qx + qy * qy <= width * width / 4;
        });
    }
    // A digit of a 3 x 5 font, each dot 2 x 2 pixels, top-left at (x, y).
    void digit(int d, int x, int y, uint32_t c) {
        static const char* font[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                       "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                       "111101111101111", "111101111001111"};
        // Each string holds five rows of three dots: the 1 reads 010, 110, 010, 010, 111. A digit
        // covers 6 x 10 pixels, and d has to be 0 to 9.
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (font[d][row * 3 + col] == '1') rect(x + col * 2, y + row * 2, x + col * 2 + 2, y + row * 2 + 2, c);
    }
};

constexpr uint32_t kDark = 0xFF202020, kWhiteInk = 0xFFFFFFFF;

// The index ranges follow the order in which BuiltinIcons lists its entries, so an icon inserted
// there moves every range after it. Only the arrows take their shape from the icon's hot spot; the
// other drawings have it built into their coordinates.
imaging::picture draw_builtin(int index, const BuiltinIcon& icon) {
    canvas c;
    static const uint32_t flags[9] = {0xFFE02020, 0xFF2060E0, 0xFF20A040, 0xFFF0C000, 0xFFF07000,
                                      0xFF9030C0, 0xFF20B0C0, 0xFFE050A0, 0xFF606060};
    static const uint32_t bubbles[3] = {0xFFD02828, 0xFF2858D0, 0xFF28A048};
    if (index == 0) {  // a pin whose needle ends at the bottom-left corner
        c.line(0.5, 31.5, 15, 17, 2.5, kDark);
        c.circle(20, 11, 9, kDark);
        c.circle(20, 11, 7.5, 0xFFE02020);
        c.circle(17.5, 8.5, 2.5, 0xFFFF9090);
    } else if (index == 1) {  // a note with its tail at the bottom centre
        c.triangle(11, 20, 21, 20, 16, 32, kDark);
        c.rect(4, 1, 28, 23, kDark);
        c.rect(5, 2, 27, 22, 0xFFFFE060);
        for (int y : {7, 11, 15}) c.rect(8, y, 24, y + 1, 0xFF806020);
    } else if (index <= 10) {  // flags on a pole at the left
        c.rect(0, 1, 3, 32, kDark);
        c.rect(3, 2, 29, 18, kDark);
        c.rect(4, 3, 28, 17, flags[index - 2]);
    } else if (index <= 40) {  // numbered bubbles pointing down
        // Three colours per number: index 24 gives k = 13, so number 5 in colour 1.
        int k = index - 11, number = k / 3 + 1, colour = k % 3;
        c.triangle(11, 20, 21, 20, 16, 32, bubbles[colour]);
        c.circle(16, 12, 12, kDark);
        c.circle(16, 12, 11, bubbles[colour]);
        if (number < 10) {
            c.digit(number, 13, 7, kWhiteInk);
        } else {
            // Ten is two digits, at columns 9 to 14 and 17 to 22, which centres the pair on 16 as
            // a single digit at 13 is.
            c.digit(1, 9, 7, kWhiteInk);
            c.digit(0, 17, 7, kWhiteInk);
        }
    } else if (index <= 48) {  // arrows whose tips are their hot spots
        // Maps the hot spot to a pixel centre: 0 gives 0.5, 1 gives 31.5 and 0.5 gives 16. An
        // arrow's hot spot must not be the middle, as len would be 0 and is divided by below.
        double tx = icon.hot_x * (N - 1) + 0.5, ty = icon.hot_y * (N - 1) + 0.5;
        double dx = tx - 16, dy = ty - 16, len = std::hypot(dx, dy);
        double ux = dx / len, uy = dy / len;
        double bx = tx - ux * 11, by = ty - uy * 11;  // the head's base
        c.line(16 - ux * 13, 16 - uy * 13, bx, by, 5, kDark);
        // The head's corners lie 8 pixels to either side of its base, at right angles to the
        // direction. For the hot spot (1, 0.5) the tip is (31.5, 16), the base (20.5, 16) and the
        // corners are at y 24 and 8.
        c.triangle(tx, ty, bx - uy * 8, by + ux * 8, bx + uy * 8, by - ux * 8, kDark);
        c.line(16 - ux * 12, 16 - uy * 12, bx, by, 3, 0xFF2080E0);
    } else if (index <= 50) {  // a folder; the group's with a refresh mark
        c.rect(2, 6, 14, 10, kDark);
        c.rect(2, 9, 30, 27, kDark);
        c.rect(3, 10, 29, 26, 0xFFF0C040);
        if (index == 50) {
            c.circle(22, 20, 7, 0xFF209040);
            // Painting the folder's colour over the middle leaves a ring.
            c.circle(22, 20, 4, 0xFFF0C040);
            c.triangle(22, 10, 27, 13, 22, 16, 0xFF209040);
        }
    } else if (index == 51) {  // a line
        c.line(3, 26, 12, 10, 3, 0xFF2040C0);
        c.line(12, 10, 20, 20, 3, 0xFF2040C0);
        c.line(20, 20, 29, 5, 3, 0xFF2040C0);
    } else {  // a polygon
        c.triangle(4, 26, 16, 4, 28, 26, 0xFF40A0E0);
        c.line(4, 26, 16, 4, 2, kDark);
        c.line(16, 4, 28, 26, 2, kDark);
        c.line(28, 26, 4, 26, 2, kDark);
    }
    return c.p;
}

// The folder must already end in a separator, since the name is simply appended. A symbolic link
// is judged as itself, not by what it points to, and is therefore left out.
bool plain_file(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '.') return false;  // hidden entries, "." and ".."
    struct stat st {};
    return lstat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string with_separator(std::string folder) {
    // An empty folder stays empty, which the callers take as having none; adding the separator
    // would turn it into the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// Built on the first call and kept for the whole run. Hot spots are fractions of the width and
// height from the top-left corner, so (0, 1) is the bottom-left. An entry's position is its
// identity for the drawing code and for the thumbnails.
const std::vector<BuiltinIcon>& BuiltinIcons() {
    static const std::vector<BuiltinIcon> icons = [] {
        std::vector<BuiltinIcon> v;
        v.push_back({"defpin.png", 0, 1});
        v.push_back({"defnote.png", 0.5, 1});
        for (int i = 1; i <= 9; ++i) v.push_back({"defflag" + std::to_string(i) + ".png", 0, 1});
        for (int n = 1; n <= 10; ++n)
            for (int c = 1; c <= 3; ++c) {
                char name[32];
                // The name has the colour first though the list runs by number: number 5 in colour
                // 2 is defnum205.png.
                std::snprintf(name, sizeof name, "defnum%d%02d.png", c, n);
                v.push_back({name, 0.5, 1});
            }
        // Up, right, down, left, then the corners clockwise from the top right.
        const double arrows[8][2] = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
        for (int i = 0; i < 8; ++i)
            v.push_back({"defarrow" + std::to_string(i + 1) + ".png", arrows[i][0], arrows[i][1]});
        for (const char* n : {"deffolder.png", "defgroup.png", "defline.png", "defpoly.png"}) v.push_back({n, 0.5, 0.5});
        return v;
    }();
    return icons;
}

// All pictures are drawn on the first call and live as long as the program, so the reference may
// be kept. An index out of range gives an empty picture.
const imaging::picture& BuiltinIconPicture(int index) {
    static const std::vector<imaging::picture> pictures = [] {
        std::vector<imaging::picture> v;
        const auto& icons = BuiltinIcons();
        for (int i = 0; i < kBuiltinIconCount; ++i) v.push_back(draw_builtin(i, icons[i]));
        return v;
    }();
    static const imaging::picture none;
    return index >= 0 && index < kBuiltinIconCount ? pictures[index] : none;
}

namespace {

// The bytes go through uint8_t because char may be signed and would spread its sign into the upper
// bits. None of these readers checks the length; the caller must.
std::uint32_t be16(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint8_t(b[at + 1]);
}
std::uint32_t le16(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at + 1])) << 8) | std::uint8_t(b[at]);
}
std::uint32_t be32(const std::string& b, std::size_t at) {
    return (be16(b, at) << 16) | be16(b, at + 2);
}
std::uint32_t le32(const std::string& b, std::size_t at) {
    return (le16(b, at + 2) << 16) | le16(b, at);
}

// The picture's size as the file's header gives it, without decoding; false
// when the header does not tell (the decoder then judges the file).
bool header_size(const std::string& b, std::int64_t& w, std::int64_t& h) {
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0) {
        w = be32(b, 16);
        h = be32(b, 20);
        return true;
    }
    if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) {
        w = le16(b, 6);
        h = le16(b, 8);
        return true;
    }
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        if (le32(b, 14) == 12) {  // the old core header: 16-bit sizes
            w = le16(b, 18);
            h = le16(b, 20);
        } else {
            // These sizes are signed. They are held in 64 bits, so that even the smallest 32-bit
            // height can be negated without overflow.
            w = std::int32_t(le32(b, 18));
            h = std::int32_t(le32(b, 22));
            if (h < 0) h = -h;  // rows stored top-down
        }
        return true;
    }
    if (b.size() >= 4 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8) {
        // The first frame header among the markers.
        std::size_t at = 2;
        // Each pass needs a marker and its length, four bytes. Every branch moves on or returns,
        // so the walk ends at the latest with the data.
        while (at + 4 <= b.size()) {
            if (std::uint8_t(b[at]) != 0xFF) return false;
            const std::uint8_t m = std::uint8_t(b[at + 1]);
            if (m == 0xFF) {
                ++at;  // fill byte
                continue;
            }
            // These markers stand alone, with no length after them.
            if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
                at += 2;
                continue;
            }
            const std::size_t length = be16(b, at + 2);
            // The length counts its own two bytes, so a smaller value cannot be right.
            if (length < 2) return false;
            // The three codes left out lie in the same range but are not frame headers; C4, for
            // one, carries Huffman tables.
            const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            if (frame) {
                if (at + 9 > b.size()) return false;
                // After the marker, the length and one byte of precision comes the height, then
                // the width.
                h = be16(b, at + 5);
                w = be16(b, at + 7);
                return true;
            }
            // A segment of length 16 at offset 2 puts the next marker at 20.
            at += 2 + length;
        }
    }
    return false;
}

}  // namespace

// Checks go from cheap to costly: the file's size while reading, the sides from the header, then
// the decoding. out is assigned only on success, so a failed load leaves the caller's picture
// alone.
bool LoadIconFile(const std::string& path, imaging::picture& out, std::string& error) {
    std::string bytes, why;
    if (!read_regular_file(path, kMaxIconFileBytes, bytes, why)) {
        error = why;
        return false;
    }
    std::int64_t w = 0, h = 0;
    // Done before decoding, because a small file can declare a huge picture that would take much
    // memory to unpack.
    if (header_size(bytes, w, h) && (w > kMaxIconSide || h > kMaxIconSide)) {
        error = path + ": the picture is too large for an icon";
        return false;
    }
    imaging::picture p;
    if (!imaging::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p,
                         imaging::image_format::unknown, &error) ||
        p.empty()) {
        if (error.empty()) error = "not a picture";
        return false;
    }
    // Asked again of the decoded picture, as the header may not have told its size.
    if (p.width > kMaxIconSide || p.height > kMaxIconSide) {
        error = path + ": the picture is too large for an icon";
        return false;
    }
    out = std::move(p);
    return true;
}

void IconPicker::LoadIcons(const std::string& folder) {
    folder_ = with_separator(folder);
    thumbnails_.clear();
    // The built-in icons go in first, so that a thumbnail's index below kBuiltinIconCount is also
    // its index in BuiltinIcons.
    for (int i = 0; i < kBuiltinIconCount; ++i) thumbnails_.push_back({BuiltinIconPicture(i), BuiltinIcons()[i].tag});
    std::vector<std::string> names;
    if (DIR* d = folder_.empty() ? nullptr : opendir(folder_.c_str())) {
        // A folder of an unusual number of entries is read up to a bound.
        std::size_t entries = 0;
        while (dirent* e = readdir(d)) {
            // Counts every entry, hidden and unusable ones too, so the bound also limits the calls
            // to plain_file.
            if (++entries > kMaxFolderEntries) break;
            if (plain_file(folder_, e->d_name)) names.emplace_back(e->d_name);
        }
        closedir(d);
    }
    // Directory order is not defined. Sorting gives the same list each time and also settles which
    // icons get in when a limit is reached.
    std::sort(names.begin(), names.end());
    std::size_t pixels = 0, listed = 0;
    for (const std::string& name : names) {
        if (listed >= kMaxUserIcons) break;
        Thumbnail t;
        std::string error;
        if (!LoadIconFile(folder_ + name, t.picture, error)) continue;  // damaged: skipped
        const std::size_t size = std::size_t(t.picture.width) * std::size_t(t.picture.height);
        // Passing over instead of stopping: with 5000 pixels left, a 100 x 100 icon is skipped and
        // a 64 x 64 one after it, 4096 pixels, is taken.
        if (pixels + size > kUserIconPixelBudget) continue;  // others may still fit
        pixels += size;
        ++listed;
        t.filename = name;
        thumbnails_.push_back(std::move(t));
    }
    selected = 0;
}

bool IconPicker::AddUserIcon(const std::string& path, std::string& error) {
    if (folder_.empty()) {
        // Without its folder the copy would land wherever the program runs.
        error = "no icon folder";
        return false;
    }
    Thumbnail t;
    // Loading comes before any copying, so a file that is not a usable picture does not reach the
    // folder.
    if (!LoadIconFile(path, t.picture, error)) return false;
    t.filename = last_component(path);
    if (t.filename.empty() || t.filename == "." || t.filename == "..") {
        error = "no file name";
        return false;
    }
    std::string target = folder_ + t.filename;
    // The same file (by its identity, whatever the path's spelling) is in the
    // folder already: nothing is copied.
    struct stat a {}, b {};
    // A target that does not exist yet makes its stat fail, which counts as a different file.
    bool same = stat(path.c_str(), &a) == 0 && stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                a.st_ino == b.st_ino;
    if (!same) {
        if (!ensure_directory(folder_) || !copy_file_replacing(path, target, kMaxIconFileBytes, error)) {
            if (error.empty()) error = "the icon folder cannot be written";
            return false;
        }
    }
    // The search starts behind the built-in icons, so a user's file that shares a built-in tag
    // does not take that entry's place.
    auto it = std::find_if(thumbnails_.begin() + kBuiltinIconCount, thumbnails_.end(),
                           [&](const Thumbnail& x) { return x.filename == t.filename; });
    if (it != thumbnails_.end()) {
        *it = std::move(t);
        // The copy has replaced the file of that name, so its entry is replaced too and not listed
        // twice. A new name goes to the end and takes its sorted place at the next LoadIcons.
        selected = static_cast<int>(it - thumbnails_.begin());
    } else {
        thumbnails_.push_back(std::move(t));
        selected = static_cast<int>(thumbnails_.size()) - 1;
    }
    return true;
}

// Makes sure the resource folder holds the named icon. A built-in tag is tried first and wins over
// a user's file of the same name; then comes the icon folder, and last a file already at the
// target. On failure why says what was wrong.
bool StoreIconInResources(const std::string& file, const std::string& icon_folder,
                          const std::string& resource_folder, std::string& why) {
    why.clear();
    // A name that is empty or has path parts, such as pics/a.png, is not one of the picker's;
    // nothing is copied and the call succeeds.
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
        file.find('\\') != std::string::npos || file.find(':') != std::string::npos)
        return true;
    if (resource_folder.empty()) {
        why = "no resource folder";
        return false;
    }
    auto in = [](std::string folder, const std::string& name) {
        if (!folder.empty() && folder.back() != '/') folder += '/';
        return folder + name;
    };
    const std::string target = in(resource_folder, file);
    std::string bytes;
    const auto& builtins = BuiltinIcons();
    for (std::size_t i = 0; i < builtins.size(); ++i) {
        if (builtins[i].tag != file) continue;
        std::vector<uint8_t> png = imaging::encode_png(BuiltinIconPicture(static_cast<int>(i)));
        bytes.assign(png.begin(), png.end());
        break;
    }
    // Still empty when no built-in tag matched, so the icon folder is asked.
    if (bytes.empty()) {
        const std::string source = icon_folder.empty() ? std::string() : in(icon_folder, file);
        if (source.empty() || !file_exists(source)) {
            // Not an icon of the picker: one the layers brought with them is
            // already where it belongs.
            if (file_exists(target)) return true;
            why = file + ": no such icon";
            return false;
        }
        // The same file by its identity, whatever the paths' spelling.
        struct stat a {}, b {};
        if (stat(source.c_str(), &a) == 0 && stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
            return true;
        if (!read_regular_file(source, kMaxIconFileBytes, bytes, why)) return false;
    }
    std::string there;
    std::string ignored;
    // Equal contents are not written again. A failed read of the target only leads to the write
    // below, so its message is kept out of why.
    if (file_exists(target) && read_regular_file(target, kMaxIconFileBytes, there, ignored) && there == bytes)
        return true;
    if (!ensure_directories(resource_folder) || !write_file_replacing(target, bytes, why)) {
        if (why.empty()) why = resource_folder + ": the folder cannot be written";
        return false;
    }
    return true;
}

bool IconPicker::CanDelete() const {
    return selected >= kBuiltinIconCount && selected < static_cast<int>(thumbnails_.size());
}

void IconPicker::DeleteSelected() {
    if (!CanDelete()) return;
    unlink((folder_ + thumbnails_[selected].filename).c_str());  // a file already gone is passed over
    thumbnails_.erase(thumbnails_.begin() + selected);
    // Deleting the last entry moves the selection back by one: with a single user icon at 53, it
    // falls to the built-in icon at 52.
    if (selected >= static_cast<int>(thumbnails_.size())) selected = static_cast<int>(thumbnails_.size()) - 1;
    // The pointer leads into the thumbnail list, whose entries the erase has just moved.
    chosen_picture = nullptr;
}

bool IconPicker::TakeSelection() {
    if (selected < 0 || selected >= static_cast<int>(thumbnails_.size())) return false;
    const Thumbnail& t = thumbnails_[selected];
    // Points into the thumbnail list without copying, so it holds only until the list changes.
    chosen_picture = &t.picture;
    chosen_filename = t.filename;
    if (selected < kBuiltinIconCount) {
        chosen_hot_x = BuiltinIcons()[selected].hot_x;
        chosen_hot_y = BuiltinIcons()[selected].hot_y;
    } else {
        // User icons come with no hot spot of their own and are anchored at their middle.
        chosen_hot_x = chosen_hot_y = 0.5;
    }
    return true;
}

// The side that exceeds the area by the larger ratio decides the scale, and a picture that fits is
// not enlarged. 128 x 64 in a 64 x 64 area has ratios 2 and 1, becomes 64 x 32 and starts 16 below
// the top. An empty area or picture gives an empty rectangle.
RECT FitPicture(int width, int height, const RECT& area) {
    int w = area.right - area.left, h = area.bottom - area.top;
    if (w < 1 || h < 1 || width <= 0 || height <= 0) return RECT{0, 0, 0, 0};
    double rw = double(width) / w, rh = double(height) / h;
    int tw = width, th = height;
    if (rw > 1 || rh > 1) {
        if (rw <= rh) {
            tw = static_cast<int>(width / rh);
            th = h;
        } else {
            tw = w;
            th = static_cast<int>(height / rw);
        }
    }
    int left = area.left + (w - tw) / 2, top = area.top + (h - th) / 2;
    return RECT{left, top, left + tw, top + th};
}

int ColumnsForWidth(int width, int thumbnail_size, int columns) {
    if (thumbnail_size <= 0 || columns < 1) return columns;
    int fit = width / thumbnail_size;
    // A width of 400 with cells of 64 gives 6. A width below one cell keeps the old count instead
    // of returning 0.
    return fit >= 1 ? fit : columns;
}

}  // namespace sketch
