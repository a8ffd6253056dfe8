/*
 * Turns encoded bytes, files and GDI bitmaps into decoded pictures, and draws small BMP files
 * through a memory DC. VLRaster decodes in its constructor and makes a PNG only when its buffer is
 * first asked for and no encoded bytes were kept. CVLImage works in two layers: loading sets data_
 * and size_, then Realize decodes them into a bitmap selected in dc_, and Clear takes both down
 * again. Its drawing calls realise on demand and put back the state they found. VLRaster reports
 * failure by exception, CVLImage by false or null.
 */
#include "map/style/raster.h"

#include <cstdio>
#include <cstring>

#include "platform/gdi/picture_bitmap.h"
#include "util/exception.h"

// ---- VLRaster -------------------------------------------------------------

VLRaster::VLRaster(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw unicore::exception("can't open file");
    std::vector<uint8_t> bytes;
    // Failures are gathered in read_ok instead of thrown at once, so the file is closed before any
    // of them is reported. An empty file counts as a bad format, not as a failed read.
    bool read_ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = read_ok ? std::ftell(f) : -1;
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) read_ok = false;
    if (read_ok && size > 0) {
        bytes.resize(static_cast<size_t>(size));
        read_ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (read_ok && size == 0) throw unicore::exception("invalid image format");
    if (!read_ok) throw unicore::exception("can't load file");
    auto image = std::make_shared<VLImage>();
    // Decoding has to come before the move into buffer_, which empties bytes.
    if (!imaging::decode(bytes.data(), bytes.size(), *image))
        throw unicore::exception("invalid image format");
    image_ = std::move(image);
    buffer_ = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

VLRaster::VLRaster(HBITMAP bitmap) {
    if (!bitmap || !gdi::bitmap_object::is_live(bitmap))
        throw unicore::exception("invalid bitmap handle");
    image_ = std::make_shared<VLImage>(gdi::picture_from_bitmap(bitmap));
}

VLRaster::VLRaster(const uint8_t* bytes, long length) {
    if (!bytes || length <= 0) throw unicore::exception("invlaid image buffer");
    auto buffer = std::make_shared<std::vector<uint8_t>>(bytes, bytes + length);
    auto image = std::make_shared<VLImage>();
    // The format is detected once and used twice: to decode, and to decide whether the bytes are
    // kept. For other formats buffer_ stays null, so GetBuffer later returns a PNG encoding, not
    // the bytes passed in.
    imaging::image_format format = imaging::detect_format(buffer->data(), buffer->size());
    if (!imaging::decode(buffer->data(), buffer->size(), *image, format))
        throw unicore::exception("invalid image format");
    image_ = std::move(image);
    if (format == imaging::image_format::bmp || format == imaging::image_format::gif ||
        format == imaging::image_format::png)
        buffer_ = std::move(buffer);
}

VLRaster::VLRaster(std::shared_ptr<VLImage> image, bool copy) {
    if (!image) throw unicore::exception("invalid source image");
    // Without copy the caller still holds the same picture, so it must not change the pixels
    // afterwards: a PNG already made by encode would no longer match them.
    image_ = copy ? std::make_shared<VLImage>(*image) : std::move(image);
}

void VLRaster::encode() {
    if (buffer_) return;
    std::vector<uint8_t> png = imaging::encode_png(*image_);
    if (png.empty()) throw unicore::exception("can't encode image to buffer");
    buffer_ = std::make_shared<std::vector<uint8_t>>(std::move(png));
}

const uint8_t* VLRaster::GetBuffer() {
    encode();
    return buffer_->data();
}

size_t VLRaster::GetBufferSize() {
    encode();
    return buffer_->size();
}

// ---- ImageMap -------------------------------------------------------------

std::shared_ptr<VLImage> ImageMap::Find(const std::u16string& name) const {
    auto it = images_.find(name);
    return it == images_.end() ? nullptr : it->second;
}

void ImageMap::Add(const std::u16string& name, std::shared_ptr<VLImage> image) {
    images_.emplace(name, std::move(image));
}

void ImageMap::Remove(const std::u16string& name) {
    images_.erase(name);
}

// ---- CVLImage -------------------------------------------------------------

CVLImage::~CVLImage() {
    // A virtual call in a destructor runs this class's own Clear, so a derived class has to
    // release its own additions itself.
    Clear();
}

bool CVLImage::LoadFromMemory(const uint8_t* bytes, size_t length, bool copy) {
    // Clearing before the checks means that a refused load leaves the object empty, not holding
    // the former image.
    Clear();
    if (!bytes || length < 1 || length > kMaxSize) return false;
    if (copy) {
        owned_.assign(bytes, bytes + length);
        data_ = owned_.data();
    } else {
        data_ = bytes;
    }
    size_ = length;
    return true;
}

bool CVLImage::LoadFromFile(const std::string& path) {
    Clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    // The size is checked before anything is allocated: 64999 bytes pass, 0 or 65000 do not.
    ok =
        ok && size >= 1 && static_cast<size_t>(size) <= kMaxSize && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        owned_.resize(static_cast<size_t>(size));
        ok = std::fread(owned_.data(), 1, owned_.size(), f) == owned_.size();
    }
    std::fclose(f);
    if (!ok) {
        owned_.clear();
        return false;
    }
    // Set only after a complete read, so a failed one leaves the empty state made by Clear.
    data_ = owned_.data();
    size_ = owned_.size();
    return true;
}

