/*
 * Supplies the model's constants and computes the blank-page threshold by straight-line
 * interpolation. GetThresh picks a curve pair from the bit depth and a curve from the resolution,
 * evaluate picks the segment for the level, and GetThreshFrom2Point works out the value on it.
 * They share only constant tables, so calls need no order.
 */
#include "ModelFunctions.h"

#include "Log.h"

QOR_EXPORT const char* LLiPm_Version() { return "1.0.0.0"; }

const char* GetUsbModuleName() { return nullptr; }

char* ScannerName() { return nullptr; }

int margin_mud() { return 472; }

int cmd_version() { return 1; }

void shorten(long /*ydpi*/, long& /*height*/) {}

const char* LLiPmError2Str(Qor::LLiPm::tagRTN rtn)
{
    using namespace Qor::LLiPm;
    switch (rtn) {
    case RTN_OK: return "RTN_OK";
    case RTN_NOSPT: return "RTN_NOSPT";
    case RTN_PAR: return "RTN_PAR";
    case RTN_NOMEM: return "RTN_NOMEM";
    case RTN_DEBUG: return "RTN_DEBUG";
    case RTN_SEQ: return "RTN_SEQ";
    }
    return "unknown";
}

// The slope part a plus the intercept b, cut toward zero. x1 and x2 must differ, since both parts
// divide by their difference. Between (10, 640) and (20, 1320), level 15 gives 1020 - 40 = 980.
long GetThreshFrom2Point(long x1, long y1, long x2, long y2, long level)
{
    long double a = static_cast<long double>(level) * (y1 - y2) / (x1 - x2);
    long double b = static_cast<long double>(y1 * x2 - x1 * y2) / (x2 - x1);
    return static_cast<long>(a + b);
}

namespace {

// Knot values at levels 10, 20, 50 and 100 of one curve.
struct Curve {
    long v10, v20, v50, v100;
};

struct CurvePair {
    Curve at100;  // 100 dpi
    Curve common; // 150, 200, 240, 300 and 400 dpi; scaled for the others
};

constexpr CurvePair kBinary = {{400, 840, 2250, 45000}, {640, 1320, 3750, 80000}};
constexpr CurvePair kGray = {{50, 96, 240, 4000}, {84, 168, 462, 7000}};
constexpr CurvePair kColor = {{160, 280, 710, 13000}, {260, 484, 1386, 21000}};

long evaluate(const Curve& c, long level)
{
    // Neighbouring segments share a knot, so the curve does not jump there; levels above 100
    // extend the last segment.
    if (level <= 10)
        return GetThreshFrom2Point(0, 0, 10, c.v10, level);
    if (level <= 20)
        return GetThreshFrom2Point(10, c.v10, 20, c.v20, level);
    if (level <= 50)
        return GetThreshFrom2Point(20, c.v20, 50, c.v50, level);
    return GetThreshFrom2Point(50, c.v50, 100, c.v100, level);
}

} // namespace

long GetThresh(long level, long bpp, long dpi, bool /*flag*/)
{
    const CurvePair* pair = nullptr;
    switch (bpp) {
    case 1: pair = &kBinary; break;
    case 8: pair = &kGray; break;
    case 24: pair = &kColor; break;
    default: WriteLog("Unknown bpp! : %d", static_cast<int>(bpp)); return 0;
    }
    switch (dpi) {
    case 100: return evaluate(pair->at100, level);
    case 150:
    case 200:
    case 240:
    case 300:
    case 400: return evaluate(pair->common, level);
    // Multiplied before the division to keep precision: colour level 10 at 75 dpi gives 260 * 75 /
    // 600 = 32.
    default: return evaluate(pair->common, level) * dpi / 600;
    }
}
