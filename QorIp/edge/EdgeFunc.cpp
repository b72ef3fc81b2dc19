// The edge-function family: the band protocol, the line filters and the
// planar colour object.
#include "QorIp/edge/EdgeFunc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QorIp/edge/EdgeFuncMembers.h"
#include "QorIp/edge/EdgeKernels.h"
#include "QorIp/edge/EdgeLevels.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

namespace {

// Runs line filters over a page that arrives in bands. Start, Cont and Finish check the records,
// then feed the first source line to LineStart1, the second to LineStart2 and the rest to
// LineCont; a failure becomes the last error and a return of 0. A filter that needs the line below
// keeps a ring of lines and writes one line late, so Finish has to write the held one. The
// object's lLinesDone holds only the state 0, 1 or 2, while the caller's record carries the
// running count between calls. Planar colour splits each band into three gray images and runs one
// gray object on each.
constexpr long kStateNew = 0;
constexpr long kStateFirstLine = 1;
constexpr long kStateRunning = 2;
constexpr long kColorPlanes = 3;

uint8_t* LineOf(const tagQORIMAGEINFO& r, long y) { return r.lpImage + y * IpLineStride(r); }

// The lines y .. of r as a record of their own.
tagQORIMAGEINFO LinesFrom(const tagQORIMAGEINFO& r, long y, long height)
{
    tagQORIMAGEINFO out = r;
    // With no lines left the pointer stays at the start, so no address past the image is formed.
    out.lpImage = height > 0 ? LineOf(r, y) : r.lpImage;
    out.lHeight = height;
    return out;
}

// A negative height counts as lines here; CheckBand and CEdgeFuncColor::Run refuse it.
bool HasLines(const tagQORIMAGEINFO* r) { return r != nullptr && r->lHeight != 0; }

// Runs op; a failure's code goes to the last error and gives 0.
template <class F> int Guarded(F&& op) noexcept
{
    try {
        op();
        return 1;
    } catch (...) {
        IpSetLastError(IpCodeOfCurrentException());
        return 0;
    }
}

} // namespace

// The caller's ulSize bounds the copy: a shorter record leaves the remaining fields zero, a longer
// one is cut to the size known here. Going through a local makes those fields zero rather than
// leaving old values in the target.
void CopyEdgeInfo(tagEDGEINFO& to, const tagEDGEINFO& from)
{
    tagEDGEINFO copy{};
    std::memcpy(&copy, &from, std::min<std::size_t>(from.ulSize, sizeof copy));
    to = copy;
}

// ---- CEdgeFunc --------------------------------------------------------------

CEdgeFunc::CEdgeFunc() : tagEDGEINFO() {}

// The base refuses Start, while its Cont and Finish succeed without doing anything.
int CEdgeFunc::Start(tagQORIMAGEINFO*, tagQORIMAGEINFO*, tagEDGEINFO*) { return 0; }

int CEdgeFunc::Finish(tagQORIMAGEINFO*, tagQORIMAGEINFO*, tagEDGEINFO*) { return 1; }

int CEdgeFunc::Cont(tagQORIMAGEINFO*, tagQORIMAGEINFO*, tagEDGEINFO*) { return 1; }

// ---- CEdgeFuncGray: the band protocol --------------------------------------

int CEdgeFuncGray::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Guarded([&] {
        if (dst == nullptr || src == nullptr || info == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        RunStart(*dst, *src, *info);
    });
}

int CEdgeFuncGray::Cont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Guarded([&] {
        if (dst == nullptr || src == nullptr || info == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        RunCont(*dst, *src, *info);
    });
}

