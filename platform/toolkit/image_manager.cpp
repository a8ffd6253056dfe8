/*
 * Holds square pictures by icon id and width, and paints the one that suits a wanted size. Strips
 * and PNG resources are decoded, checked and, where needed, cut, and they all end in SetIcon,
 * which wraps the picture in an icon object. A GDI bitmap is made at the first Draw of a look,
 * kept in the icon and deleted with it. Pointers from GetImage belong to the manager and last
 * until that picture is replaced, its id is removed or the manager goes.
 */
#include "platform/toolkit/image_manager.h"

#include <algorithm>

#include "resources/builtin_resources.h"

CXTPImageManagerIcon::CXTPImageManagerIcon(const imaging::picture& p)
    : picture_(p), width_(p.width), height_(p.height) {}

CXTPImageManagerIcon::~CXTPImageManagerIcon() {
    if (normal_) DeleteObject(normal_);
    if (grey_) DeleteObject(grey_);
}

// Returns a new bitmap that the caller owns; Draw stores it in normal_ or grey_, and the
// destructor deletes it there.
HBITMAP CXTPImageManagerIcon::make_bitmap(bool grey) const {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width_;
    bi.bmiHeader.biHeight = -height_;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) return bmp;
    auto* out = static_cast<uint32_t*>(bits);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint32_t p = picture_.at(x, y);
            uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (grey) {
                uint32_t l = (r * 30 + g * 59 + b * 11) / 100;
                // Lighter, as a disabled icon looks.
                r = g = b = (l + 2 * 200) / 3;
            }
            // Multiplied by alpha after the greying, so that the luminance is worked out from the
            // straight colours.
            r = r * a / 255;
            g = g * a / 255;
            b = b * a / 255;
            out[static_cast<size_t>(y) * width_ + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    GdiFlush();
    return bmp;
}

void CXTPImageManagerIcon::Draw(HDC dc, int x, int y, int size, bool disabled) const {
    // A reference, so that the bitmap made in this const method lands in the mutable member. When
    // creation gives null, the next draw tries again.
    HBITMAP& bmp = disabled ? grey_ : normal_;
    if (!bmp) bmp = make_bitmap(disabled);
    if (!bmp) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    int w = size > 0 ? size : width_, h = size > 0 ? size : height_;
    BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(disabled ? 150 : 255), AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, w, h, mem, 0, 0, width_, height_, bf);
    SelectObject(mem, old);
    DeleteDC(mem);
}

bool CXTPImageManager::SetIcons(const uint8_t* png, size_t bytes, const uint32_t* ids,
                                size_t count) {
    imaging::picture strip;
    if (!png || !imaging::decode(png, bytes, strip)) return false;
    int size = strip.height;
    // An 80 x 16 strip holds 80 / 16 = 5 icons; with more ids than that the whole strip is refused
    // before an icon is set.
    if (size <= 0 || static_cast<size_t>(strip.width / size) < count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!ids[i]) continue;
        imaging::picture icon;
        icon.width = icon.height = size;
        icon.has_alpha = strip.has_alpha;
        icon.pixels.resize(static_cast<size_t>(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                icon.pixels[static_cast<size_t>(y) * size + x] =
                    strip.at(static_cast<int>(i) * size + x, y);
        SetIcon(ids[i], icon);
    }
    return true;
}

bool CXTPImageManager::SetIcons(uint32_t png_resource, const uint32_t* ids, size_t count) {
    auto r = norv_resources::find("PNG", png_resource);
    return r && SetIcons(r.data, r.size, ids, count);
}

void CXTPImageManager::SetIcon(uint32_t id, const imaging::picture& picture) {
    if (picture.empty() || picture.width != picture.height) return;
    // Assigning over a picture of the same width destroys the old icon together with its cached
    // bitmaps.
    icons_[id][picture.width] = std::make_shared<CXTPImageManagerIcon>(picture);
}

bool CXTPImageManager::SetIconSet(uint32_t id, const std::vector<uint32_t>& png_resources) {
    bool any = false;
    for (uint32_t res : png_resources) {
        auto r = norv_resources::find("PNG", res);
        imaging::picture p;
        if (!r || !imaging::decode(r.data, r.size, p) || p.width != p.height) continue;
        SetIcon(id, p);
        any = true;
    }
    return any;
}

void CXTPImageManager::RemoveIcon(uint32_t id) {
    icons_.erase(id);
}

bool CXTPImageManager::IsIconPresent(uint32_t id) const {
    return icons_.count(id) != 0;
}

bool CXTPImageManager::HasSize(uint32_t id, int size) const {
    auto it = icons_.find(id);
    return it != icons_.end() && it->second.count(size) != 0;
}

const CXTPImageManagerIcon* CXTPImageManager::GetImage(uint32_t id, int size) const {
    auto it = icons_.find(id);
    if (it == icons_.end() || it->second.empty()) return nullptr;
    auto& sizes = it->second;
    // The first size not below the wanted one: with 16 and 32 stored, 24 gives 32, while 48 finds
    // none and falls back to the largest, 32.
    auto exact = sizes.lower_bound(size);
    if (exact != sizes.end()) return exact->second.get();
    return sizes.rbegin()->second.get();
}

bool CXTPImageManager::DrawImage(HDC dc, uint32_t id, int x, int y, int size, bool disabled) const {
    const CXTPImageManagerIcon* icon = GetImage(id, size);
    if (!icon) return false;
    icon->Draw(dc, x, y, size, disabled);
    return true;
}
