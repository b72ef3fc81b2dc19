// The colour-gap corrector: class runs down the columns, mark cleaning along
// the lines, graying of the marked pixels.
#include "QorIp/color/ColorGapCorrector.h"
#include "QorIp/core/Avx512.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "QorIp/color/ColorGapMap.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/IpError.h"
#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kColorBytes = 3;
constexpr long kSlotMask = CQorColorGap::kRingLines - 1;
// A run that reaches this many lines back is marked and restarted.
constexpr long kRunReach = 12;
constexpr unsigned char kMarkPlain = 1;
constexpr unsigned char kMarkDark = 2;
constexpr unsigned kClassShift = 5;
constexpr long kMapFieldShift = 3;
constexpr unsigned char kNoRunSlot = 0xFF;
constexpr long kVector = 16;
// Marks that the AVX-512 forms pass over together.
constexpr long kMarkBlock = 64;

long Slot(long line) { return line & kSlotMask; }

const unsigned char* LineOf(const tagQORIMAGEINFO& img, long y) { return img.lpImage + y * img.lSync; }
unsigned char* LineOf(tagQORIMAGEINFO& img, long y) { return img.lpImage + y * img.lSync; }

} // namespace

bool CQorColorGap::Initialize(const tagQORIMAGEINFO& src, const COLORGAPINFO& copy)
{
    m_lWidth = src.lWidth;
    m_pColorGapMap.reset(IpAllocBytes(kColorGapMapSize + kMapReadSlack));
    m_pJudgeTable.reset(IpAllocBytes(kColorGapJudgeSize));
    if (!m_pColorGapMap || !m_pJudgeTable)
        return false;

    if (copy.pGapParam == nullptr && copy.ulColorGapMapSize == kColorGapMapSize && copy.pColorGapMap != nullptr) {
        std::memcpy(m_pColorGapMap.get(), copy.pColorGapMap, kColorGapMapSize);
    } else {
        BuildColorGapTable(m_pColorGapMap.get(), src.lYResolution, copy.pGapParam);
        if (copy.ulLightOrder != 0)
            CorrectTableinLightOrder(m_pColorGapMap.get(), kColorGapMapSize, copy.ulLightOrder);
    }
    if (copy.ulJudgeTableSize == kColorGapJudgeSize && copy.pJudgeTable != nullptr)
        std::memcpy(m_pJudgeTable.get(), copy.pJudgeTable, kColorGapJudgeSize);
    else
        std::memcpy(m_pJudgeTable.get(), DefaultColorGapJudgeTable(), kColorGapJudgeSize);
    for (unsigned p = 0; p < kGapClassCount; ++p) {
        uint32_t row = 0;
        for (unsigned c = 0; c < kGapClassCount; ++c)
            if (m_pJudgeTable[p << kClassShift | c] != 0)
                row |= 1u << c;
        m_judgeRows[p] = row;
    }

    CImg::tagIMGSET ring{nullptr, m_lWidth, kRingLines, 0, src.lXResolution, src.lYResolution, 24, 0};
    CImg::tagIMGSET marks{nullptr, m_lWidth, kRingLines, 0, src.lXResolution, src.lYResolution, 8, 0};
    m_BuffImg.reset(CImg::Create(ring));
    m_ColorGapMap.reset(CImg::Create(marks));
    if (!m_BuffImg || !m_ColorGapMap)
        return false;
    m_columns.reset(IpAllocBytes(static_cast<std::size_t>(kColumnArrays * m_lWidth)));
    if (!m_columns)
        return false;
    std::memset(m_columns.get(), 0, static_cast<std::size_t>(kColumnArrays * m_lWidth));
    numLine = 0;
    return true;
}

long CQorColorGap::WritesFor(long n) const
{
    return std::max(0L, numLine + n - std::max(numLine, kColorGapDelayLines));
}

long CQorColorGap::HeldAfter(long n) const { return std::min(numLine + n, kColorGapDelayLines); }

