// CBFuncASC and CBFuncLineAE (methods 2 and 3): they refuse every band, so
// a band call leaves destination and record as they were; the line entry
// thresholds with the fixed slice of CBFunc.
#pragma once

#include "QorIp/binarize/BinFunc.h"

class CBFuncASC : public CBFunc {
public:
    using CBFunc::Start;
    int Start(tagQORIMAGEINFO* /*dst*/, tagQORIMAGEINFO* /*src*/, tagBINFUNCINFO* /*info*/) override { return 0; }
};

class CBFuncLineAE : public CBFunc {
public:
    using CBFunc::Start;
    int Start(tagQORIMAGEINFO* /*dst*/, tagQORIMAGEINFO* /*src*/, tagBINFUNCINFO* /*info*/) override { return 0; }
};
