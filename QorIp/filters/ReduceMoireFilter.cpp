// Moire reduction, mask filters and resolution conversion: the five objects
// and their C entry points.
#include "QorIp/filters/ReduceMoireFilter.h"

#include <algorithm>
#include <cstring>

#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/filters/MoireCodes.h"

namespace Qor {
namespace Ip {

namespace {

// An 8-bit interleaved gray or colour image that the layout rule allows
// reading and writing; `lines` false accepts a record of no lines whose
// pixel pointer may be null.
void CheckMoireImage(const tagQORIMAGEINFO* rec, bool lines = true)
{
    if (rec == nullptr)
        throw kMoireBadParam;
    if (!lines && rec->lHeight == 0)
        return;
    IpImageNeeds needs;
    needs.bps = 8;
    needs.emptyOk = !lines;
    // A width of zero is refused because padding a line copies its first and last pixel.
    if (!IpCheckImage(rec, needs) || IpIsPlanar(rec->ulRGBOrder) || rec->lWidth <= 0 || rec->lHeight < 0)
        throw kMoireBadParam;
}

std::size_t Bytes(long n) { return static_cast<std::size_t>(n); }

// Counts the kept positions among the first `n`. The caller must have checked `n` against the
// table's size, since nothing here stops the scan at the end.
long NonZero(const CQorShortArray& table, long n)
{
    return static_cast<long>(std::count_if(table.begin(), table.begin() + n, [](short e) { return e != 0; }));
}

} // namespace

// Three failures give three codes: an empty caller kernel kMoireNoMemory, one beyond the limits
// kMoireBadParam, and a resolution pair without a table row kMoireBadPair. The resolutions matter
// only outside the caller-kernel mode.
std::unique_ptr<MoireKernel> MoireKernelOf(const tagREDUCEMOIREFILTERINFO& info, long inResolution, long outResolution)
{
    if (info.ulMode == REDUCEMOIRE_MODE_CALLER_KERNEL) {
        if (info.lpKernel == nullptr || info.lKernelSize <= 0)
            throw kMoireNoMemory;
        // The tap limit also keeps the fixed row-pointer arrays of MoireFilterLine and
        // MoireWindow::Emit within bounds.
        if (info.lKernelSize > kMoireMaxTaps || info.lKernelScale > kMoireMaxScale ||
            info.lKernelScale < -kMoireMaxScale)
            throw kMoireBadParam;
        return IpMakeUnique<MoireKernel>(info.lpKernel, info.lKernelSize, info.lKernelScale);
    }
    const tagMOIREKERNELROW* row = FindMoireKernelRow(inResolution, outResolution);
    if (row == nullptr)
        throw kMoireBadPair;
    return IpMakeUnique<MoireKernel>(row->sTaps, row->lCount, row->lScale);
}

// ---- CQorReduceMoire ------------------------------------------------------

CQorReduceMoire::CQorReduceMoire(const tagREDUCEMOIREFILTERINFO& info)
    : kernel_(MoireKernelOf(info, info.lInXResolution, info.lOutXResolution)), outHeight_(info.lOutHeight)
{
    // Both tables are indexed by input position, and a non-zero entry keeps that pixel or line.
    // One kernel serves both directions.
    MakeSpreadCountTable(horz_, info.lOutWidth, info.lInWidth);
    MakeSpreadCountTable(vert_, info.lOutHeight, info.lInHeight);
}

void CQorReduceMoire::StartPage(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src)
{
    // Stays false until every step below has succeeded, so a page that failed to start accepts no
    // later band.
    inPage_ = false;
    // The filtered lines are written back into the source at the
    // destination's pitch, so that pitch may not be the larger.
    if (src.lWidth > static_cast<long>(horz_.size()) || dst.lSync > src.lSync)
        throw kMoireBadParam;
    // The horizontal pass writes one pixel per kept entry while the window's lines are sized from
    // the destination width, so the two counts have to be equal.
    if (NonZero(horz_, src.lWidth) != dst.lWidth)
        throw kMoireBadPair;
    dstSync_ = dst.lSync;
    srcSync_ = src.lSync;
    dstWidth_ = dst.lWidth;
    srcWidth_ = src.lWidth;
    spp_ = src.lSpp;
    total_ = 0;
    columns_.Plan(*kernel_, horz_.data(), srcWidth_, static_cast<int>(spp_));
    work_.assign(Bytes(columns_.WorkBytes()), 0);
    // Scratch and window are sized for the narrowed line, since pixels are dropped before lines
    // enter the window. The taps - 1 spare slots let further lines in while finished centres wait
    // for room in the destination.
    scratch_.Reserve(*kernel_, dstWidth_ * spp_);
    window_.Start(*kernel_, dstWidth_ * spp_, kernel_->Taps() - 1);
    inPage_ = true;
}

// The window's line size and both pitches were fixed by the first band, so a later band must
// repeat them. The destination is compared even when it has no lines, the source only when it has
// some, because the closing call may bring none.
void CQorReduceMoire::CheckLaterBand(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src) const
{
    if (!inPage_ || window_.Ended())
        throw kMoireBadParam;
    if (dst.lSync != dstSync_ || dst.lWidth != dstWidth_ || dst.lSpp != spp_)
        throw kMoireBadParam;
    if (src.lHeight > 0 && (src.lSync != srcSync_ || src.lWidth != srcWidth_ || src.lSpp != spp_))
        throw kMoireBadParam;
}

void CQorReduceMoire::Band(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src, tagREDUCEMOIREFILTERINFO& info,
                           unsigned long command)
{
    // REDUCEMOIRE_PAGE is a first and a last band in one call, so it sets both flags.
    const bool first = command == REDUCEMOIRE_FIRST || command == REDUCEMOIRE_PAGE;
    const bool finish = command == REDUCEMOIRE_END || command == REDUCEMOIRE_PAGE;
    if (first) {
        if (src.lSpp != dst.lSpp)
            throw kMoireBadParam;
        StartPage(dst, src);
    } else {
        CheckLaterBand(dst, src);
    }

    const long lineBytes = dstWidth_ * spp_;
    uint8_t* const srcPixels = src.lpImage;
    auto produce = [&](long i, uint8_t* slot) {
        // The filtered line replaces the source's line i at the
        // destination's pitch, and enters the window.
        uint8_t* line = srcPixels + i * srcSync_;
        uint8_t* out = srcPixels + i * dstSync_;
        columns_.Filter(*kernel_, line, work_.data(), out);
        std::memcpy(slot, out, Bytes(lineBytes));
    };
    const long tableLines = static_cast<long>(vert_.size());
    // A centre line past the table's end counts as dropped; the window still moves over it without
    // filtering it.
    auto wants = [&](long centre) { return centre < tableLines && vert_[Bytes(centre)] != 0; };
    long written =
        MoireRunWindow(window_, scratch_, src.lHeight, finish, produce, wants, dst.lpImage, dstSync_, dst.lHeight);
    total_ += written;
    // A nine-tap kernel reports 8 here. Later bands leave the field as it is, and a whole page in
    // one call sets it to 0.
    if (command == REDUCEMOIRE_FIRST)
        info.lRestLines = kernel_->Taps() - 1;
    if (command == REDUCEMOIRE_PAGE) {
        // The cap trims the reported height, not the lines already written.
        written = std::min(written, outHeight_);
        info.lRestLines = 0;
    }
    // The height comes in as the destination's capacity and goes out as the lines written, so the
    // caller has to set it again before the next band.
    dst.lHeight = written;
}

// ---- CQorMaskFilterH ------------------------------------------------------

CQorMaskFilterH::CQorMaskFilterH(const tagREDUCEMOIREFILTERINFO& info)
    : kernel_(MoireKernelOf(info, info.lInXResolution, info.lOutXResolution))
{}

// Each line is filtered on its own and nothing is held over, so bands need no first or last call
// and may differ in size. Source and destination may be the same image, as each line is copied
// into `work_` before its output is written.
void CQorMaskFilterH::Band(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src)
{
    if (src.lSpp != dst.lSpp)
        throw kMoireBadParam;
    if (src.lWidth != dst.lWidth)
        throw kMoireBadPair;
    const long width = src.lWidth;
    const long spp = src.lSpp;
    // Room for the line and its edge copies: five taps and 100 pixels of 3 bytes take (4 + 100) x
    // 3 = 312 bytes.
    const std::size_t workBytes = Bytes((2 * kernel_->Half() + width) * spp);
    if (work_.size() < workBytes)
        work_.resize(workBytes);
    scratch_.Reserve(*kernel_, width * spp);
    // Source lines beyond the destination's height are ignored, not kept for the next band.
    const long lines = std::min(src.lHeight, dst.lHeight);
    for (long y = 0; y < lines; ++y) {
        uint8_t* out = dst.lpImage + y * dst.lSync;
        // With no column table the result can be filtered straight into the destination, which
        // serves as both buffers.
        MoireFilterLine(*kernel_, src.lpImage + y * src.lSync, width, static_cast<int>(spp), nullptr, work_.data(), out,
                        scratch_, out);
    }
    dst.lHeight = lines;
}

// ---- CQorMaskFilterV ------------------------------------------------------

CQorMaskFilterV::CQorMaskFilterV(const tagREDUCEMOIREFILTERINFO& info)
    : kernel_(MoireKernelOf(info, info.lInYResolution, info.lOutYResolution))
{}

// Feeds the band into the window and emits every centre line that is complete. `src` may be null
// except on the first band. With nine taps and bands of 64 lines in and out, the first call gives
// 56 lines, each later one 64, and the end the last 8.
void CQorMaskFilterV::Band(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO* src, bool first, bool finish)
{
    long capacity = dst.lHeight;
    const long lines = src != nullptr ? src->lHeight : 0;
    if (first) {
        inPage_ = false;
        if (src->lSpp != dst.lSpp)
            throw kMoireBadParam;
        // One stored pitch addresses both images from here on, so they have to agree.
        if (src->lSync != dst.lSync || src->lWidth != dst.lWidth)
            throw kMoireBadPair;
        sync_ = src->lSync;
        width_ = src->lWidth;
        spp_ = src->lSpp;
        scratch_.Reserve(*kernel_, width_ * spp_);
        window_.Start(*kernel_, width_ * spp_, kernel_->Taps() - 1);
        inPage_ = true;
        // The first band holds back a kernel's height of lines.
        capacity = std::max(0L, capacity - (kernel_->Taps() - 1));
    } else {
        if (!inPage_ || dst.lSync != sync_ || dst.lWidth != width_ || dst.lSpp != spp_)
            throw kMoireBadParam;
        // The closing call may come without source lines, and then there is no geometry to
        // compare.
        if (lines > 0 && (src->lSync != sync_ || src->lWidth != width_ || src->lSpp != spp_))
            throw kMoireBadParam;
    }
    const uint8_t* srcPixels = lines > 0 ? src->lpImage : nullptr;
    const long lineBytes = width_ * spp_;
    auto produce = [&](long i, uint8_t* slot) { std::memcpy(slot, srcPixels + i * sync_, Bytes(lineBytes)); };
    // Every line is kept: this filter smooths without changing the height.
    auto wants = [](long) { return true; };
    dst.lHeight = MoireRunWindow(window_, scratch_, lines, finish, produce, wants, dst.lpImage, sync_, capacity);
}

// ---- CQorResolutionConvertH -----------------------------------------------

CQorResolutionConvertH::CQorResolutionConvertH(const tagREDUCEMOIREFILTERINFO& info)
{
    MakeSpreadCountTable(table_, info.lOutWidth, info.lInWidth);
}

void CQorResolutionConvertH::Band(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src)
{
    // The width is tested against the table before NonZero runs; the order of these conditions
    // keeps the count inside the table.
    if (src.lSpp != dst.lSpp || src.lWidth > static_cast<long>(table_.size()) ||
        NonZero(table_, src.lWidth) != dst.lWidth)
        throw kMoireBadParam;
    const long spp = src.lSpp;
    const long lines = std::min(src.lHeight, dst.lHeight);
    for (long y = 0; y < lines; ++y) {
        const uint8_t* in = src.lpImage + y * src.lSync;
        // `out` moves on only for kept pixels, so it never gets ahead of the pixel being read;
        // that is what makes working in place possible.
        uint8_t* out = dst.lpImage + y * dst.lSync;
        for (long x = 0; x < src.lWidth; ++x) {
            if (table_[Bytes(x)] == 0)
                continue;
            // Byte by byte: the destination may be the source itself.
            for (long c = 0; c < spp; ++c)
                out[c] = in[x * spp + c];
            out += spp;
        }
    }
    dst.lHeight = lines;
}

// ---- CQorResolutionConvertV -----------------------------------------------

CQorResolutionConvertV::CQorResolutionConvertV(const tagREDUCEMOIREFILTERINFO& info)
{
    MakeSpreadCountTable(table_, info.lOutHeight, info.lInHeight);
}

// Copies the kept lines and drops the others, with no smoothing. `cursor_` is the page line
// reached and carries over between bands, so the table goes on where the last band stopped.
void CQorResolutionConvertV::Band(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, bool first)
{
    if (first) {
        cursor_ = 0;
        total_ = 0;
    }
    const long tableLines = static_cast<long>(table_.size());
    // Whole rows are copied, padding included, up to the smaller pitch, so neither row is overrun.
    const std::size_t bytes = Bytes(std::min(dst.lSync, src.lSync));
    long written = 0;
    for (long y = 0; y < src.lHeight; ++y, ++cursor_) {
        if (cursor_ >= tableLines || table_[Bytes(cursor_)] == 0)
            continue;
        if (written >= dst.lHeight)
            break;
        std::memmove(dst.lpImage + written * dst.lSync, src.lpImage + y * src.lSync, bytes);
        ++written;
    }
    total_ += written;
    dst.lHeight = written;
}

// No lines are pending, so this only lowers the height to the page's total: 100 becomes 97 when 97
// lines were written, and a smaller height stays.
void CQorResolutionConvertV::End(tagQORIMAGEINFO& dst) const { dst.lHeight = std::min(dst.lHeight, total_); }

// ---- Entry points -----------------------------------------------------------

namespace {

using HandleField = void* tagREDUCEMOIREFILTERINFO::*;

// The cast has to name the base class, as that is the pointer type Create stored. An empty handle
// is fine, since deleting null does nothing, so a repeated release has no effect.
void ReleaseHandle(tagREDUCEMOIREFILTERINFO& info, HandleField field)
{
    delete static_cast<CQorMoireFilterBase*>(info.*field);
    info.*field = nullptr;
}

// The object of the entry's class in the handle; -4 when there is none or
// the handle holds another entry's object.
template <class T> T& ObjectIn(tagREDUCEMOIREFILTERINFO& info, HandleField field)
{
    // The class has to be checked because ReduceMoire and MaskFilterV keep their objects in the
    // same handle field.
    T* obj = dynamic_cast<T*>(static_cast<CQorMoireFilterBase*>(info.*field));
    if (obj == nullptr)
        throw kMoireBadParam;
    return *obj;
}

// The page sizes of a record come from the caller: beyond the layout
// limits no table or line buffer is sized from them.
bool PageSizesFit(const tagREDUCEMOIREFILTERINFO& info)
{
    // Sizes up to and including the limit pass.
    for (long size : {info.lInWidth, info.lInHeight, info.lOutWidth, info.lOutHeight})
        if (size > kIpMaxDimension)
            return false;
    return true;
}

template <class T> void Create(tagREDUCEMOIREFILTERINFO& info, HandleField field)
{
    // The old object goes first, so the handle is null, not stale, if the checks or the
    // constructor then throw.
    ReleaseHandle(info, field);
    if (!PageSizesFit(info))
        throw kMoireBadParam;
    // The handle takes over ownership. The pointer is turned into a base pointer before it becomes
    // void*, because ReleaseHandle and ObjectIn cast it back to that type.
    info.*field = static_cast<CQorMoireFilterBase*>(IpMakeUnique<T>(info).release());
}

// Must run inside a catch block, as it looks at the exception in flight. The filters' own three
// codes pass unchanged, a general out-of-memory code becomes kMoireNoMemory, and anything else is
// reported as kMoireBadParam.
int CodeOfFailure() noexcept
{
    const int code = IpCodeOfCurrentException();
    if (code == kMoireBadPair || code == kMoireNoMemory || code == kMoireBadParam)
        return code;
    return code == IP_ERROR_NOMEMORY ? kMoireNoMemory : kMoireBadParam;
}

// The frame shared by the five entries: the record's checks, the command's
// bounds, and on every failure the object deleted and the handle cleared.
template <class Body>
long RunMoireEntry(tagREDUCEMOIREFILTERINFO* info, HandleField field, unsigned long lastCommand, Body&& body) noexcept
{
    if (info == nullptr)
        return kMoireBadPair;
    // With another size the record's layout is unknown, so the call returns before reading or
    // clearing a handle.
    if (info->ulSize != kReduceMoireFilterInfoSize)
        return kMoireBadParam;
    int code = kMoireOk;
    try {
        // Thrown inside the try, so an unknown command also costs the caller the object.
        if (info->ulCommand > lastCommand)
            throw kMoireBadParam;
        body(*info);
    } catch (...) {
        code = CodeOfFailure();
    }
    // A failed band therefore ends the page: the caller has to create the object again before
    // going on.
    if (code != kMoireOk)
        ReleaseHandle(*info, field);
    return code;
}

} // namespace

} // namespace Ip
} // namespace Qor

