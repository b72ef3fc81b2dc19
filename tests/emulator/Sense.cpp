/*
 * Turns sense values into text for people and into the fixed block for the host, and reads them
 * back from K/AA/QQ text. Hex is a separate helper that dumps bytes as text.
 */
#include "Sense.h"

#include "Bytes.h"

#include <cstdio>
#include <cstdlib>

namespace scanemu {

// Stops at the smaller of n and limit and leaves no mark that bytes were cut off.
std::string Hex(const uint8_t* p, std::size_t n, std::size_t limit)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n && i < limit; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        if (i)
            s += ' ';
        s += b;
    }
    return s;
}

std::string Sense::Text() const
{
    char b[48];
    if (ili)
        std::snprintf(b, sizeof b, "ILI:%u", unsigned(info));
    else
        std::snprintf(b, sizeof b, "%X/%02X/%02X", key, asc, ascq);
    return b;
}

std::array<uint8_t, kSenseBlockSize> EncodeSense(const Sense& s, bool failure)
{
    std::array<uint8_t, kSenseBlockSize> b{};
    b[0] = failure ? 0xF0 : 0x70;
    b[2] = uint8_t((s.key & 0x0F) | (s.ili ? 0x20 : 0));
    Put32(&b[3], s.info);
    // Additional length: 8 + 6 makes the 14 bytes of the block.
    b[7] = 6;
    b[12] = s.asc;
    b[13] = s.ascq;
    return b;
}

bool ParseSense(const std::string& text, Sense* out)
{
    unsigned k, a, q;
    char tail;
    // The extra %c catches trailing text: "3/80/00x" converts four items and is refused, and *out
    // stays untouched.
    if (std::sscanf(text.c_str(), "%x/%x/%x%c", &k, &a, &q, &tail) != 3 || k > 0xF || a > 0xFF || q > 0xFF)
        return false;
    *out = sense::Make(uint8_t(k), uint8_t(a), uint8_t(q));
    return true;
}

} // namespace scanemu
