/*
 * Answers command lengths from a table built at compile time.
 */
#include "CdbSize.h"

#include <array>

namespace {
constexpr std::array<unsigned char, 256> make_table()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = (i >= 0xE0) ? 10 : 6;
    // These codes lie below 0xE0, so the loop above gave them 6.
    for (int op : {0x24, 0x25, 0x28, 0x2A, 0x31, 0x3B})
        t[op] = 10;
    return t;
}
constexpr std::array<unsigned char, 256> kTable = make_table();
} // namespace

int cdb_size(unsigned char op) { return kTable[op]; }
