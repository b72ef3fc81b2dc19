// The band slant-and-size entry points: the command flow around
// CDetectSize and the one-call four-line fit.
#include "QorIp/detect/DetectSlantAndSize.h"

#include <memory>
#include <new>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/DetectSize.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "QorIp/core/IpAlloc.h"

using Qor::tagPOINT;
using Qor::Ip::IpMakeUnique;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrBadRecord;
using Qor::Ip::kDetectHrNoMemory;

namespace {

using Option = CDetectSize::tagOPTION;
using Result = CDetectSize::tagDETECTSIZEINFO;

// Stands for a word left out: the option takes a negative threshold or inset, and a window below
// 1, as a request for its default, so -1 fits each of the four.
constexpr int32_t kDefault = -1;

// Throws the code as a plain long on a refused record; the catch (...) of both callers, Run and
// DetectSlantAndSize3, turns it into kDetectHrBadArg, so no call may sit outside their try blocks.
CImg::tagIMGSET SetOf(const tagQORIMAGEINFO* image)
{
    CImg::tagIMGSET set{};
    // A record beyond the layout limits is refused before anything is read.
    if (!Convert_QORIMAGEINFOtoIMGSET(image, set))
        throw kDetectHrBadArg;
    return set;
}

int32_t Word(long v) { return static_cast<int32_t>(v); }

// A new option with the reference points of the record.
template <class Info> Option NewOption(const Info& r)
{
    Option o{};
    o.size = static_cast<int32_t>(sizeof(Option));
    o.ref1x = Word(r.ref1x);
    o.ref1y = Word(r.ref1y);
    o.ref2x = Word(r.ref2x);
    o.ref2y = Word(r.ref2y);
    return o;
}

// The option of the create command.
Option CreateOption(const tagSLANTSIZEINFO& r)
{
    Option o = NewOption(r);
    // The first record has no fields for these four, and a 0 left here would be read as a given
    // threshold or inset rather than as a request for the default.
    o.threshold0 = o.threshold1 = o.inset = o.window = kDefault;
    return o;
}

Option CreateOption(const tagSLANTSIZEINFO2& r)
{
    Option o = NewOption(r);
    o.reserved2 = Word(r.reserved2);
    o.leadingMargin = Word(r.leadingMargin);
    o.leftMargin = Word(r.leftMargin);
    o.rightMargin = Word(r.rightMargin);
    o.threshold0 = Word(r.threshold0);
    o.threshold1 = Word(r.threshold1);
    o.inset = Word(r.inset);
    o.window = Word(r.window);
    if (r.uniformBands != 0)
        o.flags[2] |= CDetectSize::kScanUniformBands;
    return o;
}

// The option words the result command passes on.
template <class Info> Option ResultOption(const Info& r)
{
    Option o{};
    o.size = static_cast<int32_t>(sizeof(Option));
    o.reserved1 = Word(r.reserved1);
    o.paperLength = Word(r.paperLength);
    o.reserved2 = Word(r.reserved2);
    o.leadingMargin = Word(r.leadingMargin);
    o.leftMargin = Word(r.leftMargin);
    o.rightMargin = Word(r.rightMargin);
    return o;
}

// Whether the slant is steep, in physical units for the first record (at
// the resolutions the page was created with), in pixels for the second.
bool SteepSlant(const tagSLANTSIZEINFO&, const CDetectSize& det, tagPOINT s)
{
    // s.x / xdpi < s.y / ydpi, multiplied out in 64 bits to avoid the division. At 300 x 600 dpi
    // the slant (3, 4) gives 1800 < 1200, so it is not steep, although 3 < 4 holds in pixels.
    return static_cast<int64_t>(det.ydpi()) * s.x < static_cast<int64_t>(s.y) * det.xdpi();
}

bool SteepSlant(const tagSLANTSIZEINFO2&, const CDetectSize&, tagPOINT s) { return s.x < s.y; }

// The detector's corners run round the page from a start that depends on the slant: left top, left
// bottom, right bottom, right top when steep; left bottom, right bottom, right top, left top
// otherwise. A wrong steep therefore moves each corner one place round.
template <class Info> void PutResult(Info& r, const Result& res, bool steep)
{
    const tagPOINT* p = res.pt;
    const tagPOINT tl = steep ? p[0] : p[3], tr = steep ? p[3] : p[2];
    const tagPOINT bl = steep ? p[1] : p[0], br = steep ? p[2] : p[1];
    r.topLeftX = tl.x;
    r.topLeftY = tl.y;
    r.topRightX = tr.x;
    r.topRightY = tr.y;
    r.bottomLeftX = bl.x;
    r.bottomLeftY = bl.y;
    r.bottomRightX = br.x;
    r.bottomRightY = br.y;
    r.left = res.left;
    r.top = res.top;
    r.right = res.right;
    r.bottom = res.bottom;
    r.slantX = res.slant.x;
    r.slantY = res.slant.y;
}

template <class Info> void ReleaseDetector(Info& r)
{
    delete static_cast<CDetectSize*>(r.handle);
    r.handle = nullptr;
}

template <class Info> long RunCommand(tagQORIMAGEINFO* image, Info& r)
{
    const long command = r.command;
    if (command == SLANTSIZE_CMD_RELEASE) {
        ReleaseDetector(r);
        return 0;
    }
    // The handle must be null or a live detector even here, since it is deleted first.
    if (command == SLANTSIZE_CMD_CREATE) {
        // A detector left over from an earlier page goes first.
        ReleaseDetector(r);
        // Held here until Initialize returns, so that an exception from SetOf frees it and leaves
        // the handle null.
        std::unique_ptr<CDetectSize> det = IpMakeUnique<CDetectSize>();
        CImg::tagIMGSET set = SetOf(image);
        Option option = CreateOption(r);
        const long rc = det->Initialize(set, option);
        // Handed over whatever rc says; Run releases it again on a negative code.
        r.handle = det.release();
        return rc;
    }
    auto* det = static_cast<CDetectSize*>(r.handle);
    if (det == nullptr)
        return kDetectHrBadRecord;
    CImg::tagIMGSET set = SetOf(image);
    switch (command) {
    case SLANTSIZE_CMD_FIRST: return det->first(set);
    case SLANTSIZE_CMD_MID: return det->mid(set);
    case SLANTSIZE_CMD_LAST: return det->last(set);
    default: break;
    }
    Result res{};
    res.size = static_cast<int32_t>(sizeof(Result));
    Option option = ResultOption(r);
    const long rc = det->result(res, option);
    if (rc == 0)
        PutResult(r, res, SteepSlant(r, *det, res.slant));
    return rc;
}

template <class Info> int Run(tagQORIMAGEINFO* image, Info* info)
{
    // The size tells the layouts apart and is checked before the handle or command is touched; a
    // mismatch leaves the record as it was.
    if (info == nullptr || info->size != static_cast<long>(sizeof(Info)))
        return static_cast<int>(kDetectHrBadRecord);
    Info& r = *info;
    const long command = r.command;
    if (command < SLANTSIZE_CMD_CREATE || command > SLANTSIZE_CMD_RESULT) {
        ReleaseDetector(r);
        return static_cast<int>(kDetectHrBadRecord);
    }
    long rc = 0;
    try {
        rc = RunCommand(image, r);
    } catch (const std::bad_alloc&) {
        rc = kDetectHrNoMemory;
    } catch (...) {
        rc = kDetectHrBadArg;
    }
    // Where long has 64 bits these codes are positive, 0x80000001 and up, so the sign shows only
    // after the cut to 32 bits. A small positive code such as 8 leaves the detector in the handle.
    if (static_cast<int32_t>(rc) < 0) // the 0x8000000x codes
        ReleaseDetector(r);
    return static_cast<int>(rc);
}

} // namespace

