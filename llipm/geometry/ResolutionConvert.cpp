/*
 * Changes the resolution of 8-bit gray and colour pages, whole or band by band. setInfo checks the
 * record, builds one spread table for each axis and resets the line counters; these steps have to
 * come before any conversion. Reductions sum input pixels and lines and write their means, with a
 * direct path for exact halving, while enlargements stretch a line once and copy it. The line
 * counters and sums are members, so an output line may begin in one band and end in the next. A
 * whole page that grows enough in height goes to the bicubic converter instead.
 */
#include "llipm/geometry/ResolutionConvert.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "QorIp/QorIp.h"
#include "QorIp/core/Avx512.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/filters/SpreadCount.h"
#include "llipm/geometry/Bicubic.h"
#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "ResolutionConvert";
// A page enlarged in height by this factor or more is interpolated bicubically.
constexpr double kBicubicHeightRatio = 1.4;

tagIMAGEINFO& Info(CImg& image) { return *static_cast<tagIMAGEINFO*>(image); }
const tagIMAGEINFO& Info(const CImg& image) { return *static_cast<const tagIMAGEINFO*>(image); }

// Tables, sums and counts are all kept in rasters as 32-bit words and reached through this view.
uint32_t* Words(const CQorRaster& raster) { return reinterpret_cast<uint32_t*>(raster.GetPtr()); }

// A count of zero or less is refused before the conversion to unsigned, which would turn a
// negative one into a huge size.
bool SizeWords(CQorRaster& raster, long count)
{
    return count > 0 && raster.SetSize(static_cast<unsigned long>(count) * sizeof(uint32_t));
}

// The number of outputs when every output of a line is the pair of inputs
// 2o and 2o + 1 (the halving of an even width), else 0.  Follows addLine's
// walk over the table.
long PairOutputs(const uint32_t* table, long oldWidth, long newWidth)
{
    // For 6 inputs and 3 outputs the table 0 1 0 1 0 1 closes outputs at x = 1, 3 and 5, each time
    // with one pixel waiting, and gives 3. A closing entry anywhere else, or with another number
    // waiting, gives 0 and rules the shortcut out.
    long out = 0;
    long waiting = 0;
    for (long x = 0; x < oldWidth && out < newWidth; ++x) {
        if (table[x] == 0) {
            ++waiting;
        } else if (waiting == 1 && x == 2 * out + 1) {
            waiting = 0;
            ++out;
        } else {
            return 0;
        }
    }
    return out;
}

// Output pixels from..outputs of two input lines halved both ways: each
// sample the truncated mean of its 2 x 2 block.
void HalvePairsPlain(unsigned char* out, const unsigned char* top, const unsigned char* bottom, long from, long outputs,
                     long spp)
{
    // Four samples add up to 1020 at most, and a shift by 2 brings that back to 255. Samples 10,
    // 11, 12 and 14 sum to 47 and give 11, the same truncated result as addLine and writeMeans
    // reach with a count of 4.
    for (long o = from; o < outputs; ++o)
        for (long s = 0; s < spp; ++s) {
            const long i = 2 * o * spp + s;
            out[o * spp + s] = static_cast<unsigned char>((top[i] + top[i + spp] + bottom[i] + bottom[i + spp]) >> 2);
        }
}

#if defined(__SSE2__)
inline __m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Eight 16-bit block sums of gray pairs: inputs 2k and 2k + 1 of both lines.
inline __m128i GrayPairSums(const unsigned char* top, const unsigned char* bottom)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i a = Load(top), b = Load(bottom);
    // Masking keeps the even byte of each 16-bit lane and shifting brings down the odd one, so
    // both samples of a pair are added without crossing lanes.
    return _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8)),
                         _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
}

