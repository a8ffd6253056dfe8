// GIF images through giflib: the first frame with its transparent colour, or every
// frame of an animation.  The logical screen and each frame's size are checked before any row is
// allocated; interlaced frames are put back in row order.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/image/picture.h"

namespace imaging {

namespace {

// Read position over bytes the caller owns. pos never passes size, because read_memory clamps each
// copy, so size - pos cannot wrap round.
struct memory_source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Input callback for giflib; UserData is the pointer given to DGifOpen. At the end of the data it
// returns a short count: with 5 bytes left and 8 asked for, it copies 5 and returns 5. giflib
// takes that as a failed read, which is how a truncated file comes back as GIF_ERROR.
int read_memory(GifFileType* gif, GifByteType* buf, int len) {
    auto* src = static_cast<memory_source*>(gif->UserData);
    size_t left = src->size - src->pos;
    // A negative length would turn into a huge size_t, so it counts as zero.
    size_t n = len < 0 ? 0 : static_cast<size_t>(len);
    if (n > left) n = left;
    std::memcpy(buf, src->data + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

// Closes the handle on every return path. It must be declared after the memory_source, so that it
// is destroyed first and the handle never outlives the source it reads from.
struct gif_closer {
    GifFileType* gif;
    ~gif_closer() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

bool fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// Walks the records up to the first image and decodes it at its own size, ignoring its offset on
// the logical screen. The caller's picture is replaced only after all rows are read, so a failure
// leaves it as it was.
bool decode_gif(const uint8_t* data, size_t size, picture& out, std::string* error) {
    if (!data || size < 13) return fail(error, "GIF header truncated");
    memory_source src{data, size, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&src, read_memory, &err);
    if (!gif) return fail(error, "GIF header invalid");
    gif_closer closer{gif};
    // -1 equals no palette index, so without a graphic control block every entry stays opaque.
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(error, "GIF data truncated");
        if (type == TERMINATE_RECORD_TYPE) return fail(error, "GIF has no image");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return fail(error, "GIF extension invalid");
            // Graphic control: flags, delay (2 bytes), transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1))
                transparent = ext[4];
            // The remaining sub-blocks have to be read through before the next record can be; ext
            // becomes null at the end of the extension.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    return fail(error, "GIF extension invalid");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(error, "GIF image descriptor invalid");
        const GifImageDesc& desc = gif->Image;
        int w = desc.Width, h = desc.Height;
        if (!dimensions_ok(w, h, error)) return false;
        // A frame's own colour map takes precedence over the global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return fail(error, "GIF has no colour map");
        std::vector<uint8_t> lines(static_cast<size_t>(w) * h);
        // order[i] is the picture row that the i-th stored row belongs to. For an interlaced
        // height of 10 it is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        std::vector<int> order;
        if (desc.Interlace) {
            const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < h; y += steps[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < h; ++y) order.push_back(y);
        }
        for (int y : order)
            if (DGifGetLine(gif, lines.data() + static_cast<size_t>(y) * w, w) == GIF_ERROR)
                return fail(error, "GIF data truncated");
        out = picture{};
        out.width = w;
        out.height = h;
        out.bits_per_pixel = 8;
        for (int i = 0; i < map->ColorCount; ++i) {
            const GifColorType& c = map->Colors[i];
            uint32_t a = i == transparent ? 0 : 0xFF;
            out.palette.push_back((a << 24) | (c.Red << 16) | (c.Green << 8) | c.Blue);
        }
        out.indices = std::move(lines);
        out.pixels.resize(out.indices.size());
        for (size_t i = 0; i < out.indices.size(); ++i) {
            uint8_t idx = out.indices[i];
            // An index past the end of the colour map gives opaque black instead of reading
            // outside the palette.
            out.pixels[i] = idx < out.palette.size() ? out.palette[idx] : 0xFF000000u;
            if ((out.pixels[i] >> 24) != 0xFF) out.has_alpha = true;
        }
        return true;
    }
}

// Paints each frame onto one lasting canvas of logical screen size and stores a full copy of it
// per frame. Damage after the first complete frame ends the decoding but still succeeds with the
// frames gathered so far.
bool decode_gif_frames(const uint8_t* data, size_t size, std::vector<animation_frame>& out,
                       std::string* error, size_t max_frames) {
    out.clear();
    if (!data || size < 13) return fail(error, "GIF header truncated");
    memory_source src{data, size, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&src, read_memory, &err);
    if (!gif) return fail(error, "GIF header invalid");
    gif_closer closer{gif};
    const int sw = gif->SWidth, sh = gif->SHeight;
    if (!dimensions_ok(sw, sh, error)) return false;
    const size_t screen_pixels = static_cast<size_t>(sw) * sh;
    // The canvas starts fully transparent; saved stays empty until a frame asks for disposal 3.
    std::vector<uint32_t> screen(screen_pixels, 0), saved;
    int transparent = -1, delay = 0, disposal = 0;
    // The disposal of the frame before: its rectangle and mode.
    int prev_disposal = 0, px = 0, py = 0, pw = 0, ph = 0;
    // Each frame is charged the whole screen area, since a full canvas is stored for it: on a 100
    // x 100 screen even a 1 x 1 frame costs 10,000 pixels.
    int64_t budget = kMaxPixels;
    auto done = [&](const char* text) {
        if (!out.empty()) return true;
        return fail(error, text);
    };
    while (out.size() < max_frames) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return done("GIF data truncated");
        if (type == TERMINATE_RECORD_TYPE) return done("GIF has no image");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return done("GIF extension invalid");
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                // With flags of 9, bit 0 marks the transparent index as valid and (9 >> 2) & 7
                // gives disposal 2.
                transparent = (ext[1] & 1) ? ext[4] : -1;
                disposal = (ext[1] >> 2) & 7;
                delay = ext[2] | (ext[3] << 8);
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    return done("GIF extension invalid");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return done("GIF image descriptor invalid");
        const GifImageDesc& desc = gif->Image;
        const int w = desc.Width, h = desc.Height, left = desc.Left, top = desc.Top;
        if (!dimensions_ok(w, h, error)) return !out.empty();
        budget -= static_cast<int64_t>(screen_pixels);
        if (budget < 0) return done("GIF too large");
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return done("GIF has no colour map");
        std::vector<uint8_t> lines(static_cast<size_t>(w) * h);
        std::vector<int> order;
        if (desc.Interlace) {
            const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < h; y += steps[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < h; ++y) order.push_back(y);
        }
        for (int y : order)
            if (DGifGetLine(gif, lines.data() + static_cast<size_t>(y) * w, w) == GIF_ERROR)
                return done("GIF data truncated");
        // The frame before goes as it asked: back to the background
        // (transparent) or to what was there before it.
        if (prev_disposal == 2) {
            // The frame's rectangle may reach beyond the screen, so it is clipped before clearing.
            for (int y = std::max(0, py); y < std::min(sh, py + ph); ++y)
                for (int x = std::max(0, px); x < std::min(sw, px + pw); ++x)
                    screen[static_cast<size_t>(y) * sw + x] = 0;
        } else if (prev_disposal == 3 && saved.size() == screen.size()) {
            screen = saved;
        }
        // Must come after the previous frame's disposal and before this frame is drawn, so that
        // the copy holds exactly what this frame will cover.
        if (disposal == 3) saved = screen;
        for (int y = 0; y < h; ++y) {
            const int sy = top + y;
            if (sy < 0 || sy >= sh) continue;
            for (int x = 0; x < w; ++x) {
                const int sx = left + x;
                // Columns off the screen are dropped: with sw 10, left 8 and w 4, only x 0 and 1
                // are drawn.
                if (sx < 0 || sx >= sw) continue;
                const int idx = lines[static_cast<size_t>(y) * w + x];
                // Skipping the pixel lets the earlier canvas content show through.
                if (idx == transparent) continue;
                uint32_t c = 0xFF000000u;
                if (idx < map->ColorCount) {
                    const GifColorType& k = map->Colors[idx];
                    c |= (uint32_t(k.Red) << 16) | (uint32_t(k.Green) << 8) | k.Blue;
                }
                screen[static_cast<size_t>(sy) * sw + sx] = c;
            }
        }
        animation_frame frame;
        frame.image.width = sw;
        frame.image.height = sh;
        frame.image.pixels = screen;
        // Alpha is judged on the composed canvas, so transparent pixels over an already opaque
        // background do not set the flag.
        for (uint32_t c : screen)
            if ((c >> 24) != 0xFF) {
                frame.image.has_alpha = true;
                break;
            }
        frame.delay = delay;
        out.push_back(std::move(frame));
        // Disposal is put off until the next image has been read, so the stored frame still shows
        // this one; its mode and rectangle are kept for then.
        prev_disposal = disposal;
        px = left, py = top, pw = w, ph = h;
        // A graphic control block applies only to the image after it, so its values must not carry
        // over to the next frame.
        transparent = -1, delay = 0, disposal = 0;
    }
    // Reached only when max_frames stops the loop; the end of the file returns through done.
    return true;
}

}  // namespace imaging
