// Helpers of the binary image filters' tests, on top of the test kit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vs/support/IpImage.h"

namespace qortest {

// A destination of src's geometry with height lines of junk.
inline TestImage BlankLike(const TestImage& src, long height)
{
    return TestImage(src.width(), height, 1, 1, 0, src->lSync, 0x5A);
}

// An unpadded binary page with about blackPercent black pixels.
inline TestImage RandomBinary(long width, long height, unsigned seed, unsigned blackPercent)
{
    TestImage img(width, height, 1, 1, 0);
    unsigned s = seed;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            s = s * 1103515245u + 12345u;
            img.Set(x, y, (s >> 16) % 100 < blackPercent ? 1u : 0u);
        }
    return img;
}

inline void ExpectSamePixels(const TestImage& want, const TestImage& got, const std::string& what)
{
    std::string why;
    EXPECT_TRUE(SamePixels(want, got, &why)) << what << ": " << why;
}

// The same lines and bytes, padding included.
inline void ExpectUntouched(const TestImage& before, const TestImage& after, const std::string& what)
{
    EXPECT_EQ(before.height(), after.height()) << what;
    ASSERT_EQ(before.bytes(), after.bytes()) << what;
    EXPECT_EQ(0, std::memcmp(before.pixels(), after.pixels(), before.bytes())) << what;
}

// Runs every split of the page's height, the last band given to the end
// call and kept from it, and expects each run to give whole.
inline void ExpectEverySplitGives(const TestImage& whole, const std::string& what,
                                  const std::function<TestImage(const std::vector<long>& split, bool withSource)>& run)
{
    for (const std::vector<long>& split : BandSplits(whole.height()))
        for (bool withSource : {true, false}) {
            std::string name = what + " split";
            for (long n : split)
                name += " " + std::to_string(n);
            name += withSource ? " end with source" : " end without";
            ExpectSamePixels(whole, run(split, withSource), name);
        }
}

} // namespace qortest
