// The binarisation entry points and the brightness-to-slice table.
#include <array>
#include <cstdint>

#include "QorIp/binarize/BinMethods.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

// Runs binarisation for callers that pass a destination, a source and a parameter record. The
// record's ulSize decides where the method object comes from: a handle-form record owns one, made
// on first use and deleted by ReleaseBinalizeHandle, while a shared-form record borrows the
// library-wide object of its method number. Bands go through Fits and then Rect, single lines
// through Fits and then Line on the shared object. A separate table turns a brightness into a
// slice level.
constexpr long kRefused = -1;

// The method object of a handle-form record, made when there is none.
CBFunc* HandleObject(tagBINFUNCINFO& info)
{
    // An object already in the record is reused whatever ulMethod now says; a new method number
    // takes effect only after a release.
    if (info.pBinFunc != nullptr)
        return static_cast<CBFunc*>(info.pBinFunc);
    BinFuncFactory make = FindBinMethod(info.ulMethod);
    // An unknown number gives null here without setting an error, unlike exhausted memory below.
    if (make == nullptr)
        return nullptr;
    CBFunc* obj = make();
    if (obj == nullptr) {
        IpSetLastError(IP_ERROR_NOMEMORY);
        return nullptr;
    }
    info.pBinFunc = obj;
    return obj;
}

void ResetRecord(tagBINFUNCINFO& info)
{
    info.ulMethod = BINALIZE_SLICE;
    info.lLineCount = 0;
    info.lSlice = BINALIZE_DEFAULT_SLICE;
    info.lCurrentSlice = BINALIZE_DEFAULT_SLICE;
}

// Brightness 0 to 128 runs from 35 to 132, 128 to 254 on towards 245 at 255;
// each entry rounded with halves up.
constexpr long kBrightnessLevels = 255;
constexpr long kMidBrightness = 128;
constexpr std::array<int32_t, kBrightnessLevels> MakeSliceTable()
{
    std::array<int32_t, kBrightnessLevels> t{};
    for (long b = 0; b < kBrightnessLevels; ++b) {
        // Adding half the divisor rounds: brightness 64 gives 35 + 12544 / 256 = 84, from an exact
        // 83.5.
        if (b <= kMidBrightness)
            t[b] = static_cast<int32_t>(35 + (2 * 97 * b + 128) / (2 * 128));
        else
            t[b] = static_cast<int32_t>(132 + (2 * 113 * (b - 128) + 127) / (2 * 127));
    }
    return t;
}
constexpr std::array<int32_t, kBrightnessLevels> kSliceOfBrightness = MakeSliceTable();

} // namespace

QOR_EXPORT void* CreateBinalizeHandle(tagBINFUNCINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    if (info == nullptr) {
        IpSetLastError(IP_ERROR_BADPARAM);
        return nullptr;
    }
    if (info->ulSize < kBinFuncInfoHandleSize)
        return nullptr;
    return HandleObject(*info);
}

QOR_EXPORT long BinalizeRectEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded(kRefused, true, [&]() -> long {
        if (info == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        CBFunc* method = nullptr;
        if (info->ulSize == kBinFuncInfoHandleSize) {
            method = HandleObject(*info);
        } else if (info->ulSize == kBinFuncInfoSharedSize) {
            // A shared-form call with both images null only resets the record; no method is looked
            // up.
            if (dst == nullptr && src == nullptr) {
                ResetRecord(*info);
                return 0;
            }
            // Any other size leaves method null and is refused below.
            method = SharedBinFunc(info->ulMethod);
        }
        if (method == nullptr)
            return kRefused;
        if (!method->Fits(dst, src, true))
            IpRaise(IP_ERROR_BADPARAM);
        method->Rect(dst, src, info);
        return 0;
    });
}

QOR_EXPORT long BinalizeLineEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded(kRefused, true, [&]() -> long {
        if (info == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        if (info->ulSize < kBinFuncInfoHandleSize)
            return kRefused;
        CBFunc* method = SharedBinFunc(info->ulMethod);
        if (method == nullptr)
            return kRefused;
        if (!method->Fits(dst, src, false))
            IpRaise(IP_ERROR_BADPARAM);
        // The record takes the slice and line count only when Line returns non-zero.
        if (method->Line(dst, src, info) != 0) {
            info->lCurrentSlice = method->SliceInUse();
            info->lLineCount = method->LineCount();
        }
        return 0;
    });
}

QOR_EXPORT void ReleaseBinalizeHandle(tagBINFUNCINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    if (info == nullptr || info->ulSize < kBinFuncInfoHandleSize)
        return;
    delete static_cast<CBFunc*>(info->pBinFunc);
    // Clearing the pointer makes a second release harmless and lets the record get a new object.
    info->pBinFunc = nullptr;
}

QOR_EXPORT long BrightnessToSlicelevel(unsigned long brightness)
{
    IpSetLastError(IP_ERROR_NONE);
    if (brightness >= static_cast<unsigned long>(kBrightnessLevels))
        return kRefused;
    return kSliceOfBrightness[brightness];
}