int DetectSlantAndSize(tagQORIMAGEINFO* image, tagSLANTSIZEINFO* info) { return Run(image, info); }

int DetectSlantAndSize2(tagQORIMAGEINFO* image, tagSLANTSIZEINFO2* info) { return Run(image, info); }

int DetectSlantAndSize3(tagQORIMAGEINFO* image, tagSLANTSIZEINFO2* info)
{
    if (info == nullptr || info->size != static_cast<long>(sizeof(tagSLANTSIZEINFO2)))
        return static_cast<int>(kDetectHrBadRecord);
    try {
        CImg::tagIMGSET set = SetOf(image);
        std::unique_ptr<CImg> page(CImg::Set(set));
        if (!page)
            return static_cast<int>(kDetectHrNoMemory);
        std::unique_ptr<CImg> gray(page->gray());
        if (!gray)
            return static_cast<int>(kDetectHrNoMemory);
        tagSTRAIGHT top{}, bottom{}, left{}, right{};
        // A failing side ends here with its small positive code and the corners of info stay
        // unwritten; crossing the lines needs all four.
        int rc = GetPaperLine(top, bottom, left, right, gray.get());
        if (rc == kStraightOk)
            rc = CalcSlantFrom4Straight(top, bottom, left, right, info);
        return rc;
    } catch (const std::bad_alloc&) {
        return static_cast<int>(kDetectHrNoMemory);
    } catch (...) {
        return static_cast<int>(kDetectHrBadArg);
    }
}
