// CBFuncMedian: the median slice (method 5).  The first eight lines of a
// page take the fixed slice; every later pixel is black when it is below
// the median of the 9 x 9 window of the eight lines before it and its own
// line, centred on its column (columns 4 to width - 5, so the window never
// leaves the line: the first and last pixels use the nearest full window).
// Lines under nine pixels take the fixed slice throughout.
#pragma once

#include "QorIp/binarize/BinFunc.h"
#include "QorIp/core/IpAlloc.h"

class CBFuncMedian : public CBFunc {
public:
    CBFuncMedian();

    using CBFunc::Line;
    using CBFunc::Start;

    void Line() override;
    // At a page's start the line store is made (or reused) and cleared;
    // raises IP_ERROR_NOMEMORY when it cannot be had.
    int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info) override;
    int Line(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info) override;

private:
    // An empty store of eight lines of lineBytes.
    void NewStore(long lineBytes);
    // A band or line whose lines differ from the store's starts a new page.
    void FitStore();
    void MedianLine();

    Qor::Ip::IpBytes m_pKeepingLines; // eight source lines
    long m_lKeepSize = 0;             // bytes of the store
    long m_lKeepLine = 0;             // bytes of one stored line
};
