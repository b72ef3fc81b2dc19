// CIPBase: the interface of every image filter of the pipeline.
//
// A filter sees a page either whole (IP) or as a stream of horizontal bands
// (IPFirst, IPMiddle, IPLast); before each processing call the matching
// setInfo call hands it the filter's own setting record (each filter defines
// its record, which begins with its size in bytes, and checks it).  The image
// argument of the setInfo family is the band or page about to be processed.
// A filter that can only work on a whole page answers RTN_NOSPT to the band
// calls and is driven in the gathering mode of its controller
// (llipm/IPController.h), which joins the bands and calls setInfo and IP.
//
// Rules for every filter:
// - Never throw out of an operation; catch allocation failures and answer
//   RTN_NOMEM.  The image keeps its data on every failure.
// - An empty image (no buffer) is a band without lines and is legal anywhere.
// - Before touching a pixel, check the image on every call with CheckImage
//   (llipm/ImageCheck.h): a middle band never passes setInfo.
#pragma once

#include "llipm/framework/LLiPmRtn.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {

class CIPBase {
public:
    CIPBase() = default;
    virtual ~CIPBase();
    CIPBase(const CIPBase&) = delete;
    CIPBase& operator=(const CIPBase&) = delete;

    // The filter's name in the framework log ("MakePage", "Rotate90x" ...).
    virtual const char* getName() const = 0;
    // Process a whole page, the first, a middle or the last band, in place.
    virtual RTN IP(CImg& image) = 0;
    virtual RTN IPFirst(CImg& image) = 0;
    virtual RTN IPMiddle(CImg& image) = 0;
    virtual RTN IPLast(CImg& image) = 0;
    // Take the setting record before the matching processing call.
    virtual RTN setInfo(CImg& image, void* record) = 0;
    virtual RTN setInfoFirst(CImg& image, void* record) = 0;
    virtual RTN setInfoMiddle(CImg& image, void* record) = 0;
    virtual RTN setInfoLast(CImg& image, void* record) = 0;

    // A whole page in one call: setInfo, and IP when setInfo answers RTN_OK;
    // the first code other than RTN_OK is the result.
    RTN IPInterface(CImg& image, void* record);
};

} // namespace LLiPm
} // namespace Qor
