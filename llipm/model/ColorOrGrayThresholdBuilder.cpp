/*
 * Builds a 256-entry table of tolerated sample spread, indexed by brightness level. The builder's
 * sensitivity picks an offset through GetOffset and getOffsetTable. BuildThreshold then takes a
 * level through gmm, lowers the result by an amount that grows with the offset, and comes back
 * through gmminv; the distance between the two levels is the entry.
 */
#include "llipm/model/ColorOrGrayThresholdBuilder.h"

#include <algorithm>
#include <cmath>

namespace Qor {
namespace LLiPm {

namespace {

constexpr int kMinSensitivity = 1;
constexpr int kMaxSensitivity = 7;
constexpr unsigned int kTableEntries = 256;
constexpr double kWhite = 255.0;
// Below this gamma level a sample is too dark for its spread to matter.
constexpr double kDarkGamma = 45.0;
constexpr double kSpreadScale = 5.0;

// The offsets of the levels 0 to 7.
constexpr double kOffsets[] = {0.0, 0.005, 0.045, 0.1, 0.16, 0.22, 0.29, 0.38};
constexpr int kOffsetCount = sizeof(kOffsets) / sizeof(kOffsets[0]);

// The curve: linear at the dark end, a power of 1/2.2 above it.
constexpr double kLinearEnd = 24.0;
// The inverse changes branch at 32, between gmm(24) = 31.3 and gmm(25) = 33.9, so a table level
// goes back through the branch it came by.
constexpr double kLinearEndInverse = 32.0;
constexpr double kLinearSlope = 1.306;
constexpr double kPowerExponent = 0.45454545454545453;
constexpr double kInverseExponent = 2.2;
constexpr double kScale = 391.25;
constexpr double kShift = 102.75;
constexpr double kRound = 0.5;

} // namespace

ColorOrGrayThresholdBuilder::ColorOrGrayThresholdBuilder(int sensitivity, int variant)
    : m_nSensitivity(sensitivity), m_nVariant(variant)
{}

ColorOrGrayThresholdBuilder::~ColorOrGrayThresholdBuilder() = default;

int ColorOrGrayThresholdBuilder::getMinSensitivity() const { return kMinSensitivity; }
int ColorOrGrayThresholdBuilder::getMaxSensitivity() const { return kMaxSensitivity; }

int ColorOrGrayThresholdBuilder::GetOffset(double* out, int level) const
{
    // If the builder's own level is 0 as well, the next test answers kOffsetBadLevel.
    if (level == 0)
        level = m_nSensitivity;
    if (level <= 0)
        return kOffsetBadLevel;
    if (level > getMaxSensitivity() - getMinSensitivity() + 1)
        return kOffsetNoLevel;
    if (out != nullptr)
        *out = getOffsetTable(level);
    return kOffsetOk;
}

bool ColorOrGrayThresholdBuilderImp::BuildThreshold(unsigned char* table, unsigned int count)
{
    if (table == nullptr || count != kTableEntries)
        return false;
    const int level = sensitivity();
    double offset = 0.0;
    if (level < getMinSensitivity() || level > getMaxSensitivity() || GetOffset(&offset, level) != kOffsetOk)
        return false;
    for (unsigned int i = 0; i < kTableEntries; ++i) {
        // The whole level is the starting tolerance. The early exits below leave it so: for levels
        // up to 29, whose gamma is at most 45, and for those just above, whose lowered value would
        // be negative.
        table[i] = static_cast<unsigned char>(i);
        const double g = std::min(gmm(i), kWhite);
        if (g <= kDarkGamma)
            continue;
        const double spread = g - g * (kSpreadScale / (g - kDarkGamma) + offset);
        if (spread < 0.0 || i == 0)
            continue;
        // At sensitivity 1 and i = 255, g is 255, spread 247.65 and d 199.4, so the entry is 56;
        // sensitivity 7 gives 156. From i = 209 up, g stays at 255 and d no longer changes, so the
        // entries rise by one per level.
        const double d = gmminv(spread);
        const double level_i = static_cast<double>(i);
        const long v = static_cast<long>(level_i * ((level_i - d) / level_i) + kRound);
        const long kept = std::min(static_cast<long>(i), v);
        table[i] = static_cast<unsigned char>(kept > 0 ? kept : 0);
    }
    return true;
}

int ColorOrGrayThresholdBuilderImp::SetGammaTable(unsigned char*, unsigned int) { return 0; }

double ColorOrGrayThresholdBuilderImp::getOffsetTable(int level) const
{
    if (level < 0 || level >= kOffsetCount)
        return 0.0;
    return kOffsets[level];
}

double ColorOrGrayThresholdBuilderImp::gmm(double x) const
{
    if (x <= kLinearEnd)
        return x * kLinearSlope;
    return std::pow(x / kWhite, kPowerExponent) * kScale - kShift + kRound;
}

double ColorOrGrayThresholdBuilderImp::gmminv(double y) const
{
    if (y <= kLinearEndInverse)
        return y / kLinearSlope;
    return std::pow((y + kShift - kRound) / kScale, kInverseExponent) * kWhite;
}

} // namespace LLiPm
} // namespace Qor
