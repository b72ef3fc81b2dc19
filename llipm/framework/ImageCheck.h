// The check every filter of the pipeline makes before it touches a pixel, on
// every call (a middle band never passes setInfo): the image has a format
// the filter reads, and every line and column the filter walks lies inside
// the image's buffer.  Callers change records in place, so the record is
// never trusted to match its buffer.
#pragma once

#include <initializer_list>

#include "llipm/framework/LLiPmRtn.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {

// One layout a filter reads: bits per sample, samples per pixel and sample
// order (IMG_ORDER_PIXEL or IMG_ORDER_LINE; one-sample images have the same
// layout in both orders and match either).
struct ImageFormat {
    long bps;
    long spp;
    unsigned long order;
};

// Where a filter's columns begin: at column 0 of each line, or at lXpos.
enum class FirstColumn {
    Zero,
    Xpos
};

// RTN_OK when the image has one of formats, lWidth, lHeight and lSync are
// not negative, its lHeight lines (x lSpp plane lines in line order) of
// lSync bytes lie in its buffer (tImageSize bytes; none without a buffer),
// and the bytes of lWidth pixels from the first column lie in lSync.
// RTN_PAR otherwise, also for a JPEG stream and on any overflow; the image
// is not touched either way.  Test isNull() first: an empty band is no
// error for a filter, but it has nothing to check and fails here.
RTN CheckImage(const CImg& image, std::initializer_list<ImageFormat> formats, FirstColumn start = FirstColumn::Zero);
// The same for an image record that no CImg owns.
RTN CheckImage(const tagIMAGEINFO& info, std::initializer_list<ImageFormat> formats,
               FirstColumn start = FirstColumn::Zero);

} // namespace LLiPm
} // namespace Qor
