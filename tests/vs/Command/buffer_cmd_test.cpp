// The buffer commands: one piece, chunks of 8192 bytes, and the shading-data
// records walked inside their block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CommandBytes.h"
#include "vs/Command/BufferCmd.h"
#include "vs/Command/ShadingDataCmd.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace buffer_cmd_test {

using cmdtest::Bytes;
using cmdtest::CdbOf;
using cmdtest::DataOf;

TEST(BufferCmd, Forms)
{
    CBufferCmd empty;
    EXPECT_EQ(CdbOf(empty), (Bytes{0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(empty.data(), nullptr);

    // The length 0x10203 has three different bytes, so a swapped or dropped byte in CDB bytes 6 to
    // 8 fails the comparison below.
    auto* block = new unsigned char[0x10203]();
    CBufferCmd full(block, 0x10203);
    EXPECT_EQ(CdbOf(full), (Bytes{0x3B, 0, 0x10, 0x08, 0, 0, 0x01, 0x02, 0x03, 0}));
    EXPECT_EQ(full.data(), block);
    EXPECT_EQ(full.data_length(), 0x10203);
}

TEST(BufferCmd2, SendsInChunksUpToTheEnd)
{
    auto* block = new unsigned char[10000]();
    // 10000 bytes split into chunks of 8192 and 1808. The marker is the first byte of the second
    // chunk, so it shows that data() moves along with offset().
    block[8192] = 0x5A;
    CBufferCmd2 b(block, 10000);
    EXPECT_EQ(CdbOf(b), (Bytes{0x3B, 0, 0x10, 0x08, 0, 0, 0x00, 0x20, 0x00, 0}));
    EXPECT_EQ(b.data_length(), 8192);
    EXPECT_EQ(b.remaining(), 10000);
    // end() is true while bytes remain, the last chunk included, and turns false once remaining()
    // is 0.
    EXPECT_TRUE(b.end());

    b.next();
    EXPECT_EQ(b.offset(), 8192);
    EXPECT_EQ(b.remaining(), 1808);
    EXPECT_EQ(b.data_length(), 1808); // only what is left
    EXPECT_EQ(b.data()[0], 0x5A);
    // Bytes 4 and 5 carry the offset, 0x2000 for 8192, and bytes 6 to 8 the chunk's length, 0x0710
    // for 1808.
    EXPECT_EQ(CdbOf(b), (Bytes{0x3B, 0, 0x10, 0x08, 0x20, 0x00, 0x00, 0x07, 0x10, 0}));
    EXPECT_TRUE(b.end());

    b.next();
    EXPECT_EQ(b.remaining(), 0);
    EXPECT_EQ(b.data_length(), 0);
    EXPECT_FALSE(b.end());

    auto* small = new unsigned char[100]();
    CBufferCmd2 s(small, 100);
    EXPECT_EQ(s.data_length(), 100);
    EXPECT_EQ(CdbOf(s), (Bytes{0x3B, 0, 0x10, 0x08, 0, 0, 0, 0, 100, 0}));
}

namespace {

// Appends one shading record in host byte order; with_data false writes the
// sizes without the bytes they announce.
void AddRecord(std::vector<unsigned char>& out, std::uint16_t dpi, std::uint16_t mode, std::vector<std::uint32_t> sizes,
               unsigned char fill, bool with_data = true)
{
    auto put = [&out](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n);
    };
    put(&dpi, 2);
    put(&mode, 2);
    // Two 2-byte fields and these 36 filler bytes make a 40-byte header, so the first size sits at
    // offset 40.
    for (int i = 0; i < 36; ++i)
        out.push_back(static_cast<unsigned char>(0xA0 + i));
    // The parts come in the order front black, front white, back black, back white, each a 4-byte
    // size and then its bytes. Part k is filled with fill + k, which tells the parts apart when
    // they are read back.
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        put(&sizes[k], 4);
        if (with_data)
            out.insert(out.end(), sizes[k], static_cast<unsigned char>(fill + k));
    }
}

// Records start 8 bytes into the block, so they may take at most 65536 - 8 = 65528 bytes.
void Load(CShadingDataCmd& s, const std::vector<unsigned char>& records)
{
    std::memcpy(s.data() + 8, records.data(), records.size());
}

} // namespace

TEST(ShadingDataCmd, WalksAndSearchesRecords)
{
    CShadingDataCmd s;
    EXPECT_EQ(CdbOf(s), (Bytes{0x3B, 0, 0, 0x08, 0, 0, 0x01, 0x00, 0x00, 0}));
    EXPECT_EQ(s.data_length(), 65536);

    std::vector<unsigned char> records;
    AddRecord(records, 300, 1, {4, 6, 2, 3}, 0x10);
    AddRecord(records, 600, 2, {5, 7, 1, 1}, 0x20);
    Load(s, records);

    s.first();
    unsigned char* r1 = s.next();
    unsigned char* r2 = s.next();
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.next(), nullptr);
    EXPECT_EQ(r1, s.data() + 8);
    // A record's length follows from its sizes: 40 for the header, 16 for four size fields and 15
    // for the data put the second one 71 bytes on.
    EXPECT_EQ(r2, r1 + 40 + 4 * 4 + 4 + 6 + 2 + 3);
    EXPECT_EQ(front_black_size(r2), 5);
    EXPECT_EQ(front_white_size(r2), 7);
    EXPECT_EQ(back_black_size(r2), 1);
    EXPECT_EQ(back_white_size(r2), 1);
    EXPECT_EQ(front_black(r2), r2 + 44);
    EXPECT_EQ(*back_white(r2), 0x23);

    // The last member chooses white over black; with the third at 0 the key selects a front part.
    CShadingDataCmd::KEYINFO key{600, 2, 0, 1};
    EXPECT_EQ(s.search(key), r2);
    EXPECT_EQ(s.adjust_data(key), r2 + 8);
    char out[16];
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(s.read(key, out, 16), 7); // front white, its size
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0}));
    key.white = 0;
    EXPECT_EQ(s.read(key, out, 2), 2); // front black, cut to len
    EXPECT_EQ(out[0], 0x20);

    CShadingDataCmd::KEYINFO missing{1200, 1, 0, 0};
    std::memset(out, 0x77, sizeof out);
    EXPECT_EQ(s.search(missing), nullptr);
    EXPECT_EQ(s.adjust_data(missing), nullptr);
    EXPECT_EQ(s.read(missing, out, 16), 0);
    EXPECT_EQ(out[0], 0x77);
}

