// Image and geometry helpers of the carrier-sheet passes: images whose
// pixels these functions own (alloc_image / release_image), cut-outs, gray
// copies and resolution reduction, and the point arithmetic that turns a
// detection result into a rotation record and back.
#pragma once

#include <cstdint>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "QorIp/QorIp.h"

namespace CarrierSheet {

// Pixels for image (width, height non-zero; 1, 8 or 24 bits a pixel; lSync
// 0 becomes the least line length), filled with fill.  0, or -1.
long alloc_image(tagQORIMAGEINFO* image, unsigned char fill);
// Frees the pixels of alloc_image and clears lpImage.
void release_image(tagQORIMAGEINFO* image);
// The description of src without its pixels.
void copy_image_info(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);
// dst becomes the part of src from (x, y) of at most w x h pixels inside
// it (8-bit samples, pixel order).  0, 87 bad arguments, 14 no memory.
long cutout_bitmap(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, long x, long y, long w, long h);
// An empty dst becomes the second sample of every pixel of src.  0 or -1.
long to_gray_image(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);
// The y resolution lowered by a / b (a <= b) from line first on, at most
// maxLines lines: every output line is the area-weighted mean of the input
// lines it covers.  0, 87, 14.
long to_rescn_y_bitmap(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, long a, long b, long first, long maxLines);
// The same along x.
long to_rescn_x_bitmap(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, long a, long b, long first, long maxWidth);
// A line-ordered 24-bit image as a pixel-ordered one.  0, 87, 14.
long to_lineorder_color_bitmap(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst);
// Fills lengthUm of lines with value, from the top or ending at the bottom.
void FillImageUpside(tagQORIMAGEINFO* image, long lengthUm, unsigned char value, bool upside);
// Fills every pixel whose centre lies outside the quadrilateral (left-top,
// left-bottom, right-top, right-bottom; 8-bit samples, pixel order) with
// value.  0, or 87 for a bad image or corners out of order.
long fill_outside_four_point(tagQORIMAGEINFO* image, const Qor::tagPOINT* four, unsigned char value);

// Rotation records from a detection result: the rectangle, or the four
// points and the slant.
void Result2RotInfo_CutOut(const tagDETECTSLANTSIZEEXBASIC* record, tagROTATEINFO* rot);
void Result2RotInfo_Deskew(const tagDETECTSLANTSIZEEXBASIC* record, tagROTATEINFO* rot);
// x values times a / b, y values times c / d (each when the pair differs).
void rot_info_rescon(tagROTATEINFO* rot, long a, long b, long c, long d);
void rescon_four_point(tagDETECTSLANTSIZEEXBASIC* record, long a, long b, long c, long d);
void rescon_rect(Qor::tagRECT* rect, long a, long b, long c, long d);
// Bounding box of n points; all 0 for none.
void get_rect_from_points(Qor::tagRECT* rect, const Qor::tagPOINT* points, long n);

// 1 and the crossing point when the segment p1-p2 meets the line through
// p3 and p4; 0 for parallel lines or no crossing on the segment.
int is_cross_line(Qor::tagPOINT p1, Qor::tagPOINT p2, Qor::tagPOINT p3, Qor::tagPOINT p4, Qor::tagPOINT* out);
// Re-orders four points into left-top, left-bottom, right-top, right-bottom.
void CheckFourPoint(Qor::tagPOINT* p1, Qor::tagPOINT* p2, Qor::tagPOINT* p3, Qor::tagPOINT* p4);
// Turns four points by the slant, then orders them; nothing for a slant
// with a zero component.
void RotateFourPoint(Qor::tagPOINT* p1, Qor::tagPOINT* p2, Qor::tagPOINT* p3, Qor::tagPOINT* p4, Qor::tagPOINT v);
void RotateFourPoint(tagDETECTSLANTSIZEEXBASIC* record, Qor::tagPOINT v);
// Bounding box of the rectangle's corners turned by the slant.
void RotateRect(Qor::tagRECT* rect, Qor::tagPOINT v);
// A vector along v of lengthUm micrometres at the resolutions; a zero v
// counts as (1, 0).
Qor::tagPOINT BuildSlant(Qor::tagPOINT v, long xdpi, long ydpi, long lengthUm);
// Bounding box of the overlap of the rectangle turned by v with the
// quadrilateral (left-top, left-bottom, right-top, right-bottom).
void compare_rect_and_four_point(Qor::tagRECT* rect, Qor::tagPOINT v, const Qor::tagPOINT* four);
// The second pass's rectangle in the scanned image's coordinates.
void calc_rect_core_for_carrier_sheet(tagDETECTSLANTSIZEEXBASIC* record, const tagROTATEINFO* rot, long a, long b,
                                      long c, long d);

// Diagnostic images are not written in this build: -1.
long WriteDebugBitmap_Count(const tagQORIMAGEINFO* image, const char* name);
long WriteDebugCarrierSheetInputImage(const tagQORIMAGEINFO* image, const char* name);

} // namespace CarrierSheet
