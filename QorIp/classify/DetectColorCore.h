// CDetectColor: the colour page decision behind IsColorImage.  Failures are
// thrown as the entry point's int codes.
#pragma once

#include <memory>

#include "QorIp/classify/ColorThresholds.h"
#include "QorIp/classify/DetectColor.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/filters/ResCon.h"

namespace Qor {
namespace Ip {

constexpr int kDetectColorNullRecord = -1;
constexpr int kDetectColorNoMemory = -2;
constexpr int kDetectColorBadArgument = -4;
constexpr int kDetectColorDecided = -7;

class CDetectColor {
public:
    CDetectColor();
    virtual ~CDetectColor();
    CDetectColor(const CDetectColor&) = delete;
    CDetectColor& operator=(const CDetectColor&) = delete;

    void init(tagDETECT_COLOR_INFO* info);
    void image(const tagQORIMAGEINFO* band);
    void end(const tagQORIMAGEINFO* band, tagDETECT_COLOR_INFO* info);
    void pageimage(const tagQORIMAGEINFO* page, tagDETECT_COLOR_INFO* info);
    void end(tagDETECT_COLOR_INFO* info);
    void analyze(tagDETECT_COLOR_INFO* info);

    bool IsColor(const unsigned char* px) const;
    // Line y of the reduced image against the line above.
    bool IsOneLineColor(long y) const;
    void ColorOrGray();
    void ColorOrGrayEx(long start, long end);
    void PaintColorLine();
    void PaintColorLineEx(const tagDETECT_COLOR_INFO* info);

    unsigned long blocks() const { return m_ulBlockCount; }
    unsigned long blockLines() const { return m_ulBlockLines; }
    unsigned long colorBlocks() const { return m_ulColorBlocks; }
    const tagQORIMAGEINFO& reduced() const { return m_reduced; }

private:
    // Blocks over reduced lines [start, end); with paint, each line that
    // completes a block gets every fourth pixel pure red.
    unsigned long CountBlocks(long start, long end, bool paint);
    // The region of a record that asks for one, as reduced lines.
    bool Region(const tagDETECT_COLOR_INFO* info, long* start, long* end) const;

    unsigned long m_ulBlockLines = 5;
    unsigned long m_ulRunPixels = 2;
    unsigned long m_ulLineRuns = 1;
    unsigned long m_ulBlockCount = 0;
    unsigned long m_ulColorBlocks = 2;
    unsigned char m_table[kColorThresholdEntries];
    IpVector<unsigned char> m_buffer;
    tagQORIMAGEINFO m_reduced{};
    std::unique_ptr<CQorResCon> m_pResCon;
    unsigned long m_ulSize = 0;
};

} // namespace Ip
} // namespace Qor