int CEdgeFuncGray::Finish(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Guarded([&] {
        // src is not tested because a page may end without further lines; RunFinish takes null as
        // an empty band.
        if (dst == nullptr || info == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        RunFinish(*dst, src, *info);
    });
}

void CEdgeFuncGray::NewBuffer(tagQORIMAGEINFO*, tagQORIMAGEINFO*, tagEDGEINFO*) {}

// A three-line buffer gives 2 here, while Delay, which the band arithmetic uses, gives 1.
long CEdgeFuncGray::DelayLineNum() const { return std::max(UseLineBuffer() - 1, 0L); }

long CEdgeFuncGray::UseLineBuffer() const { return 0; }

void CEdgeFuncGray::SetInfo(tagEDGEINFO* info)
{
    // CopyEdgeInfo brings the caller's raw line count into lLinesDone, so the state has to replace
    // it afterwards.
    const long state = StateFrom(*info);
    CopyEdgeInfo(*this, *info);
    lLinesDone = state;
}

// With buffers in place a count of 500 gives state 2, 1 gives 1, and 0 or less begins a new page
// on the same buffers.
long CEdgeFuncGray::StateFrom(const tagEDGEINFO& info) const
{
    // The state goes on from the caller's count only over buffers made for
    // a page; a count from elsewhere starts a new one.
    return ready_ ? std::max(kStateNew, std::min(info.lLinesDone, kStateRunning)) : kStateNew;
}

// Returning 0 makes Prepare raise IP_ERROR_NOMEMORY.
int CEdgeFuncGray::MakeLevelTable() { return 1; }

// The line hooks return whether they wrote a line, and RunStart shortens the output for each 0. By
// default the first two lines are treated like all others.
int CEdgeFuncGray::LineStart1(uint8_t* out, const uint8_t* in, long width) { return LineCont(out, in, width); }

int CEdgeFuncGray::LineStart2(uint8_t* out, const uint8_t* in, long width) { return LineCont(out, in, width); }

int CEdgeFuncGray::LineCont(uint8_t* out, const uint8_t* in, long width)
{
    // Filtering in place needs no copy, and memcpy must not be given overlapping ranges.
    if (out != in)
        std::memcpy(out, in, static_cast<std::size_t>(LineBytes(width)));
    return 1;
}

int CEdgeFuncGray::LineFinish(uint8_t*, const uint8_t*, long) { return 0; }

long CEdgeFuncGray::Delay() const { return UseLineBuffer() > 0 ? 1 : 0; }

// A line is held only once the first one has gone into the ring, so a fresh or unprepared object
// holds none.
long CEdgeFuncGray::HeldAt(long state) const { return ready_ && state >= kStateFirstLine ? Delay() : 0; }

long CEdgeFuncGray::Held() const { return HeldAt(lLinesDone); }

long CEdgeFuncGray::Writes(long n) const
{
    // Lines written are lines taken in plus those held before, less those held after. With a ring,
    // the first band of 10 writes 0 + 10 - 1 = 9 lines and a later one 1 + 10 - 1 = 10.
    const long heldAfter = (Held() > 0 || n > 0) ? Delay() : 0;
    return n + Held() - heldAfter;
}

// Runs before any line is written, so a refused band leaves the output as it was. Once a page is
// under way its bands must keep the width the ring was made for.
void CEdgeFuncGray::CheckBand(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO* src, long writes) const
{
    IpImageNeeds needs;
    needs.bps = 8;
    needs.spp = SamplesPerPixel();
    // A filter with several samples per pixel reads them side by side and cannot take planar data.
    auto fits = [&](const tagQORIMAGEINFO& r) {
        return IpCheckImage(&r, needs) && (needs.spp == 1 || !IpIsPlanar(r.ulRGBOrder));
    };
    const bool band = HasLines(src);
    if (src != nullptr && src->lHeight < 0)
        IpRaise(IP_ERROR_BADPARAM);
    const bool started = ready_ && lLinesDone >= kStateFirstLine;
    if (band) {
        if (!fits(*src) || (started && src->lWidth != width_))
            IpRaise(IP_ERROR_BADPARAM);
    }
    // With no lines in and none to write, the output record is not looked at.
    if (!band && writes == 0)
        return;
    const long width = band ? src->lWidth : width_;
    // The output must hold the larger of both counts: a first band of 10 needs 10 lines although a
    // ring filter writes 9, and a final band of 10 with one line held needs 11.
    const long lines = std::max(writes, band ? src->lHeight : 0L);
    if (!fits(dst) || dst.lHeight < lines || dst.lWidth < width)
        IpRaise(IP_ERROR_BADPARAM);
}

void CEdgeFuncGray::Prepare(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src, tagEDGEINFO& info)
{
    const long width = src.lWidth;
    // Buffers are kept from page to page while the width stays the same. ready_ is cleared before
    // the old buffer goes, so an exception on the way leaves the object unprepared and the next
    // band starts afresh.
    if (!ready_ || width != width_) {
        ready_ = false;
        lineBuffer_.reset();
        if (UseLineBuffer() > 0) {
            lineBuffer_.reset(
                IpAllocBytes(static_cast<std::size_t>(UseLineBuffer()) * static_cast<std::size_t>(LineBytes(width))));
            if (!lineBuffer_)
                IpRaise(IP_ERROR_NOMEMORY);
            // Comes after the allocation, because overrides set their line pointers into
            // lineBuffer_.
            NewBuffer(&dst, &src, &info);
        }
    }
    // The table follows the record's fields of this start.
    if (MakeLevelTable() == 0)
        IpRaise(IP_ERROR_NOMEMORY);
    width_ = width;
    ready_ = true;
}

// Lets CEdgeFuncColor make the buffers of all planes before any plane writes a line. It does
// nothing for an object that is ready or a band without lines.
int CEdgeFuncGray::Reserve(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Guarded([&] {
        if (!ready_ && HasLines(src))
            Prepare(*dst, *src, *info);
    });
}

void CEdgeFuncGray::RunStart(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src, tagEDGEINFO& info)
{
    // SetInfo must come first: Writes and CheckBand depend on the state it sets.
    SetInfo(&info);
    const long h = src.lHeight;
    CheckBand(dst, &src, Writes(h));
    const long width = src.lWidth;
    if (h > 0 && lLinesDone == kStateNew)
        Prepare(dst, src, info);
    dst.lHeight = h;
    long outY = 0;
    long srcY = 0;
    if (h > 0 && lLinesDone == kStateNew) {
        lLinesDone = kStateFirstLine;
        if (LineStart1(LineOf(dst, outY), LineOf(src, srcY), width))
            ++outY;
        else
            --dst.lHeight;
        ++srcY;
    }
    // This is a separate test, not an else, because the second line may come in the same band.
    // After a one-line band the state stays at 1 and the next call enters here.
    if (lLinesDone == kStateFirstLine && srcY < h) {
        lLinesDone = kStateRunning;
        if (LineStart2(LineOf(dst, outY), LineOf(src, srcY), width))
            ++outY;
        else
            --dst.lHeight;
        ++srcY;
    }
    // The count so far, 1 or 2, is stored before RunCont, which counts on from it.
    info.lLinesDone = lLinesDone;
    if (srcY < h) {
        // RunCont sets the height of this copy only, so dst keeps the total for the whole band.
        tagQORIMAGEINFO restDst = LinesFrom(dst, outY, dst.lHeight - outY);
        tagQORIMAGEINFO restSrc = LinesFrom(src, srcY, h - srcY);
        RunCont(restDst, restSrc, info);
    }
}

void CEdgeFuncGray::RunCont(tagQORIMAGEINFO& dst, tagQORIMAGEINFO& src, tagEDGEINFO& info)
{
    // The two functions call each other, but RunStart has lines left for RunCont only after
    // reaching the running state, so control comes back here no second time.
    if (lLinesDone < kStateRunning) {
        RunStart(dst, src, info);
        return;
    }
    const long h = src.lHeight;
    CheckBand(dst, &src, Writes(h));
    // The new count is formed before the first line is written and stored after the last.
    const long done = IpCountAfter(info.lLinesDone, h);
    // For a ring filter, row y receives the result for the source line before y, whose lower
    // neighbour has just arrived.
    for (long y = 0; y < h; ++y)
        LineCont(LineOf(dst, y), LineOf(src, y), width_);
    dst.lHeight = h;
    info.lLinesDone = done;
}

void CEdgeFuncGray::RunFinish(tagQORIMAGEINFO& dst, tagQORIMAGEINFO* src, tagEDGEINFO& info)
{
    const long n = HasLines(src) ? src->lHeight : 0;
    // A band that finds the page not yet running starts it from the caller's
    // count, which decides whether a line is held after it: the check
    // counts that line, not the one held before the call.
    const long held = n > 0 && lLinesDone < kStateRunning ? HeldAt(StateFrom(info)) : Held();
    CheckBand(dst, src, n + held);
    long outY = 0;
    if (n > 0) {
        // RunCont changes the record's height to the number of lines written. The copy gives that
        // number as the row for the held line and leaves the caller's height alone.
        tagQORIMAGEINFO copy = dst;
        RunCont(copy, *src, info);
        outY = copy.lHeight;
    }
    if (Held() > 0)
        LineFinish(LineOf(dst, outY), nullptr, width_);
}

// ---- CEdgeFuncOn: 3 x 3 -------------------------------------------------------

void CEdgeFuncOn::NewBuffer(tagQORIMAGEINFO*, tagQORIMAGEINFO* src, tagEDGEINFO*)
{
    const long bytes = LineBytes(src->lWidth);
    // The ring is one allocation cut into three lines of equal size; the pointers change places
    // later, the buffer does not move.
    above_ = lineBuffer_.get();
    centre_ = above_ + bytes;
    below_ = centre_ + bytes;
}

long CEdgeFuncOn::UseLineBuffer() const { return 3; }

int CEdgeFuncOn::MakeLevelTable() { return FillLevelTable(EdgeLevelFull); }

// Moves the window down by one line without copying samples. The oldest line becomes below_, free
// for the next one.
void CEdgeFuncOn::Shift()
{
    uint8_t* top = above_;
    above_ = centre_;
    centre_ = below_;
    below_ = top;
}

int CEdgeFuncOn::LineStart1(uint8_t*, const uint8_t* in, long width)
{
    // The first line cannot be filtered before the one below it is known, so it is only stored,
    // and 0 reports that nothing was written.
    std::memcpy(centre_, in, static_cast<std::size_t>(LineBytes(width)));
    return 0;
}

int CEdgeFuncOn::LineStart2(uint8_t* out, const uint8_t* in, long width)
{
    std::memcpy(below_, in, static_cast<std::size_t>(LineBytes(width)));
    FilterLine(out, nullptr, centre_, below_, width, nullptr);
    Shift();
    return 1;
}

int CEdgeFuncOn::LineCont(uint8_t* out, const uint8_t* in, long width)
{
    const auto bytes = static_cast<std::size_t>(LineBytes(width));
    // The addresses are compared as integers since the two pointers may belong to different
    // buffers. A partial overlap takes the copying branch, as writing out could change samples of
    // in not yet read.
    const auto o = reinterpret_cast<std::uintptr_t>(out);
    const auto i = reinterpret_cast<std::uintptr_t>(in);
    if (o == i || o + bytes <= i || i + bytes <= o) {
        // In place or apart: the line is read where it is and kept in the
        // ring on the way, one pass over it instead of two.
        FilterLine(out, above_, centre_, in, width, below_);
    } else {
        std::memcpy(below_, in, bytes);
        FilterLine(out, above_, centre_, below_, width, nullptr);
    }
    Shift();
    return 1;
}

int CEdgeFuncOn::LineFinish(uint8_t* out, const uint8_t*, long width)
{
    // The last line has nothing below it. On a page of one line above_ was never filled, so null
    // is passed unless the state has reached running.
    FilterLine(out, lLinesDone >= kStateRunning ? above_ : nullptr, centre_, nullptr, width, nullptr);
    return 1;
}

void CEdgeFuncOn::FilterLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                             long width, uint8_t* keep)
{
    EdgeFourNeighbourLine(out, above, centre, below, width, 1, LevelView(), false, keep);
}

