// The held error shared by the caller's thread and a scan thread: a taken
// sense block is always one whole block that was set, never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Log.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Driver/Scanner.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace held_sense_mt_test {

namespace {
constexpr int kRounds = 20000;

bool same(CSenseCmd& a, CSenseCmd& b) { return std::memcmp(a.data(), b.data(), CSenseCmd::kSize) == 0; }
} // namespace

TEST(HeldSenseThreads, TakenBlocksAreWhole)
{
    LogResetForTest();
    CScanner scanner(nullptr);
    CSenseCmd none, nopaper, jam, residue;
    nopaper.nopaper();
    jam.jam();
    residue.information_bytes(0x01020304);

    std::atomic<bool> done{false};
    std::thread scan([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (i % 3 == 0)
                scanner.information_bytes(0x01020304);
            else if (i % 3 == 1)
                scanner.nopaper();
            else
                scanner.set_error(jam);
        }
        done = true;
    });
    int bad = 0;
    int taken = 0;
    while (!done || scanner.has_error()) {
        CSenseCmd out;
        scanner.get_error(out);
        ++taken;
        if (!same(out, none) && !same(out, nopaper) && !same(out, jam) && !same(out, residue))
            ++bad;
        scanner.is_double_feed_error();
    }
    scan.join();
    EXPECT_EQ(0, bad);
    EXPECT_GT(taken, 0);
}

} // namespace held_sense_mt_test
