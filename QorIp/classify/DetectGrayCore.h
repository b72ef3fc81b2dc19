// CDetectGray: the gray decision behind IsGrayImage.  A luminance histogram
// of the page region, an analysis that finds the dark (text) and light
// (background) ranges of levels, a one-bit map of the pixels in neither
// range cleaned by an opening, and a count of those pixels against a
// threshold that grows with the intensity.
#pragma once

#include <cstdint>

#include "QorRecords.h"
#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

class CDetectGray {
public:
    static constexpr int kBins = 256;

    CDetectGray() = default;
    virtual ~CDetectGray() = default;
    CDetectGray(const CDetectGray&) = delete;
    CDetectGray& operator=(const CDetectGray&) = delete;

    // 0, or the flag image's failure code.
    virtual long Process(const tagQORIMAGEINFO* image);
    virtual void SetBinarizeThreshold(unsigned char t);
    virtual void SetWhiteThreshold(unsigned char w);
    virtual long IsGrayImage() const { return m_lGray; }
    virtual uint32_t GetGrayBlockCount() const { return m_ulGrayCount; }
    virtual void SetGrayThreshold(unsigned char g);
    virtual void SetBlockThreshold(long level);
    virtual void SetImageBorder(long top, long end);
    virtual void SetSideMargin(long left, long right);
    virtual long MainProcess(const tagQORIMAGEINFO* image);
    virtual int IsWhiteImage(const unsigned int* hist) const;
    virtual int InitFromImage(const tagQORIMAGEINFO* image);
    virtual void GetHistgram(const tagQORIMAGEINFO* image, unsigned int* hist) const;
    // Fills r with the dark range r[0]..r[1] and the light range r[2]..r[3].
    virtual int DetectHistgram(unsigned int* hist, unsigned char* r);
    // The opened flag image of the pixels in neither range (bits owns its
    // buffer): 0, or 0x80000002 / 0x80000003.
    virtual long GetGrayFlagImage(const tagQORIMAGEINFO* image, tagQORIMAGEINFO* flags, IpBytes& bits,
                                  const unsigned char* r) const;
    virtual uint32_t GetGrayFieldCount(const tagQORIMAGEINFO* flags) const;

    uint32_t blockThreshold() const { return m_ulBlockThreshold; }
    long top() const { return m_lTop; }
    long end() const { return m_lEnd; }

private:
    unsigned char m_ucBinarize = 160;
    unsigned char m_ucWhite = 240;
    unsigned char m_ucGray1 = 0;
    unsigned char m_ucGray2 = 0;
    long m_lGray = 0;
    uint32_t m_ulGrayCount = 0;
    uint32_t m_ulBlockThreshold = 0;
    uint32_t m_ulDivisor = 65536;
    long m_lTop = 0;
    long m_lEnd = 0;
    long m_lLeft = 0;
    long m_lRight = 0;
    long m_nIntensity = 0;
};

} // namespace Ip
} // namespace Qor
