#include "llipm/filters/GRC.h"

#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/Avx512.h"
#include "llipm/model/GammaBuilder.h"
#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kColorSpp = 3;
constexpr unsigned kMaxContrastIndex = 7;
constexpr int kGrayTable = 0;
constexpr int kRedTable = 1;
constexpr int kGreenTable = 2;
constexpr int kBlueTable = 3;

using Builder = Merrow::GammaBuilderImp;

using Word = std::uint64_t;
constexpr int kWordBytes = sizeof(Word);
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Position of the k-th byte in memory of a loaded word.
constexpr int Shift(int k) { return kLittleEndian ? 8 * k : 8 * (kWordBytes - 1 - k); }

// Maps the eight bytes of w, byte k through tables[k].  The line is read and
// written a word at a time, so that the compiler need not order each byte's
// store against the next table reads.
inline Word MapWord(Word w, const unsigned char* const (&tables)[kWordBytes])
{
    Word out = 0;
#pragma GCC unroll 8
    for (int k = 0; k < kWordBytes; ++k)
        out |= Word{tables[k][(w >> Shift(k)) & 0xFF]} << Shift(k);
    return out;
}

inline Word Load(const unsigned char* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline void Store(unsigned char* p, Word w) { std::memcpy(p, &w, sizeof w); }

#if defined(__x86_64__) || defined(__i386__)
constexpr long kAvx2Bytes = 32;
constexpr int kQuarterBytes = 16; // the table in pieces of one shuffle each
constexpr int kQuarters = 256 / kQuarterBytes;

// The first bytes of p through t, 32 at a time; returns how many.  Each
// piece of sixteen entries is looked up by a byte's low four bits and kept
// where the high four bits name the piece.
__attribute__((target("avx2"))) long MapBytesAvx2(unsigned char* p, long n, const unsigned char* t)
{
    __m256i piece[kQuarters];
    for (int k = 0; k < kQuarters; ++k)
        piece[k] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k * kQuarterBytes)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    long i = 0;
    for (; i + kAvx2Bytes <= n; i += kAvx2Bytes) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i low = _mm256_and_si256(v, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        __m256i out = _mm256_setzero_si256();
        for (int k = 0; k < kQuarters; ++k) {
            const __m256i here = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(k)));
            out = _mm256_or_si256(out, _mm256_and_si256(here, _mm256_shuffle_epi8(piece[k], low)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), out);
    }
    return i;
}

constexpr long kAvx512Bytes = 64;
constexpr int kTableQuarters = 256 / kAvx512Bytes;

// The table as four registers of 64 entries each.
struct Avx512Table {
    __m512i quarter[kTableQuarters];
};

QOR_TARGET_AVX512 inline Avx512Table LoadAvx512Table(const unsigned char* t)
{
    Avx512Table out;
    for (int k = 0; k < kTableQuarters; ++k)
        out.quarter[k] = _mm512_loadu_si512(t + k * kAvx512Bytes);
    return out;
}

