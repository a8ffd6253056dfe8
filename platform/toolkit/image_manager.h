// CXTPImageManager: the icons of a set of command bars, by icon id, each id
// with pictures of one or more sizes (16 and 32 pixels for the ribbon).
//
// Icons are kept as 32-bit bitmaps with premultiplied alpha and drawn with
// AlphaBlend; the disabled look is a grey copy at reduced opacity, made on
// first use.  Strips (one PNG holding icons side by side) are cut into icons
// whose ids are given by the caller.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"

class CXTPImageManagerIcon {
public:
    explicit CXTPImageManagerIcon(const imaging::picture& p);
    ~CXTPImageManagerIcon();
    CXTPImageManagerIcon(const CXTPImageManagerIcon&) = delete;
    CXTPImageManagerIcon& operator=(const CXTPImageManagerIcon&) = delete;

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    // Draws the icon with its top-left corner at (x, y), scaled to size x size
    // (0: its own size); disabled draws the grey look.
    void Draw(HDC dc, int x, int y, int size = 0, bool disabled = false) const;
    const imaging::picture& picture() const { return picture_; }

private:
    HBITMAP make_bitmap(bool grey) const;
    imaging::picture picture_;
    int width_ = 0, height_ = 0;
    mutable HBITMAP normal_ = nullptr, grey_ = nullptr;
};

class CXTPImageManager {
public:
    CXTPImageManager() = default;
    CXTPImageManager(const CXTPImageManager&) = delete;
    CXTPImageManager& operator=(const CXTPImageManager&) = delete;

    // Cuts a strip of square icons of height size into ids[0..count-1]; false
    // when the data does not decode, or is not `size` pixels high, or holds
    // fewer icons than ids.  An id of 0 skips its icon.
    bool SetIcons(const uint8_t* png, size_t bytes, const uint32_t* ids, size_t count);
    // The same from a compiled-in PNG resource by number.
    bool SetIcons(uint32_t png_resource, const uint32_t* ids, size_t count);
    // One picture for an id (replacing one of the same width).
    void SetIcon(uint32_t id, const imaging::picture& picture);
    // An icon set: every picture of the ids' compiled-in PNG resources.
    bool SetIconSet(uint32_t id, const std::vector<uint32_t>& png_resources);
    void RemoveIcon(uint32_t id);
    bool IsIconPresent(uint32_t id) const;
    // The picture of the id closest to `size` (the exact size first, then the
    // larger ones, then the smaller ones); null when the id has none.
    const CXTPImageManagerIcon* GetImage(uint32_t id, int size) const;
    // True when the id has a picture of exactly `size` pixels.
    bool HasSize(uint32_t id, int size) const;
    // Draws the id's icon scaled to size; false when it has none.
    bool DrawImage(HDC dc, uint32_t id, int x, int y, int size, bool disabled = false) const;
    size_t size() const { return icons_.size(); }

private:
    std::map<uint32_t, std::map<int, std::shared_ptr<CXTPImageManagerIcon>>> icons_;
};
