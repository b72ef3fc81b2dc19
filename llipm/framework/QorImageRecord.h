// The image-analysis library's view of a pipeline image: the same thirteen
// words, with lXpos and lYpos 0, since the library reads lXpos in bytes and
// the pipeline's images always start at their first column and line.
#pragma once

#include <cstring>

#include "QorIp/QorIp.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {

inline tagQORIMAGEINFO QorRecordOf(const CImg& image)
{
    tagQORIMAGEINFO record;
    std::memcpy(&record, static_cast<const tagIMAGEINFO*>(image), sizeof(record));
    record.lXpos = 0;
    record.lYpos = 0;
    return record;
}

} // namespace LLiPm
} // namespace Qor
