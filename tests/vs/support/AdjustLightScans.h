// The calibration scans of tests/vs/llipm/adjust_light_golden.py (the red,
// green and blue samples of each scan's one-line image) and the adjustment
// record.  Shared by the light-adjustment tests and the tests of the
// pipeline's light entries.
#pragma once

#include <vector>

#include "llipm/calibration/AdjustLight.h"

namespace lightkit {

using Samples = std::vector<unsigned short>;

struct Scan {
    Samples r, g, b;
};
const Scan kDark = {{10, 12, 11, 13}, {20, 22, 21, 23}, {30, 28, 29, 31}};
const Scan kSaturate = {{150, 160, 155, 170}, {152, 158, 165, 171}, {149, 151, 162, 168}};
const Scan kLightDark = {{35, 40, 38, 42}, {45, 50, 48, 52}, {60, 62, 61, 64}};
const Scan kReference = {{70, 80, 76, 84}, {100, 110, 21, 120}, {120, 130, 125, 140}};

inline Qor::LLiPm::Tamor::tagADJUSTINFO Record(bool duplex, long dpi, long scanMode, long front, long back)
{
    Qor::LLiPm::Tamor::tagADJUSTINFO info{};
    info.ulSize = sizeof info;
    info.bDuplex = duplex ? 1 : 0;
    info.lXResolution = dpi;
    info.ScanMode = scanMode;
    info.FrontLightSorce = front;
    info.BackLightSorce = back;
    return info;
}

} // namespace lightkit
