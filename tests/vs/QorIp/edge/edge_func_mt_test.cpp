// Edge-function objects belong to their record: pages run band by band on
// several threads at once, each through its own record, give the bytes of
// the same pages run one after another.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace edge_func_mt_test {

using namespace qortest;

namespace {

// A page sharpened in place, in bands of 5 lines, the held line put out at
// the end; the output lines in order.
std::vector<unsigned char> Sharpened(long spp, long seed)
{
    TestImage page(40, 23, 8, spp, 0);
    for (long y = 0; y < 23; ++y)
        for (long x = 0; x < 40; ++x)
            for (long k = 0; k < spp; ++k)
                page.Set(x, y, static_cast<unsigned>((x * 29 + y * seed + k * 70 + (x / 5) * 120) % 256), k);
    SizedRecord<tagEDGEINFO> info(kEdgeInfoParamSize);
    info->ulFunction = spp == 1 ? 3 : 515;
    info->lImageKind = spp == 1 ? EDGE_KIND_GRAY : EDGE_KIND_PIXEL_COLOR;
    info->ucUseParameter = 1;
    info->lThreshold1 = 224;
    info->lMultiplier1 = 1;
    info->lDivisor1 = 8;
    info->lThreshold2 = 64;
    info->lMultiplier2 = 1;
    info->lDivisor2 = 32;
    std::vector<unsigned char> out;
    if (CreateEdgeFuncHandle(info.get()) == nullptr)
        return out;
    for (long y = 0; y < 23; y += 5) {
        TestImage band = Band(page, y, std::min(5L, 23 - y));
        long r = y == 0 ? EdgeFuncStartEx(band.rec(), band.rec(), info.get())
                        : EdgeFuncContEx(band.rec(), band.rec(), info.get());
        if (r != 0)
            return {};
        out.insert(out.end(), band.pixels(), band.pixels() + band->lHeight * band->lSync);
    }
    TestImage last(40, 1, 8, spp, 0);
    if (EdgeFuncFinishEx(last.rec(), nullptr, info.get()) != 0)
        return {};
    out.insert(out.end(), last.pixels(), last.pixels() + last.bytes());
    return out;
}

TEST(EdgeFuncMtTest, RecordsOnThreadsKeepTheirPages)
{
    constexpr int kThreads = 6;
    std::vector<std::vector<unsigned char>> want;
    for (int i = 0; i < kThreads; ++i)
        want.push_back(Sharpened(i % 2 == 0 ? 1 : 3, 31 + i));
    std::vector<std::vector<unsigned char>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round)
                got[i] = Sharpened(i % 2 == 0 ? 1 : 3, 31 + i);
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_FALSE(want[i].empty());
        EXPECT_EQ(got[i], want[i]) << "thread " << i;
    }
}

} // namespace

} // namespace edge_func_mt_test
