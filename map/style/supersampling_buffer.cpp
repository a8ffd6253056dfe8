#include "map/style/supersampling_buffer.h"

#include "map/screen/screen.h"

SupersamplingBuffer::~SupersamplingBuffer() {
    if (bitmap_) DeleteObject(bitmap_);
}

void DownsampleInPlace(uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
    for (int32_t k = 0; 2 * k + 1 < height; ++k) {
        const uint8_t* r0 = bits + int64_t(2 * k) * stride;
        const uint8_t* r1 = r0 + stride;
        uint8_t* out = bits + int64_t(k) * stride;
        for (int32_t j = 0; j <= (width - 1) / 2 && 2 * j + 1 < width; ++j) {
            for (int c = 0; c < 3; ++c) {
                int sum = r0[8 * j + c] + r0[8 * j + 4 + c] + r1[8 * j + c] + r1[8 * j + 4 + c];
                out[4 * j + c] = static_cast<uint8_t>(sum / 4);
            }
        }
    }
}

bool SupersamplingBuffer::Begin(IVLScreen* screen, COLORREF colour) {
    screen->SetSupersampling(in_use);
    if (!in_use) return false;
    const ScreenDevice& d = DesktopDevice();
    int32_t w = 2 * d.width_px, h = 2 * d.height_px;
    if (!bitmap_ || width_ != w || height_ != h) {
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = nullptr;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ =
            CreateDIBSection(screen->GetDrawingDC(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap_) {
            in_use = false;
            screen->SetSupersampling(false);
            return false;
        }
        width_ = w, height_ = h;
        bits_ = static_cast<uint8_t*>(bits);
        BITMAP bm{};
        GetObjectW(bitmap_, sizeof bm, &bm);
        stride_ = bm.bmWidthBytes;
    }
    previous_ = SelectObject(screen->GetDrawingDC(), bitmap_);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, width_, height_};
    FillRect(screen->GetDrawingDC(), &all, brush);
    DeleteObject(brush);
    return true;
}

void SupersamplingBuffer::End(IVLScreen* screen) {
    if (!in_use) return;
    HDC dc = screen->GetDrawingDC();
    SelectObject(dc, previous_);
    GdiFlush();
    DownsampleInPlace(bits_, width_, height_, stride_);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap_);
    BitBlt(dc, 0, 0, width_ / 2, height_ / 2, source, 0, height_ / 2, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    screen->SetSupersampling(false);
}
