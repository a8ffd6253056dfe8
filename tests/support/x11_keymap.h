// Keys for the letters a test types into a window through xdotool.
//
// xdotool types a letter the server's keyboard lacks by remapping a spare
// key to it for the moment of the key press; a busy program reads the press
// after the next remapping and gets another letter or none.  Giving each
// such letter a key of its own before typing keeps the keyboard still while
// the text is typed.  xdotool looks the letters up by their keysyms, and
// for Cyrillic letters these are the legacy ones (Cyrillic_a, ...), not the
// Unicode keysyms, so those are what the keys get.  The keys last while
// the server has a client: a test maps them on its own connection.
// Include after gtest's headers (Xlib's macros break them).
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace norv_test {

// The keysym xdotool looks for when it types the character.
inline KeySym x_keysym_of(char16_t c) {
    // Lower-case Cyrillic in the order of the keysyms 0x6c0..0x6df; the
    // capitals follow at 0x6e0..0x6ff in the same order.
    static const char16_t lower[] = u"юабцдефгхийклмнопярстужвьызшэщчъ";
    static const char16_t upper[] = u"ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";
    if (c == u'ё') return 0x6a3;
    if (c == u'Ё') return 0x6b3;
    for (int i = 0; i < 32; ++i) {
        if (lower[i] == c) return KeySym(0x6c0 + i);
        if (upper[i] == c) return KeySym(0x6e0 + i);
    }
    if (c < 0x100) return KeySym(c);
    return 0x01000000 | KeySym(c);
}

// Gives every character of the text that the keyboard lacks a spare key.
inline void x_map_letters(Display* d, const std::u16string& text) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
    if (!map) return;
    std::vector<bool> free_code(size_t(max - min + 1), true);
    std::vector<KeySym> present;
    for (int k = 0; k <= max - min; ++k)
        for (int i = 0; i < per; ++i) {
            KeySym s = map[k * per + i];
            if (s != NoSymbol) {
                free_code[size_t(k)] = false;
                present.push_back(s);
            }
        }
    XFree(map);
    int next = 0;
    for (char16_t c : text) {
        if (c < 0x80) continue;
        KeySym sym = x_keysym_of(c);
        if (std::find(present.begin(), present.end(), sym) != present.end()) continue;
        while (next <= max - min && !free_code[size_t(next)]) ++next;
        if (next > max - min) break;
        XChangeKeyboardMapping(d, min + next, 1, &sym, 1);
        free_code[size_t(next)] = false;
        present.push_back(sym);
    }
    XSync(d, False);
}

}  // namespace norv_test
