// Lines of the test driver library's script, written with the Pmx names:
// a parameter's value, a call that fails with a Pmx error (at its n-th call;
// 0: every call), the end of the pages with a Pmx result, and a page that
// fails with a Pmx result while the batch goes on.
#pragma once

#include <string>

#include "PmxDefs.h"

namespace backendtest {

inline std::string Set(unsigned int parameter, long value)
{
    return "set " + std::to_string(parameter) + " " + std::to_string(value) + "\n";
}

inline std::string Fail(const char* entry, int error, int call = 0)
{
    return std::string("fail ") + entry + " " + std::to_string(error) +
           (call != 0 ? " " + std::to_string(call) : std::string()) + "\n";
}

inline std::string EndOfPages(int result) { return "end " + std::to_string(result) + "\n"; }

inline std::string PageFault(int result) { return "pagefault " + std::to_string(result) + "\n"; }

} // namespace backendtest
