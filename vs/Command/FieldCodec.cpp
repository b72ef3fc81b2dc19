/*
 * Moves values between host integers or text and byte buffers by shifting single bytes, so the
 * result depends on neither the host's byte order nor its alignment. The 32-bit pair handles the
 * top byte and leaves the rest to the 24-bit pair; the bit-group pair shares firstBitForAccess for
 * its shift.
 */
#include "vs/Command/FieldCodec.h"

#include <cstring>

unsigned char GetBYTE(const unsigned char* buf, int pos) { return buf[pos]; }

void SetBYTE(unsigned char* buf, int pos, unsigned char v) { buf[pos] = v; }

unsigned short GetWORD(const unsigned char* buf, int pos)
{
    return static_cast<unsigned short>((buf[pos] << 8) | buf[pos + 1]);
}

void SetWORD(unsigned char* buf, int pos, unsigned short v)
{
    buf[pos] = static_cast<unsigned char>(v >> 8);
    buf[pos + 1] = static_cast<unsigned char>(v);
}

unsigned long GetTriBYTE(const unsigned char* buf, int pos)
{
    return (static_cast<unsigned long>(buf[pos]) << 16) | (static_cast<unsigned long>(buf[pos + 1]) << 8) |
           buf[pos + 2];
}

void SetTriBYTE(unsigned char* buf, int pos, unsigned long v)
{
    buf[pos] = static_cast<unsigned char>(v >> 16);
    buf[pos + 1] = static_cast<unsigned char>(v >> 8);
    buf[pos + 2] = static_cast<unsigned char>(v);
}

unsigned long GetDWORD(const unsigned char* buf, int pos)
{
    // Widened before the shift, since a top byte of 0x80 or more would reach the sign bit of a
    // 32-bit int.
    return (static_cast<unsigned long>(buf[pos]) << 24) | GetTriBYTE(buf, pos + 1);
}

void SetDWORD(unsigned char* buf, int pos, unsigned long v)
{
    buf[pos] = static_cast<unsigned char>(v >> 24);
    SetTriBYTE(buf, pos + 1, v);
}

int firstBitForAccess(unsigned char mask)
{
    for (int bit = 0; bit < 8; ++bit) {
        if (mask & (1u << bit))
            return bit;
    }
    return 8;
}

unsigned char GetBit(const unsigned char* buf, int pos, unsigned char mask)
{
    if (mask == 0)
        return 0;
    // With mask 0x30, byte 0x6A gives 0x20 >> 4 = 2.
    return static_cast<unsigned char>((buf[pos] & mask) >> firstBitForAccess(mask));
}

void SetBit(unsigned char* buf, int pos, unsigned char v, unsigned char mask)
{
    if (mask == 0)
        return;
    unsigned int shifted = static_cast<unsigned int>(v) << firstBitForAccess(mask);
    // Storing 5 under mask 0x30 into 0xFF: 5 << 4 is 0x50, masked to 0x10, so the byte becomes
    // 0xDF.
    buf[pos] = static_cast<unsigned char>((buf[pos] & ~mask) | (shifted & mask));
}

void SetString(char* buf, int pos, const char* s) { std::memcpy(buf + pos, s, std::strlen(s)); }

void SetNString(char* buf, int pos, int n, const char* s)
{
    // The count is tested before s[i] is read, so s needs no NUL within its first n characters.
    for (int i = 0; i < n && s[i] != '\0'; ++i)
        buf[pos + i] = s[i];
}

void GetNString(const char* buf, int pos, int n, char* out)
{
    // A negative count would turn into a huge size_t; as 0 it yields an empty string.
    if (n < 0)
        n = 0;
    std::memcpy(out, buf + pos, static_cast<std::size_t>(n));
    out[n] = '\0';
}
