// Area-average reduction of 24-bit interleaved pages, band by band: every
// output pixel is the mean of the input pixels of its area (spread-count
// tables over columns and lines).  The variants pass each line through a
// colour-fringe line store first.
#pragma once

#include <cstdint>

#include "QorRecords.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/filters/SpreadCount.h"
#include "QorIp/color/StoreLine.h"

namespace Qor {
namespace Ip {

// Thrown by init: a resolution below 1 in, or above the input out.
constexpr int kResConBadResolution = -4;
// Thrown by init: a size beyond the layout limits, or one whose scaling does
// not fit a long; its tables and buffers cannot be made, as for an empty one.
constexpr int kResConBadSize = kSpreadCountEmptyTable;

class CQorResCon {
public:
    CQorResCon();
    virtual ~CQorResCon();
    CQorResCon(const CQorResCon&) = delete;
    CQorResCon& operator=(const CQorResCon&) = delete;

    // Adds the lines of one band (null: nothing); lines past the output are
    // ignored.
    virtual void image(const tagQORIMAGEINFO* band);

    // Reduction of width x height pixels at xdpi x ydpi to outXdpi x outYdpi.
    // Throws kSpreadCountEmptyTable for an empty output, kResConBadSize for
    // sizes beyond the layout limits and kResConBadResolution for
    // resolutions beyond the layout limit or that it cannot reduce between.
    void init(long width, long height, long xdpi, long ydpi, long outXdpi, long outYdpi);
    // Adds one input line into the sums of the output line in progress.
    void ResolutionConvertX(const unsigned char* line, long width);
    // Hands the output over: the buffer is swapped into buffer, the record
    // copied into record.
    void getResultImage(tagQORIMAGEINFO& record, IpVector<unsigned char>& buffer);
    // Output lines finished so far.
    long lines() const { return m_lWritten; }

protected:
    // One input line: sums, and at the last line of an output line the means
    // (an output byte without input keeps its value).
    void ReduceLine(const unsigned char* line, long width);
    // The faster form of a whole line: column sums over the lines of the
    // output line, folded into the area sums when a short line comes or the
    // output line ends (the same integers in another order).
    void AddColumns(const unsigned char* line);
    void FoldColumns();
    void WriteMeans(unsigned char* out, bool fast) const;
    bool full() const { return m_lWritten >= m_rec.lHeight; }
    long inWidth() const { return m_lInWidth; }

private:
    CQorShortArray m_xSpread;
    CQorShortArray m_ySpread;
    std::size_t m_yCursor = 0;
    IpVector<unsigned char> m_buffer;
    tagQORIMAGEINFO m_rec{};
    long m_lWritten = 0;
    IpVector<int64_t> m_sum;
    IpVector<int64_t> m_count;
    long m_lInWidth = 0;
    // Input pixels of each output pixel; column sums of whole lines (16
    // bits hold them: empty when an output line has too many input lines).
    IpVector<int32_t> m_xRun;
    IpVector<uint16_t> m_colSum;
    long m_colLines = 0;
};

// Reduction of the lines that come out of a line store.
template <class Store> class CQorResConStored : public CQorResCon {
public:
    void image(const tagQORIMAGEINFO* band) override;
    void option_init(const unsigned char* table, long halfWindow, unsigned char dark, unsigned int colour)
    {
        m_store.init(table);
        m_store.option_init(halfWindow, dark, colour);
    }

private:
    Store m_store;
};

// Reduction through a CStoreLine.
class CQorResCon2 : public CQorResConStored<CStoreLine> {};
// Reduction through a CStoreLine2 (run with the common line calculation).
class CQorResCon3 : public CQorResConStored<CStoreLine2> {};

} // namespace Ip
} // namespace Qor