void HalveGraySse2(unsigned char* out, const unsigned char* top, const unsigned char* bottom, long outputs)
{
    constexpr long kStep = 16;
    long o = 0;
    // A step reads 32 bytes of each line for 16 outputs, which stays within the 2 * outputs input
    // pixels. The means fit in a byte, so the saturating pack changes nothing, and the plain loop
    // does the remaining outputs.
    for (; o + kStep <= outputs; o += kStep) {
        const __m128i lo = _mm_srli_epi16(GrayPairSums(top + 2 * o, bottom + 2 * o), 2);
        const __m128i hi = _mm_srli_epi16(GrayPairSums(top + 2 * o + kStep, bottom + 2 * o + kStep), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(lo, hi));
    }
    HalvePairsPlain(out, top, bottom, o, outputs, 1);
}

// Colour: sixteen input samples i and their partners i + 3 give sixteen
// block means, of which bytes 0-2, 6-8 and 12-14 are three output pixels;
// they are closed up and stored as 16 bytes, the last 7 overwritten next.
void HalveColourSse2(unsigned char* out, const unsigned char* top, const unsigned char* bottom, long outputs)
{
    constexpr long kPixels = 3, kSamples = 3, kInStep = 2 * kPixels * kSamples, kOutStep = kPixels * kSamples;
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep0 = _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i keep1 = _mm_slli_si128(keep0, 3);
    const __m128i keep2 = _mm_slli_si128(keep0, 6);
    const long inBytes = 2 * outputs * kSamples, outBytes = outputs * kSamples;
    long in = 0, o = 0;
    // Both limits are needed: the load of the partners reaches 19 bytes past in, and the store
    // writes 16 bytes although only 9 are final. For 6 output pixels, 36 input and 18 output
    // bytes, one step runs; the next would need 37 input bytes, so the plain loop does the last 3
    // pixels.
    for (; in + 16 + kSamples <= inBytes && o + 16 <= outBytes; in += kInStep, o += kOutStep) {
        const __m128i a = Load(top + in), a3 = Load(top + in + kSamples);
        const __m128i b = Load(bottom + in), b3 = Load(bottom + in + kSamples);
        const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(a3, zero)),
                                         _mm_add_epi16(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(b3, zero)));
        const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(a3, zero)),
                                         _mm_add_epi16(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(b3, zero)));
        const __m128i means = _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2));
        // Shifting by 3 moves bytes 6-8 to 3-5, and shifting by 6 moves bytes 12-14 to 6-8, so the
        // three pixels stand next to each other.
        const __m128i packed =
            _mm_or_si128(_mm_and_si128(means, keep0), _mm_or_si128(_mm_and_si128(_mm_srli_si128(means, 3), keep1),
                                                                   _mm_and_si128(_mm_srli_si128(means, 6), keep2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), packed);
    }
    HalvePairsPlain(out, top, bottom, o / kSamples, outputs, kSamples);
}
#endif

#if defined(__x86_64__) || defined(__i386__)

constexpr long kGrayStep = 32;   // outputs a step: 64 input bytes of each line
constexpr long kColourStep = 10; // output pixels a step: 60 input bytes of each line
// Masks of every lane: the masked forms of two operations, whose unmasked
// ones leave the compiler warning of an undefined source.
constexpr __mmask64 kAll = ~__mmask64{0};
constexpr __mmask32 kAllWords = ~__mmask32{0};

// Byte k of a colour step's pair vector: bytes 2j and 2j + 1 are the two
// input samples whose mean is output byte j (sample j % 3 of input pixels
// 2 (j / 3) and 2 (j / 3) + 1); the two bytes past the step's 30 read byte 0.
struct ColourPairs {
    alignas(64) unsigned char index[64];
    constexpr ColourPairs() : index()
    {
        // For j = 4, the second sample of output pixel 1, the pair is input bytes 7 and 10. The
        // last pair, j = 29, is 56 and 59, within the step's 60 input bytes.
        for (int j = 0; j < 3 * kColourStep; ++j) {
            index[2 * j] = static_cast<unsigned char>(6 * (j / 3) + j % 3);
            index[2 * j + 1] = static_cast<unsigned char>(6 * (j / 3) + j % 3 + 3);
        }
    }
};
constexpr ColourPairs kColourPairs;