// Sixty-four bytes through the table: the low seven bits of each pick from
// the lower or the upper half of the table, the top bit picks the half.
QOR_TARGET_AVX512 inline __m512i LookUpAvx512(__m512i v, const Avx512Table& t)
{
    const __m512i lower = _mm512_permutex2var_epi8(t.quarter[0], v, t.quarter[1]);
    const __m512i upper = _mm512_permutex2var_epi8(t.quarter[2], v, t.quarter[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lower, upper);
}

// All n bytes of p through t, 64 at a time; the last step loads and stores
// only the bytes that are left.
QOR_TARGET_AVX512 void MapBytesAvx512(unsigned char* p, long n, const unsigned char* t)
{
    const Avx512Table table = LoadAvx512Table(t);
    long i = 0;
    for (; i + kAvx512Bytes <= n; i += kAvx512Bytes)
        _mm512_storeu_si512(p + i, LookUpAvx512(_mm512_loadu_si512(p + i), table));
    if (i < n) {
        const __mmask64 left = Ip::FirstBytes(n - i);
        _mm512_mask_storeu_epi8(p + i, left, LookUpAvx512(_mm512_maskz_loadu_epi8(left, p + i), table));
    }
}

// The bytes of 64 pixels, the three registers of a step: which of them are
// green and which blue (the rest red).  Byte j of register r is sample
// (64 r + j) % 3.
struct SampleMasks {
    __mmask64 green;
    __mmask64 blue;
};

constexpr __mmask64 SampleMask(int r, int sample)
{
    __mmask64 m = 0;
    for (int j = 0; j < kAvx512Bytes; ++j)
        if ((r * kAvx512Bytes + j) % kColorSpp == sample)
            m |= __mmask64{1} << j;
    return m;
}

constexpr int kGreenSample = 1;
constexpr int kBlueSample = 2;
constexpr SampleMasks kSampleMasks[kColorSpp] = {
    {SampleMask(0, kGreenSample), SampleMask(0, kBlueSample)},
    {SampleMask(1, kGreenSample), SampleMask(1, kBlueSample)},
    {SampleMask(2, kGreenSample), SampleMask(2, kBlueSample)},
};

// Sixty-four bytes of pixel-order colour, each through the table of its
// sample.
QOR_TARGET_AVX512 inline __m512i LookUpSamplesAvx512(__m512i v, const Avx512Table (&t)[kColorSpp], SampleMasks m)
{
    __m512i lower = _mm512_permutex2var_epi8(t[0].quarter[0], v, t[0].quarter[1]);
    __m512i upper = _mm512_permutex2var_epi8(t[0].quarter[2], v, t[0].quarter[3]);
    lower = _mm512_mask_blend_epi8(m.green, lower, _mm512_permutex2var_epi8(t[1].quarter[0], v, t[1].quarter[1]));
    upper = _mm512_mask_blend_epi8(m.green, upper, _mm512_permutex2var_epi8(t[1].quarter[2], v, t[1].quarter[3]));
    lower = _mm512_mask_blend_epi8(m.blue, lower, _mm512_permutex2var_epi8(t[2].quarter[0], v, t[2].quarter[1]));
    upper = _mm512_mask_blend_epi8(m.blue, upper, _mm512_permutex2var_epi8(t[2].quarter[2], v, t[2].quarter[3]));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lower, upper);
}

// All n pixels of p, each sample through its own table, 64 pixels (three
// registers) a step; the last step loads and stores only the bytes left.
QOR_TARGET_AVX512 void MapPixelsAvx512(unsigned char* p, long n, const unsigned char* r, const unsigned char* g,
                                       const unsigned char* b)
{
    const Avx512Table tables[kColorSpp] = {LoadAvx512Table(r), LoadAvx512Table(g), LoadAvx512Table(b)};
    const long bytes = n * kColorSpp;
    constexpr long kStep = kColorSpp * kAvx512Bytes;
    long i = 0;
    for (; i + kStep <= bytes; i += kStep)
        for (int k = 0; k < kColorSpp; ++k) {
            unsigned char* q = p + i + k * kAvx512Bytes;
            _mm512_storeu_si512(q, LookUpSamplesAvx512(_mm512_loadu_si512(q), tables, kSampleMasks[k]));
        }
    for (int k = 0; i < bytes; i += kAvx512Bytes, ++k) {
        const __mmask64 left = Ip::FirstBytes(bytes - i);
        const __m512i v = _mm512_maskz_loadu_epi8(left, p + i);
        _mm512_mask_storeu_epi8(p + i, left, LookUpSamplesAvx512(v, tables, kSampleMasks[k]));
    }
}
#else
long MapBytesAvx2(unsigned char*, long, const unsigned char*) { return 0; }
void MapBytesAvx512(unsigned char*, long, const unsigned char*) {}
void MapPixelsAvx512(unsigned char*, long, const unsigned char*, const unsigned char*, const unsigned char*) {}
#endif

