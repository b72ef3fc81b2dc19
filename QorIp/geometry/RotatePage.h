// The whole-page side of rotation and deskew: the page call without a
// handle (text slant first when asked), the output corners, and the text
// image that the text slant is measured on.  None of this is exported.
#pragma once

#include <cstdint>
#include <memory>

#include "QorIp/core/ImageInfo.h"
#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

// The integer length of (dx, dy): the square root of dx^2 + dy^2, truncated.
int64_t IntegerLength(int64_t dx, int64_t dy);

} // namespace Ip
} // namespace Qor

// Creates a handle, rotates the whole page src into dst once and releases
// the handle.  ROTATE_ERROR_BADPARAM without bPage.
long RotateImagePage(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO* info);

namespace ROTATEIMAGE_COMMON_FUNCTION {

// The page call without a handle: bPage needed; works on a copy of info.
// Flag bit 0 measures the text slant (and returns after it when dst is
// null), bit 1 takes the angle of the text-slant record; the copy's corners
// are turned by that angle, info's output corners computed, and the copy
// rotated into dst.
long RotateImagePageAndDetectTextSlant(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO& info);
// info's output corners: the output rectangle (moved right by lDstWidth
// minus the paper width with bAlignRight) turned by angle about its
// centre, and newSlantVector = (sin, cos) of angle x 1024, truncated.
// Nothing for a record that ends before the text-slant record, nor for an
// lDstWidth so far from the paper width that their difference passes 64 bits.
void CalcNewFourPoint(tagROTATEINFO& info, double angle);
// Turns the left-top and right-top corners by angle about the midpoint of
// left top and right bottom; the other two are their mirrors through it.
void RotateFourPoint(Qor::tagPOINT& leftTop, Qor::tagPOINT& leftBottom, Qor::tagPOINT& rightTop,
                     Qor::tagPOINT& rightBottom, double angle);
// Builds the text image of src (CordinateToDetectTextImage) and measures
// its text slant into info's text-slant record; angle receives it.
long DetectTextSlant_for_RotateImage(tagQORIMAGEINFO* src, const tagROTATEINFO& info, double& angle);
// The document of src cut out and deskewed into a new 8-bit image, made
// gray and halved towards the text-slant record's limit resolution first.
long CordinateToDetectTextImage(tagQORIMAGEINFO* src, const tagROTATEINFO& info, std::unique_ptr<CImageInfo>& text);
// (306 R + 601 G + 117 B) >> 10 of an interleaved 24-bit image.
std::unique_ptr<CImageInfo> ToGrayImage(const tagQORIMAGEINFO& src);
// An 8-bit image at half the width, height and resolutions: the truncated
// mean of each 2 x 2 block.
std::unique_ptr<CImageInfo> ToHalveImage(const tagQORIMAGEINFO& src);

void SetDebugFlag(unsigned long flags);
unsigned long GetDebugFlag();

} // namespace ROTATEIMAGE_COMMON_FUNCTION