unsigned char CQorColorGap::ClassOf(const unsigned char* px) const
{
    const unsigned index = static_cast<unsigned>(px[0] >> kMapFieldShift) << (2 * kClassShift) |
                           static_cast<unsigned>(px[1] >> kMapFieldShift) << kClassShift |
                           static_cast<unsigned>(px[2] >> kMapFieldShift);
    return m_pColorGapMap[index];
}

void CQorColorGap::StartColumns(const unsigned char* line0)
{
    unsigned char* previous = Column(kPreviousClass);
    for (long x = 0; x < m_lWidth; ++x)
        previous[x] = ClassOf(line0 + x * kColorBytes);
    std::memset(Column(kRunStart), kNoRunSlot, static_cast<std::size_t>(m_lWidth));
    m_indicesAbove = false;
}

void CQorColorGap::FirstProcess(const tagQORIMAGEINFO& src)
{
    const unsigned char* line0 = LineOf(src, 0);
    std::memcpy(m_BuffImg->line(0), line0, static_cast<std::size_t>(m_lWidth * kColorBytes));
    StartColumns(line0);
    numLine = 1;
}

void CQorColorGap::CheckDoubt(long x, long start, long end, bool dark)
{
    const long count = Slot(end - start) + 1;
    IpAssert(count >= 1 && count <= kColorGapDelayLines, "colour-gap run of 1 to 13 lines");
    const unsigned char mark = dark ? kMarkDark : kMarkPlain;
    for (long k = 0; k < count; ++k)
        MarkLine(Slot(start + k))[x] = mark;
}

CQorColorGap::RunColumns CQorColorGap::Runs(long slot) const
{
    return RunColumns{Column(kRunStart), Column(kRunDark), slot, Slot(slot - kRunReach)};
}

inline void CQorColorGap::FollowRun(const RunColumns& runs, long x, unsigned char p, unsigned char c)
{
    unsigned char& start = runs.start[x];
    unsigned char& dark = runs.dark[x];
    if ((c & kGapClassLevelBits) == 0)
        dark = 1;
    if (c & kGapClassNeutral) {
        if (start != kNoRunSlot)
            CheckDoubt(x, start, runs.slot, dark != 0);
        start = kNoRunSlot;
    } else if (start == runs.reach) {
        CheckDoubt(x, runs.reach, runs.slot, dark != 0);
        start = static_cast<unsigned char>(runs.slot);
    } else if (start == kNoRunSlot && (p & kGapClassNeutral)) {
        start = static_cast<unsigned char>(Slot(runs.slot - 1));
        dark = (p & kGapClassLevelBits & c) == 0;
    }
}

void CQorColorGap::Search(long slot, const unsigned char* line)
{
    std::memset(MarkLine(slot), 0, static_cast<std::size_t>(m_lWidth));
    if (IsSSE2FeatureAvailable()) {
        SearchSse2(slot, line);
    } else {
        SearchPlain(slot, line);
        m_indicesAbove = false;
    }
}

void CQorColorGap::SearchPlain(long slot, const unsigned char* line)
{
    const unsigned char* judge = m_pJudgeTable.get();
    unsigned char* previous = Column(kPreviousClass);
    unsigned char* start = Column(kRunStart);
    const RunColumns runs = Runs(slot);
    for (long x = 0; x < m_lWidth; ++x) {
        const unsigned char c = ClassOf(line + x * kColorBytes);
        const unsigned char p = previous[x];
        previous[x] = c;
        if (judge[static_cast<unsigned>(p) << kClassShift | c] == 0)
            start[x] = kNoRunSlot;
        else
            FollowRun(runs, x, p, c);
    }
}

