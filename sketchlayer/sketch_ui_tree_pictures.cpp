/*
 * Turns character art into small square ARGB pictures and brings pictures from outside to the same
 * size. An index selects one or more art tables, colour_of maps each character to a pixel, and
 * draw stacks the tables in order on a clear canvas, so that a folder can carry a mark.
 * TreePictureOf samples a given picture instead and, where that has no transparency of its own,
 * makes one colour clear. Nothing is cached: each call builds a new picture.
 */
#include "sketchlayer/sketch_ui_tree_pictures.h"

#include <vector>

namespace sketch {

namespace {

using Art = std::vector<const char*>;

// The listed colours all have alpha FF, so none of them is 0 and draw can take 0 as nothing to
// paint. A new letter in the art needs a case here, or its pixels stay clear.
std::uint32_t colour_of(char c) {
    switch (c) {
        case 'k': return 0xFF303030u;  // outlines
        case 'y': return 0xFFF0C850u;  // folder
        case 'Y': return 0xFFC89628u;  // folder's tab, pencil's end
        case 'g': return 0xFF2E9E2Eu;  // the group's arrows
        case 'r': return 0xFFD02020u;  // the pin, the cross
        case 'b': return 0xFF2050D0u;  // the line, the floppy
        case 'w': return 0xFFFFFFFFu;
        case 'G': return 0xFF808080u;
        case 'n': return 0xFFFFF080u;  // the note's paper
        case 'p': return 0xFF9CD88Cu;  // the polygon's area
        default: return 0;             // clear
    }
}

// Layers of art drawn over each other, each centred vertically unless it
// has 16 rows; a space leaves what is below.
imaging::picture draw(const std::vector<Art>& layers) {
    imaging::picture p;
    p.width = p.height = kPanelPictureSize;
    p.has_alpha = true;
    p.pixels.assign(static_cast<std::size_t>(kPanelPictureSize) * kPanelPictureSize, 0);
    for (const Art& art : layers) {
        // The 13 rows of kPin start at (16 - 13) / 2 = 1 and the 10 rows of kDelete at 3; art of
        // 16 rows starts at 0 and keeps its place.
        int top = (kPanelPictureSize - static_cast<int>(art.size())) / 2;
        for (int y = 0; y < static_cast<int>(art.size()); ++y)
            for (int x = 0; x < kPanelPictureSize && art[static_cast<std::size_t>(y)][x]; ++x) {
                std::uint32_t c = colour_of(art[static_cast<std::size_t>(y)][x]);
                int py = top + y;
                // Taller art is clipped: 18 rows give top = -1, which loses the first and the last
                // row.
                if (c && py >= 0 && py < kPanelPictureSize)
                    p.pixels[static_cast<std::size_t>(py) * kPanelPictureSize + x] = c;
            }
    }
    return p;
}

const Art kFolder = {
    "                ", "                ", " kkkkk          ", "kYYYYYk         ",
    "kYYYYYYkkkkkkkk ", "kyyyyyyyyyyyyyk ", "kyyyyyyyyyyyyyk ", "kyyyyyyyyyyyyyk ",
    "kyyyyyyyyyyyyyk ", "kyyyyyyyyyyyyyk ", "kyyyyyyyyyyyyyk ", "kyyyyyyyyyyyyyk ",
    "kyyyyyyyyyyyyyk ", "kkkkkkkkkkkkkkk ", "                ", "                ",
};
// Padded to 16 rows to hold its place low on the folder: cut to its 8 drawn rows it would start at
// row 4 instead of 7.
const Art kGroupArrows = {
    "                ", "                ", "                ", "                ",
    "                ", "                ", "                ", "         gggg   ",
    "        gwwwwg g", "       gw    ggg", "       g     ggg", "       ggg     g",
    "       ggg    wg", "       g gg  wg ", "          gggg  ", "                ",
};
const Art kPin = {
    "     kkkkk      ", "    krrrrrk     ", "   krrwwrrrk    ", "   krwwrrrrk    ",
    "   krrrrrrrk    ", "   krrrrrrrk    ", "    krrrrrk     ", "     krrrk      ",
    "      kGk       ", "      kGk       ", "      kGk       ", "      kGk       ",
    "       k        ",
};
const Art kLine = {
    "             kk ", "             kk ", "            b   ", "           b    ",
    "          b     ", "   kk    b      ", "   kkb  b       ", "    b bb        ",
    "   b  kk        ", "  b   kk        ", " b              ", "kk              ",
    "kk              ",
};
const Art kPolygon = {
    "      kk        ", "     kppk       ", "    kppppk      ", "   kppppppk     ",
    "  kppppppppk    ", " kppppppppppk   ", " kpppppppppppk  ", "  kppppppppppk  ",
    "  kpppppppppk   ", "   kppppppppk   ", "   kkkkkkkkkk   ",
};
const Art kNote = {
    " kkkkkkkkkkkk   ", " knnnnnnnnnnk   ", " knkkkkkknnnk   ", " knnnnnnnnnnk   ",
    " knkkkkkkkknk   ", " knnnnnnnnnnk   ", " knkkkkkkknnk   ", " knnnnnnnnnnk   ",
    " knkkkkknnnkk   ", " knnnnnnnnkk    ", " kkkkkkkkkk     ",
};
// The blank rows count here too: the 7 drawn rows alone would start at row 4, not 6.
const Art kSmallNote = {
    "                ", "                ", "                ", "                ",
    "                ", "                ", "       kkkkkkk  ", "       knnnnnk  ",
    "       knkkknk  ", "       knnnnnk  ", "       knkkknk  ", "       knnnnkk  ",
    "       kkkkkk   ", "                ", "                ", "                ",
};
const Art kOpenArrow = {
    "          b     ", "         bbb    ", "        bbbbb   ", "          b     ",
    "          b     ", "          b     ", "                ", "                ",
    "                ", "                ", "                ", "                ",
    "                ", "                ", "                ", "                ",
};
const Art kSave = {
    " kkkkkkkkkkkkk  ", " kbbwwwwwwwbbk  ", " kbbwwwwwwwbbk  ", " kbbwwwwwwwbbk  ",
    " kbbwwwwwwwbbk  ", " kbbbbbbbbbbbk  ", " kbbbbbbbbbbbk  ", " kbbGGGGGGGbbk  ",
    " kbbGGkkGGGbbk  ", " kbbGGkkGGGbbk  ", " kbbGGGGGGGbbk  ", " kkkkkkkkkkkkk  ",
};
const Art kEdit = {
    "            kk  ", "           kYYk ", "          kyykk ", "         kyyyk  ",
    "        kyyyk   ", "       kyyyk    ", "      kyyyk     ", "     kyyyk      ",
    "    kyyyk       ", "   kwyyk        ", "   kwwk         ", "   kkk          ",
};
const Art kDelete = {
    "  rr      rr    ", "  rrr    rrr    ", "   rrr  rrr     ", "    rrrrrr      ",
    "     rrrr       ", "     rrrr       ", "    rrrrrr      ", "   rrr  rrr     ",
    "  rrr    rrr    ", "  rr      rr    ",
};

}  // namespace

// Layers are listed bottom first; a mark placed before kFolder would be painted over by the
// folder's opaque pixels.
imaging::picture PanelPicture(int index) {
    switch (index) {
        case 0: return draw({kFolder});
        case 1: return draw({kFolder, kGroupArrows});
        case 2: return draw({kPin});
        case 3: return draw({kLine});
        case 4: return draw({kPolygon});
        case 5: return draw({kNote});
        case 6: return draw({kFolder, kSmallNote});
        case 7: return draw({kFolder, kOpenArrow});
        case 8: return draw({kSave});
        case 9: return draw({kEdit});
        case 10: return draw({kDelete});
        default: return imaging::picture{};
    }
}

// Each axis is scaled on its own, so a source that is not square loses its proportions.
imaging::picture TreePictureOf(const imaging::picture& source) {
    imaging::picture out;
    // The sampling below indexes by width and height, so a shorter pixel buffer is refused.
    // Passing this test also means that pixels[0] exists.
    if (source.width <= 0 || source.height <= 0 ||
        source.pixels.size() < static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height))
        return out;
    // A single pixel with alpha other than FF is enough: the picture then keeps its own alpha and
    // no colour is made clear.
    bool clear = false;
    for (std::uint32_t px : source.pixels)
        if ((px >> 24) != 0xFF) {
            clear = true;
            break;
        }
    // The key applies to the whole picture, not just its border: with a white corner, white inside
    // the drawing turns clear too.
    std::uint32_t key = source.pixels[0] & 0xFFFFFFu;
    out.width = out.height = kPanelPictureSize;
    out.has_alpha = true;
    out.pixels.resize(static_cast<std::size_t>(kPanelPictureSize) * kPanelPictureSize);
    for (int y = 0; y < kPanelPictureSize; ++y)
        for (int x = 0; x < kPanelPictureSize; ++x) {
            // Multiplying first keeps the fraction: at width 40, x = 3 reads column 120 / 16 = 7
            // and x = 15 reads column 37. The result stays below the width, so no clamp is needed;
            // at width 8 each column is used twice.
            std::size_t sx = static_cast<std::size_t>(x) * static_cast<std::size_t>(source.width) / kPanelPictureSize;
            std::size_t sy = static_cast<std::size_t>(y) * static_cast<std::size_t>(source.height) / kPanelPictureSize;
            std::uint32_t px = source.pixels[sy * static_cast<std::size_t>(source.width) + sx];
            // Nearest sampling copies pixels unblended, so an exact comparison still finds the key
            // colour here.
            if (!clear && (px & 0xFFFFFFu) == key) px = 0;
            out.pixels[static_cast<std::size_t>(y) * kPanelPictureSize + x] = px;
        }
    return out;
}

}  // namespace sketch