// ---- CEdgeFuncMS: 3 x 5 -------------------------------------------------------

int CEdgeFuncMS::MakeLevelTable() { return FillLevelTable(EdgeLevelFull); }

void CEdgeFuncMS::FilterLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                             long width, uint8_t* keep)
{
    // The 3 x 5 rule reads below's neighbours of a sample too: its copy
    // comes first.
    if (keep != nullptr) {
        // keep is null when the line is already in the ring, as in LineStart2, or when there is no
        // line below, as in LineFinish; below is then read where it is.
        std::memcpy(keep, below, static_cast<std::size_t>(LineBytes(width)));
        below = keep;
    }
    EdgeThreeByFiveLine(out, above, centre, below, width, level0_);
}

// ---- Pixel-order colour -------------------------------------------------------

void CEdgeFuncColorRGB::FilterLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                                   long width, uint8_t* keep)
{
    // Passes the line's byte count and SamplesPerPixel() where the gray filter passes the width
    // and 1, so that a sample is compared with its own colour in the neighbouring pixels.
    EdgeFourNeighbourLine(out, above, centre, below, LineBytes(width), SamplesPerPixel(), LevelView(), false, keep);
}

int CEdgeFuncColorRGBAve::MakeLevelTable() { return FillLevelTable(EdgeLevelSmooth192Div8); }

