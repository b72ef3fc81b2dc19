// CGFunc: the gray converter behind ToGrayRect.  One band of a binary, 8-bit
// gray or 8-bit colour image (interleaved or planar) becomes 8-bit gray:
// binary black 0 and white 255, gray copied, colour the weighted sum of the
// weight tables below.  Colour in any other order is left alone.
#pragma once

#include <array>

#include "QorIp/core/LineProcessor.h"

namespace Qor {
namespace Ip {

// Gray weights: R(v) = round(0.29 v), G(v) = round(0.587 v), B(v) =
// round(0.114 v), halves up; white sums to 253.
using GrayWeightTable = std::array<unsigned char, 256>;

// The form a converter's colour lines take, chosen once per band.
enum class VectorForm : unsigned char {
    kPlain,
    kSse2,
    kAvx2,
    kAvx512
};
extern const GrayWeightTable kGrayWeightR;
extern const GrayWeightTable kGrayWeightG;
extern const GrayWeightTable kGrayWeightB;

} // namespace Ip
} // namespace Qor

class CGFunc : public CQorIP {
public:
    CGFunc() = default;

    using CQorIP::Start;

    // The virtual slots, in order (after those of CQorIP).
    ~CGFunc() override = default;
    void Line() override;
    void Rect() override;
    // Keeps the three records and points the next lines at both images'
    // first lines; returns 1.  The caller has checked the images.
    virtual int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagTOGRAYFUNCINFO* info);

private:
    tagQORIMAGEINFO* m_pDstInfo = nullptr;
    tagQORIMAGEINFO* m_pSrcInfo = nullptr;
    tagTOGRAYFUNCINFO* m_pInfo = nullptr;
    unsigned char* m_pDst = nullptr;                          // next destination line
    unsigned char* m_pSrc = nullptr;                          // next source line
    Qor::Ip::VectorForm m_form = Qor::Ip::VectorForm::kPlain; // of the colour lines
};
