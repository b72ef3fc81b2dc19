// The processor-feature tests of the algorithm library.
#include "QorIp/core/CpuFeatures.h"

#include <atomic>

#include "QorIp/QorIp.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Qor {
namespace Ip {

namespace {

// Relaxed order is enough for these switches: each is a lone flag that publishes no other data.
std::atomic<bool> g_force_plain{false};
std::atomic<bool> g_force_sse2{false};
std::atomic<bool> g_force_avx2{false};

// Leaves both features false when the processor does not offer leaf 1 or the build is not for x86.
IpCpuFeatures AskProcessor() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0)
        return IpCpuFeaturesFromEdx(edx);
#endif
    return IpCpuFeatures{false, false};
}

} // namespace

const IpCpuFeatures& IpProcessorFeatures() noexcept
{
    static const IpCpuFeatures features = AskProcessor();
    return features;
}

bool IpAvx2Available() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // Asks cpuid and whether the system saves the vector registers.
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
#else
    static const bool avx2 = false;
#endif
    // The hardware answer is cached, but the switches are loaded on each call, so a test can
    // change forms while the program runs.
    return avx2 && !g_force_plain.load(std::memory_order_relaxed) && !g_force_sse2.load(std::memory_order_relaxed);
}

bool IpAvx512Available() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // cpuid and whether the system saves the mask and upper vector registers.
    static const bool avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                               __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
#else
    static const bool avx512 = false;
#endif
    // Going through IpAvx2Available makes the plain and SSE2 switches turn AVX-512 off too; the
    // AVX2 switch is needed only here.
    return avx512 && IpAvx2Available() && !g_force_avx2.load(std::memory_order_relaxed);
}

bool IpPopcntAvailable() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool popcnt = __builtin_cpu_supports("popcnt") != 0;
#else
    static const bool popcnt = false;
#endif
    // Only the plain switch counts here, so forcing SSE2 or AVX2 forms leaves population count
    // forms enabled.
    return popcnt && !g_force_plain.load(std::memory_order_relaxed);
}

void IpForcePlainFormsForTest(bool on) noexcept { g_force_plain.store(on, std::memory_order_relaxed); }

void IpForceSse2FormsForTest(bool on) noexcept { g_force_sse2.store(on, std::memory_order_relaxed); }

void IpForceAvx2FormsForTest(bool on) noexcept { g_force_avx2.store(on, std::memory_order_relaxed); }

} // namespace Ip
} // namespace Qor

// The plain switch is applied here and not in IpProcessorFeatures, which goes on reporting what
// the processor really has. The SSE2 and AVX2 switches do not affect this answer, as SSE2 forms
// remain allowed under both.
QOR_EXPORT bool IsSSE2FeatureAvailable()
{
    bool sse2 = Qor::Ip::IpProcessorFeatures().sse2;
    return sse2 && !Qor::Ip::g_force_plain.load(std::memory_order_relaxed);
}

// Follows the same pattern as the SSE2 test: cached processor bit first, then the plain switch,
// read afresh on each call.
QOR_EXPORT bool IsMMXFeatureAvailable()
{
    bool mmx = Qor::Ip::IpProcessorFeatures().mmx;
    return mmx && !Qor::Ip::g_force_plain.load(std::memory_order_relaxed);
}
