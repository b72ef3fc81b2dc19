// The library-wide binarisation objects, built when the library is loaded
// and destroyed when it is unloaded.
#include "QorIp/binarize/BinFuncColor.h"
#include "QorIp/binarize/BinFuncED.h"
#include "QorIp/binarize/BinFuncMedian.h"
#include "QorIp/binarize/BinFuncNoBand.h"
#include "QorIp/binarize/BinMethods.h"

namespace Qor {
namespace Ip {

namespace {

CBFunc g_sliceBFunc;
CBFuncED g_errorDiffusionBFunc;
CBFuncASC g_ascBFunc;
CBFuncLineAE g_lineAEBFunc;
CBFuncToMonoChrome g_toMonoChromeBFunc;
CBFuncMedian g_medianBFunc;
CBFuncVantis g_vantisBFunc;

} // namespace

CBFunc* const BFunc[kSharedBinFuncs] = {
    &g_sliceBFunc,        &g_errorDiffusionBFunc, &g_ascBFunc,    &g_lineAEBFunc,
    &g_toMonoChromeBFunc, &g_medianBFunc,         &g_vantisBFunc, nullptr,
};

CBFunc* SharedBinFunc(unsigned long method) noexcept { return method < kSharedBinFuncs ? BFunc[method] : nullptr; }

} // namespace Ip
} // namespace Qor
