/*
 * Parses a fixed-size block of little-endian calibration curves and uses a matching curve to
 * correct one 16-bit scan line against a reference line. LoadData walks the chained headers,
 * checks them against the block length and widens the values to 32 bits; the curves become visible
 * only once the whole list has passed. AdjustData then picks a curve through findCurve and hands
 * sample pairs with their factor to LightCurveAdjPixel. LoadData must therefore have stored at
 * least one curve before AdjustData can succeed, while CheckTimeStamp looks at the block alone and
 * touches no held state.
 */
#include "llipm/calibration/LightCurve.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/LineSamples16.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

// Block layout.
constexpr uint64_t kStampAt = 0;
constexpr uint64_t kCountAt = 8;
constexpr uint64_t kFirstCurveAt = 12;
constexpr uint32_t kNoCurves = 0xFFFFFFFF;

// Curve header: offsets of its fields from the header start.
constexpr uint64_t kHeadLength = 0;
constexpr uint64_t kHeadSide = 2;
constexpr uint64_t kHeadChannels = 4;
constexpr uint64_t kHeadBits = 6;
constexpr uint64_t kHeadDivisor = 8;
constexpr uint64_t kHeadPoints = 12;
constexpr uint64_t kHeadStride = 16;
constexpr uint64_t kHeadDataSize = 20;
constexpr uint64_t kHeadResolution = 24;
constexpr uint64_t kHeadLayout = 26;
constexpr uint64_t kHeadFlags = 28;
constexpr uint64_t kHeadFields = 32; // bytes every header holds
constexpr uint64_t kHeadNoPlain = 32;
constexpr uint64_t kHeadEmphasis = 33;

constexpr uint16_t kLayoutPlanar = 1;
constexpr uint32_t kFlagUsable = 0x1;
constexpr long kColors = 3;
constexpr unsigned kMaxSample = 0xFFFF;

// Builds the value from the highest byte down, so neither the host's byte order nor the alignment
// of p matters: the bytes 0x34, 0x12 give 0x1234. The caller must have checked that the bytes lie
// in the block, and bytes may be at most 4.
uint32_t Le(const unsigned char* p, unsigned bytes)
{
    uint32_t v = 0;
    for (unsigned i = bytes; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(Le(p, 2)); }
uint32_t Le32(const unsigned char* p) { return Le(p, 4); }

// A one-line 16-bit image of one or three samples whose line lies in its
// buffer.
bool OneLine16(const tagIMAGEINFO& info)
{
    if (info.lpImage == nullptr || info.lHeight != 1 || info.lWidth < 1)
        return false;
    return CheckImage(info,
                      {{16, 1, IMG_ORDER_PIXEL}, {16, kColors, IMG_ORDER_PIXEL}, {16, kColors, IMG_ORDER_LINE}}) ==
           RTN_OK;
}

} // namespace

// The zeros count for the last two fields: a header of exactly 32 bytes carries neither, so
// LoadData leaves them at 0 and findCurve takes the curve as a plain one.
CLightCurve::CLightCurve()
    : m_nSide(0), m_nChannels(0), m_nDivisor(0), m_nPoints(0), m_nResolution(0), m_nLayout(0), m_nFlags(0),
      m_bNoPlain(0), m_bEmphasis(0)
{}

CLightCurve::~CLightCurve() = default;

uint32_t* CLightCurve::GetPtr(int index)
{
    // index counts 32-bit values and GetSize bytes, hence the division: 1200 bytes accept 0 to
    // 299.
    if (index < 0 || static_cast<unsigned long>(index) >= GetSize() / sizeof(uint32_t))
        return nullptr;
    return reinterpret_cast<uint32_t*>(CQorRaster::GetPtr()) + index;
}

const uint32_t* CLightCurve::GetPtr(int index) const { return const_cast<CLightCurve*>(this)->GetPtr(index); }

CLightCurveAdjustData::CLightCurveAdjustData() : m_nCurves(0) {}

CLightCurveAdjustData::~CLightCurveAdjustData() = default;

void CLightCurveAdjustData::clear()
{
    m_pCurves.reset();
    m_nCurves = 0;
}

int CLightCurveAdjustData::CheckTimeStamp(unsigned char* block, unsigned long length, unsigned int stamp)
{
    if (block == nullptr || length != BLOCK_SIZE)
        return RTN_PAR;
    return Le32(block + kStampAt) == stamp ? STAMP_SAME : STAMP_DIFFERS;
}