namespace {

constexpr long kIndexGroup = 8;
// Bytes that the vector form of eight pixels' indices reads from its first
// pixel on: two loads of 16 bytes, the second 12 bytes on.
constexpr long kIndexGroupReach = 12 + kVector;

// Map indices of eight pixels (24 bytes from px), as ClassOf forms them.
// Each 32-bit lane takes one pixel's three samples, the first in its low
// byte: lane k of the source shifted up by k bytes holds bytes 3k..3k+3.
inline __m128i MapIndices8(const unsigned char* px)
{
    const __m128i lane0 = _mm_setr_epi32(-1, 0, 0, 0);
    const __m128i lane1 = _mm_setr_epi32(0, -1, 0, 0);
    const __m128i lane2 = _mm_setr_epi32(0, 0, -1, 0);
    const __m128i lane3 = _mm_setr_epi32(0, 0, 0, -1);
    auto words = [&](const unsigned char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i w = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(v, lane0), _mm_and_si128(_mm_slli_si128(v, 1), lane1)),
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), lane2), _mm_and_si128(_mm_slli_si128(v, 3), lane3)));
        // (s0 >> 3) << 10 | (s1 >> 3) << 5 | s2 >> 3, s0 in bits 0-7.
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(w, 7), _mm_set1_epi32(0x7C00)),
                                         _mm_and_si128(_mm_srli_epi32(w, 6), _mm_set1_epi32(0x3E0))),
                            _mm_and_si128(_mm_srli_epi32(w, 19), _mm_set1_epi32(0x1F)));
    };
    // Indices stay below 32768, so the signed pack keeps them.
    return _mm_packs_epi32(words(px), words(px + 4 * kColorBytes));
}

// Classes and judge entries of eight pixels from their map indices.
inline void LookUp8(const uint16_t* index, const unsigned char* map, const unsigned char* judge,
                    const unsigned char* previous, unsigned char* current, unsigned char* judged)
{
    for (long k = 0; k < kIndexGroup; ++k) {
        const unsigned char c = map[index[k]];
        current[k] = c;
        judged[k] = judge[static_cast<unsigned>(previous[k]) << kClassShift | c];
    }
}

// Classes and judge entries of a line's first pixels, eight at a time, for
// the pixels whose 28 bytes lie inside the line; returns how many.
inline long ClassLineSse2(const unsigned char* line, long width, const unsigned char* map, const unsigned char* judge,
                          const unsigned char* previous, unsigned char* current, unsigned char* judged)
{
    alignas(kVector) uint16_t index[kIndexGroup];
    long x = 0;
    for (; x * kColorBytes + kIndexGroupReach <= width * kColorBytes; x += kIndexGroup) {
        _mm_store_si128(reinterpret_cast<__m128i*>(index), MapIndices8(line + x * kColorBytes));
        LookUp8(index, map, judge, previous + x, current + x, judged + x);
    }
    return x;
}

#if defined(__x86_64__) || defined(__i386__)
// Bytes 0-2 of each 32-bit lane.
constexpr uint64_t kSampleBytes = 0x7777777777777777ull;
// Where the sample bytes of pixel k go: lane k of the 32-bit lanes takes
// bytes 3k..3k+2 in its low three bytes (the fourth byte is zeroed apart).
constexpr unsigned char kSpread[64] = {0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0,
                                       12, 13, 14, 0, 15, 16, 17, 0, 18, 19, 20, 0, 21, 22, 23, 0,
                                       24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0, 33, 34, 35, 0,
                                       36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47, 0};

#define QOR_AVX2 __attribute__((target("avx2")))

// Map indices in 32-bit lanes whose low three bytes hold a pixel's samples.
QOR_AVX2 inline __m256i MapIndices(__m256i w)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(w, 7), _mm256_set1_epi32(0x7C00)),
                                           _mm256_and_si256(_mm256_srli_epi32(w, 6), _mm256_set1_epi32(0x3E0))),
                           _mm256_and_si256(_mm256_srli_epi32(w, 19), _mm256_set1_epi32(0x1F)));
}

QOR_TARGET_AVX512 inline __m512i MapIndices(__m512i w)
{
    return _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_slli_epi32(w, 7), _mm512_set1_epi32(0x7C00)),
                                           _mm512_and_si512(_mm512_srli_epi32(w, 6), _mm512_set1_epi32(0x3E0))),
                           _mm512_and_si512(_mm512_srli_epi32(w, 19), _mm512_set1_epi32(0x1F)));
}

