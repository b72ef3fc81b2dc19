// Processor features behind IsSSE2FeatureAvailable and IsMMXFeatureAvailable
// (declared in QorIp/QorIp.h), and the test seam that forces the plain forms.
#pragma once

#include <cstdint>

namespace Qor {
namespace Ip {

// The answers of processor identification leaf 1.
struct IpCpuFeatures {
    bool sse2;
    bool mmx;
};

// Decodes leaf 1's EDX: SSE2 is bit 26, MMX bit 23.
constexpr uint32_t kCpuidEdxMmxBit = 1u << 23;
constexpr uint32_t kCpuidEdxSse2Bit = 1u << 26;
constexpr IpCpuFeatures IpCpuFeaturesFromEdx(uint32_t edx)
{
    return IpCpuFeatures{(edx & kCpuidEdxSse2Bit) != 0, (edx & kCpuidEdxMmxBit) != 0};
}

// The processor's answers, asked once (thread-safe) and cached.
const IpCpuFeatures& IpProcessorFeatures() noexcept;

// Whether AVX2 forms may run: the processor and the system have AVX2 and
// neither the plain nor the SSE2 forms are forced.
bool IpAvx2Available() noexcept;

// Whether AVX-512 forms may run: the processor and the system have the
// foundation, byte-and-word, vector-length and byte-permute (VBMI) sets, and
// no slower form is forced.  Every AVX-512 form has an AVX2 or SSE2 sibling.
bool IpAvx512Available() noexcept;

// Whether the forms built for the population count instruction may run: the
// processor has POPCNT and the plain forms are not forced.
bool IpPopcntAvailable() noexcept;

// While on, every feature test answers false, so every caller takes its plain
// form.  For tests that check a fast form against its plain reference.
void IpForcePlainFormsForTest(bool on) noexcept;
// While on, IpAvx2Available answers false, so that forms with an AVX2 and an
// SSE2 variant take the SSE2 one.
void IpForceSse2FormsForTest(bool on) noexcept;
// While on, IpAvx512Available answers false, so that forms with an AVX-512
// and an AVX2 variant take the AVX2 one.
void IpForceAvx2FormsForTest(bool on) noexcept;

} // namespace Ip
} // namespace Qor
