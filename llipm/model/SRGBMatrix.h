// The colour matrices of the scanner models, from the scanner's colour
// space to sRGB, in 1/1024 units, row by row: output sample k is
// (m[k][0] a + m[k][1] b + m[k][2] c + 512) >> 10 for the input samples
// (a, b, c).  Every model has one for the flatbed, one for the feeder and
// one for feeder scans in photo mode; each function fills m and returns it.
// Only Ollin and Sorin read the type argument (the model's variant word).
#pragma once

namespace Qor {
namespace LLiPm {

using SRGBMatrix = long[3][3];
using SRGBMatrixRow = long[3];

#define QOR_SRGB_MATRIX_FUNCTIONS                                                                                      \
    SRGBMatrixRow* getSRGBMatrixFlatbed(long m[3][3], long type);                                                      \
    SRGBMatrixRow* getSRGBMatrixFeeder(long m[3][3], long type);                                                       \
    SRGBMatrixRow* getSRGBMatrixFeederPhoto(long m[3][3], long type);

namespace Tamor {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Brakk {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Yarne {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Garro {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Lumet {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Wispen {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Merrow {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Pirel {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Istel {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Ollin {
QOR_SRGB_MATRIX_FUNCTIONS
} // namespace Ollin
namespace Velan {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Sorin {
QOR_SRGB_MATRIX_FUNCTIONS
} // namespace Sorin
namespace Quenta {
QOR_SRGB_MATRIX_FUNCTIONS
}
namespace Rilbo {
QOR_SRGB_MATRIX_FUNCTIONS
}

#undef QOR_SRGB_MATRIX_FUNCTIONS

} // namespace LLiPm
} // namespace Qor
