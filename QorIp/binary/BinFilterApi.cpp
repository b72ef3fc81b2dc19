// The binary pattern filters' C entry points: a run's filters live in the
// record's two handles from BinFilterStart to BinFilterEnd.
#include <cstring>
#include <memory>

#include "QorIp/binary/BinFilter.h"
#include "QorIp/binary/BinaryBand.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

constexpr unsigned long kGroupBits =
    BINFILTER_FILL_NOTCH | BINFILTER_REMOVE_SPUR | BINFILTER_FILL_HOLE | BINFILTER_REMOVE_DOT;
constexpr unsigned long kSplitBits = BINFILTER_SPLIT | BINFILTER_CLOSE_GAP;
constexpr long kFailed = -1;
constexpr long kBandDone = 1;
constexpr long kPageDone = 0;

bool RecordOk(const tagBINFILTERINFO* info) { return info != nullptr && info->ulSize >= kBinFilterInfoSize; }

CBinFilter* FilterIn(void* handle) { return static_cast<CBinFilter*>(handle); }

void ReleaseFilters(tagBINFILTERINFO& info)
{
    delete FilterIn(info.hBinFilter);
    delete FilterIn(info.hBinFilterFirst);
    info.hBinFilter = nullptr;
    info.hBinFilterFirst = nullptr;
}

// One pass of a band: the filter reads src (when given) into dst, and with
// finish writes what it holds.
void Pass(CBinFilter& filter, const tagBINFILTERINFO& info, unsigned long mode, tagQORIMAGEINFO* dst,
          tagQORIMAGEINFO* src, bool finish)
{
    tagBINFILTERINFO rec = info;
    rec.ulMode = mode;
    filter.Start(dst, src, &rec);
    filter.Rect();
    if (finish)
        filter.Finish();
}

// One band through the run's filters (src null: none), then with finish
// the held lines.  Everything is checked and every buffer had before the
// first line moves, so a refused band changes nothing.
void RunBand(tagBINFILTERINFO& info, tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, bool finish)
{
    IpRequire(IpCheckBinaryBand(dst) && (src == nullptr || IpCheckBinaryBand(src)));
    // One record for both: the band is read from a copy, since writing
    // starts by setting the destination's lHeight.
    tagQORIMAGEINFO srcRecord{};
    if (src != nullptr && src == dst) {
        srcRecord = *src;
        src = &srcRecord;
    }
    CBinFilter* last = FilterIn(info.hBinFilter);
    CBinFilter* first = FilterIn(info.hBinFilterFirst);
    if (last == nullptr)
        return;
    const long lines = src != nullptr ? src->lHeight : 0;
    long width = last->Width();
    if (lines > 0) {
        IpRequire(width == 0 || src->lWidth == width);
        width = src->lWidth;
    }
    const long between = first != nullptr ? first->LinesFor(lines, finish) : lines;
    const long needed = last->LinesFor(between, finish);
    IpRequire(needed <= dst->lHeight && (needed == 0 || dst->lWidth == width));
    const long linesDone = IpCountAfter(info.lLinesDone, needed);

    const long lineBytes = (width + 7) / 8;
    tagQORIMAGEINFO scratch{};
    IpBytes scratchBytes;
    if (first != nullptr) {
        scratch.ulSize = kQorImageInfoSize;
        scratch.lWidth = width;
        scratch.lSync = lineBytes;
        scratch.lHeight = between;
        scratch.lBps = 1;
        scratch.lSpp = 1;
        if (between > 0) {
            scratchBytes.reset(IpAllocBytes(static_cast<std::size_t>(between) * lineBytes, false));
            if (!scratchBytes)
                IpRaise(IP_ERROR_NOMEMORY);
            scratch.lpImage = scratchBytes.get();
        }
        scratch.tImageSize = IpSizeRule(scratch);
    }
    if (lines > 0) {
        last->Prepare(width);
        if (first != nullptr)
            first->Prepare(width);
    }

    if (first != nullptr) {
        Pass(*first, info, info.ulMode & kSplitBits, &scratch, src, finish);
        IpAssert(scratch.lHeight == between, "scratch.lHeight == between");
        Pass(*last, info, info.ulMode & kGroupBits, dst, &scratch, finish);
    } else {
        Pass(*last, info, info.ulMode, dst, src, finish);
    }
    IpAssert(dst->lHeight == needed, "dst->lHeight == needed");
    info.lLinesDone = linesDone;
}

