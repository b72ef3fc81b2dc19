// The table of binarisation methods.
#include "QorIp/binarize/BinMethods.h"

#include "QorIp/binarize/BinFuncAdaptRegion.h"
#include "QorIp/binarize/BinFuncColor.h"
#include "QorIp/binarize/BinFuncDouble.h"
#include "QorIp/binarize/BinFuncED.h"
#include "QorIp/binarize/BinFuncExtractEdge.h"
#include "QorIp/binarize/BinFuncMedian.h"
#include "QorIp/binarize/BinFuncNoBand.h"

namespace Qor {
namespace Ip {

namespace {

// Pairs each listed binarisation method number with a function that makes a new object of its
// class. FindBinMethod walks the rows and returns the function without calling it, so a lookup
// allocates nothing; the caller makes the object and owns it.
const tagBINMETHOD kBinMethods[] = {
    {BINALIZE_SLICE, &NewBinMethod<CBFunc>},
    {BINALIZE_ERROR_DIFFUSION, &NewBinMethod<CBFuncED>},
    {BINALIZE_ASC, &NewBinMethod<CBFuncASC>},
    {BINALIZE_LINE_AE, &NewBinMethod<CBFuncLineAE>},
    {BINALIZE_TO_MONOCHROME, &NewBinMethod<CBFuncToMonoChrome>},
    {BINALIZE_MEDIAN, &NewBinMethod<CBFuncMedian>},
    {BINALIZE_VANTIS, &NewBinMethod<CBFuncVantis>},
    {BINALIZE_ADAPT_REGION, &NewBinMethod<CBFuncAdaptRegion>},
    {BINALIZE_EXTRACT_EDGE, &NewBinMethod<CBFuncExtractEdge>},
    {BINALIZE_DOUBLE, &NewBinMethod<CBFuncDouble>},
    {BINALIZE_DOUBLE_LINEAR, &NewBinMethod<CBFuncDouble_Linear>},
    {BINALIZE_DOUBLE_CUBIC, &NewBinMethod<CBFuncDouble_Cubic>},
};

} // namespace

BinFuncFactory FindBinMethod(unsigned long method) noexcept
{
    // The search goes by number, not by position, so rows may stand in any order; if a number
    // stood twice, the first row would win.
    for (const tagBINMETHOD& m : kBinMethods)
        if (m.ulMethod == method)
            return m.pfnNew;
    return nullptr;
}

} // namespace Ip
} // namespace Qor