HBITMAP CVLImage::Realize(HDC hdc) {
    if (bitmap_) return bitmap_;
    if (!IsLoaded()) return nullptr;
    imaging::picture pic;
    if (!imaging::decode_bmp(data_, size_, pic)) return nullptr;
    bitmap_ = gdi::bitmap_from_picture(pic, true);
    if (!bitmap_) return nullptr;
    dc_ = CreateCompatibleDC(hdc);
    // The bitmap stays selected in dc_ until Unrealize, which needs the former one to take it out
    // again. The returned handle remains owned by this object.
    old_bitmap_ = SelectObject(dc_, bitmap_);
    return bitmap_;
}

void CVLImage::Unrealize() {
    if (dc_) {
        // GDI does not delete a bitmap that is selected in a DC, so the former bitmap goes back
        // first, then the DC and the bitmap are deleted.
        SelectObject(dc_, old_bitmap_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    old_bitmap_ = nullptr;
}

void CVLImage::Clear() {
    Unrealize();
    owned_.clear();
    data_ = nullptr;
    size_ = 0;
}

uint8_t* CVLImage::Serialize(uint8_t* out) const {
    // The size goes first, low byte first: 300 is written as 2C 01 00 00. The caller provides
    // SerializedSize() bytes.
    uint32_t n = static_cast<uint32_t>(size_);
    for (int i = 0; i < 4; ++i) *out++ = static_cast<uint8_t>(n >> (8 * i));
    if (size_) std::memcpy(out, data_, size_);
    return out + size_;
}

const uint8_t* CVLImage::Deserialize(const uint8_t* in, size_t length) {
    Clear();
    if (!in || length < 4) return nullptr;
    uint32_t n = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
    // Subtracting from length, known to be at least 4 here, cannot wrap as adding to n could. With
    // length 10, n = 6 is accepted and 7 refused.
    if (n > length - 4) return nullptr;
    if (n == 0) return in + 4;
    if (!LoadFromMemory(in + 4, n, true)) return nullptr;
    return in + 4 + n;
}

// A field of the info header: core headers hold 16-bit values, the others 32-bit.
int CVLImage::header_int(size_t core_offset, size_t info_offset, bool) const {
    // The info header starts at byte 14 with its own 4-byte size, hence 18 bytes at least. Size 12
    // marks a core header: its height is at 14 + 6 = 20, otherwise at 14 + 8 = 22. Truncated
    // headers give 0, and a negative height, which marks top-down rows, is returned with its sign.
    if (size_ < 18) return 0;
    uint32_t hsize =
        data_[14] | (data_[15] << 8) | (data_[16] << 16) | (static_cast<uint32_t>(data_[17]) << 24);
    if (hsize == 12) {
        size_t at = 14 + core_offset;
        if (size_ < at + 2) return 0;
        return data_[at] | (data_[at + 1] << 8);
    }
    size_t at = 14 + info_offset;
    if (size_ < at + 4) return 0;
    return static_cast<int32_t>(data_[at] | (data_[at + 1] << 8) | (data_[at + 2] << 16) |
                                (static_cast<uint32_t>(data_[at + 3]) << 24));
}

int CVLImage::Width() const {
    return IsLoaded() ? header_int(4, 4, true) : 0;
}
int CVLImage::Height() const {
    return IsLoaded() ? header_int(6, 8, true) : 0;
}

bool CVLImage::StretchDraw(HDC hdc, const RECT& dst, const RECT& src, DWORD rop) {
    // Only a bitmap made by this call is released at the end. Callers that draw the same image
    // repeatedly can call Realize first and save the decoding each time.
    bool was_realized = bitmap_ != nullptr;
    if (!Realize(hdc)) return false;
    bool ok = StretchBlt(hdc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, dc_,
                         src.left, src.top, src.right - src.left, src.bottom - src.top, rop);
    if (!was_realized) Unrealize();
    return ok;
}

bool CVLImage::Draw(HDC hdc, int x, int y, int w, int h, int sx, int sy, DWORD rop) {
    bool was_realized = bitmap_ != nullptr;
    if (!Realize(hdc)) return false;
    bool ok = BitBlt(hdc, x, y, w, h, dc_, sx, sy, rop);
    if (!was_realized) Unrealize();
    return ok;
}
