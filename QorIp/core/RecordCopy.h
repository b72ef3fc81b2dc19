// A caller's versioned record as the library reads it: the first
// min(size, sizeof(T)) bytes, the fields past the caller's size zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Qor {
namespace Ip {

template <class T> T IpRecordCopy(const T& rec, std::size_t size)
{
    T copy;
    std::memset(&copy, 0, sizeof copy);
    std::memcpy(&copy, &rec, std::min(size, sizeof copy));
    return copy;
}

} // namespace Ip
} // namespace Qor