// The same with AVX2: one shuffle puts each of eight pixels' samples into
// a 32-bit lane of its own.  (Gathers for the two lookups bring nothing
// here over the scalar ones.)
QOR_AVX2 long ClassLineAvx2(const unsigned char* line, long width, const unsigned char* map, const unsigned char* judge,
                            const unsigned char* previous, unsigned char* current, unsigned char* judged)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    alignas(kVector) uint16_t index[kIndexGroup];
    long x = 0;
    for (; x * kColorBytes + kIndexGroupReach <= width * kColorBytes; x += kIndexGroup) {
        const unsigned char* px = line + x * kColorBytes;
        const __m256i v =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 4 * kColorBytes)), 1);
        const __m256i i = MapIndices(_mm256_shuffle_epi8(v, spread));
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1)));
        LookUp8(index, map, judge, previous + x, current + x, judged + x);
    }
    return x;
}

// GCC 12's AVX-512 intrinsics pass an undefined vector through as the source
// of their unmasked lanes, and it then warns of that vector's use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The judge rows of the previous classes: rows 0-15 in low, 16-31 in high.
struct JudgeRows512 {
    __m512i low;
    __m512i high;
};

// Classes (c8) and judge bits (j8) of sixteen pixels whose samples are v
// and whose previous classes are p (both zero past the line's end).  above
// holds the map indices of the pixels above (or an index no pixel has) and
// takes these pixels' ones: a pixel with the index of the one above has its
// class, only the others are gathered.
QOR_TARGET_AVX512 inline void ClassGroup16(__m512i v, __m128i p, __mmask16 pixels, const unsigned char* map,
                                           const JudgeRows512& rows, __m256i& above, __m128i& c8, __m128i& j8)
{
    const __m512i spread = _mm512_loadu_si512(kSpread);
    const __m512i index = MapIndices(_mm512_maskz_permutexvar_epi8(_cvtu64_mask64(kSampleBytes), spread, v));
    const __m512i p32 = _mm512_cvtepu8_epi32(p);
    const __m256i index16 = _mm512_cvtepi32_epi16(index);
    const __mmask16 differs = _mm256_mask_cmpneq_epi16_mask(pixels, index16, above);
    above = index16;
    __m512i c = p32;
    if (differs != 0)
        c = _mm512_and_si512(_mm512_mask_i32gather_epi32(p32, differs, index, map, 1), _mm512_set1_epi32(0xFF));
    const __m512i row = _mm512_permutex2var_epi32(rows.low, p32, rows.high);
    c8 = _mm512_cvtepi32_epi8(c);
    j8 = _mm_maskz_set1_epi8(_mm512_test_epi32_mask(row, _mm512_sllv_epi32(_mm512_set1_epi32(1), c)), 1);
}

