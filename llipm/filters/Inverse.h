// CInverse: a one-sample page (1-bit or gray) turned into its negative, band
// by band and in place.  Every bit of a line's (bits x width + 7) / 8 bytes
// is inverted, the unused bits of the last byte too; the padding bytes after
// them are left alone.
#pragma once

#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {

class CInverse : public CIPBase {
public:
    CInverse();
    ~CInverse() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // Nothing to set: RTN_OK.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // RTN_OK (also for an empty band); RTN_PAR, band unchanged, for more
    // than one sample per pixel, an unknown depth or a band that leaves its
    // buffer.
    RTN Inverse(CImg& image);

    // dst[i] = ~src[i] for i below count (dst may be src).
    void Reverse(unsigned char* dst, unsigned char* src, long count);
};

} // namespace LLiPm
} // namespace Qor
