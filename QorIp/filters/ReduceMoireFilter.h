// The objects behind ReduceMoire, MaskFilterH, MaskFilterV,
// ResolutionConvertH and ResolutionConvertV.  Each lives in its handle
// field of the caller's tagREDUCEMOIREFILTERINFO between calls; failures are
// thrown as the entry points' result codes (MoireCodes.h).
#pragma once

#include <cstdint>
#include <memory>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/filters/MoireColumns.h"
#include "QorIp/filters/MoireKernel.h"
#include "QorIp/filters/MoireWindow.h"
#include "QorIp/QorIp.h"
#include "QorIp/filters/SpreadCount.h"

namespace Qor {
namespace Ip {

// Common root, so a handle can be checked for the class its entry expects.
class CQorMoireFilterBase {
public:
    virtual ~CQorMoireFilterBase() = default;
};

// The kernel a record asks for: the caller's (ulMode 1) or the table row of
// the resolution pair.  Throws -1 for a pair without a row, -2 for an empty
// kernel, -4 for one beyond the accepted bounds.
std::unique_ptr<MoireKernel> MoireKernelOf(const tagREDUCEMOIREFILTERINFO& info, long inResolution, long outResolution);

class CQorReduceMoire : public CQorMoireFilterBase {
public:
    explicit CQorReduceMoire(const tagREDUCEMOIREFILTERINFO& info);
    // Commands 1, 2, 3 and 5; src may hold no lines on the end command.
    void Band(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src, tagREDUCEMOIREFILTERINFO& info, unsigned long command);

private:
    void StartPage(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src);
    void CheckLaterBand(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src) const;

    std::unique_ptr<MoireKernel> kernel_;
    CQorShortArray horz_;
    CQorShortArray vert_;
    long outHeight_;
    // The first band's geometry, which every later band keeps.
    long dstSync_ = 0;
    long srcSync_ = 0;
    long dstWidth_ = 0;
    long srcWidth_ = 0;
    long spp_ = 0;
    bool inPage_ = false;
    long total_ = 0;
    MoireColumns columns_;
    IpVector<uint8_t> work_;
    MoireScratch scratch_;
    MoireWindow window_;
};

class CQorMaskFilterH : public CQorMoireFilterBase {
public:
    explicit CQorMaskFilterH(const tagREDUCEMOIREFILTERINFO& info);
    void Band(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src);

private:
    std::unique_ptr<MoireKernel> kernel_;
    IpVector<uint8_t> work_;
    MoireScratch scratch_;
};

class CQorMaskFilterV : public CQorMoireFilterBase {
public:
    explicit CQorMaskFilterV(const tagREDUCEMOIREFILTERINFO& info);
    // first: a new page; finish: the end of the page after the band.
    void Band(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO* src, bool first, bool finish);

private:
    std::unique_ptr<MoireKernel> kernel_;
    long sync_ = 0;
    long width_ = 0;
    long spp_ = 0;
    bool inPage_ = false;
    MoireScratch scratch_;
    MoireWindow window_;
};

class CQorResolutionConvertH : public CQorMoireFilterBase {
public:
    explicit CQorResolutionConvertH(const tagREDUCEMOIREFILTERINFO& info);
    void Band(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src);

private:
    CQorShortArray table_;
};

class CQorResolutionConvertV : public CQorMoireFilterBase {
public:
    explicit CQorResolutionConvertV(const tagREDUCEMOIREFILTERINFO& info);
    void Band(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, bool first);
    // Clamps the destination's lHeight to the lines written on the page.
    void End(tagQORIMAGEINFO& dst) const;

private:
    CQorShortArray table_;
    long cursor_ = 0;
    long total_ = 0;
};

} // namespace Ip
} // namespace Qor
