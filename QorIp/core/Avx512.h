// What the AVX-512 forms of the library share: the attribute that lets a
// function use exactly the instruction sets IpAvx512Available tests for
// (QorIp/core/CpuFeatures.h), and the mask of a step's first bytes.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define QOR_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace Qor {
namespace Ip {

constexpr long kAvx512Lanes = 64; // byte lanes of a register

// The mask of the first n byte lanes (all from 64 on, none for 0).
QOR_TARGET_AVX512 inline __mmask64 FirstBytes(long n)
{
    return n >= kAvx512Lanes ? ~__mmask64{0} : n <= 0 ? __mmask64{0} : (__mmask64{1} << n) - 1;
}

} // namespace Ip
} // namespace Qor
#endif
