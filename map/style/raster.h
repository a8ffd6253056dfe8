// Image holders of the map engine: decoded rasters with their encoded bytes
// (VLRaster), a name-to-image map (ImageMap), and small BMP files kept in
// memory and drawn with GDI (CVLImage).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"

using VLImage = imaging::picture;

class IVLRaster {
public:
    virtual ~IVLRaster() = default;
    virtual std::shared_ptr<VLImage> GetImage() const = 0;
    virtual const uint8_t* GetBuffer() = 0;
    virtual size_t GetBufferSize() = 0;
};

// A decoded image and, optionally, its encoded bytes.  Invariant: the image
// never changes after construction; the encoded bytes are made at most once.
// Every constructor throws unicore::exception on failure.
class VLRaster : public IVLRaster {
public:
    // The whole file, decoded with format detection; its bytes are kept.
    explicit VLRaster(const std::string& path_utf8);
    // A copy of the bitmap's pixels; no encoded bytes.
    explicit VLRaster(HBITMAP bitmap);
    // A copy of the bytes, decoded with format detection; kept as the
    // encoded bytes when the format is BMP, GIF or PNG.
    VLRaster(const uint8_t* bytes, long length);
    // Shares the image, or copies it with copy set.
    VLRaster(std::shared_ptr<VLImage> image, bool copy);

    std::shared_ptr<VLImage> GetImage() const override { return image_; }
    // The encoded bytes; a PNG encoding is made when there are none.
    const uint8_t* GetBuffer() override;
    size_t GetBufferSize() override;

private:
    void encode();
    std::shared_ptr<VLImage> image_;
    std::shared_ptr<std::vector<uint8_t>> buffer_;
};

class IImageMap {
public:
    virtual std::shared_ptr<VLImage> Find(const std::u16string& name) const = 0;
    virtual ~IImageMap() = default;
};

class ImageMap : public IImageMap {
public:
    std::shared_ptr<VLImage> Find(const std::u16string& name) const override;
    // A name already present keeps its image.
    void Add(const std::u16string& name, std::shared_ptr<VLImage> image);
    void Remove(const std::u16string& name);

private:
    std::map<std::u16string, std::shared_ptr<VLImage>> images_;
};

// A BMP file in memory (1 to 64999 bytes) drawn with GDI.  Either empty
// (size 0) or loaded; realised (a memory DC holding a device bitmap) on top
// of loaded.  Borrowed bytes must outlive the object.
class CVLImage {
public:
    static constexpr size_t kMaxSize = 64999;

    CVLImage() = default;
    virtual ~CVLImage();
    CVLImage(const CVLImage&) = delete;
    CVLImage& operator=(const CVLImage&) = delete;

    virtual bool LoadFromMemory(const uint8_t* bytes, size_t length, bool copy);
    virtual bool LoadFromFile(const std::string& path_utf8);
    // Makes the device bitmap once; null when the bytes do not decode.
    virtual HBITMAP Realize(HDC hdc);
    virtual void Unrealize();
    virtual void Clear();
    virtual bool IsLoaded() const { return size_ != 0; }
    virtual size_t SerializedSize() const { return size_ + 4; }
    virtual uint8_t* Serialize(uint8_t* out) const;
    // Reads a uint32 size and that many bytes from a buffer of length bytes;
    // null (and empty) when they are not all there or out of range.
    virtual const uint8_t* Deserialize(const uint8_t* in, size_t length);
    virtual int Height() const;
    virtual int Width() const;
    virtual bool StretchDraw(HDC hdc, const RECT& dst, const RECT& src, DWORD rop);
    virtual bool Draw(HDC hdc, int x, int y, int w, int h, int sx, int sy, DWORD rop);

    size_t size() const { return size_; }
    const uint8_t* data() const { return data_; }

private:
    int header_int(size_t core_offset, size_t info_offset, bool wide) const;

    size_t size_ = 0;
    const uint8_t* data_ = nullptr;
    std::vector<uint8_t> owned_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_bitmap_ = nullptr;
};