using namespace Qor::Ip;

QOR_EXPORT long ReduceMoire(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info)
{
    constexpr HandleField field = &tagREDUCEMOIREFILTERINFO::hReduceMoire;
    return RunMoireEntry(info, field, REDUCEMOIRE_PAGE, [&](tagREDUCEMOIREFILTERINFO& r) {
        switch (r.ulCommand) {
        case REDUCEMOIRE_CREATE: Create<CQorReduceMoire>(r, field); break;
        case REDUCEMOIRE_RELEASE: ReleaseHandle(r, field); break;
        default: {
            // The closing call may bring images without lines, but both records must still be
            // there. The object outlives the page, so another first band may follow without a new
            // create.
            const bool end = r.ulCommand == REDUCEMOIRE_END;
            CheckMoireImage(dst, !end);
            CheckMoireImage(src, !end);
            ObjectIn<CQorReduceMoire>(r, field).Band(*dst, *src, r, r.ulCommand);
        }
        }
    });
}

QOR_EXPORT long MaskFilterH(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info)
{
    constexpr HandleField field = &tagREDUCEMOIREFILTERINFO::hMaskFilterH;
    return RunMoireEntry(info, field, MASKFILTER_RELEASE, [&](tagREDUCEMOIREFILTERINFO& r) {
        switch (r.ulCommand) {
        case MASKFILTER_CREATE: Create<CQorMaskFilterH>(r, field); break;
        case MASKFILTER_FIRST:
        case MASKFILTER_NEXT:
            CheckMoireImage(dst);
            CheckMoireImage(src);
            ObjectIn<CQorMaskFilterH>(r, field).Band(*dst, *src);
            break;
        // MASKFILTER_END has no case of its own, since no lines are held back; it releases the
        // object just as MASKFILTER_RELEASE does.
        default: ReleaseHandle(r, field);
        }
    });
}

