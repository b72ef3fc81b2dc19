// CResolutionConvertNormal: converts an 8-bit gray or colour (pixel order)
// page or band to the output resolution of its setting record.
//
// Heights: a reduction sums input lines into per-sample totals and writes
// the mean when the vertical spread table closes an output line; an
// enlargement stretches the line once and repeats it.  Widths follow the
// horizontal spread table, or the fixed 2:3 filter for a reduction to two
// thirds (short lines fall back to the spread table).  A whole page
// enlarged in height by 1.4 or more is interpolated bicubically instead
// (llipm/Bicubic.h).  A spread table has
// one entry per input: in a reduction, not 0 where an output closes; in an
// enlargement, the number of copies.
//
// Setting record: tagRESOLUTIONCONVERTINFO; setInfo builds the tables and
// the stretcher for the page's geometry, the band calls then continue the
// page.  1-bit pages pass setInfo but are refused by the conversion.
#pragma once

#include <cstdint>
#include <memory>

#include "llipm/framework/IPBase.h"
#include "llipm/framework/QorRaster.h"
#include "llipm/geometry/StretchData.h"

namespace Qor {
namespace LLiPm {

struct tagRESOLUTIONCONVERTINFO {
    uint32_t ulSize;
    int32_t lNewWidth;
    int32_t lNewHeight;
    int32_t lNewXResolution;
    int32_t lNewYResolution;
    int32_t lOldWidth;
    int32_t lOldHeight;
    int32_t lOldXResolution;
    int32_t lOldYResolution;
};
constexpr uint32_t kResolutionConvertInfoSize = 36;
static_assert(sizeof(tagRESOLUTIONCONVERTINFO) == kResolutionConvertInfoSize, "resolution record size");

// Pixel modes of setMode.
constexpr long RESCONV_MODE_BINARY = 0;
constexpr long RESCONV_MODE_GRAY = 1;
constexpr long RESCONV_MODE_COLOR = 2;

class CResolutionConvertNormal : public CIPBase {
public:
    CResolutionConvertNormal();
    ~CResolutionConvertNormal() override;

    const char* getName() const override;
    // Whole page: the bicubic path for an enlargement in height by 1.4 or
    // more, else the normal path.  The band calls take the normal path.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record, a size other than 36, a depth other than
    // 1 or 8 bits (1 or 3 samples), a size of 0 or no memory for the tables.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    bool setMode(long bits, long samples);
    bool setXRatio(long newWidth, long oldWidth);
    bool setYRatio(long newHeight, long oldHeight);
    void StartConvert();
    static bool IsStretch2_3(long newSize, long oldSize);
    // Fills count 32-bit entries spreading count inputs over newSize
    // outputs; false when either is not positive.
    static bool makeSpreadCountTable(CQorRaster& table, long newSize, long count);

    // The conversion of one band or page; the image is replaced on success
    // and unchanged on failure.
    RTN ResolutionConvertNormal(CImg& image);
    RTN ResolutionConvertBicubic(CImg& image);

private:
    long samples() const { return m_nMode == RESCONV_MODE_COLOR ? 3 : 1; }
    RTN checkPage(const CImg& image) const;
    void addLine(const unsigned char* line);
    void writeMeans(unsigned char* out);
    void clearSums();
    void stretchLine(unsigned char* out, const unsigned char* line);

    tagRESOLUTIONCONVERTINFO m_info;
    long m_nXNew = 0, m_nXOld = 0, m_nYNew = 0, m_nYOld = 0;
    long m_nMode = -1;
    long m_nOutLine = 0;     // output lines written since StartConvert
    long m_nNextLine = 0;    // index of the next input line of the page
    long m_nSummed = 0;      // input lines summed since the last output line
    long m_nPairOutputs = 0; // outputs of a line when each is an input pair, else 0
    CQorRaster m_hTable;     // uint32_t per input pixel
    CQorRaster m_vTable;     // uint32_t per input line
    CQorRaster m_sums;       // uint32_t per output sample
    CQorRaster m_counts;     // uint32_t per output pixel, then 0
    std::unique_ptr<CStretchDataCore> m_pStretch;
    std::unique_ptr<CStretchDataCore> m_pFallback; // spread table, for short 2:3 lines
};

} // namespace LLiPm
} // namespace Qor
