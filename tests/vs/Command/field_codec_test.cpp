// Big-endian fields at unaligned offsets, masked bit groups and the string
// helpers of the field codec.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vs/Command/FieldCodec.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace field_codec_test {

namespace {

std::vector<unsigned char> Bytes(const unsigned char* p, int n) { return std::vector<unsigned char>(p, p + n); }

using V = std::vector<unsigned char>;

} // namespace

TEST(FieldCodec, MultiByteFieldsAreBigEndianAtAnyOffset)
{
    struct Case {
        int width; // 1, 2, 3 or 4 bytes
        int pos;
        unsigned long value; // given to the setter
        V stored;            // bytes at pos..pos+width-1
        unsigned long read;  // what the getter returns
    };
    const Case cases[] = {
        {1, 3, 0xA5, {0xA5}, 0xA5},
        {2, 1, 0x1234, {0x12, 0x34}, 0x1234},
        {2, 5, 0xFFFE, {0xFF, 0xFE}, 0xFFFE},
        {3, 3, 0x0A0B0C, {0x0A, 0x0B, 0x0C}, 0x0A0B0C},
        {3, 1, 0x12345678, {0x34, 0x56, 0x78}, 0x345678}, // high byte dropped
        {3, 0, 0xFFFFFF, {0xFF, 0xFF, 0xFF}, 16777215},
        {4, 1, 0x12345678, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {4, 3, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        unsigned char buf[12];
        std::memset(buf, 0xEE, sizeof buf);
        unsigned long got = 0;
        switch (c.width) {
        case 1:
            SetBYTE(buf, c.pos, static_cast<unsigned char>(c.value));
            got = GetBYTE(buf, c.pos);
            break;
        case 2:
            SetWORD(buf, c.pos, static_cast<unsigned short>(c.value));
            got = GetWORD(buf, c.pos);
            break;
        case 3:
            SetTriBYTE(buf, c.pos, c.value);
            got = GetTriBYTE(buf, c.pos);
            break;
        default:
            SetDWORD(buf, c.pos, c.value);
            got = GetDWORD(buf, c.pos);
            break;
        }
        SCOPED_TRACE(testing::Message() << "width " << c.width << " pos " << c.pos);
        EXPECT_EQ(Bytes(buf + c.pos, c.width), c.stored);
        EXPECT_EQ(got, c.read);
        // Neighbours untouched.
        for (int i = 0; i < 12; ++i) {
            if (i < c.pos || i >= c.pos + c.width) {
                EXPECT_EQ(buf[i], 0xEE) << "byte " << i;
            }
        }
    }
}

TEST(FieldCodec, FirstBitForAccess)
{
    const struct {
        unsigned char mask;
        int bit;
    } cases[] = {{0x01, 0}, {0x02, 1}, {0x30, 4}, {0x80, 7}, {0xF0, 4}, {0x06, 1}, {0xFF, 0}, {0x00, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(firstBitForAccess(c.mask), c.bit) << "mask " << int(c.mask);
}

TEST(FieldCodec, BitGroupsKeepTheOtherBitsAndDropHighBitsOfTheValue)
{
    struct Case {
        unsigned char before;
        unsigned char value;
        unsigned char mask;
        unsigned char after;
        unsigned char read;
    };
    const Case cases[] = {
        {0x00, 5, 0x30, 0x10, 1},                                    // 5 = 101b: only 01 fits bits 4-5
        {0xCF, 5, 0x30, 0xDF, 1},                                    // bits 0-3 and 6-7 stay
        {0xFF, 0, 0x30, 0xCF, 0},       {0x00, 0x13, 0xF0, 0x30, 3}, // 0x13: low nibble 3 into bits 4-7
        {0x00, 2, 0x01, 0x00, 0},                                    // a flag stores the lowest bit
        {0x00, 3, 0x08, 0x08, 1},       {0xA5, 7, 0x00, 0xA5, 0},    // mask 0 changes nothing, reads 0
        {0x5A, 0x3F, 0x3F, 0x7F, 0x3F},
    };
    for (const Case& c : cases) {
        unsigned char buf[6] = {0, 0, 0, 0, c.before, 0};
        SetBit(buf, 4, c.value, c.mask);
        EXPECT_EQ(buf[4], c.after) << "mask " << int(c.mask) << " value " << int(c.value);
        EXPECT_EQ(GetBit(buf, 4, c.mask), c.read);
        EXPECT_EQ(buf[3], 0);
        EXPECT_EQ(buf[5], 0);
    }
}

TEST(FieldCodec, Strings)
{
    char buf[16];
    std::memset(buf, '.', sizeof buf);
    SetString(buf, 2, "abc");
    EXPECT_EQ(std::string(buf, 8), "..abc..."); // no terminator written

    std::memset(buf, '.', sizeof buf);
    SetNString(buf, 1, 4, "abcdefg");
    EXPECT_EQ(std::string(buf, 8), ".abcd..."); // at most n

    std::memset(buf, '.', sizeof buf);
    SetNString(buf, 1, 6, "ab");
    EXPECT_EQ(std::string(buf, 8), ".ab....."); // stops at the NUL

    // GetNString copies exactly n bytes and terminates them, even without a
    // NUL in the source.
    char src[32];
    std::memset(src, 'x', sizeof src);
    std::memcpy(src + 16, "0123456789ABCDEF", 16);
    char out[18];
    std::memset(out, '#', sizeof out);
    GetNString(src, 16, 16, out);
    EXPECT_EQ(std::string(out), "0123456789ABCDEF");
    EXPECT_EQ(out[16], '\0');
    EXPECT_EQ(out[17], '#');
}

} // namespace field_codec_test