// The same with AVX-512, sixteen pixels at a time: one byte permute spreads
// the samples, the judge rows stay in two registers.  Whole groups whose
// 64-byte load lies inside the line go with plain loads and stores, the
// line's end under masks (neither the loads nor the gather touch anything
// past it).  indexAbove (two bytes a pixel) takes the line's map indices;
// with aboveValid it holds those of the line before.
QOR_TARGET_AVX512 long ClassLineAvx512(const unsigned char* line, long width, const unsigned char* map,
                                       const uint32_t* judgeRows, const unsigned char* previous, unsigned char* current,
                                       unsigned char* judged, unsigned char* indexAbove, bool aboveValid)
{
    constexpr long kGroup = 16;
    constexpr long kLoadBytes = 64;
    constexpr long kIndexBytes = 2;
    const JudgeRows512 rows{_mm512_loadu_si512(judgeRows), _mm512_loadu_si512(judgeRows + kGroup)};
    // An index no pixel has (indices stay below 32768).
    const __m256i none = _mm256_set1_epi16(-1);
    __m128i c8;
    __m128i j8;
    long x = 0;
    for (; x * kColorBytes + kLoadBytes <= width * kColorBytes; x += kGroup) {
        __m256i* above = reinterpret_cast<__m256i*>(indexAbove + x * kIndexBytes);
        __m256i index = aboveValid ? _mm256_loadu_si256(above) : none;
        ClassGroup16(_mm512_loadu_si512(line + x * kColorBytes),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + x)), _cvtu32_mask16(0xFFFF), map, rows,
                     index, c8, j8);
        _mm256_storeu_si256(above, index);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(current + x), c8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(judged + x), j8);
    }
    for (; x < width; x += kGroup) {
        const long n = std::min(kGroup, width - x);
        const __mmask16 pixels = _cvtu32_mask16(0xFFFFu >> (kGroup - n));
        const __mmask64 bytes = _cvtu64_mask64(~0ull >> (kLoadBytes - n * kColorBytes));
        unsigned char* above = indexAbove + x * kIndexBytes;
        __m256i index = aboveValid ? _mm256_maskz_loadu_epi16(pixels, above) : none;
        ClassGroup16(_mm512_maskz_loadu_epi8(bytes, line + x * kColorBytes), _mm_maskz_loadu_epi8(pixels, previous + x),
                     pixels, map, rows, index, c8, j8);
        _mm256_mask_storeu_epi16(above, pixels, index);
        _mm_mask_storeu_epi8(current + x, pixels, c8);
        _mm_mask_storeu_epi8(judged + x, pixels, j8);
    }
    return width;
}

// From k on, 64 marks at a time while all of them agree with inside (all
// set, or all clear) and the block ends before the line's last mark;
// returns where that stopped.
QOR_TARGET_AVX512 long AgreeingMarksAvx512(const unsigned char* m, long k, long w, bool inside)
{
    const uint64_t agree = inside ? ~0ull : 0;
    for (; k + kMarkBlock < w; k += kMarkBlock) {
        const __m512i v = _mm512_loadu_si512(m + k);
        if (_cvtmask64_u64(_mm512_test_epi8_mask(v, v)) != agree)
            break;
    }
    return k;
}

// The columns from 0 on, 64 at a time while the block lies inside the
// line: gray(x) for each column with a mark on one of the three lines.
// Returns where the blocks stopped.
template <class Gray>
QOR_TARGET_AVX512 long MarkedColumnsAvx512(const unsigned char* here, const unsigned char* below,
                                           const unsigned char* above, long width, Gray gray)
{
    long x = 0;
    for (; x + kMarkBlock <= width; x += kMarkBlock) {
        const __m512i marks = _mm512_ternarylogic_epi32(_mm512_loadu_si512(here + x), _mm512_loadu_si512(below + x),
                                                        _mm512_loadu_si512(above + x), 0xFE);
        for (uint64_t bits = _cvtmask64_u64(_mm512_test_epi8_mask(marks, marks)); bits != 0; bits &= bits - 1)
            gray(x + __builtin_ctzll(bits));
    }
    return x;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef QOR_AVX2
#else
long ClassLineAvx2(const unsigned char*, long, const unsigned char*, const unsigned char*, const unsigned char*,
                   unsigned char*, unsigned char*)
{
    return 0;
}
long ClassLineAvx512(const unsigned char*, long, const unsigned char*, const uint32_t*, const unsigned char*,
                     unsigned char*, unsigned char*, unsigned char*, bool)
{
    return 0;
}
long AgreeingMarksAvx512(const unsigned char*, long k, long, bool) { return k; }
template <class Gray>
long MarkedColumnsAvx512(const unsigned char*, const unsigned char*, const unsigned char*, long, Gray)
{
    return 0;
}
#endif

} // namespace