// n bytes of p through t: the AVX-512 form where it may run, else the AVX2
// form where it may run, the rest (and all, else) a word at a time.
void MapBytes(unsigned char* p, long n, const unsigned char* t)
{
    if (Ip::IpAvx512Available()) {
        MapBytesAvx512(p, n, t);
        return;
    }
    const unsigned char* const tables[kWordBytes] = {t, t, t, t, t, t, t, t};
    long i = Ip::IpAvx2Available() ? MapBytesAvx2(p, n, t) : 0;
    for (; i + 2 * kWordBytes <= n; i += 2 * kWordBytes) {
        const Word a = Load(p + i);
        const Word b = Load(p + i + kWordBytes);
        Store(p + i, MapWord(a, tables));
        Store(p + i + kWordBytes, MapWord(b, tables));
    }
    for (; i < n; ++i)
        p[i] = t[p[i]];
}

// n pixels of p, each sample through its own table: the AVX-512 form where
// it may run, else eight pixels (three words) at a time.
void MapPixels(unsigned char* p, long n, const unsigned char* r, const unsigned char* g, const unsigned char* b)
{
    if (Ip::IpAvx512Available()) {
        MapPixelsAvx512(p, n, r, g, b);
        return;
    }
    // Eight pixels are three words; the tables follow the samples.
    const unsigned char* const first[kWordBytes] = {r, g, b, r, g, b, r, g};
    const unsigned char* const second[kWordBytes] = {b, r, g, b, r, g, b, r};
    const unsigned char* const third[kWordBytes] = {g, b, r, g, b, r, g, b};
    constexpr long kGroup = kWordBytes;
    long x = 0;
    for (; x + kGroup <= n; x += kGroup, p += kGroup * kColorSpp) {
        const Word w0 = Load(p);
        const Word w1 = Load(p + kWordBytes);
        const Word w2 = Load(p + 2 * kWordBytes);
        Store(p, MapWord(w0, first));
        Store(p + kWordBytes, MapWord(w1, second));
        Store(p + 2 * kWordBytes, MapWord(w2, third));
    }
    for (; x < n; ++x, p += kColorSpp) {
        p[0] = r[p[0]];
        p[1] = g[p[1]];
        p[2] = b[p[2]];
    }
}

bool IsIdentity(const unsigned char* t)
{
    for (int v = 0; v < kGRCTableSize; ++v)
        if (t[v] != v)
            return false;
    return true;
}

} // namespace

CGRC::CGRC() : m_grc{}, m_mode(COLOR_MODE_BINARY), m_grayColor(false), m_errorDiffusion(false)
{
    m_grc.ulSize = sizeof(tagGRCINFO);
    noteTables();
}

void CGRC::noteTables()
{
    for (int t = 0; t < kGRCTables; ++t)
        m_identity[t] = IsIdentity(m_grc.table[t]);
    m_oneColourTable = std::memcmp(m_grc.table[kRedTable], m_grc.table[kGreenTable], kGRCTableSize) == 0 &&
                       std::memcmp(m_grc.table[kRedTable], m_grc.table[kBlueTable], kGRCTableSize) == 0;
}

CGRC::~CGRC() = default;

const char* CGRC::getName() const { return "GRC"; }

void CGRC::setMode(ColorMode mode, bool grayColor, bool errorDiffusion)
{
    m_mode = mode;
    m_grayColor = false;
    m_errorDiffusion = false;
    if (mode == COLOR_MODE_GRAY || mode == COLOR_MODE_COLOR)
        m_grayColor = grayColor;
    else if (mode == COLOR_MODE_BINARY)
        m_errorDiffusion = errorDiffusion;
}

