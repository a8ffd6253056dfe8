/*
 * Turns X key symbols into Windows virtual-key codes, with no state beyond a constant table. One
 * symbol is tried against runs of consecutive codes, where the result is computed by offset, and
 * then looked up in the table. A whole key sends its symbols through that lookup in order of
 * preference, and the first non-zero answer names it. Zero therefore has to keep its meaning of
 * "no key, try the next symbol".
 */
#include "platform/win32/x11_keys.h"

#include <X11/keysym.h>

#include "platform/win32/window_constants.h"

namespace win32_x11 {

namespace {

// One row of the table: an X symbol and the virtual key it names. Several symbols may share a key,
// as Return and the keypad's Enter do.
struct key_name {
    unsigned long sym;
    UINT vk;
};

// Keys named by symbol: the US layout's punctuation by its unshifted symbol,
// and the keys of the Russian layout by the US key in their place.
constexpr key_name kNamed[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN},
    {XK_Pause, VK_PAUSE},
    {XK_Break, VK_PAUSE},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_Sys_Req, VK_SNAPSHOT},
    {XK_Print, VK_SNAPSHOT},
    {XK_Escape, VK_ESCAPE},
    {XK_Delete, VK_DELETE},
    {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_Begin, VK_CLEAR},
    {XK_Select, VK_SELECT},
    {XK_Insert, VK_INSERT},
    {XK_Menu, VK_APPS},
    {XK_Help, VK_HELP},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_KP_Space, VK_SPACE},
    {XK_KP_Tab, VK_TAB},
    {XK_KP_Enter, VK_RETURN},
    {XK_KP_Home, VK_HOME},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_End, VK_END},
    {XK_KP_Begin, VK_CLEAR},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    {XK_KP_Equal, VK_OEM_PLUS},
    {XK_Shift_L, VK_LSHIFT},
    {XK_Shift_R, VK_RSHIFT},
    {XK_Control_L, VK_LCONTROL},
    {XK_Control_R, VK_RCONTROL},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Meta_L, VK_LMENU},
    {XK_Meta_R, VK_RMENU},
    {XK_Alt_L, VK_LMENU},
    {XK_Alt_R, VK_RMENU},
    {XK_ISO_Level3_Shift, VK_RMENU},  // AltGr
    {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},
    {XK_space, VK_SPACE},
    {XK_apostrophe, VK_OEM_7},
    {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},
    {XK_semicolon, VK_OEM_1},
    {XK_less, VK_OEM_102},  // the extra key of ISO keyboards
    {XK_equal, VK_OEM_PLUS},
    {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},
    {XK_bracketright, VK_OEM_6},
    {XK_grave, VK_OEM_3},
    // ЙЦУКЕН on QWERTY.
    {XK_Cyrillic_shorti, 'Q'},
    {XK_Cyrillic_tse, 'W'},
    {XK_Cyrillic_u, 'E'},
    {XK_Cyrillic_ka, 'R'},
    {XK_Cyrillic_ie, 'T'},
    {XK_Cyrillic_en, 'Y'},
    {XK_Cyrillic_ghe, 'U'},
    {XK_Cyrillic_sha, 'I'},
    {XK_Cyrillic_shcha, 'O'},
    {XK_Cyrillic_ze, 'P'},
    {XK_Cyrillic_ha, VK_OEM_4},
    {XK_Cyrillic_hardsign, VK_OEM_6},
    {XK_Cyrillic_ef, 'A'},
    {XK_Cyrillic_yeru, 'S'},
    {XK_Cyrillic_ve, 'D'},
    {XK_Cyrillic_a, 'F'},
    {XK_Cyrillic_pe, 'G'},
    {XK_Cyrillic_er, 'H'},
    {XK_Cyrillic_o, 'J'},
    {XK_Cyrillic_el, 'K'},
    {XK_Cyrillic_de, 'L'},
    {XK_Cyrillic_zhe, VK_OEM_1},
    {XK_Cyrillic_e, VK_OEM_7},
    {XK_Cyrillic_ya, 'Z'},
    {XK_Cyrillic_che, 'X'},
    {XK_Cyrillic_es, 'C'},
    {XK_Cyrillic_em, 'V'},
    {XK_Cyrillic_i, 'B'},
    {XK_Cyrillic_te, 'N'},
    {XK_Cyrillic_softsign, 'M'},
    {XK_Cyrillic_be, VK_OEM_COMMA},
    {XK_Cyrillic_yu, VK_OEM_PERIOD},
    {XK_Cyrillic_io, VK_OEM_3},
};

// True for the symbols that need the NumLock choice in virtual_key_of_key: the keypad digits and
// the two forms of its decimal key.
bool keypad_digit(unsigned long s) {
    return (s >= XK_KP_0 && s <= XK_KP_9) || s == XK_KP_Decimal || s == XK_KP_Separator;
}

}  // namespace

UINT virtual_key_of_keysym(unsigned long s) {
    // Small and capital letters give the same code, that of the capital: XK_p and XK_P both give
    // 'P'.
    if (s >= XK_a && s <= XK_z) return static_cast<UINT>('A' + (s - XK_a));
    if (s >= XK_A && s <= XK_Z) return static_cast<UINT>('A' + (s - XK_A));
    if (s >= XK_0 && s <= XK_9) return static_cast<UINT>('0' + (s - XK_0));
    // The offset works because both sets number F1 to F24 without gaps: XK_F13 is 12 past XK_F1
    // and gives VK_F1 + 12.
    if (s >= XK_F1 && s <= XK_F24) return static_cast<UINT>(VK_F1 + (s - XK_F1));
    if (s >= XK_KP_0 && s <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (s - XK_KP_0));
    // Capital Cyrillic letters name the key of their small ones.
    if (s >= XK_Cyrillic_YU && s <= XK_Cyrillic_HARDSIGN) s -= 0x20;
    // This letter lies outside the range above and its two cases are not 0x20 apart, so it is
    // folded on its own.
    if (s == XK_Cyrillic_IO) s = XK_Cyrillic_io;
    // The capitals must be folded before this search, as the table lists only small Cyrillic
    // letters.
    for (const key_name& k : kNamed)
        if (k.sym == s) return k.vk;
    return 0;
}

// Only the first group decides the keypad case. With XK_KP_Home plain and XK_KP_7 shifted, NumLock
// on gives VK_NUMPAD7; with it off the test fails and the first loop finds VK_HOME. A keypad key
// whose plain symbol names nothing gives its digit either way.
UINT virtual_key_of_key(const std::vector<std::array<unsigned long, 2>>& groups, bool num_lock) {
    if (groups.empty()) return VK_PACKET;
    // Keypad keys: the digit with NumLock on, the navigation key without.
    if (keypad_digit(groups[0][1]) && (num_lock || !virtual_key_of_keysym(groups[0][0])))
        return virtual_key_of_keysym(groups[0][1]);
    // Plain symbols of all groups come before any shifted one. A Russian first group is named here
    // already: XK_Cyrillic_ze gives 'P' without a look at the second group.
    for (const auto& g : groups)
        if (UINT vk = virtual_key_of_keysym(g[0])) return vk;
    // Reached when no plain symbol is known, as for a key with only '&' plain and '1' shifted,
    // which becomes '1'.
    for (const auto& g : groups)
        if (UINT vk = virtual_key_of_keysym(g[1])) return vk;
    return VK_PACKET;
}

}  // namespace win32_x11