void CEdgeFuncColorRGBAve::FilterLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                                      long width, uint8_t* keep)
{
    EdgeFourNeighbourLine(out, above, centre, below, LineBytes(width), SamplesPerPixel(), LevelView(), true, keep);
}

// ---- CEdgeFuncColor: planar colour -------------------------------------------

CEdgeFuncColor::CEdgeFuncColor() = default;
CEdgeFuncColor::~CEdgeFuncColor() = default;

namespace {

// Allocation does not throw here; a null among the three gives false, and the others may still
// have been made.
template <class R, class G, class B> bool MakeRGB(std::unique_ptr<CEdgeFuncGray> (&planes)[kColorPlanes])
{
    planes[0].reset(IpNewNoThrow<R>());
    planes[1].reset(IpNewNoThrow<G>());
    planes[2].reset(IpNewNoThrow<B>());
    return planes[0] && planes[1] && planes[2];
}

} // namespace

// ulFunction must already be copied from the caller's record. It selects only while there are no
// planes; a later Start goes on with the ones that exist.
bool CEdgeFuncColor::MakePlanes()
{
    bool made = false;
    switch (ulFunction) {
    case 1: made = MakeRGB<CEdgeFuncR1, CEdgeFuncG1, CEdgeFuncB1>(planes_); break;
    case 2: made = MakeRGB<CEdgeFuncR2, CEdgeFuncG2, CEdgeFuncB2>(planes_); break;
    case 3: made = MakeRGB<CEdgeFuncR3, CEdgeFuncG3, CEdgeFuncB3>(planes_); break;
    case 4: made = MakeRGB<CEdgeFuncR4, CEdgeFuncG4, CEdgeFuncB4>(planes_); break;
    case 5: made = MakeRGB<CEdgeFuncR5, CEdgeFuncG5, CEdgeFuncB5>(planes_); break;
    default:
        // Numbers 0 and above 5 have no plane objects.
        IpRaise(IP_ERROR_BADPARAM);
    }
    if (!made) {
        // Start takes planes_[0] as the sign of a full set, so a partial one must not survive.
        for (auto& p : planes_)
            p.reset();
        IpRaise(IP_ERROR_NOMEMORY);
    }
    return made;
}

