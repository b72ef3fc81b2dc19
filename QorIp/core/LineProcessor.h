// CQorIP: the root of the library's line processors (the binarisation
// methods, the binary pattern filters, the edge functions, the colour-plane
// extraction, the gray converters).  Start binds a destination record, a
// source record and the parameter record and prepares the first band; Line
// processes one line and advances both images; Rect processes the lines of
// the current band; Finish writes what the processor still holds.
#pragma once

#include "QorIp/QorIp.h"

class CQorIP {
public:
    CQorIP() = default;
    CQorIP(const CQorIP&) = delete;
    CQorIP& operator=(const CQorIP&) = delete;

    // The virtual slots, in order.
    virtual ~CQorIP() = default;
    virtual int Start(tagQORIMAGEINFO* /*dst*/, tagQORIMAGEINFO* /*src*/, void* /*params*/) { return 1; }
    virtual void Line() {}
    virtual void Rect() {}
    virtual void Finish() {}
};
