// Bit copies and bit counts of binary lines, worked by hand (bit 0 is the
// top bit of the first byte).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QorIp/core/BitCopy.h"
#include "QorIp/binary/BitNum.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace bit_ops_test {

using namespace Qor::Ip;
using qortest::TestImage;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(BitSet, SetsAndClearsExactlyTheRange)
{
    struct Case {
        long x, n;
        Bytes set; // the bytes after setting the range in zero bytes
    };
    const std::vector<Case> cases = {
        {3, 2, {0x18, 0x00, 0x00}},  {0, 8, {0xFF, 0x00, 0x00}},  {6, 12, {0x03, 0xFF, 0xC0}},
        {7, 2, {0x01, 0x80, 0x00}},  {8, 16, {0x00, 0xFF, 0xFF}}, {5, 0, {0x00, 0x00, 0x00}},
        {23, 1, {0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        Bytes on(3, 0x00);
        BitSet(on.data(), c.x, 1, c.n);
        EXPECT_EQ(on, c.set) << c.x << "+" << c.n;
        Bytes off(3, 0xFF);
        BitSet(off.data(), c.x, 0, c.n);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(off[i], static_cast<unsigned char>(~c.set[i])) << c.x << "+" << c.n;
    }
}

TEST(BitSet, SingleBits)
{
    Bytes b = {0x00, 0xFF};
    PutBit(b.data(), 1, 1);
    PutBit(b.data(), 15, 0);
    EXPECT_EQ(b, (Bytes{0x40, 0xFE}));
    EXPECT_NE(GetBit(b.data(), 1), 0);
    EXPECT_EQ(GetBit(b.data(), 15), 0);
    EXPECT_NE(GetBit(b.data(), 8), 0);
}

TEST(MemStepCopy, RunsAdvanceByTheirSteps)
{
    const Bytes src = {1, 2, 3, 4, 5, 6};
    Bytes dst(8, 0);
    MemStepCopy(dst.data(), src.data(), 2, 2, 4, 3);
    EXPECT_EQ(dst, (Bytes{1, 2, 0, 0, 4, 5, 0, 0}));
    Bytes one(6, 0);
    MemStepCopy(one.data(), src.data(), 3, 2, 3, 3);
    EXPECT_EQ(one, src);
}

TEST(BitStepCopy, UnalignedLinesKeepTheOtherBits)
{
    const TestImage src = TestImage::Binary({"#.##..#.#", ".#..##.#."});
    TestImage dst = TestImage::Binary({"################", "................"});
    BitStepCopy(dst.line(0), 3, src.line(0), 1, 7, 2, dst->lSync, src->lSync);
    EXPECT_EQ(dst.Rows(), (std::vector<std::string>{"###.##..#.######", "...#..##.#......"}));
}

TEST(GetBitNum, RowsAndColumns)
{
    const Bytes line = {0xFF, 0x0F, 0xF0, 0x81};
    EXPECT_EQ(GetBitNumByte(line.data(), 4), 18u);
    struct Case {
        long x, n;
        unsigned long count;
    };
    for (const Case& c :
         {Case{4, 16, 12}, Case{0, 32, 18}, Case{9, 3, 0}, Case{13, 5, 5}, Case{31, 1, 1}, Case{3, 0, 0}})
        EXPECT_EQ(GetBitNumBit(line.data(), c.x, c.n), c.count) << c.x << "+" << c.n;

    // Two whole words and three bytes more from an odd address: 1 + 2 + ...
    // + 8, then 64, then 1 + 2 + 3.
    const Bytes longLine = {0xFF, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0xC0, 0xE0};
    EXPECT_EQ(GetBitNumByte(longLine.data() + 1, 19), 106u);
    EXPECT_EQ(GetBitNumBit(longLine.data(), 12, 140), 103u); // 1 + (2 + ... + 8) + 64 + 1 + 2

    const TestImage img = TestImage::Binary({"..#.", "#.#.", "..#.", "#..."}, 2);
    EXPECT_EQ(GetBitNumBit(img.line(0), 2, 4, img->lSync), 3u);
    EXPECT_EQ(GetBitNumBit(img.line(1), 0, 3, img->lSync), 2u);
}

// The processor's population count against the plain count, from every
// bit offset and over lengths short of, at and past the words and rounds it
// takes, on random lines of exactly the bytes read.
TEST(GetBitNum, EveryFormCountsAsThePlainOne)
{
    std::mt19937 rng(4099);
    const long lengths[] = {0, 1, 7, 8, 9, 63, 64, 65, 255, 256, 257, 1000, 2480};
    for (long n : lengths)
        for (long x = 0; x < 70; x += 3) {
            Bytes line(static_cast<std::size_t>((x + n + 7) / 8));
            for (unsigned char& b : line)
                b = static_cast<unsigned char>(rng() & rng()); // sparse and dense bytes
            unsigned long plain = 0;
            {
                qortest::FormsOf forms(qortest::Form::kPlain);
                plain = GetBitNumBit(line.data(), x, n);
            }
            for (qortest::Form form : {qortest::Form::kSse2, qortest::Form::kAvx2, qortest::Form::kFastest}) {
                qortest::FormsOf forms(form);
                EXPECT_EQ(GetBitNumBit(line.data(), x, n), plain) << qortest::FormName(form) << " " << x << "+" << n;
            }
        }
}

TEST(GetBitNumFrame, FrameRunsAreBorder)
{
    struct Case {
        const char* row;
        long invert;
        unsigned long count;
        long border;
    };
    const std::vector<Case> cases = {
        {"..##..#..", 0, 3, 4}, // white runs at both ends are frame
        {"##.#..###", 1, 1, 5}, // black runs at both ends are frame
        {".........", 0, 0, 9}, // no black at all
        {"#########", 1, 0, 9}, // no white at all
        {"#########", 0, 9, 0}, {".........", 1, 0, 0}, {"#.......#", 1, 0, 2},
    };
    for (const Case& c : cases) {
        const TestImage img = TestImage::Binary({std::string("#") + c.row + "."});
        long border = -1;
        EXPECT_EQ(GetBitNumFrame(img.line(0), 1, 9, c.invert, 0, border), c.count) << c.row;
        EXPECT_EQ(border, c.border) << c.row << " invert " << c.invert;
    }
}

} // namespace

} // namespace bit_ops_test