int CEdgeFuncColor::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    const int made = Guarded([&] {
        if (info == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        CopyEdgeInfo(*this, *info);
        if (!planes_[0])
            MakePlanes();
    });
    return made ? Run(Op::kStart, dst, src, info) : 0;
}

int CEdgeFuncColor::Cont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    // Run refuses the call when no Start has made the planes.
    return Run(Op::kCont, dst, src, info);
}

int CEdgeFuncColor::Finish(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Run(Op::kFinish, dst, src, info);
}

int CEdgeFuncColor::Run(Op op, tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    // The planes share one geometry, so the first plane refuses what the
    // others would before anything is written; their buffers are made first
    // for the same reason.
    tagQORIMAGEINFO dstPlanes[kColorPlanes];
    tagQORIMAGEINFO srcPlanes[kColorPlanes];
    tagEDGEINFO infos[kColorPlanes];
    const int checked = Guarded([&] {
        if (dst == nullptr || info == nullptr || !planes_[0])
            IpRaise(IP_ERROR_BADPARAM);
        if (op != Op::kFinish && src == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        // Three plane lines per line: an image in pixel order would be read
        // three times past its lines.
        auto planar = [](const tagQORIMAGEINFO& r) {
            IpImageNeeds needs;
            needs.bps = 8;
            needs.spp = kColorPlanes;
            return IpCheckImage(&r, needs) && IpIsPlanar(r.ulRGBOrder);
        };
        const bool band = HasLines(src);
        if ((band && !planar(*src)) || (src != nullptr && src->lHeight < 0) || !planar(*dst))
            IpRaise(IP_ERROR_BADPARAM);
        for (long k = 0; k < kColorPlanes; ++k) {
            auto plane = [k](const tagQORIMAGEINFO& r) {
                tagQORIMAGEINFO p = r;
                // Plane lines alternate in memory. With a sync of 1000, plane 1 begins at byte
                // 1000 and its lines lie 3000 bytes apart; each plane is then described as a
                // one-sample image.
                p.lpImage = r.lpImage + k * r.lSync;
                p.lSync = r.lSync * kColorPlanes;
                p.lSpp = 1;
                p.ulRGBOrder = kOrderInterleaved;
                return p;
            };
            dstPlanes[k] = plane(*dst);
            if (band) {
                srcPlanes[k] = plane(*src);
            } else {
                // Without a band the planes still get a source record, with no lines, so their
                // non-null tests pass.
                srcPlanes[k] = dstPlanes[k];
                srcPlanes[k].lpImage = nullptr;
                srcPlanes[k].lHeight = 0;
            }
            // Each plane counts on its own copy; with a shared record the second plane would start
            // from the count the first had already advanced.
            CopyEdgeInfo(infos[k], *info);
        }
    });
    if (!checked)
        return 0;
    // A Finish without lines only writes held ones and needs no new buffers.
    if (op != Op::kFinish || HasLines(src)) {
        for (long k = 0; k < kColorPlanes; ++k)
            if (!planes_[k]->Reserve(&dstPlanes[k], &srcPlanes[k], &infos[k]))
                return 0;
    }
    for (long k = 0; k < kColorPlanes; ++k) {
        CEdgeFuncGray& p = *planes_[k];
        int ok = 0;
        switch (op) {
        case Op::kStart: ok = p.Start(&dstPlanes[k], &srcPlanes[k], &infos[k]); break;
        case Op::kCont: ok = p.Cont(&dstPlanes[k], &srcPlanes[k], &infos[k]); break;
        case Op::kFinish: ok = p.Finish(&dstPlanes[k], &srcPlanes[k], &infos[k]); break;
        }
        // A failure here leaves the caller's count and height unchanged, though earlier planes may
        // already have written their lines.
        if (!ok)
            return 0;
    }
    // All planes handle the same number of lines, so the last one's count and height stand for the
    // whole image.
    info->lLinesDone = infos[kColorPlanes - 1].lLinesDone;
    dst->lHeight = dstPlanes[kColorPlanes - 1].lHeight;
    return 1;
}
