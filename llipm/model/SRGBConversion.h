// The sRGB step of the model chain: maps the colours of a 24-bit colour
// band from the scanner's colour space to sRGB with a 3 x 3 matrix in
// 1/1024 units (llipm/SRGBMatrix.h).  Bands of any other format pass
// unchanged.
#pragma once

#include <cstddef>

#include "llipm/framework/IPBase.h"
#include "llipm/model/SRGBMatrix.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// Which matrix the filter takes.
enum tagSRGBCONVERSIONTYPE : long {
    SRGB_CONVERSION_FEEDER = 0,  // the model's feeder matrix
    SRGB_CONVERSION_FLATBED = 1, // the model's flatbed matrix
    SRGB_CONVERSION_GIVEN = 2,   // the record's own matrix
};

// The filter's setting record; platform words.
struct tagSRGBCONVERSIONINFO {
    unsigned long ulSize; // kSRGBConversionInfoSize
    long Type;            // a tagSRGBCONVERSIONTYPE
    long Matrix[3][3];    // rows of the matrix taken with SRGB_CONVERSION_GIVEN
};

constexpr std::size_t kSRGBConversionInfoSize = sizeof(tagSRGBCONVERSIONINFO);
static_assert(offsetof(tagSRGBCONVERSIONINFO, Type) == sizeof(long), "Type follows the size");
static_assert(offsetof(tagSRGBCONVERSIONINFO, Matrix) == 2 * sizeof(long), "the matrix follows Type");
static_assert(kSRGBConversionInfoSize == 11 * sizeof(long), "eleven platform words");

class CSRGBConversion : public CIPBase {
public:
    CSRGBConversion();
    ~CSRGBConversion() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or one whose ulSize is not ours; else the
    // record is copied.  The middle and last calls take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // Converts the band in place with the held record's matrix.  A band
    // that is not 8-bit 3-sample pixel order (or is empty) is left as it
    // is: RTN_OK.  A Type other than the three known, or a record that does
    // not match its buffer: RTN_PAR, the band unchanged.
    RTN SRGBConversion(CImg& image);
    // Converts pixels pixels of line in place; every output sample is
    // computed from the pixel's samples before the conversion.
    static void SRGBConversionLine(unsigned char* line, long pixels, long m[3][3]);

private:
    tagSRGBCONVERSIONINFO m_info;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