RTN CLightCurveAdjustData::LoadData(unsigned char* block, unsigned long length)
{
    // Dropping the old curves before the first check means that an early return below leaves the
    // object empty. It also ends the life of pointers got earlier from GetCurve.
    clear();
    if (block == nullptr || length != BLOCK_SIZE)
        return RTN_PAR;
    if (Le32(block + kStampAt) == kNoCurves)
        return RTN_PAR;
    const uint32_t count = Le32(block + kCountAt);
    if (count == 0)
        return RTN_OK;
    // A curve takes at least its 32-byte header, so (524288 - 12) / 32 = 16383 is the most a block
    // can hold. The bound keeps a wild count from sizing the allocation below.
    if (count > (BLOCK_SIZE - kFirstCurveAt) / kHeadFields)
        return RTN_PAR;
    std::unique_ptr<CLightCurve[]> curves(new (std::nothrow) CLightCurve[count]);
    if (!curves)
        return RTN_NOMEM;

    uint64_t at = kFirstCurveAt;
    for (uint32_t c = 0; c < count; ++c) {
        // Offsets are 64-bit and the fields added to them at most 32-bit, so the sums in this loop
        // cannot wrap before they are compared with length.
        if (at + kHeadFields > length)
            return RTN_PAR;
        const unsigned char* head = block + at;
        const uint64_t headLength = Le16(head + kHeadLength);
        if (headLength < kHeadFields) // 0 ends the list early
            return RTN_PAR;
        CLightCurve& curve = curves[c];
        curve.m_nSide = Le16(head + kHeadSide);
        curve.m_nChannels = Le16(head + kHeadChannels);
        const unsigned bits = Le16(head + kHeadBits);
        curve.m_nDivisor = Le32(head + kHeadDivisor);
        curve.m_nPoints = Le32(head + kHeadPoints);
        const uint64_t stride = Le32(head + kHeadStride);
        const uint64_t dataSize = Le32(head + kHeadDataSize);
        curve.m_nResolution = Le16(head + kHeadResolution);
        curve.m_nLayout = Le16(head + kHeadLayout);
        curve.m_nFlags = Le32(head + kHeadFlags);
        if (curve.m_nChannels != 1 && curve.m_nChannels != kColors)
            return RTN_PAR;
        if (bits != 8 && bits != 16 && bits != 32)
            return RTN_PAR;
        if (curve.m_nPoints == 0)
            return RTN_PAR;
        if (headLength > kHeadFields) {
            // The check at the top of the loop covers header bytes 0 to 31 only, so these two
            // bytes need their own.
            if (at + kHeadEmphasis >= length)
                return RTN_PAR;
            curve.m_bNoPlain = head[kHeadNoPlain];
            curve.m_bEmphasis = head[kHeadEmphasis];
        }
        const uint64_t data = at + headLength;
        if (data + dataSize > length)
            return RTN_PAR;
        const uint64_t bytes = bits / 8;
        const uint64_t points = curve.m_nPoints;
        // The last channel starts at the highest offset: with 3 channels, a stride of 400 and 100
        // values of 4 bytes it ends at 2 * 400 + 400 = 1200, which dataSize must cover. This keeps
        // the reads of the copy loop inside the curve's data and bounds points before SetSize is
        // called.
        if ((curve.m_nChannels - 1) * stride + points * bytes > dataSize)
            return RTN_PAR;
        const uint64_t values = curve.m_nChannels * points;
        if (!curve.SetSize(static_cast<unsigned long>(values * sizeof(uint32_t))))
            return RTN_PAR;
        // The base class's GetPtr gives the raw bytes; the indexed one in CLightCurve hides it,
        // hence the qualified call. The placement new below creates real uint32_t objects there
        // for the indexed GetPtr to read.
        unsigned char* raster = curve.CQorRaster::GetPtr();
        for (uint64_t k = 0; k < curve.m_nChannels; ++k)
            for (uint64_t i = 0; i < points; ++i) {
                // Source channels lie stride bytes apart, stored ones follow each other without a
                // gap.
                const uint32_t v = Le(block + data + k * stride + i * bytes, static_cast<unsigned>(bytes));
                ::new (raster + (k * points + i) * sizeof(uint32_t)) uint32_t(v);
            }
        // The step uses dataSize rather than the bytes copied, so padding behind the values is
        // skipped.
        at = data + dataSize;
    }
    m_pCurves = std::move(curves);
    m_nCurves = count;
    return RTN_OK;
}

