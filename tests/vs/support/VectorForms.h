// The forms of a kernel with vector variants, for tests that compare them
// byte for byte: the plain one, the SSE2 one, the AVX2 one (SSE2 where the
// processor lacks AVX2), and the fastest the processor has (AVX-512 where it
// has it).
#pragma once

#include "QorIp/core/CpuFeatures.h"

namespace qortest {

enum class Form {
    kPlain,
    kSse2,
    kAvx2,
    kFastest
};

inline const char* FormName(Form form)
{
    switch (form) {
    case Form::kPlain: return "plain";
    case Form::kSse2: return "SSE2";
    case Form::kAvx2: return "AVX2";
    case Form::kFastest: break;
    }
    return "fastest";
}

// While alive, the kernels take the given form.
class FormsOf {
public:
    explicit FormsOf(Form form)
    {
        Qor::Ip::IpForcePlainFormsForTest(form == Form::kPlain);
        Qor::Ip::IpForceSse2FormsForTest(form == Form::kSse2);
        Qor::Ip::IpForceAvx2FormsForTest(form == Form::kAvx2);
    }
    ~FormsOf()
    {
        Qor::Ip::IpForcePlainFormsForTest(false);
        Qor::Ip::IpForceSse2FormsForTest(false);
        Qor::Ip::IpForceAvx2FormsForTest(false);
    }
    FormsOf(const FormsOf&) = delete;
    FormsOf& operator=(const FormsOf&) = delete;
};

} // namespace qortest
