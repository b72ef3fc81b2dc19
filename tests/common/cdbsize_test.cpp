#include <gtest/gtest.h>

#include "CdbSize.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace cdbsize_test {

TEST(CdbSize, TableEdges)
{
    struct Case {
        unsigned char op;
        int size;
    };
    const Case cases[] = {
        {0x00, 6},  {0x03, 6}, {0x1B, 6},  {0x23, 6},  {0x24, 10}, {0x25, 10}, {0x26, 6},
        {0x28, 10}, {0x29, 6}, {0x2A, 10}, {0x31, 10}, {0x3A, 6},  {0x3B, 10}, {0x3C, 6},
        {0xC5, 6},  {0xD5, 6}, {0xDF, 6},  {0xE0, 10}, {0xE9, 10}, {0xFF, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, cdb_size(c.op)) << std::hex << int(c.op);

    int tens = 0;
    for (int op = 0; op < 256; ++op)
        tens += cdb_size(static_cast<unsigned char>(op)) == 10;
    EXPECT_EQ(6 + 32, tens);
}

} // namespace cdbsize_test