// Classes and judges the whole line first (map indices eight pixels at a
// time in vector lanes, AVX2 ones where the processor has them; with
// AVX-512 sixteen at a time, the lookups in the lanes too); then sixteen
// columns at a time, the steps the judge refused end their runs together
// and only the others are followed one by one.
void CQorColorGap::SearchSse2(long slot, const unsigned char* line)
{
    const long width = m_lWidth;
    const unsigned char* judge = m_pJudgeTable.get();
    const unsigned char* map = m_pColorGapMap.get();
    const unsigned char* previous = Column(kPreviousClass);
    unsigned char* current = Column(kClass);
    unsigned char* judged = Column(kJudged);
    unsigned char* start = Column(kRunStart);
    const RunColumns runs = Runs(slot);
    long x = 0;
    if (IpAvx512Available()) {
        x = ClassLineAvx512(line, width, map, m_judgeRows.data(), previous, current, judged, Column(kIndexAbove),
                            m_indicesAbove);
        m_indicesAbove = true;
    } else {
        x = IpAvx2Available() ? ClassLineAvx2(line, width, map, judge, previous, current, judged)
                              : ClassLineSse2(line, width, map, judge, previous, current, judged);
        m_indicesAbove = false;
    }
    for (; x < width; ++x) {
        const unsigned char c = ClassOf(line + x * kColorBytes);
        current[x] = c;
        judged[x] = judge[static_cast<unsigned>(previous[x]) << kClassShift | c];
    }
    const __m128i zero = _mm_setzero_si128();
    for (x = 0; x + kVector <= width; x += kVector) {
        const __m128i refused = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(judged + x)), zero);
        __m128i* ends = reinterpret_cast<__m128i*>(start + x);
        _mm_storeu_si128(ends, _mm_or_si128(_mm_loadu_si128(ends), refused));
        for (unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(refused)) & 0xFFFFu; mask != 0;
             mask &= mask - 1) {
            const long k = x + __builtin_ctz(mask);
            FollowRun(runs, k, previous[k], current[k]);
        }
    }
    for (; x < width; ++x) {
        if (judged[x] == 0)
            start[x] = kNoRunSlot;
        else
            FollowRun(runs, x, previous[x], current[x]);
    }
    std::memcpy(Column(kPreviousClass), current, static_cast<std::size_t>(width));
}

void CQorColorGap::SideCheck(long slot)
{
    unsigned char* m = MarkLine(slot);
    const long w = m_lWidth;
    bool inside = m[0] != 0;
    long k = 1;
    const bool sse2 = IsSSE2FeatureAvailable();
    const bool avx512 = IpAvx512Available();
    const __m128i zero = _mm_setzero_si128();
    while (k < w - 1) {
        if (avx512 && k + kMarkBlock < w) {
            const long next = AgreeingMarksAvx512(m, k, w, inside);
            if (next != k) {
                k = next;
                continue;
            }
        }
        if (sse2 && k + kVector < w) {
            // Sixteen marks that all agree with the state pass together.
            const __m128i unmarked = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + k)), zero);
            if (_mm_movemask_epi8(unmarked) == (inside ? 0 : 0xFFFF)) {
                k += kVector;
                continue;
            }
        }
        if ((m[k] != 0) == inside) {
            ++k;
        } else if (m[k] == 0) {
            inside = false;
            if (m[k + 1] != 0) {
                m[k] = kMarkPlain;
                inside = true;
            }
            k += 2;
        } else if (m[k + 1] != 0) {
            inside = true;
            k += 2;
        } else if (k >= w - 2) {
            m[k] = 0;
            break;
        } else {
            if (m[k + 2] != 0) {
                m[k + 1] = kMarkPlain;
                inside = true;
            } else {
                m[k] = 0;
            }
            k += 3;
        }
    }
    if (!inside)
        m[w - 1] = 0;
}

