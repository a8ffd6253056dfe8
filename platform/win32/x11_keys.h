// Virtual-key codes of X keys.  As on Windows, the virtual key names the key,
// not what it types: it comes from the key's symbol in the first layout
// group (so Ctrl+P is the same key under a Russian layout), and the text the
// key types travels apart, as WM_CHAR.  Keys of a non-Latin first group are
// named by their place on the keyboard (the Russian layout's keys by the
// US key in the same place, as the Windows Russian layout does).
#pragma once

#include <array>
#include <vector>

#include "platform/win32/window_types.h"

namespace win32_x11 {

// The virtual key of one X key symbol, or 0 when it names no key here.
UINT virtual_key_of_keysym(unsigned long keysym);

// The virtual key of a key from its symbols: `groups[g][l]` is the symbol of
// level l (0 plain, 1 shifted) in layout group g, 0 when absent.  With
// `num_lock`, keypad keys give their digits (VK_NUMPAD0...), else their
// navigation keys.  VK_PACKET when no group names a key.
UINT virtual_key_of_key(const std::vector<std::array<unsigned long, 2>>& groups, bool num_lock);

}  // namespace win32_x11