// Checks the records and the mode, makes the run's filters and runs the
// first band.
void StartRun(tagBINFILTERINFO& info, tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src)
{
    IpRequire(src != nullptr && IpCheckBinaryBand(dst) && IpCheckBinaryBand(src));
    const unsigned long mode = info.ulMode;
    const bool levelled = (mode & BINFILTER_LEVELLED) != 0;
    IpRequire(!levelled || CBinFilter2::ValidLevel(mode));
    ReleaseFilters(info);
    std::unique_ptr<CBinFilter> last;
    std::unique_ptr<CBinFilter> first;
    if (levelled) {
        last = IpMakeUnique<CBinFilter2>(mode);
    } else if ((mode & kSplitBits) != 0 && (mode & kGroupBits) != 0) {
        first = IpMakeUnique<CBinFilter>(mode & kSplitBits);
        last = IpMakeUnique<CBinFilter>(mode & kGroupBits);
    } else if ((mode & (kSplitBits | kGroupBits)) != 0) {
        last = IpMakeUnique<CBinFilter>(mode);
    }
    info.hBinFilter = last.release();
    info.hBinFilterFirst = first.release();
    info.lLinesDone = 0;
    RunBand(info, dst, src, false);
}

template <class Body> long RunEntry(tagBINFILTERINFO* info, long done, Body&& body) noexcept
{
    IpSetLastError(IP_ERROR_NONE);
    if (!RecordOk(info)) {
        IpSetLastError(IP_ERROR_BADPARAM);
        return kFailed;
    }
    return IpCallGuarded(kFailed, true, [&] {
        body(*info);
        return done;
    });
}

} // namespace

QOR_EXPORT long BinFilter(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info)
{
    const long result = RunEntry(info, kPageDone, [&](tagBINFILTERINFO& r) {
        IpImageNeeds needs;
        needs.bps = 1;
        needs.spp = 1;
        IpRequire(IpCheckImage(src, needs) && IpCheckImage(dst, needs) && dst->lWidth == src->lWidth &&
                  dst->lHeight >= src->lHeight);
        const long lines = src->lHeight;
        // The page goes through as one band into a copy of dst's record,
        // then the held lines follow.
        tagQORIMAGEINFO band = *dst;
        StartRun(r, &band, src);
        const long written = r.hBinFilter != nullptr ? band.lHeight : lines;
        if (written < lines) {
            tagQORIMAGEINFO rest = *dst;
            rest.lpImage += static_cast<std::size_t>(written) * IpLineStride(*dst);
            rest.lYpos = 0;
            rest.lHeight = lines - written;
            rest.tImageSize = IpSizeRule(rest);
            RunBand(r, &rest, nullptr, true);
        }
        ReleaseFilters(r);
        dst->lHeight = lines;
    });
    if (result == kFailed && RecordOk(info))
        ReleaseFilters(*info);
    return result;
}

QOR_EXPORT long BinFilterStart(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info)
{
    return RunEntry(info, kBandDone, [&](tagBINFILTERINFO& r) {
        // A start that fails leaves no run behind.
        try {
            StartRun(r, dst, src);
        } catch (...) {
            ReleaseFilters(r);
            throw;
        }
    });
}

QOR_EXPORT long BinFilterCont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info)
{
    return RunEntry(info, kBandDone, [&](tagBINFILTERINFO& r) {
        IpRequire(src != nullptr);
        RunBand(r, dst, src, false);
    });
}

QOR_EXPORT long BinFilterEnd(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info)
{
    return RunEntry(info, kBandDone, [&](tagBINFILTERINFO& r) {
        RunBand(r, dst, src, true);
        ReleaseFilters(r);
    });
}

QOR_EXPORT void ReleaseBinFilterHandle(tagBINFILTERINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    if (RecordOk(info))
        ReleaseFilters(*info);
}