void CQorColorGap::Correct(long slot, unsigned char* line) const
{
    const unsigned char* here = MarkLine(slot);
    const unsigned char* below = MarkLine(Slot(slot + 1));
    const unsigned char* above = MarkLine(Slot(slot - 1));
    auto gray = [&](long x) {
        if ((here[x] | below[x] | above[x]) == 0)
            return;
        unsigned char* px = line + x * kColorBytes;
        const unsigned char v = static_cast<unsigned char>((px[0] + 2 * px[1] + px[2]) >> 2);
        px[0] = px[1] = px[2] = v;
    };
    long x = IpAvx512Available() ? MarkedColumnsAvx512(here, below, above, m_lWidth, gray) : 0;
    if (IsSSE2FeatureAvailable()) {
        // Sixteen columns without a mark in the three lines are passed over
        // together.
        auto load = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        for (; x + kVector <= m_lWidth; x += kVector) {
            const __m128i marks = _mm_or_si128(_mm_or_si128(load(here + x), load(below + x)), load(above + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(marks, _mm_setzero_si128())) == 0xFFFF)
                continue;
            for (long k = x; k < x + kVector; ++k)
                gray(k);
        }
    }
    for (; x < m_lWidth; ++x)
        gray(x);
}

long CQorColorGap::Process(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, bool skipFirst)
{
    const std::size_t bytes = static_cast<std::size_t>(m_lWidth * kColorBytes);
    long written = 0;
    for (long y = skipFirst ? 1 : 0; y < src.lHeight; ++y) {
        const long slot = Slot(numLine);
        std::memcpy(m_BuffImg->line(slot), LineOf(src, y), bytes);
        Search(slot, m_BuffImg->line(slot));
        if (numLine > kRunReach - 1)
            SideCheck(Slot(numLine - kRunReach));
        if (numLine > kColorGapDelayLines - 1) {
            unsigned char* ready = m_BuffImg->line(Slot(numLine - kColorGapDelayLines));
            Correct(Slot(numLine - kColorGapDelayLines), ready);
            std::memcpy(LineOf(dst, written), ready, bytes);
            ++written;
        }
        ++numLine;
    }
    return written;
}

void CQorColorGap::CloseMarks()
{
    for (long line = std::max(0L, numLine - kRunReach); line < numLine; ++line)
        SideCheck(Slot(line));
    std::memset(MarkLine(Slot(numLine)), 0, static_cast<std::size_t>(m_lWidth));
}

long CQorColorGap::ProcessLast(tagQORIMAGEINFO& dst, long at)
{
    const std::size_t bytes = static_cast<std::size_t>(m_lWidth * kColorBytes);
    CloseMarks();
    const long held = std::min(numLine, kColorGapDelayLines);
    for (long k = 0; k < held; ++k) {
        const long slot = Slot(numLine - held + k);
        Correct(slot, m_BuffImg->line(slot));
        std::memcpy(LineOf(dst, at + k), m_BuffImg->line(slot), bytes);
    }
    return held;
}

bool CQorColorGap::PageProcess(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src)
{
    const bool sameBuffer = dst.lpImage == src.lpImage;
    if (&dst != &src &&
        (dst.lHeight != src.lHeight || dst.lWidth != src.lWidth || (sameBuffer && dst.lSync != src.lSync)))
        return false;
    const long height = src.lHeight;
    StartColumns(LineOf(src, 0));
    for (long y = 1; y <= kRunReach; ++y)
        Search(Slot(y), LineOf(src, y));
    SideCheck(Slot(0));
    if (!sameBuffer) {
        const std::size_t bytes = static_cast<std::size_t>(m_lWidth * kColorBytes);
        for (long y = 0; y < height; ++y)
            std::memcpy(LineOf(dst, y), LineOf(src, y), bytes);
    }
    for (long y = kColorGapDelayLines; y < height; ++y) {
        Search(Slot(y), LineOf(src, y));
        SideCheck(Slot(y - kRunReach));
        Correct(Slot(y - kColorGapDelayLines), LineOf(dst, y - kColorGapDelayLines));
    }
    numLine = height;
    CloseMarks();
    for (long y = std::max(0L, height - kColorGapDelayLines); y < height; ++y)
        Correct(Slot(y), LineOf(dst, y));
    return true;
}

} // namespace Ip
} // namespace Qor
