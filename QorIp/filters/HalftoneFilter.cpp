// Halftone hue-turn filter.
#include "QorIp/filters/HalftoneFilter.h"

#include <algorithm>
#include <cmath>

#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kPixelBytes = 3;
constexpr int kAchromaticStep = 51;
constexpr long kTravelLimit = 256;
constexpr long kRunCap = 15;

// A run has no direction until a second, different hue arrives; kStarted marks that wait.
enum TurnState : unsigned char {
    kNone = 0,
    kStarted = 1,
    kTurningUp = 2,
    kTurningDown = 3
};

// State of one walk, down a column or along a line: run counts pixels, and travel adds up the hue
// distance covered in the current direction.
struct HueRun {
    unsigned char state;
    int lastHue;
    long run;
    long travel;
};

// Maps the hue angle to 0 .. 255, 128 steps to the half circle: pure red gives 0, green 85, blue
// 170. The limit catches an angle that rounds up to the full circle.
int HueOf(const unsigned char* p)
{
    const double r = p[0], g = p[1], b = p[2];
    double a = std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b);
    if (a < 0)
        a += 2 * M_PI;
    const long h = static_cast<long>(a * 128 / M_PI);
    return static_cast<int>(std::min(255L, std::max(0L, h)));
}

// Follows one hue step; returns the run to blacken (0 for none).
long Follow(HueRun& s, int h)
{
    if (h == s.lastHue || s.state == kNone) {
        s = HueRun{kStarted, h, 1, 0};
        return 0;
    }
    // The step is taken the short way round the circle: from 250 to 4 it is 10 upwards, from 4 to
    // 250 it is 10 downwards.
    const int d = (h - s.lastHue + 256) % 256;
    s.travel += d < 128 ? d : 256 - d;
    s.lastHue = h;
    const unsigned char dir = d < 128 ? kTurningUp : kTurningDown;
    if (s.state == kStarted) {
        s.state = dir;
        ++s.run;
    } else if (s.state != dir) {
        // A reversal drops the distance gathered so far, including the step just added.
        s.state = dir;
        s.run = 1;
        s.travel = 0;
    } else if (s.travel > kTravelLimit) {
        // Hues 0, 60, 120, 180, 240, 44 travel 300, and the last one reports a run of 5. Travel is
        // not reset, so further steps the same way report 1 each.
        const long run = s.run;
        s.run = 1;
        return run;
    } else if (s.run <= kRunCap) {
        // The count stops at 16, which bounds how far back pixels are blackened.
        ++s.run;
    }
    return 0;
}

} // namespace

int CHalftoneColorGapFilter::FilterProcess(tagQORIMAGEINFO* image)
{
    if (image == nullptr || image->lpImage == nullptr || image->lBps * image->lSpp != 24)
        return 0;
    IpVector<HueRun> columns;
    try {
        // Column runs live across lines, whereas the run along a line starts afresh with each
        // line.
        columns.assign(static_cast<std::size_t>(std::max(0L, image->lWidth)), HueRun{kNone, 0, 0, 0});
    } catch (...) {
        return 0;
    }
    unsigned char achromatic[256];
    for (int v = 0; v < 256; ++v)
        achromatic[v] = static_cast<unsigned char>((kAchromaticStep * v) >> 10);
    const unsigned char black[kPixelBytes] = {0, 0, 0};
    for (long y = 0; y < image->lHeight; ++y) {
        unsigned char* line = image->lpImage + y * image->lSync;
        HueRun across{kNone, 0, 0, 0};
        for (long x = 0; x < image->lWidth; ++x) {
            unsigned char* p = line + x * kPixelBytes;
            const int mx = std::max({p[0], p[1], p[2]});
            const int mn = std::min({p[0], p[1], p[2]});
            HueRun& down = columns[static_cast<std::size_t>(x)];
            if (mx - mn < achromatic[mx]) {
                down.state = kNone;
                across.state = kNone;
                continue;
            }
            const int h = HueOf(p);
            // Blackening reaches only this pixel and earlier ones, and h is already taken, so no
            // hue still to be read is altered.
            if (long run = Follow(down, h))
                for (long k = std::max(0L, y - run + 1); k <= y; ++k)
                    std::copy(black, black + kPixelBytes, image->lpImage + k * image->lSync + x * kPixelBytes);
            if (long run = Follow(across, h))
                for (long k = std::max(0L, x - run + 1); k <= x; ++k)
                    std::copy(black, black + kPixelBytes, line + k * kPixelBytes);
            across.lastHue = h;
        }
    }
    return 1;
}

} // namespace Ip
} // namespace Qor
