// CColorSaturation: paper detection and painting behind ColorSaturation.
#pragma once

#include <cstdint>

#include "QorIp/color/ColorSaturation.h"
#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

// DetectBrightnessHistgram's answer for a channel without a paper peak.
constexpr long kNoPaperPeak = 8193;

class CColorSaturation {
public:
    long Init(const tagCOLOR_SATURATION_INFO* info);
    long DetectBackGround(const tagQORIMAGEINFO* image, tagCOLOR_SATURATION_INFO* info);
    long PaintBackGround(tagQORIMAGEINFO* image, const tagCOLOR_SATURATION_INFO* info);
    // The mask of the pixels outside the paper levels (free with
    // IpFreeBytes), or null.
    unsigned char* GetBackGround(const tagQORIMAGEINFO* image) const;
    long DetectBrightnessHistgram(const unsigned int* hist, long* peak, long* low, long* high) const;
    void UnInit();

    bool detected() const { return m_bDetected; }

private:
    // The page area's column limits of each line, from the corners; false
    // for corners that make no quadrilateral of two chains.
    bool MakeShape(long height);
    // Calls fn(line, first, end) for each line of the page area.
    template <class Fn> bool ForEachAreaLine(const tagQORIMAGEINFO* image, Fn fn) const;

    uint32_t m_ulColor = 0;
    uint32_t m_ulLow = 0;
    uint32_t m_ulHigh = 0;
    Qor::tagPOINT m_pt[4] = {};
    IpVector<int32_t> m_Shape_Left;
    IpVector<int32_t> m_Shape_Right;
    bool m_bPoints = false;
    long m_lLevel = 0;
    long m_lEdgeThreshold = 8;
    bool m_bDetected = false;
    long m_lShapeTop = 0;
};

} // namespace Ip
} // namespace Qor
