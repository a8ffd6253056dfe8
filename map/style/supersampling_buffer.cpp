#include "map/style/supersampling_buffer.h"

#include <algorithm>

#include "map/screen/screen.h"

#if defined(__x86_64__) || defined(__i386__)
#define NORV_X86 1
#include <immintrin.h>
#endif

SupersamplingBuffer::~SupersamplingBuffer() {
    if (bitmap_) DeleteObject(bitmap_);
    if (saved_clip_) DeleteObject(saved_clip_);
}

namespace {

// One output pixel from the two pixels at in0 and in1 of each input row:
// each colour byte the truncated mean, the fourth byte kept from out.
inline void average_pixel(const uint8_t* r0, const uint8_t* r1, uint8_t* out) {
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>((r0[c] + r0[4 + c] + r1[c] + r1[4 + c]) / 4);
}

#if defined(NORV_X86)
// The channel sums of the four pixel pairs of eight pixels, as 16-bit lanes.
[[gnu::target("avx2")]] inline __m256i pair_sums(const uint8_t* at, __m256i pairs, __m256i ones) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(a, pairs), ones);
}

// Eight output pixels per step from sixteen input pixels of each row, with
// AVX2: the two pixels of each pair gathered channel by channel and summed
// by a multiply-add, the rows added, the sums halved twice and packed.
[[gnu::target("avx2")]] int32_t downsample_row_avx2(const uint8_t* r0, const uint8_t* r1,
                                                    uint8_t* out, int32_t outputs) {
    const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0,
                                           4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i keep = _mm256_set1_epi32(int(0xFF000000u));
    int32_t j = 0;
    for (; j + 8 <= outputs; j += 8) {
        __m256i lo = _mm256_add_epi16(pair_sums(r0 + 8 * j, pairs, ones),
                                      pair_sums(r1 + 8 * j, pairs, ones));
        __m256i hi = _mm256_add_epi16(pair_sums(r0 + 8 * j + 32, pairs, ones),
                                      pair_sums(r1 + 8 * j + 32, pairs, ones));
        __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + 4 * j));
        __m256i mean = _mm256_packus_epi16(_mm256_srli_epi16(lo, 2), _mm256_srli_epi16(hi, 2));
        mean = _mm256_permute4x64_epi64(mean, 0xD8);  // lanes back in pixel order
        __m256i result =
            _mm256_or_si256(_mm256_andnot_si256(keep, mean), _mm256_and_si256(keep, old));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j), result);
    }
    return j;
}

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

}  // namespace

namespace {

// Output rows k0 <= k < k1 (stored order), output columns j0 <= j < j1.
void downsample_rows(uint8_t* bits, int32_t stride, int32_t k0, int32_t k1, int32_t j0,
                     int32_t j1) {
    const int32_t outputs = j1 - j0;
    if (outputs <= 0) return;
#if defined(NORV_X86)
    const bool avx2 = has_avx2();
#endif
    for (int32_t k = k0; k < k1; ++k) {
        const uint8_t* r0 = bits + int64_t(2 * k) * stride + 8 * int64_t(j0);
        const uint8_t* r1 = r0 + stride;
        uint8_t* out = bits + int64_t(k) * stride + 4 * int64_t(j0);
        // Row 0 is written over its own first half: the inputs of a step lie
        // at or after its outputs, and each step reads all it needs first.
        int32_t j = 0;
#if defined(NORV_X86)
        if (avx2) j = downsample_row_avx2(r0, r1, out, outputs);
#endif
#if defined(__SSE2__)
        // Four output pixels from eight input pixels of each row.
        const __m128i zero = _mm_setzero_si128();
        const __m128i keep = _mm_set1_epi32(int(0xFF000000u));
        for (; j + 4 <= outputs; j += 4) {
            __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * j));
            __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * j + 16));
            __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * j));
            __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * j + 16));
            __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 4 * j));
            // Columns summed over both rows, as 16-bit lanes: pixels 0-1, 2-3, 4-5, 6-7.
            __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
            __m128i p23 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
            __m128i p45 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
            __m128i p67 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
            // Each pair's two pixels added: output pixels 0 and 1, then 2 and 3.
            __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23));
            __m128i s23 = _mm_add_epi16(_mm_unpacklo_epi64(p45, p67), _mm_unpackhi_epi64(p45, p67));
            __m128i mean = _mm_packus_epi16(_mm_srli_epi16(s01, 2), _mm_srli_epi16(s23, 2));
            __m128i result = _mm_or_si128(_mm_andnot_si128(keep, mean), _mm_and_si128(keep, old));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), result);
        }
