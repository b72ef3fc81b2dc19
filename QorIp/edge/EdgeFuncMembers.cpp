// The parameterised edge functions and the choice of an object by image kind
// and function number.
#include "QorIp/edge/EdgeFuncMembers.h"

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

// Function numbers of the handle form.
constexpr unsigned long kGrayCopy = 1;
constexpr unsigned long kGrayFull = 10;
constexpr unsigned long kGrayMSFirst = 1025;
constexpr unsigned long kGrayMSGrayFirst = 3073;
constexpr unsigned long kColorV2First = 513;
// Length of each run of five consecutive numbers below, so a run starting at 513 ends at 517.
constexpr unsigned long kNumberedCount = 5;

// Sets code on both outcomes, so a caller can tell exhausted memory from a bad number when the
// result is null. The caller owns the object.
template <class T> CEdgeFunc* Make(int& code)
{
    CEdgeFunc* obj = IpNewNoThrow<T>();
    code = obj != nullptr ? IP_ERROR_NONE : IP_ERROR_NOMEMORY;
    return obj;
}

// The n-th (0-based) of a run of classes.
template <class... T> CEdgeFunc* MakeNth(unsigned long n, int& code)
{
    using Maker = CEdgeFunc* (*)(int&);
    // The makers stand in the order of the template arguments, so the order of a class list is its
    // numbering; inserting or swapping a class renumbers those after it.
    static constexpr Maker makers[] = {&Make<T>...};
    if (n >= sizeof...(T)) {
        code = IP_ERROR_BADPARAM;
        return nullptr;
    }
    return makers[n](code);
}

CEdgeFunc* NewGray(unsigned long number, int& code)
{
    // Number 10 gives index 9, which is CEdgeFuncA.
    if (number >= kGrayCopy && number <= kGrayFull)
        return MakeNth<CEdgeFunc1, CEdgeFunc2, CEdgeFunc3, CEdgeFunc4, CEdgeFunc5, CEdgeFunc6, CEdgeFunc7, CEdgeFunc8,
                       CEdgeFunc9, CEdgeFuncA>(number - kGrayCopy, code);
    if (number >= kGrayMSFirst && number < kGrayMSFirst + kNumberedCount)
        return MakeNth<CEdgeFuncMS1, CEdgeFuncMS2, CEdgeFuncMS3, CEdgeFuncMS4, CEdgeFuncMS5>(number - kGrayMSFirst,
                                                                                             code);
    // For example, 3075 gives index 2 and so CEdgeFuncMSforGray3; a number in the gaps between the
    // runs falls through to IP_ERROR_BADPARAM.
    if (number >= kGrayMSGrayFirst && number < kGrayMSGrayFirst + kNumberedCount)
        return MakeNth<CEdgeFuncMSforGray1, CEdgeFuncMSforGray2, CEdgeFuncMSforGray3, CEdgeFuncMSforGray4,
                       CEdgeFuncMSforGray5>(number - kGrayMSGrayFirst, code);
    code = IP_ERROR_BADPARAM;
    return nullptr;
}

CEdgeFunc* NewPixelColor(unsigned long number, int& code)
{
    if (number >= 1 && number <= kNumberedCount)
        return MakeNth<CEdgeFuncColorRGB1, CEdgeFuncColorRGB2, CEdgeFuncColorRGB3, CEdgeFuncColorRGB4,
                       CEdgeFuncColorRGB5>(number - 1, code);
    if (number >= kColorV2First && number < kColorV2First + kNumberedCount)
        return MakeNth<CEdgeFuncColorV2RGB1, CEdgeFuncColorV2RGB2, CEdgeFuncColorV2RGB3, CEdgeFuncColorV2RGB4,
                       CEdgeFuncColorV2RGB5>(number - kColorV2First, code);
    code = IP_ERROR_BADPARAM;
    return nullptr;
}

} // namespace

EdgeTwoStep EdgeTwoStepOf(const tagEDGEINFO* info)
{
    IpAssert(info != nullptr, "pEInfo");
    // One zero divisor discards all six values, thresholds and multipliers included, so caller and
    // default values are never mixed in one table.
    if (info->lDivisor1 == 0 || info->lDivisor2 == 0)
        return kEdgeTwoStepDefault;
    return EdgeTwoStep{info->lThreshold1, info->lMultiplier1, info->lDivisor1,
                       info->lThreshold2, info->lMultiplier2, info->lDivisor2};
}

CEdgeFunc* NewEdgeFunc(long kind, unsigned long number, bool useParameters, int& code)
{
    switch (kind) {
    case EDGE_KIND_GRAY0:
    // With the parameters in use the number is ignored, so even one outside every run yields an
    // object.
    case EDGE_KIND_GRAY: return useParameters ? Make<CEdgeFuncV3>(code) : NewGray(number, code);
    // Neither number nor useParameters is looked at here; the planar object picks its plane
    // members by function number at its first Start.
    case EDGE_KIND_PLANAR_COLOR: return Make<CEdgeFuncColor>(code);
    case EDGE_KIND_PIXEL_COLOR: return useParameters ? Make<CEdgeFuncColorV3RGB>(code) : NewPixelColor(number, code);
    default: code = IP_ERROR_BADPARAM; return nullptr;
    }
}
