// CBFuncED: error diffusion (method 1).  Each pixel's error (its working
// value, less 255 when it came out white) goes one quarter to the right
// neighbour and one quarter below, one eighth each two to the right, two
// below-left, below-left and below-right.  The errors for the next line are
// carried in a row that lives across the bands of a page.
#pragma once

#include <cstdint>

#include "QorIp/binarize/BinFunc.h"
#include "QorIp/core/IpAlloc.h"

class CBFuncED : public CBFunc {
public:
    CBFuncED();

    using CBFunc::Line;
    using CBFunc::Start;

    void Line() override;
    // At a page's start the rows are made wide enough and cleared.
    int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info) override;
    int Line(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info) override;

    long Capacity() const { return m_lCapacity; }

private:
    // Rows for width pixels when they hold fewer: new entries 0, the others
    // kept.  Throws std::bad_alloc when memory is refused (rows unchanged).
    void Reserve(long width);

    // Carried errors of the pixels -2 to capacity + 1.
    Qor::Ip::IpVector<int32_t> m_lErrors;
    // Working values of the pixels 0 to capacity + 1.
    Qor::Ip::IpVector<int32_t> m_lValues;
    long m_lCapacity = 0;
};
