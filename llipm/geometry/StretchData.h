// Line stretchers of the resolution converter: each writes dstCount output
// pixels of one line from srcCount input pixels (8-bit samples; the colour
// forms work on three interleaved samples per pixel).  StretchDataProc
// answers 0, or -1 when it cannot stretch that pair of lengths.
//
// - CStretchData / CStretchRGBData follow a spread table (one entry per
//   input pixel, llipm/ResolutionConvert.h): an entry of 0 keeps the pixel
//   pending, an entry above 0 either closes a group (the mean of the pending
//   pixels and this one, truncated) or repeats the pixel entry times.
// - CStretchFix2_3Data / CStretchFix2_3RGBData reduce a line to two thirds:
//   each input triple (p0, p1, p2) gives (2 p0 + p1) / 3 and (2 p2 + p1) / 3
//   from a 64 KiB table; the last few pixels go through the linear
//   stretcher.  Lines shorter than 6 inputs or 4 outputs are refused.
// - CStretchLinearData / CStretchLinearRGBData interpolate linearly with a
//   table from makeLinearCountTable (positions in 1/LINER_UNIT of an input).
// - CStretchBinData stands for 1-bit lines, which the converter refuses; it
//   always answers -1.
#pragma once

#include <cstdint>
#include <vector>

namespace Qor {
namespace LLiPm {

class CStretchDataCore {
public:
    static constexpr long LINER_UNIT = 256;

    CStretchDataCore() = default;
    virtual ~CStretchDataCore();
    CStretchDataCore(const CStretchDataCore&) = delete;
    CStretchDataCore& operator=(const CStretchDataCore&) = delete;

    // dst has room for dstCount pixels, src holds srcCount pixels; table is
    // the stretcher's table (unused by the fixed 2:3 stretchers).
    virtual int StretchDataProc(unsigned char* dst, long dstCount, const unsigned char* src, long srcCount,
                                const uint32_t* table) = 0;

    // Entry i = i (n - 1) LINER_UNIT / (count - 1) for i < count; nothing
    // when count <= 1 or n < 1.
    static void makeLinearCountTable(uint32_t* table, long count, long n);
};

template <int Spp> class CStretchSpread : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char* dst, long dstCount, const unsigned char* src, long srcCount,
                        const uint32_t* table) override;
};
class CStretchData final : public CStretchSpread<1> {};
class CStretchRGBData final : public CStretchSpread<3> {};

class CStretchBinData final : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char*, long, const unsigned char*, long, const uint32_t*) override { return -1; }
};

template <int Spp> class CStretchLinear : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char* dst, long dstCount, const unsigned char* src, long srcCount,
                        const uint32_t* table) override;
};
class CStretchLinearData final : public CStretchLinear<1> {};
class CStretchLinearRGBData final : public CStretchLinear<3> {};

template <int Spp> class CStretchFix2_3 : public CStretchDataCore {
public:
    CStretchFix2_3();
    // table is ignored: the tail's linear table is built here.
    int StretchDataProc(unsigned char* dst, long dstCount, const unsigned char* src, long srcCount,
                        const uint32_t* table) override;

private:
    std::vector<unsigned char> m_third; // [i][j] = (2 i + j) / 3
    std::vector<uint32_t> m_tail;
    CStretchLinear<Spp> m_linear;
};
class CStretchFix2_3Data final : public CStretchFix2_3<1> {};
class CStretchFix2_3RGBData final : public CStretchFix2_3<3> {};

} // namespace LLiPm
} // namespace Qor
