// The display text of a shortcut key, such as "Ctrl+Shift+F5".
#pragma once

#include <cstdint>
#include <string>

namespace unicore {

// Accelerator flags (bits 16 to 23 of a packed shortcut value).
constexpr std::uint32_t FVIRTKEY = 0x01;
constexpr std::uint32_t FSHIFT = 0x04;
constexpr std::uint32_t FCONTROL = 0x08;
constexpr std::uint32_t FALT = 0x10;

// The key's name: from the table of virtual keys ("Unknown" for a code that
// has none).  Names are cached for the process, under a lock.
std::u16string virtual_key_name(std::uint16_t code);

// value: the key code in bits 0-15 and the accelerator flags in bits 16-23.
// Empty when the key code is 0; else the modifiers "Ctrl", "Alt", "Shift"
// present, each followed by "+", then the virtual key's name (FVIRTKEY) or
// the character of the key code's low byte in the ANSI code page.
std::u16string shortcut_text(std::uint32_t value);

}  // namespace unicore
