// The X11 backend's tables, without a display: the virtual keys of keys by
// their layout groups, and frame-buffer pixels in the visuals of other depths.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/win32/window_constants.h"
#include "platform/win32/x11_keys.h"
#include "platform/win32/x11_pixels.h"

namespace {

using groups = std::vector<std::array<unsigned long, 2>>;

// Each pair is one layout group: the plain symbol, then the shifted one. A Latin symbol in a later
// group can name the key when the first group has none, as in the Greek row. Russian alone falls
// back to the US key in the same place, so ze gives 'P'. A key that cannot be named gives
// VK_PACKET.
TEST(X11Keys, TheFirstGroupNamesTheKey) {
    struct row {
        const char* what;
        groups syms;
        // Decides between the two symbols of a keypad key: the same pair is VK_NUMPAD0 + 7 with it
        // and VK_HOME without.
        bool num_lock;
        UINT vk;
    } rows[] = {
        {"Latin first, Russian second",
         {{XK_a, XK_A}, {XK_Cyrillic_ef, XK_Cyrillic_EF}},
         false,
         'A'},
        {"Russian alone: the US key in its place", {{XK_Cyrillic_ze, XK_Cyrillic_ZE}}, false, 'P'},
        {"Russian punctuation key", {{XK_Cyrillic_ha, XK_Cyrillic_HA}}, false, VK_OEM_4},
        {"capital yo", {{XK_Cyrillic_IO, 0}}, false, VK_OEM_3},
        {"Greek first, Latin second", {{XK_Greek_alpha, XK_Greek_ALPHA}, {XK_a, XK_A}}, false, 'A'},
        {"keypad 7 with NumLock", {{XK_KP_Home, XK_KP_7}}, true, VK_NUMPAD0 + 7},
        {"keypad 7 without NumLock", {{XK_KP_Home, XK_KP_7}}, false, VK_HOME},
        {"keypad decimal without NumLock", {{XK_KP_Delete, XK_KP_Decimal}}, false, VK_DELETE},
        {"keypad plus", {{XK_KP_Add, XK_KP_Add}}, false, VK_ADD},
        {"keypad divide", {{XK_KP_Divide, XK_KP_Divide}}, true, VK_DIVIDE},
        {"left control", {{XK_Control_L, 0}}, false, VK_LCONTROL},
        {"right shift", {{XK_Shift_R, 0}}, false, VK_RSHIFT},
        {"AltGr", {{XK_ISO_Level3_Shift, 0}}, false, VK_RMENU},
        {"the ISO key", {{XK_less, XK_greater}}, false, VK_OEM_102},
        {"grave", {{XK_grave, XK_asciitilde}}, false, VK_OEM_3},
        {"digit with its shifted sign", {{XK_1, XK_exclam}}, false, '1'},
        {"F13", {{XK_F13, 0}}, false, VK_F1 + 12},
        {"only a shifted symbol", {{0, XK_Q}}, false, 'Q'},
        {"a key of no known name", {{XK_EuroSign, 0}}, false, VK_PACKET},
        {"no symbols", {}, false, VK_PACKET},
    };
    for (const row& r : rows)
        EXPECT_EQ(win32_x11::virtual_key_of_key(r.syms, r.num_lock), r.vk) << r.what;
}

TEST(X11Pixels, ChannelsScaleIntoTheVisualsMasks) {
    using win32_x11::channel_masks;
    using win32_x11::true_colour_pixel;
    // The masks are given in the order red, green, blue; bgr puts red in the lowest byte.
    channel_masks rgb565{0xF800, 0x07E0, 0x001F}, rgb555{0x7C00, 0x03E0, 0x001F},
        rgb101010{0x3FF00000, 0x000FFC00, 0x000003FF}, bgr{0xFF, 0xFF00, 0xFF0000};
    EXPECT_EQ(true_colour_pixel(0xFFFFFF, rgb565), 0xFFFFu);
    EXPECT_EQ(true_colour_pixel(0xFF0000, rgb565), 0xF800u);
    // 0x80 scales to 16 of 31 in five bits and 32 of 63 in six: 0x8000 + 0x0400 + 0x0010 = 0x8410.
    EXPECT_EQ(true_colour_pixel(0x808080, rgb565), 0x8410u);
    EXPECT_EQ(true_colour_pixel(0x00FF00, rgb555), 0x03E0u);
    // 0xFF has to reach the full 0x3FF of a ten-bit channel; a plain shift by two would stop at
    // 0x3FC.
    EXPECT_EQ(true_colour_pixel(0xFFFFFF, rgb101010), 0x3FFFFFFFu);
    EXPECT_EQ(true_colour_pixel(0x112233, bgr), 0x332211u);
    // With no masks at all the pixel passes through unchanged.
    EXPECT_EQ(true_colour_pixel(0x112233, channel_masks{}), 0x112233u);
    EXPECT_EQ(win32_x11::colour_cube_index(0x000000), 0);
    EXPECT_EQ(win32_x11::colour_cube_index(0xFFFFFF), 215);
    EXPECT_EQ(win32_x11::colour_cube_index(0xFF0000), 180);
    // Each channel goes to the nearest of six levels 51 apart: 0x82 is 130, nearest to 3 × 51;
    // 0x3C is 60, nearest to 51; 0xC8 is 200, nearest to 4 × 51. Cutting off the fraction would
    // give 2, 1 and 3 instead.
    EXPECT_EQ(win32_x11::colour_cube_index(0x823CC8), 36 * 3 + 6 * 1 + 4);
}

}  // namespace