QOR_EXPORT long MaskFilterV(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info)
{
    // This is the field that ReduceMoire uses too, so creating either object in a record deletes
    // the other.
    constexpr HandleField field = &tagREDUCEMOIREFILTERINFO::hReduceMoire;
    return RunMoireEntry(info, field, MASKFILTER_RELEASE, [&](tagREDUCEMOIREFILTERINFO& r) {
        switch (r.ulCommand) {
        case MASKFILTER_CREATE: Create<CQorMaskFilterV>(r, field); break;
        case MASKFILTER_FIRST:
        case MASKFILTER_NEXT:
            CheckMoireImage(dst);
            CheckMoireImage(src);
            ObjectIn<CQorMaskFilterV>(r, field).Band(*dst, src, r.ulCommand == MASKFILTER_FIRST, false);
            break;
        case MASKFILTER_END:
            CheckMoireImage(dst, false);
            if (src != nullptr)
                CheckMoireImage(src, false);
            // The lines still held in the window are written before the object is released; on a
            // throw RunMoireEntry does the release instead.
            ObjectIn<CQorMaskFilterV>(r, field).Band(*dst, src, false, true);
            ReleaseHandle(r, field);
            break;
        default: ReleaseHandle(r, field);
        }
    });
}

QOR_EXPORT long ResolutionConvertH(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info)
{
    constexpr HandleField field = &tagREDUCEMOIREFILTERINFO::hResolutionConvertH;
    return RunMoireEntry(info, field, MASKFILTER_RELEASE, [&](tagREDUCEMOIREFILTERINFO& r) {
        switch (r.ulCommand) {
        case MASKFILTER_CREATE: Create<CQorResolutionConvertH>(r, field); break;
        case MASKFILTER_FIRST:
        case MASKFILTER_NEXT:
            CheckMoireImage(dst);
            CheckMoireImage(src);
            ObjectIn<CQorResolutionConvertH>(r, field).Band(*dst, *src);
            break;
        // Every band is complete in itself, so an end command has nothing to write and only frees
        // the object.
        default: ReleaseHandle(r, field);
        }
    });
}

QOR_EXPORT long ResolutionConvertV(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* info)
{
    constexpr HandleField field = &tagREDUCEMOIREFILTERINFO::hResolutionConvertV;
    return RunMoireEntry(info, field, MASKFILTER_RELEASE, [&](tagREDUCEMOIREFILTERINFO& r) {
        switch (r.ulCommand) {
        case MASKFILTER_CREATE: Create<CQorResolutionConvertV>(r, field); break;
        case MASKFILTER_FIRST:
        case MASKFILTER_NEXT:
            CheckMoireImage(dst);
            CheckMoireImage(src);
            ObjectIn<CQorResolutionConvertV>(r, field).Band(*dst, *src, r.ulCommand == MASKFILTER_FIRST);
            break;
        case MASKFILTER_END:
            // Only the height of `dst` is used at the end, so the image itself is not checked and
            // `src` is ignored.
            if (dst == nullptr)
                throw kMoireBadParam;
            ObjectIn<CQorResolutionConvertV>(r, field).End(*dst);
            ReleaseHandle(r, field);
            break;
        default: ReleaseHandle(r, field);
        }
    });
}