unsigned short CLightCurveAdjustData::LightCurveAdjPixel(unsigned short value, unsigned short reference,
                                                         unsigned int factor, unsigned int divisor)
{
    if (divisor == 0)
        return value;
    if (value <= reference)
        return reference;
    // 64 bits hold even 65535 times the largest factor. Adding half the divisor rounds to nearest:
    // value 1100, reference 1000, factor 3 and divisor 2 give (300 + 1) / 2 = 150, so the result
    // is 1150.
    const uint64_t moved = (uint64_t{value} - reference) * factor + divisor / 2;
    return static_cast<unsigned short>(std::min<uint64_t>(reference + moved / divisor, kMaxSample));
}

const CLightCurve* CLightCurveAdjustData::findCurve(const tagIMAGEINFO& target, long side, int nDropout,
                                                    int nEmphasis) const
{
    for (unsigned long c = 0; c < m_nCurves; ++c) {
        const CLightCurve& curve = m_pCurves[c];
        if (curve.m_nSide != side || curve.m_nResolution != target.lXResolution || !(curve.m_nFlags & kFlagUsable))
            continue;
        // With a drop-out colour the channel counts differ on purpose and the two optional header
        // bytes are not looked at. Otherwise the counts must agree; a curve with both bytes 0
        // serves plain correction, and one with m_bEmphasis set serves whichever emphasis colour
        // is asked for.
        if (nDropout > 0) {
            if (curve.m_nChannels == kColors && target.lSpp == 1)
                return &curve;
        } else if (curve.m_nChannels == target.lSpp) {
            if (nEmphasis == 0 ? curve.m_bNoPlain == 0 && curve.m_bEmphasis == 0 : curve.m_bEmphasis != 0)
                return &curve;
        }
    }
    return nullptr;
}

RTN CLightCurveAdjustData::AdjustData(tagIMAGEINFO& reference, tagIMAGEINFO& target, long side, int nDropout,
                                      int nEmphasis)
{
    if (m_nCurves == 0)
        return RTN_PAR;
    if (nDropout < 0 || nDropout > kColors || nEmphasis < 0 || nEmphasis > kColors || (nDropout && nEmphasis))
        return RTN_PAR;
    if (!OneLine16(reference) || !OneLine16(target) || reference.lSpp != target.lSpp)
        return RTN_PAR;
    if (target.lSpp == kColors && reference.ulRGBOrder != target.ulRGBOrder)
        return RTN_PAR;
    const CLightCurve* curve = findCurve(target, side, nDropout, nEmphasis);
    if (curve == nullptr)
        return RTN_PAR;

    // Only pixels covered by both lines and the curve are corrected; the rest of target keeps its
    // values. OneLine16 has ensured widths of at least 1, so the unsigned comparison sees no
    // negative number.
    const long n = static_cast<long>(std::min<uint64_t>(curve->m_nPoints, std::min(target.lWidth, reference.lWidth)));
    const bool planar = curve->m_nLayout == kLayoutPlanar;
    // Index of curve channel k's value for pixel j.
    auto at = [&](long j, long k) {
        // For pixel 5 and channel 2 of a three-channel curve of 100 points, planar gives 2 * 100 +
        // 5 = 205 and interleaved 3 * 5 + 2 = 17.
        return static_cast<int>(planar ? k * static_cast<long>(curve->m_nPoints) + j
                                       : (curve->m_nChannels == 1 ? j : kColors * j + k));
    };
    auto adjust = [&](long j, long sampleK, long curveK) {
        const uint32_t* factor = curve->GetPtr(at(j, curveK));
        if (factor == nullptr)
            return;
        SetLineSample16(target, j, sampleK,
                        LightCurveAdjPixel(GetLineSample16(target, j, sampleK), GetLineSample16(reference, j, sampleK),
                                           *factor, curve->m_nDivisor));
    };
    for (long j = 0; j < n; ++j) {
        // A colour sample takes the curve channel of its own index. A gray target has sample 0
        // only, and drop-out 2, for example, takes its factor from curve channel 1.
        if (target.lSpp == kColors)
            for (long k = 0; k < kColors; ++k)
                adjust(j, k, k);
        else
            adjust(j, 0, nDropout > 0 ? nDropout - 1 : 0);
    }
    return RTN_OK;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
