// Sense data as the scanner reports a failure: key, additional sense code and
// qualifier, and for a short image READ the incorrect-length indicator with
// the residue.  Encoded as the 14-byte fixed-format block.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace scanemu {

struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool ili = false;  // incorrect length: the end of an image
    uint32_t info = 0; // with ili: bytes asked for but not delivered

    bool operator==(const Sense& o) const
    {
        return key == o.key && asc == o.asc && ascq == o.ascq && ili == o.ili && info == o.info;
    }
    bool operator!=(const Sense& o) const { return !(*this == o); }
    // "3/80/00", or "ILI:100" (the end of an image with its residue).
    std::string Text() const;
};

constexpr std::size_t kSenseBlockSize = 14;

// The 14-byte block: 0xF0 (valid, current error) for a failure, 0x70 for the
// block that reports no error.
std::array<uint8_t, kSenseBlockSize> EncodeSense(const Sense& s, bool failure);

// Parses "K/AA/QQ" (hexadecimal); false on bad text.
bool ParseSense(const std::string& text, Sense* out);

namespace sense {
inline Sense Make(uint8_t k, uint8_t a, uint8_t q) { return Sense{k, a, q, false, 0}; }
inline Sense EndOfImage(uint32_t residue) { return Sense{0, 0, 0, true, residue}; }
const Sense kNoPaper = Make(3, 0x3A, 0x00);
const Sense kJam = Make(3, 0x80, 0x00);
const Sense kCoverOpen = Make(3, 0x80, 0x01);
const Sense kDoubleFeed = Make(3, 0x81, 0x01);
const Sense kSkew = Make(3, 0x81, 0x02);
const Sense kStaple = Make(3, 0x81, 0x04);
const Sense kHardware = Make(4, 0x80, 0x01);
const Sense kNoCartridge = Make(3, 0x36, 0x00);
const Sense kPowerOnReset = Make(6, 0x29, 0x00);
const Sense kInvalidOpcode = Make(5, 0x20, 0x00);
const Sense kInvalidCdbField = Make(5, 0x24, 0x00);
const Sense kSequenceError = Make(5, 0x2C, 0x00);
} // namespace sense

} // namespace scanemu
