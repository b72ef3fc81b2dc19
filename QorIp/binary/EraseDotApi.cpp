// Dot erasing's C entry points: the band-wise state lives in the record's
// handle from its first use to EraseDot, EraseDotEnd with a destination or
// ReleaseEraseDotHandle.
#include <memory>

#include "QorIp/binary/BinaryBand.h"
#include "QorIp/binary/EraseDot.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

constexpr long kFailed = -1;
constexpr long kDone = 1;

// The stated size is tested before other fields are read, so a null or shorter record is turned
// away untouched.
bool RecordOk(const tagERASEDOTINFO* info) { return info != nullptr && info->ulSize >= kEraseDotInfoSize; }

CEraseDot* HandleIn(const tagERASEDOTINFO& info) { return static_cast<CEraseDot*>(info.hEraseDot); }

CEraseDot& HandleOf(tagERASEDOTINFO& info)
{
    // The record owns the eraser through this raw pointer until Release deletes it.
    if (info.hEraseDot == nullptr)
        info.hEraseDot = IpMakeUnique<CEraseDot>().release();
    return *HandleIn(info);
}

void Release(tagERASEDOTINFO& info)
{
    // A null handle is harmless here, and clearing it lets a second release or a fresh start
    // follow.
    delete HandleIn(info);
    info.hEraseDot = nullptr;
}

bool SameLayout(const tagQORIMAGEINFO& a, const tagQORIMAGEINFO& b)
{
    // lHeight is left out because bands differ in height; EraseDot compares it separately.
    return a.lWidth == b.lWidth && a.lSync == b.lSync && a.lBps == b.lBps && a.lSpp == b.lSpp &&
           a.ulRGBOrder == b.ulRGBOrder;
}

enum class Band {
    kStart,
    kCont,
    kEnd
};

// One band call: every record is checked against the others and the held
// lines before anything changes.
long RunBand(tagERASEDOTINFO& info, tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, Band band)
{
    const bool finish = band == Band::kEnd;
    // Only the end call may come without a source, since the held lines alone can finish the
    // image.
    IpRequire(src != nullptr ? IpCheckBinaryBand(src) : finish);
    IpRequire(dst == nullptr || IpCheckBinaryBand(dst));
    CEraseDot* held = HandleIn(info);
    // Continuing or ending needs an eraser made by an earlier Start or CreateEraseDotHandle.
    IpRequire(held != nullptr || band == Band::kStart);
    const bool srcLines = src != nullptr && src->lHeight > 0;
    if (srcLines)
        IpRequire(held == nullptr || held->Keeping().Agrees(*src));
    if (dst != nullptr) {
        const long incoming = srcLines ? src->lHeight : 0;
        // With 4 lines held and 10 incoming, 10 are ready, or all 14 at the end.
        const long ready = CEraseDot::ReadyOf(held != nullptr ? held->Keeping().Lines() : 0, incoming, finish);
        // With nothing ready no line goes to dst, so its height and layout do not matter.
        if (ready > 0) {
            IpRequire(dst->lHeight >= ready);
            IpRequire(held == nullptr || held->Keeping().Agrees(*dst));
            IpRequire(!srcLines || SameLayout(*dst, *src));
        }
    }
    // The eraser is created only after the checks, so a refused first band leaves no handle
    // behind.
    CEraseDot& eraser = HandleOf(info);
    switch (band) {
    // The mode is taken from the record at Start alone; a change to ulMode between bands has no
    // effect on the later ones.
    case Band::kStart: eraser.SetMode(info.ulMode); return eraser.Start(dst, src);
    case Band::kCont: return eraser.Cont(dst, src);
    case Band::kEnd: break;
    }
    const long ready = eraser.Finish(dst, src);
    // A null dst only asks for the number of lines, so the handle must survive for the call that
    // fetches them.
    if (dst != nullptr)
        Release(info);
    return ready;
}

// R is deduced from failed, which is why the handle entry casts its nullptr to void*.
template <class R, class Body> R RunEntry(tagERASEDOTINFO* info, R failed, Body&& body) noexcept
{
    IpSetLastError(IP_ERROR_NONE);
    if (!RecordOk(info)) {
        IpSetLastError(IP_ERROR_BADPARAM);
        return failed;
    }
    return IpCallGuarded(failed, true, [&] { return body(*info); });
}

} // namespace

QOR_EXPORT void* CreateEraseDotHandle(tagERASEDOTINFO* info)
{
    return RunEntry(info, static_cast<void*>(nullptr),
                    [](tagERASEDOTINFO& r) { return static_cast<void*>(&HandleOf(r)); });
}

QOR_EXPORT long EraseDot(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagERASEDOTINFO* info)
{
    return RunEntry(info, kFailed, [&](tagERASEDOTINFO& r) {
        IpImageNeeds needs;
        needs.bps = 1;
        needs.spp = 1;
        // Both images are checked before SameLayout, which dereferences them without a test of its
        // own.
        IpRequire(IpCheckImage(src, needs) && IpCheckImage(dst, needs) && SameLayout(*dst, *src) &&
                  dst->lHeight == src->lHeight);
        CEraseDot& eraser = HandleOf(r);
        eraser.SetMode(r.ulMode);
        eraser.Func(dst, src);
        // This also drops lines held from earlier band calls on the same record.
        Release(r);
        return kDone;
    });
}

QOR_EXPORT long EraseDotStart(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagERASEDOTINFO* info)
{
    return RunEntry(info, kFailed, [&](tagERASEDOTINFO& r) { return RunBand(r, dst, src, Band::kStart); });
}

QOR_EXPORT long EraseDotCont(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagERASEDOTINFO* info)
{
    return RunEntry(info, kFailed, [&](tagERASEDOTINFO& r) { return RunBand(r, dst, src, Band::kCont); });
}

QOR_EXPORT long EraseDotEnd(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagERASEDOTINFO* info)
{
    return RunEntry(info, kFailed, [&](tagERASEDOTINFO& r) { return RunBand(r, dst, src, Band::kEnd); });
}

QOR_EXPORT void ReleaseEraseDotHandle(tagERASEDOTINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    if (RecordOk(info))
        Release(*info);
}
