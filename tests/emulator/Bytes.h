// Big-endian field access for command descriptors and data blocks, as the
// scanner reads and writes them: every multi-byte field is most significant
// byte first and may sit at any offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scanemu {

inline uint32_t Get16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
inline uint32_t Get24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void Put24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Copies text into a fixed-width field, padding with `pad`, never past `width`.
inline void PutText(uint8_t* p, std::size_t width, const std::string& text, uint8_t pad = ' ')
{
    for (std::size_t i = 0; i < width; ++i)
        p[i] = i < text.size() ? uint8_t(text[i]) : pad;
}

// "00 1A FF" style dump of at most `limit` bytes.
std::string Hex(const uint8_t* p, std::size_t n, std::size_t limit = SIZE_MAX);
inline std::string Hex(const std::vector<uint8_t>& v, std::size_t limit = SIZE_MAX)
{
    return Hex(v.data(), v.size(), limit);
}

} // namespace scanemu