TEST(ShadingDataCmd, SizesPointingPastTheBlockEndTheWalk)
{
    CShadingDataCmd s;
    std::vector<unsigned char> records;
    AddRecord(records, 300, 1, {4, 4, 4, 4}, 0x10);
    // The size is close to the largest signed 32-bit value, so adding 16 or more to it in a signed
    // int would overflow. The walk has to reject it without relying on such a sum.
    AddRecord(records, 400, 1, {0x7FFFFFF0, 0, 0, 0}, 0x20, false); // claims far more than the block
    Load(s, records);
    s.first();
    EXPECT_NE(s.next(), nullptr);
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.next(), nullptr);
    CShadingDataCmd::KEYINFO key{400, 1, 0, 0};
    char out[8];
    // The 400 dpi header is in the block, yet read finds nothing because the walk stops before
    // that record.
    EXPECT_EQ(s.read(key, out, 8), 0);

    // A record whose parts run just one byte past the end.
    CShadingDataCmd t;
    const std::uint32_t room = 65536 - 8 - 40 - 16; // exactly fills the block
    std::vector<unsigned char> exact;
    AddRecord(exact, 300, 1, {room, 0, 0, 0}, 0x30);
    Load(t, exact);
    t.first();
    EXPECT_NE(t.next(), nullptr);

    CShadingDataCmd u;
    std::vector<unsigned char> over;
    // The front black data now leaves 3 bytes of the block unused. Back white's claim of 4 ends
    // one byte outside, and next() refuses the whole record although its other parts fit.
    AddRecord(over, 300, 1, {room - 3, 0, 0, 0}, 0x30);
    std::uint32_t four = 4;
    std::memcpy(over.data() + 40 + 4 + (room - 3) + 4 + 4, &four, 4); // back white claims 4, 3 left
    Load(u, over);
    u.first();
    EXPECT_EQ(u.next(), nullptr);
}

} // namespace buffer_cmd_test
