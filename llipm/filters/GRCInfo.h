// The gamma, brightness and contrast record of the image pipeline, and the
// output kinds its curves are built for.
#pragma once

#include <cstdint>

namespace Qor {
namespace LLiPm {

enum ColorMode {
    COLOR_MODE_BINARY = 0,
    COLOR_MODE_GRAY = 1,
    COLOR_MODE_COLOR = 2
};

constexpr int kGRCTableSize = 256;
constexpr int kGRCTables = 4; // gray (or binary), red, green, blue

struct tagGRCINFO {
    uint32_t ulSize;
    unsigned char ucBrightness; // 0: no curve is built
    unsigned char ucContrast;   // 0: no curve is built
    unsigned char table[kGRCTables][kGRCTableSize];
};

static_assert(sizeof(tagGRCINFO) == 1032, "the record keeps its fixed layout");

} // namespace LLiPm
} // namespace Qor
