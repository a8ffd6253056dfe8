// The scramble of the data-file format.
//
// Text, picture and help-file columns keep every byte of their "data" file
// combined by exclusive OR with one fixed byte; key directories are never
// scrambled.  Readers undo it as the bytes enter their buffer, writers apply
// it as the last step.
#pragma once

#include <cstdint>

namespace NorvData {

// The one-byte key of the format, the same for every city file.
inline constexpr uint8_t scramble_key = 0x3C;

}  // namespace NorvData