// The first outputs of two gray lines halved both ways, 32 a step; returns
// how many.  Each pair's sum comes from one multiply-add by ones.
QOR_TARGET_AVX512 long HalveGrayAvx512(unsigned char* out, const unsigned char* top, const unsigned char* bottom,
                                       long outputs)
{
    const __m512i ones = _mm512_set1_epi8(1);
    long o = 0;
    for (; o + kGrayStep <= outputs; o += kGrayStep) {
        // The pixels have to be the first operand, which maddubs reads as unsigned; the second is
        // signed. A pair sums to 510 at most and both lines to 1020, so the 16-bit lanes do not
        // saturate.
        const __m512i sums = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_loadu_si512(top + 2 * o), ones),
                                              _mm512_maddubs_epi16(_mm512_loadu_si512(bottom + 2 * o), ones));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o),
                            _mm512_maskz_cvtepi16_epi8(kAllWords, _mm512_srli_epi16(sums, 2)));
    }
    return o;
}

// The same for colour, ten pixels a step: one byte permute puts each output
// byte's two samples of a line side by side.  Loads and stores are masked to
// the step's own bytes.
QOR_TARGET_AVX512 long HalveColourAvx512(unsigned char* out, const unsigned char* top, const unsigned char* bottom,
                                         long outputs)
{
    constexpr long kSamples = 3;
    // The masks cover 60 input and 30 output bytes. A step therefore touches nothing beyond its
    // own pixels and can run right up to the end of a line, unlike the SSE2 loop with its wider
    // store.
    constexpr __mmask64 kInput = (__mmask64{1} << (2 * kColourStep * kSamples)) - 1;
    constexpr __mmask32 kOutput = (__mmask32{1} << (kColourStep * kSamples)) - 1;
    const __m512i pairs = _mm512_load_si512(kColourPairs.index);
    const __m512i ones = _mm512_set1_epi8(1);
    long o = 0;
    for (; o + kColourStep <= outputs; o += kColourStep) {
        const long in = 2 * o * kSamples;
        const __m512i a = _mm512_maskz_permutexvar_epi8(kAll, pairs, _mm512_maskz_loadu_epi8(kInput, top + in));
        const __m512i b = _mm512_maskz_permutexvar_epi8(kAll, pairs, _mm512_maskz_loadu_epi8(kInput, bottom + in));
        const __m512i sums = _mm512_add_epi16(_mm512_maddubs_epi16(a, ones), _mm512_maddubs_epi16(b, ones));
        _mm256_mask_storeu_epi8(out + o * kSamples, kOutput,
                                _mm512_maskz_cvtepi16_epi8(kAllWords, _mm512_srli_epi16(sums, 2)));
    }
    return o;
}
#else
// Returning 0 outputs done makes HalvePairs compute the whole line with the plain loop.
long HalveGrayAvx512(unsigned char*, const unsigned char*, const unsigned char*, long) { return 0; }
long HalveColourAvx512(unsigned char*, const unsigned char*, const unsigned char*, long) { return 0; }
#endif

void HalvePairs(unsigned char* out, const unsigned char* top, const unsigned char* bottom, long outputs, long spp,
                bool sse2)
{
    // The sse2 flag governs the wider path too, so passing false selects the plain loop. The
    // AVX-512 routines do whole steps only and report how many outputs they wrote; the plain loop
    // continues from there.
    if (sse2 && (spp == 1 || spp == 3) && Ip::IpAvx512Available()) {
        const long done =
            spp == 1 ? HalveGrayAvx512(out, top, bottom, outputs) : HalveColourAvx512(out, top, bottom, outputs);
        HalvePairsPlain(out, top, bottom, done, outputs, spp);
        return;
    }
#if defined(__SSE2__)
    if (sse2 && spp == 1) {
        HalveGraySse2(out, top, bottom, outputs);
        return;
    }
    if (sse2 && spp == 3) {
        HalveColourSse2(out, top, bottom, outputs);
        return;
    }
#endif
    (void)sse2;
    HalvePairsPlain(out, top, bottom, 0, outputs, spp);
}

} // namespace