unsigned char CGRC::ContrastIndex(unsigned char contrast)
{
    unsigned index = kMaxContrastIndex * contrast / 255u + 1u;
    if (index > kMaxContrastIndex)
        index = kMaxContrastIndex;
    return static_cast<unsigned char>(index);
}

void CGRC::setGRCTable(INFO* record)
{
    tagGRCINFO& grc = record->grc;
    if (grc.ucBrightness == 0 || grc.ucContrast == 0)
        return;
    const unsigned char index = ContrastIndex(grc.ucContrast);
    const int variant = static_cast<int>(record->ulVariant);
    switch (m_mode) {
    case COLOR_MODE_COLOR:
        Builder::buildColorGamma(grc.table[kRedTable], kGRCTableSize, grc.ucBrightness, index, variant);
        std::memcpy(grc.table[kGreenTable], grc.table[kRedTable], kGRCTableSize);
        std::memcpy(grc.table[kBlueTable], grc.table[kRedTable], kGRCTableSize);
        break;
    case COLOR_MODE_GRAY:
        Builder::buildGrayGamma(grc.table[kGrayTable], kGRCTableSize, grc.ucBrightness, index, variant);
        break;
    default:
        if (m_errorDiffusion)
            Builder::buildErrorDiffusionGamma(grc.table[kGrayTable], kGRCTableSize, grc.ucBrightness, index, variant);
        else
            Builder::buildBinGamma(grc.table[kGrayTable], kGRCTableSize, grc.ucBrightness, index, variant);
        break;
    }
}

RTN CGRC::setInfo(CImg& /*image*/, void* record)
{
    INFO* info = static_cast<INFO*>(record);
    if (info == nullptr || info->grc.ulSize != kGRCFilterInfoSize)
        return RTN_PAR;
    setGRCTable(info);
    m_grc.ucBrightness = info->grc.ucBrightness;
    m_grc.ucContrast = info->grc.ucContrast;
    std::memcpy(m_grc.table, info->grc.table, sizeof(m_grc.table));
    noteTables();
    return RTN_OK;
}

RTN CGRC::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CGRC::setInfoMiddle(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CGRC::setInfoLast(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CGRC::GRC(CImg& image)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull() || info.lBps != 8)
        return RTN_PAR;
    if (info.lSpp == kColorSpp && info.ulRGBOrder == IMG_ORDER_LINE)
        return RTN_NOSPT;
    if (info.lSpp != 1 && info.lSpp != kColorSpp)
        return RTN_NOSPT;
    if (CheckImage(image, {{8, 1, IMG_ORDER_PIXEL}, {8, kColorSpp, IMG_ORDER_PIXEL}}, FirstColumn::Xpos) != RTN_OK)
        return RTN_PAR;

    const unsigned char* const r = m_grc.table[kRedTable];
    const unsigned char* const g = m_grc.table[kGreenTable];
    const unsigned char* const b = m_grc.table[kBlueTable];
    const bool gray = info.lSpp == 1;
    if (gray ? m_identity[kGrayTable] : m_identity[kRedTable] && m_identity[kGreenTable] && m_identity[kBlueTable])
        return RTN_OK;
    // Colour with one table for all samples is a line of gray bytes.
    const unsigned char* const t = gray ? m_grc.table[kGrayTable] : m_oneColourTable ? r : nullptr;
    for (long y = 0; y < info.lHeight; ++y) {
        unsigned char* p = info.lpImage + y * info.lSync + info.lXpos * info.lSpp;
        if (t != nullptr)
            MapBytes(p, info.lWidth * info.lSpp, t);
        else
            MapPixels(p, info.lWidth, r, g, b);
    }
    return RTN_OK;
}

RTN CGRC::IP(CImg& image) { return GRC(image); }

RTN CGRC::IPFirst(CImg& image) { return GRC(image); }

RTN CGRC::IPMiddle(CImg& image) { return GRC(image); }

RTN CGRC::IPLast(CImg& image) { return GRC(image); }

} // namespace LLiPm
} // namespace Qor
