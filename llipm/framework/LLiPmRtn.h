// Result codes of every filter, chain step and model entry function of the
// image pipeline, and the state of one call of a page's band stream.
#pragma once

#include <cstdint>

namespace Qor {
namespace LLiPm {

// A chain stops at the first step that answers anything but RTN_OK and
// hands that code up.  Any 32-bit value may arrive from outside, hence the
// fixed underlying type.
enum tagRTN : int32_t {
    RTN_OK = 0,    // done, or the step has nothing to do
    RTN_NOSPT = 1, // the operation does not apply to this image or state
    RTN_PAR = 2,   // bad parameter, record or image, or a failed sub-step
    RTN_NOMEM = 3, // an allocation failed
    RTN_DEBUG = 4, // an image state outside 0-3, or a format the step cannot handle
    RTN_SEQ = 5,   // settings that contradict each other
};
typedef tagRTN RTN;

// Which part of a page one call carries.  Any other value is answered with
// RTN_DEBUG.
enum tagIMAGESTATE : int32_t {
    IMAGE_STATE_PAGE = 0,   // the whole page at once
    IMAGE_STATE_FIRST = 1,  // the first band of a page
    IMAGE_STATE_MIDDLE = 2, // a band between the first and the last
    IMAGE_STATE_LAST = 3,   // the last band (may be empty)
};

} // namespace LLiPm
} // namespace Qor