CResolutionConvertNormal::CResolutionConvertNormal() : m_info() {}
CResolutionConvertNormal::~CResolutionConvertNormal() = default;

const char* CResolutionConvertNormal::getName() const { return kName; }

RTN CResolutionConvertNormal::setInfo(CImg& image, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    tagRESOLUTIONCONVERTINFO info;
    // Only the size word is read at first, so a record with another size is refused before the
    // rest of it is touched.
    std::memcpy(&info, record, sizeof(info.ulSize));
    if (info.ulSize != kResolutionConvertInfoSize)
        return RTN_PAR;
    std::memcpy(&info, record, sizeof(info));
    m_info = info;
    const tagIMAGEINFO& page = Info(image);
    // The mode has to be set first, because setXRatio sizes the sums by the sample count and picks
    // the stretch filters by mode.
    if (!setMode(page.lBps, page.lSpp) || !setXRatio(info.lNewWidth, info.lOldWidth) ||
        !setYRatio(info.lNewHeight, info.lOldHeight))
        return RTN_PAR;
    StartConvert();
    return RTN_OK;
}

RTN CResolutionConvertNormal::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
// Later bands change nothing: the tables and the running line position from the first band hold
// for the whole page.
RTN CResolutionConvertNormal::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CResolutionConvertNormal::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CResolutionConvertNormal::IP(CImg& image)
{
    // A page going from 1000 to 1500 lines is interpolated, one going from 1000 to 1300 uses the
    // tables. The band calls use the tables at any ratio.
    if (static_cast<double>(m_info.lNewHeight) >= kBicubicHeightRatio * static_cast<double>(m_info.lOldHeight))
        return ResolutionConvertBicubic(image);
    return ResolutionConvertNormal(image);
}

RTN CResolutionConvertNormal::IPFirst(CImg& image) { return ResolutionConvertNormal(image); }
RTN CResolutionConvertNormal::IPMiddle(CImg& image) { return ResolutionConvertNormal(image); }
RTN CResolutionConvertNormal::IPLast(CImg& image) { return ResolutionConvertNormal(image); }

bool CResolutionConvertNormal::setMode(long bits, long samples)
{
    if (bits == 8 && samples == 3)
        m_nMode = RESCONV_MODE_COLOR;
    else if (bits == 8 && samples == 1)
        m_nMode = RESCONV_MODE_GRAY;
    else if (bits == 1 && samples == 1)
        m_nMode = RESCONV_MODE_BINARY;
    else
        return false;
    return true;
}

