// The algorithm library's single allocation point and its failure seam.
#include "QorIp/core/IpAlloc.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace Qor {
namespace Ip {

namespace {

std::atomic<long> g_fail_countdown{0};
std::atomic<unsigned long> g_allocations{0};
std::atomic<std::size_t> g_largest{0};

} // namespace

bool IpAllocationRefused(std::size_t bytes) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t largest = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads largest, so the loop ends once this size or a larger one is
    // stored.
    while (bytes > largest && !g_largest.compare_exchange_weak(largest, bytes, std::memory_order_relaxed)) {}
    long n = g_fail_countdown.load(std::memory_order_relaxed);
    while (n > 0) {
        // Each call takes one count, and the one that takes 1 to 0 is refused: armed with 3, two
        // calls pass, the third fails, and the seam is then disarmed.
        if (g_fail_countdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed))
            return n == 1;
    }
    return false;
}

unsigned char* IpAllocBytes(std::size_t n, bool zeroed) noexcept
{
    // Asked first, so that sizes refused below are counted as well.
    if (IpAllocationRefused(n))
        return nullptr;
    if (n > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        return nullptr;
    // A size of 0 still allocates one byte, so null means failure only.
    unsigned char* p = new (std::nothrow) unsigned char[n == 0 ? 1 : n];
    if (p != nullptr && zeroed)
        std::memset(p, 0, n);
    return p;
}

void IpFreeBytes(unsigned char* p) noexcept { delete[] p; }

// Negative n disarms like 0.
void IpFailAllocationForTest(long n) noexcept { g_fail_countdown.store(n < 0 ? 0 : n, std::memory_order_relaxed); }

unsigned long IpAllocationsForTest() noexcept { return g_allocations.load(std::memory_order_relaxed); }

std::size_t IpLargestAllocationForTest() noexcept { return g_largest.load(std::memory_order_relaxed); }

void IpResetLargestAllocationForTest() noexcept { g_largest.store(0, std::memory_order_relaxed); }

} // namespace Ip
} // namespace Qor
