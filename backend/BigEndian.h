// 32-bit words as the backend's channels carry them: most significant byte
// first, signed.
#pragma once

#include <cstdint>

inline void put_be32(unsigned char* p, std::int32_t value)
{
    std::uint32_t v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline std::int32_t get_be32(const unsigned char* p)
{
    std::uint32_t v =
        (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    return static_cast<std::int32_t>(v);
}
