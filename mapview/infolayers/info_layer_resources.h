// The program's pictures the information layers draw: PNG resources of the
// program's module, decoded once per call.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/image/picture.h"

namespace NorvMap {

// Resource ids.
constexpr uint32_t kGroupIconPng = 331;                  // the group icon of a crowded position
constexpr uint32_t kLayersPopupIconPng[2] = {334, 335};  // the layers panel command
// The screen arrows of the directions 1 to 8.
constexpr uint32_t kArrowPng[8] = {373, 367, 374, 370, 372, 369, 371, 368};

// The decoded picture of a PNG resource of the program, null when it is
// missing or does not decode.
std::shared_ptr<const imaging::picture> LoadPngResource(uint32_t id);

}  // namespace NorvMap
