// The light curves the scanner keeps (a block of 512 KiB), and the
// correction of a white reference line with them before the shading data
// is made.
//
// Block, little-endian: bytes 0-3 the time stamp (all 0xFF: no curves),
// 8-11 the number of curves, from byte 12 the curves, each a header and its
// data.  Header: 0-1 header length L (the data starts L bytes after the
// header), 2-3 side, 4-5 channels (1 or 3), 6-7 bits per value (8, 16 or
// 32), 8-11 divisor, 12-15 points n, 16-19 channel stride in bytes, 20-23
// data size, 24-25 resolution, 26-27 layout (1 planar), 28-31 flags (bit 0:
// usable), and when L > 32 byte 32 (kept out of plain corrections) and byte
// 33 (used with emphasis).  The next header follows the data.
//
// The block is the scanner's and is not trusted: every field and value is
// read inside the block and inside its curve's data; a block that lies is
// refused and nothing of it is held.
#pragma once

#include <cstdint>
#include <memory>

#include "llipm/framework/LLiPmRtn.h"
#include "llipm/framework/QorRaster.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// One curve: its header values and channels x points 32-bit values,
// channel k's value i at k x points + i.
class CLightCurve : public CQorRaster {
public:
    CLightCurve();
    ~CLightCurve() override;

    // The index-th value; null for an index outside the values.
    uint32_t* GetPtr(int index);
    const uint32_t* GetPtr(int index) const;

    uint16_t m_nSide;       // 0 front, 1 back
    uint16_t m_nChannels;   // 1 or 3
    uint32_t m_nDivisor;    // of the correction factors
    uint32_t m_nPoints;     // values per channel
    uint16_t m_nResolution; // dpi
    uint16_t m_nLayout;     // 1 planar, else interleaved
    uint32_t m_nFlags;
    unsigned char m_bNoPlain;  // byte 32
    unsigned char m_bEmphasis; // byte 33
};

class CLightCurveAdjustData {
public:
    static constexpr unsigned long BLOCK_SIZE = 524288;
    static constexpr int STAMP_SAME = 0;
    static constexpr int STAMP_DIFFERS = 1;

    CLightCurveAdjustData();
    virtual ~CLightCurveAdjustData();
    CLightCurveAdjustData(const CLightCurveAdjustData&) = delete;
    CLightCurveAdjustData& operator=(const CLightCurveAdjustData&) = delete;

    // STAMP_SAME or STAMP_DIFFERS; RTN_PAR for a null block or one of
    // another length.
    virtual int CheckTimeStamp(unsigned char* block, unsigned long length, unsigned int stamp);
    // The curves of the block in place of those held.  RTN_PAR for a null
    // block, one of another length, one without curves (stamp all 0xFF) or
    // one that lies (a field or value outside the block or its curve's
    // data, channels other than 1 or 3, bits other than 8, 16 or 32, no
    // points, more curves than fit); RTN_NOMEM without memory.  On failure
    // nothing is held.
    virtual RTN LoadData(unsigned char* block, unsigned long length);

    // target's samples corrected against reference's with the first curve
    // that fits the side, the target's samples and resolution, and the
    // drop-out colour (1 to 3: a gray target, corrected with that channel
    // of a three-channel curve) or emphasis (1 to 3: a curve for emphasis);
    // at most one of the two set.  Both images one-line 16-bit, of the same
    // samples and order.  RTN_PAR without a fitting curve or for images or
    // arguments out of that; the target is then untouched.
    RTN AdjustData(Qor::tagIMAGEINFO& reference, Qor::tagIMAGEINFO& target, long side, int nDropout, int nEmphasis);

    // value above reference moved away from it by factor / divisor
    // (rounded, at most 65535); value at or below reference gives
    // reference; divisor 0 gives value.
    static unsigned short LightCurveAdjPixel(unsigned short value, unsigned short reference, unsigned int factor,
                                             unsigned int divisor);

    unsigned long GetCurveCount() const { return m_nCurves; }
    const CLightCurve* GetCurve(unsigned long i) const { return i < m_nCurves ? &m_pCurves[i] : nullptr; }

private:
    void clear();
    const CLightCurve* findCurve(const Qor::tagIMAGEINFO& target, long side, int nDropout, int nEmphasis) const;

    unsigned long m_nCurves;
    std::unique_ptr<CLightCurve[]> m_pCurves;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