#endif
        for (; j < outputs; ++j) average_pixel(r0 + 8 * j, r1 + 8 * j, out + 4 * j);
    }
}

}  // namespace

void DownsampleInPlace(uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
    // Output pixels (j, k) with 2j + 1 < width and 2k + 1 < height.
    downsample_rows(bits, stride, 0, height / 2, 0, width / 2);
}

void DownsamplePartInPlace(uint8_t* bits, int32_t width, int32_t height, int32_t stride,
                           const RECT& part) {
    const int32_t ow = width / 2, oh = height / 2;
    int32_t left = std::clamp<int32_t>(part.left, 0, ow);
    int32_t right = std::clamp<int32_t>(part.right, left, ow);
    int32_t top = std::clamp<int32_t>(part.top, 0, oh);
    int32_t bottom = std::clamp<int32_t>(part.bottom, top, oh);
    // Top-down output row y is stored row oh - 1 - y.
    downsample_rows(bits, stride, oh - bottom, oh - top, left, right);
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
    // The part of the reduced picture this pass makes: the screen's narrowed
    // drawing part, or all of it.
    HDC dc = screen->GetDrawingDC();
    RECT whole{0, 0, width_ / 2, height_ / 2}, narrowed, box;
    part_ = whole;
    if (screen->GetDrawingPart(&narrowed) && !IntersectRect(&part_, &narrowed, &whole))
        part_ = RECT{0, 0, 0, 0};
    if (!saved_clip_) saved_clip_ = CreateRectRgn(0, 0, 0, 0);
    had_clip_ = saved_clip_ && GetClipRgn(dc, saved_clip_) == 1;
    if (had_clip_ && GetClipBox(dc, &box) != ERROR && !IntersectRect(&part_, &part_, &box))
        part_ = RECT{0, 0, 0, 0};
    previous_ = SelectObject(dc, bitmap_);
    clipped_ = had_clip_ || !EqualRect(&part_, &whole);
    if (clipped_) {
        HRGN doubled = CreateRectRgn(2 * part_.left, 2 * part_.top, 2 * part_.right,
                                     2 * part_.bottom);
        SelectClipRgn(dc, doubled);
        DeleteObject(doubled);
    }
    if (part_.right > part_.left && part_.bottom > part_.top) {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT doubled{2 * part_.left, 2 * part_.top, 2 * part_.right, 2 * part_.bottom};
        FillRect(screen->GetDrawingDC(), &doubled, brush);
        DeleteObject(brush);
    }
    return true;
}

void SupersamplingBuffer::End(IVLScreen* screen) {
    if (!in_use) return;
    HDC dc = screen->GetDrawingDC();
    SelectObject(dc, previous_);
    if (clipped_) SelectClipRgn(dc, had_clip_ ? saved_clip_ : nullptr);
    clipped_ = false;
    GdiFlush();
    const RECT& p = part_;
    if (p.right > p.left && p.bottom > p.top) {
        DownsamplePartInPlace(bits_, width_, height_, stride_, p);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, bitmap_);
        BitBlt(dc, p.left, p.top, p.right - p.left, p.bottom - p.top, source, p.left,
               height_ / 2 + p.top, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }
    screen->SetSupersampling(false);
}
