// CCommand: adopting outside blocks, the copy rules between commands,
// operation-code equality and the command names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vs/Command/Command.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace command_test {

namespace {

// A command with an inline block of N bytes, the way the command classes
// hold theirs.
template <int N> class InlineCmd : public CCommand {
public:
    // The block is a member of this object, so data() must keep pointing here when another command
    // is copied in; the copy test checks that.
    InlineCmd() { set_block(m_block, N); }
    unsigned char m_block[N] = {};
};

// Takes all ten bytes whatever cdb_length() says, so tests can also see the bytes past a shorter
// descriptor.
std::vector<unsigned char> Cdb(const CCommand& c) { return {c.cdb(), c.cdb() + CCommand::kCdbSize}; }

} // namespace

TEST(Command, ConstructionStartsEmpty)
{
    CCommand c;
    EXPECT_EQ(Cdb(c), std::vector<unsigned char>(10, 0));
    EXPECT_EQ(c.cdb_length(), 10);
    EXPECT_EQ(c.data(), nullptr);
    EXPECT_EQ(c.data_length(), 0);
    EXPECT_EQ(c.capacity(), 0);
    // The base class has nothing to clone and returns null.
    EXPECT_EQ(c.clone(), nullptr);
}

TEST(Command, InputClampsTheDescriptorLengthAndAdoptsTheBlock)
{
    // Two bytes longer than the CDB area, so the case with length 12 shows that only the first ten
    // are taken.
    unsigned char cdb[12] = {0x28, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    unsigned char data[8] = {};
    struct Case {
        long cdb_length;
        int recorded;
        int copied;
        long data_length;
        int length; // transfer length and capacity
    };
    const Case cases[] = {
        {12, 10, 10, 8, 8}, {6, 6, 6, 8, 8},   {10, 10, 10, 0, 0},
        {0, 0, 0, 3, 3},    {-1, 0, 0, -5, 0}, // negative lengths count as 0
    };
    for (const Case& c : cases) {
        // A new command for each case: input leaves the bytes past the given length as they were,
        // so the zeros expected there come from construction.
        CCommand cmd;
        cmd.input(cdb, c.cdb_length, data, c.data_length);
        SCOPED_TRACE(testing::Message() << "cdb_length " << c.cdb_length);
        EXPECT_EQ(cmd.cdb_length(), c.recorded);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(cmd.cdb()[i], i < c.copied ? cdb[i] : 0) << "byte " << i;
        // The pointer is adopted even when the length is 0 or negative; only the lengths drop to
        // 0.
        EXPECT_EQ(cmd.data(), data);
        EXPECT_EQ(cmd.data_length(), c.length);
        EXPECT_EQ(cmd.capacity(), c.length);
    }
}

TEST(Command, InputAcceptsNullBlocks)
{
    CCommand cmd;
    // A null descriptor still records its length of 6 but leaves the bytes zero, while a null data
    // block makes the given 100 count as 0.
    cmd.input(nullptr, 6, nullptr, 100);
    EXPECT_EQ(cmd.cdb_length(), 6);
    EXPECT_EQ(Cdb(cmd), std::vector<unsigned char>(10, 0));
    EXPECT_EQ(cmd.data(), nullptr);
    EXPECT_EQ(cmd.data_length(), 0);
    EXPECT_EQ(cmd.capacity(), 0);
}

TEST(Command, CopyIsBoundedByThisCapacityAndTheOtherTransferLength)
{
    struct Case {
        long other_length;
        int copied;
    };
    // This block holds 8 bytes; the other's block 16.
    const Case cases[] = {{16, 8}, {8, 8}, {5, 5}, {0, 0}};
    for (const Case& c : cases) {
        unsigned char src[16];
        for (int i = 0; i < 16; ++i)
            src[i] = static_cast<unsigned char>(0xA0 + i);
        unsigned char src_cdb[10] = {0x25, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        CCommand other;
        other.input(src_cdb, 10, src, 16);
        // Called after input, which sets the capacity of 16 that bounds this length.
        other.set_data_length(c.other_length);

        InlineCmd<8> fresh;
        // The fill shows which bytes copy leaves alone. With a length of 5 the block ends up as
        // 0xA0 to 0xA4 followed by three bytes of 0x11.
        std::memset(fresh.m_block, 0x11, 8);
        fresh.copy(other);
        SCOPED_TRACE(testing::Message() << "other length " << c.other_length);
        EXPECT_EQ(fresh.data_length(), c.copied);
        EXPECT_EQ(fresh.capacity(), 8);
        // The bytes are copied and the other's pointer is not taken over, so the two commands do
        // not share a block.
        EXPECT_EQ(fresh.data(), fresh.m_block);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(fresh.m_block[i], i < c.copied ? src[i] : 0x11) << "byte " << i;
        EXPECT_EQ(Cdb(fresh), std::vector<unsigned char>(src_cdb, src_cdb + 10));
    }
}

TEST(Command, CopyTakesOnlyThisDescriptorLength)
{
    unsigned char src_cdb[10] = {0x28, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CCommand other;
    other.input(src_cdb, 10, nullptr, 0);

    unsigned char own_cdb[10] = {0x12, 0, 0, 0, 0x40, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    CCommand cmd;
    // The first call loads all ten bytes and the second shortens the length to 6, which leaves
    // 0xEE in bytes 6 to 9 as markers.
    cmd.input(own_cdb, 10, nullptr, 0);
    cmd.input(own_cdb, 6, nullptr, 0); // CDB length 6, bytes 6-9 as before
    // Assignment is bounded by the length on the left, 6, although the source has ten bytes.
    cmd = other;
    EXPECT_EQ(Cdb(cmd), (std::vector<unsigned char>{0x28, 1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(Command, CopyNeverWritesPastACallersBlock)
{
    // A caller's 3-byte block wrapped as this command; the other moves 16.
    unsigned char mine[3] = {0, 0, 0};
    CCommand cmd;
    cmd.input(nullptr, 10, mine, 3);
    InlineCmd<16> other;
    std::memset(other.m_block, 0x77, 16);
    cmd.copy(other);
    // The transfer length becomes what was really copied, the smaller of 3 and 16, and not the
    // other's length.
    EXPECT_EQ(cmd.data_length(), 3);
    EXPECT_EQ(mine[2], 0x77);

    // And a null block takes nothing.
    CCommand empty;
    empty.copy(other);
    EXPECT_EQ(empty.data_length(), 0);
}

TEST(Command, EqualityComparesTheOperationCodeOnly)
{
    unsigned char a[10] = {0xE5, 0, 0x02, 0, 0, 0, 0, 0, 0x10, 0};
    // Differs from the first descriptor in several bytes and is given a length of 6 instead of 10,
    // yet compares equal because both start with 0xE5.
    unsigned char b[10] = {0xE5, 9, 0x04, 0, 0, 1, 0, 0, 0x20, 0};
    unsigned char c[10] = {0xE4, 0, 0x02, 0, 0, 0, 0, 0, 0x10, 0};
    CCommand x, y, z;
    x.input(a, 10, nullptr, 0);
    y.input(b, 6, nullptr, 0);
    z.input(c, 10, nullptr, 0);
    EXPECT_TRUE(x == y);
    EXPECT_FALSE(x == z);
}

TEST(Command, TransferLengthIsTheTwentyFourBitFieldOfTheDescriptor)
{
    // Bytes 6 to 8 are read with the highest first: 0x01, 0x02, 0x03 give 0x010203, or 66051. The
    // 0xFF in byte 9 would show up if the field were read one byte too far on.
    unsigned char cdb[10] = {0x28, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0xFF};
    CCommand cmd;
    cmd.input(cdb, 10, nullptr, 0);
    EXPECT_EQ(cmd.transfer_length(), 0x010203UL);
}

TEST(Command, SetDataLengthStaysInsideTheBlock)
{
    InlineCmd<4> cmd;
    cmd.set_data_length(2);
    EXPECT_EQ(cmd.data_length(), 2);
    // Lengths outside the block are clamped instead of refused: 9 becomes the capacity of 4, and
    // -1 becomes 0.
    cmd.set_data_length(9);
    EXPECT_EQ(cmd.data_length(), 4);
    cmd.set_data_length(-1);
    EXPECT_EQ(cmd.data_length(), 0);
}

TEST(CdbName, NamesFromTheTableAndUkForTheRest)
{
    // Codes without a name include 0x3B, which the buffer commands send, and direct neighbours of
    // named ones such as 0x1A and 0xC4.
    const struct {
        unsigned char code;
        const char* name;
    } cases[] = {
        {0x03, "[RequestSense]"},
        {0x00, "[TestUnitReady]"},
        {0x12, "[Inquiry]"},
        {0x15, "[ModeSelect]"},
        {0x24, "[SetWindow]"},
        {0x25, "[GetWindow]"},
        {0xD6, "[DefineScanMode]"},
        {0xD5, "[GetScanMode]"},
        {0x1B, "[Scan]"},
        {0x28, "[Read]"},
        {0x2A, "[Send]"},
        {0xD8, "[StopBatch]"},
        {0x31, "[ObjectPosition]"},
        {0xE1, "[SetAdjustData]"},
        {0xE0, "[GetAdjustData]"},
        {0xC5, "[GetScannerStatus]"},
        {0xE5, "[SetScanParameter]"},
        {0xE4, "[GetScanParameter]"},
        {0x1A, "[uk]"},
        {0x3B, "[uk]"},
        {0xC4, "[uk]"},
        {0xE9, "[uk]"},
        {0xFD, "[uk]"},
        {0xFE, "[uk]"},
        {0xFF, "[uk]"},
    };
    for (const auto& c : cases) {
        // The caller supplies the buffer; the longest name here needs 19 bytes with its
        // terminator.
        char out[32];
        // The result is the buffer passed in, so a call can stand directly where a string is
        // wanted.
        EXPECT_EQ(cdb_name(out, c.code), out);
        // Without the conversion to int the code would be printed as a character.
        EXPECT_STREQ(out, c.name) << "code " << int(c.code);
    }
}

} // namespace command_test