// The table has one entry for each input pixel or line. Zero means the input waits to be merged
// with a later one; otherwise the entry closes an output or says how many outputs the input fills.
// An int or bad_alloc thrown on the way becomes false.
bool CResolutionConvertNormal::makeSpreadCountTable(CQorRaster& table, long newSize, long count)
{
    try {
        std::vector<uint32_t> entries;
        Ip::MakeSpreadCountTableOf(entries, newSize, count);
        if (!SizeWords(table, count))
            return false;
        std::memcpy(table.GetPtr(), entries.data(), entries.size() * sizeof(uint32_t));
        return true;
    } catch (int) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CResolutionConvertNormal::setXRatio(long newWidth, long oldWidth)
{
    // Cleared before any check, so a refused width cannot leave the halving shortcut of an earlier
    // ratio switched on.
    m_nPairOutputs = 0;
    if (newWidth <= 0 || oldWidth <= 0 || m_nMode < 0)
        return false;
    m_nXNew = newWidth;
    m_nXOld = oldWidth;
    const long long outSamples = static_cast<long long>(newWidth) * samples();
    // Each sample's sum takes 4 bytes, so 2^29 samples would need 2^31 bytes, more than a signed
    // 32-bit size can hold.
    if (outSamples >= (1LL << 29))
        return false;
    if (!makeSpreadCountTable(m_hTable, newWidth, oldWidth) || !SizeWords(m_sums, static_cast<long>(outSamples)) ||
        !SizeWords(m_counts, newWidth + 1))
        return false;
    clearSums();
    m_nPairOutputs = PairOutputs(Words(m_hTable), oldWidth, newWidth);
    try {
        // Both filters are dropped first, or a 2:3 filter from an earlier ratio would stay in use.
        // Gray and colour always get the table-driven fallback, and the 2:3 filter only when the
        // widths fit it.
        m_pStretch.reset();
        m_pFallback.reset();
        if (m_nMode == RESCONV_MODE_COLOR) {
            m_pFallback.reset(new CStretchRGBData);
            if (IsStretch2_3(newWidth, oldWidth))
                m_pStretch.reset(new CStretchFix2_3RGBData);
        } else if (m_nMode == RESCONV_MODE_GRAY) {
            m_pFallback.reset(new CStretchData);
            if (IsStretch2_3(newWidth, oldWidth))
                m_pStretch.reset(new CStretchFix2_3Data);
        } else {
            m_pStretch.reset(new CStretchBinData);
        }
    } catch (const std::bad_alloc&) {
        m_pStretch.reset();
        m_pFallback.reset();
        return false;
    }
    return true;
}

bool CResolutionConvertNormal::setYRatio(long newHeight, long oldHeight)
{
    if (newHeight <= 0 || oldHeight <= 0)
        return false;
    m_nYNew = newHeight;
    m_nYOld = oldHeight;
    return makeSpreadCountTable(m_vTable, newHeight, oldHeight);
}

// Makes the next line the first of a page; sums left by an unfinished output line would otherwise
// run into the new page.
void CResolutionConvertNormal::StartConvert()
{
    m_nNextLine = 0;
    m_nOutLine = 0;
    m_nSummed = 0;
    clearSums();
}

bool CResolutionConvertNormal::IsStretch2_3(long newSize, long oldSize)
{
    if (oldSize <= 0)
        return false;
    // The ratio in 256ths, rounded down, has to be 170 or 171, which lets in widths near two
    // thirds as well. An old width of 3000 accepts new widths from 1993 to 2015.
    const long long step = static_cast<long long>(newSize) * 256 / oldSize;
    return step == 170 || step == 171;
}

void CResolutionConvertNormal::clearSums()
{
    // The rasters have no memory until a width has been set, hence the null checks.
    if (m_sums.GetPtr() != nullptr)
        std::memset(m_sums.GetPtr(), 0, m_sums.GetSize());
    if (m_counts.GetPtr() != nullptr)
        std::memset(m_counts.GetPtr(), 0, m_counts.GetSize());
}

RTN CResolutionConvertNormal::checkPage(const CImg& image) const
{
    const tagIMAGEINFO& info = Info(image);
    if (m_nMode != RESCONV_MODE_GRAY && m_nMode != RESCONV_MODE_COLOR)
        return RTN_PAR;
    const RTN checked = CheckImage(image, {{8, samples(), IMG_ORDER_PIXEL}});
    if (checked != RTN_OK)
        return checked;
    // addLine and the stretch filters walk m_nXOld pixels whatever the image says, so the band has
    // to be exactly that wide.
    if (m_nXOld <= 0 || m_nYOld <= 0 || info.lWidth != m_nXOld)
        return RTN_PAR;
    return RTN_OK;
}

void CResolutionConvertNormal::addLine(const unsigned char* line)
{
    const long spp = samples();
    const uint32_t* table = Words(m_hTable);
    uint32_t* sums = Words(m_sums);
    uint32_t* counts = Words(m_counts);
    // Pixels with entry 0 collect here until a nonzero entry closes the output. With entries 0 0 1
    // and samples 30, 60, 90 the output gains 180 and a count of 3. Pixels still waiting when the
    // line ends are dropped.
    uint32_t pending[3] = {0, 0, 0};
    uint32_t waiting = 0;
    long out = 0;
    for (long x = 0; x < m_nXOld && out < m_nXNew; ++x) {
        const unsigned char* p = line + x * spp;
        const uint32_t e = table[x];
        if (e == 0) {
            for (long s = 0; s < spp; ++s)
                pending[s] += p[s];
            ++waiting;
        } else if (waiting != 0) {
            for (long s = 0; s < spp; ++s) {
                sums[out * spp + s] += pending[s] + p[s];
                pending[s] = 0;
            }
            counts[out] += waiting + 1;
            waiting = 0;
            ++out;
        } else {
            // With nothing waiting, the pixel goes by itself into as many outputs as its entry
            // says, so a reduction in height can be combined with an enlargement in width.
            for (uint32_t k = 0; k < e && out < m_nXNew; ++k, ++out) {
                for (long s = 0; s < spp; ++s)
                    sums[out * spp + s] += p[s];
                counts[out] += 1;
            }
        }
    }
}

void CResolutionConvertNormal::writeMeans(unsigned char* out)
{
    const long spp = samples();
    const uint32_t* sums = Words(m_sums);
    const uint32_t* counts = Words(m_counts);
    // Outputs are filled from left to right, so the first zero count marks the end of the filled
    // ones, and stopping there also avoids dividing by zero. Means are truncated.
    for (long x = 0; x < m_nXNew && counts[x] != 0; ++x)
        for (long s = 0; s < spp; ++s)
            out[x * spp + s] = static_cast<unsigned char>(sums[x * spp + s] / counts[x]);
}

void CResolutionConvertNormal::stretchLine(unsigned char* out, const unsigned char* line)
{
    const uint32_t* table = Words(m_hTable);
    if (m_pStretch && m_pStretch->StretchDataProc(out, m_nXNew, line, m_nXOld, table) == 0)
        return;
    // A line too short for the 2:3 filter is spread by the table instead.
    m_pFallback->StretchDataProc(out, m_nXNew, line, m_nXOld, table);
}

RTN CResolutionConvertNormal::ResolutionConvertNormal(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    const RTN checked = checkPage(image);
    if (checked != RTN_OK)
        return checked;
    tagIMAGEINFO& in = Info(image);
    // A page already at the target resolution passes through as it is, and the line counters do
    // not move.
    if (in.lXResolution == m_info.lNewXResolution && in.lYResolution == m_info.lNewYResolution)
        return RTN_OK;

    // Lines this band yields: the closing entries of a reduction, the copies
    // of an enlargement; input lines past the page's table are skipped.
    const bool reduce = m_nYNew < m_nYOld;
    const uint32_t* vtable = Words(m_vTable);
    long lines = std::min<long>(in.lHeight, m_nYOld - m_nNextLine);
    if (lines < 0)
        lines = 0;
    // Counting first gives the output's exact height. With line entries 0 1 0 1, a first band of 3
    // lines yields 1: its third line is only summed, and the next band completes it.
    long long yield = 0;
    for (long y = 0; y < lines; ++y) {
        const uint32_t e = vtable[m_nNextLine + y];
        yield += reduce ? (e != 0 ? 1 : 0) : e;
    }

    CImg out;
    if (yield > 0) {
        const long sync = CImg::calcMinSync(m_nXNew, in.lBps, in.lSpp, in.ulRGBOrder);
        // Dividing the limit by the line length checks the total size without forming a product
        // that might overflow.
        if (sync <= 0 || yield > 0x7fffffffLL / sync)
            return RTN_PAR;
        if (!out.createImg(in.lXpos, in.lYpos, m_nXNew, static_cast<long>(yield), sync, in.lBps, in.lSpp, in.ulRGBOrder,
                           m_info.lNewXResolution, m_info.lNewYResolution))
            return RTN_PAR;
        if (out.isNull())
            return RTN_NOMEM;
    }

    unsigned char* dst = Info(out).lpImage;
    const long outSync = Info(out).lSync;
    const bool sse2 = IsSSE2FeatureAvailable();
    long written = 0;
    try {
        for (long y = 0; y < lines; ++y, ++m_nNextLine) {
            const unsigned char* line = in.lpImage + y * in.lSync;
            const uint32_t e = vtable[m_nNextLine];
            // An output line made of this line and the next, both in the
            // band, with pairs across: halved directly, nothing summed.
            if (reduce && m_nPairOutputs > 0 && m_nSummed == 0 && e == 0 && y + 1 < lines &&
                vtable[m_nNextLine + 1] != 0) {
                // Nothing may be summed already, or this pair would belong to an output line begun
                // earlier. A pair split between two bands fails the test and takes the summing
                // path below, with the same result.
                HalvePairs(dst + written * outSync, line, line + in.lSync, m_nPairOutputs, samples(), sse2);
                ++written;
                // The pair uses up two input lines, so both counters move once here and once more
                // in the loop header.
                ++y;
                ++m_nNextLine;
                continue;
            }
            if (reduce) {
                addLine(line);
                ++m_nSummed;
                // The sums are emptied as soon as a line is written, since the next output line
                // starts from zero. When the band ends before a closing entry, sums and m_nSummed
                // carry over to the next band.
                if (e != 0) {
                    writeMeans(dst + written * outSync);
                    clearSums();
                    m_nSummed = 0;
                    ++written;
                }
            } else if (e > 0) {
                // The line is stretched in width once and its e - 1 repeats are copied whole.
                // Equal heights take this path too, as reduce is false for them.
                unsigned char* first = dst + written * outSync;
                stretchLine(first, line);
                ++written;
                for (uint32_t k = 1; k < e; ++k, ++written)
                    std::memcpy(dst + written * outSync, first, static_cast<std::size_t>(outSync));
            }
        }
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
    m_nOutLine += written;
    if (written == 0) {
        // Every line of the band is still being summed: the band leaves
        // empty rather than unconverted.
        image.deleteImg();
        return RTN_OK;
    }
    // Done last, because in and the line pointers refer to the old page, which the result now
    // replaces.
    image.attachImg(out);
    return RTN_OK;
}

RTN CResolutionConvertNormal::ResolutionConvertBicubic(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    const RTN checked = checkPage(image);
    if (checked != RTN_OK)
        return checked;
    tagIMAGEINFO& in = Info(image);
    if (in.lXResolution == m_info.lNewXResolution && in.lYResolution == m_info.lNewYResolution)
        return RTN_OK;
    try {
        // The converter lives for this call only and gets the whole page at once, so no line
        // counters or sums are involved.
        CBicubic bicubic;
        const RTN ready = bicubic.Initialize(image, m_nXNew, m_nYNew, m_nXOld, m_nYOld);
        if (ready != RTN_OK)
            return ready;
        // The output is created one line higher than the target, and WriteBuffer is told that
        // limit and answers how many lines it wrote.
        const long room = m_nYNew + 1;
        const long sync = CImg::calcMinSync(m_nXNew, in.lBps, in.lSpp, in.ulRGBOrder);
        if (sync <= 0 || room > 0x7fffffffL / sync)
            return RTN_PAR;
        CImg out;
        if (!out.createImg(in.lXpos, in.lYpos, m_nXNew, room, sync, in.lBps, in.lSpp, in.ulRGBOrder,
                           m_info.lNewXResolution, m_info.lNewYResolution))
            return RTN_PAR;
        if (out.isNull())
            return RTN_NOMEM;
        const long written = bicubic.WriteBuffer(out, room);
        if (written == 0)
            return RTN_OK;
        // Height and size are cut down to the lines really written, so the spare room does not
        // show up as part of the page.
        Info(out).lHeight = written;
        Info(out).tImageSize = static_cast<unsigned long>(written * sync);
        image.attachImg(out);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
    return RTN_OK;
}

} // namespace LLiPm
} // namespace Qor
