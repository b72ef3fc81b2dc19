// CBicubic: enlarges a whole 8-bit page (one or three interleaved samples)
// by cubic convolution (kernel coefficient -1, weights in units of 2^18 for
// distances in 1/64 of a pixel).  Across a line it uses fixed filters for
// twice, four times and two to three, else a general cubic; down the page a
// ring of four expanded lines.  Outputs whose four taps would leave the line
// or page are linear in the two nearest source samples (extrapolated past
// the last one, limited to 0..255).  The object lives for one page.
#pragma once

#include <cstddef>
#include <vector>

#include "llipm/framework/LLiPmRtn.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {

class CBicubic {
public:
    enum Kind {
        KIND_GENERAL = 0,
        KIND_TWICE = 1,
        KIND_FOUR = 2,
        KIND_TWO_THREE = 3
    };
    static constexpr long kKernel = -8;

    CBicubic();
    virtual ~CBicubic();
    CBicubic(const CBicubic&) = delete;
    CBicubic& operator=(const CBicubic&) = delete;

    // RTN_PAR when the page's size is not (oldWidth, oldHeight), an output
    // size is 0, or a general expansion would narrow the line; RTN_NOMEM
    // without line buffers.
    RTN Initialize(const CImg& page, long newWidth, long newHeight, long oldWidth, long oldHeight);
    // Writes output lines into out (room for `room` lines of out's lSync);
    // returns the number written.
    long WriteBuffer(CImg& out, long room);

    static long GetInValue(long t, long b = kKernel);
    static long GetOutValue(long t, long b = kKernel);
    // The sample at f / 64 (0 to 63) past p1 towards p2, p0 before and p3
    // after: the weighted sum of the four, limited to a byte.
    static unsigned char Cubic(long p0, long p1, long p2, long p3, long f);
    // Cubic of every sample of a line between lines b0 .. b3 at one f, the
    // weights worked once for the line.
    static void CubicLine(unsigned char* d, const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
                          const unsigned char* b3, std::size_t width, long f);
    int kind() const { return m_nKind; }

private:
    void expand(unsigned char* dst, const unsigned char* src) const;
    void expandEdge(unsigned char* dst, const unsigned char* src, long out, long num, long den) const;

    std::vector<unsigned char> m_lines[4];
    long m_nOutWidth = 0, m_nOutHeight = 0, m_nInWidth = 0, m_nInHeight = 0;
    long m_nSpp = 1;
    int m_nKind = KIND_GENERAL;
    const CImg* m_pSource = nullptr;
};

} // namespace LLiPm
} // namespace Qor
