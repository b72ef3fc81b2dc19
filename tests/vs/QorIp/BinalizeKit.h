// Shared pieces of the binarisation tests: a handle-form record released at
// the end of its scope, the bytes of an image, and the switch to the plain
// forms.
#pragma once

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

namespace qortest {

using BinRows = std::vector<std::string>;
using ByteTable = std::vector<std::vector<int>>;

// A handle-form record of one method, released at the end of its scope.
struct BinHandle {
    explicit BinHandle(unsigned long method, long slice = BINALIZE_DEFAULT_SLICE)
    {
        rec->ulMethod = method;
        rec->lSlice = slice;
        rec->lCurrentSlice = slice;
    }
    ~BinHandle() { ReleaseBinalizeHandle(rec.get()); }
    SizedRecord<tagBINFUNCINFO> rec{kBinFuncInfoHandleSize};
};

inline std::vector<unsigned char> BytesOf(const TestImage& img)
{
    return std::vector<unsigned char>(img.pixels(), img.pixels() + img.bytes());
}

inline ByteTable Filled(long width, long height, int v)
{
    return ByteTable(static_cast<std::size_t>(height), std::vector<int>(static_cast<std::size_t>(width), v));
}

// The band through h's method (made first) with its next allocation
// refused: -1 with code in the last error, band and line count untouched.
inline void ExpectRefusedAllocationLeavesBand(BinHandle& h, const TestImage& dst, const TestImage& src, int code)
{
    ASSERT_NE(nullptr, CreateBinalizeHandle(h.rec.get()));
    const auto before = BytesOf(dst);
    const long count = h.rec->lLineCount;
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_EQ(-1, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    Qor::Ip::IpFailAllocationForTest(0);
    EXPECT_EQ(code, IpGetLastError());
    EXPECT_EQ(before, BytesOf(dst));
    EXPECT_EQ(count, h.rec->lLineCount);
}

// A gray page for comparing forms: paper, strokes that run a few lines,
// noise, so that every block class occurs.
inline ByteTable RandomPage(std::mt19937& rng, long width, long height)
{
    std::uniform_int_distribution<int> any(0, 255), pick(0, 9);
    ByteTable t;
    for (long y = 0; y < height; ++y) {
        t.emplace_back();
        for (long x = 0; x < width; ++x) {
            const int k = pick(rng);
            const bool stroke = ((x / 3 + y / 5) % 4 == 0);
            t.back().push_back(stroke ? 20 + k * 6 : (k < 8 ? 210 + k * 4 : any(rng)));
        }
    }
    return t;
}

// While alive, every fast form is replaced by its plain one (or not).
class PlainForms {
public:
    explicit PlainForms(bool on) { Qor::Ip::IpForcePlainFormsForTest(on); }
    ~PlainForms() { Qor::Ip::IpForcePlainFormsForTest(false); }
};

} // namespace qortest
