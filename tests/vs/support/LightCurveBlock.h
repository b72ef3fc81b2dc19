// A light-curve block as the scanner keeps it, built field by field
// (little-endian): the stamp, the number of curves, then each curve's
// header and its values.  Shared by the light-curve tests and the tests of
// the pipeline's shading-data entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "llipm/calibration/LightCurve.h"

namespace lightkit {

using Block = std::vector<unsigned char>;
constexpr unsigned long kBlock = Qor::LLiPm::Tamor::CLightCurveAdjustData::BLOCK_SIZE;

inline void Put(Block& b, size_t at, uint32_t v, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        b.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
}

// One curve as the scanner stores it: channel k's value i at
// k x stride + i x bits / 8 of its data.
struct Curve {
    uint16_t side = 0;
    uint16_t channels = 3;
    uint16_t bits = 16;
    uint32_t divisor = 100;
    uint32_t points = 4;
    uint16_t resolution = 300;
    uint16_t layout = 1;
    uint32_t flags = 1;
    uint16_t head = 34; // header length
    unsigned char noPlain = 0, emphasis = 0;
    // value(k, i) unless given: 10 x (k + 1) + i.
    std::vector<uint32_t> values;
    uint32_t stride() const { return points * bits / 8; }
    uint32_t dataSize() const { return channels * stride(); }
    uint32_t value(uint32_t k, uint32_t i) const { return values.empty() ? 10 * (k + 1) + i : values[k * points + i]; }
};

// The block and where each curve's header was written.
struct Made {
    Block block;
    std::vector<size_t> heads;
};

inline Made MakeBlock(const std::vector<Curve>& curves, uint32_t stamp = 0x01020304)
{
    Made m{Block(kBlock, 0), {}};
    Put(m.block, 0, stamp, 4);
    Put(m.block, 8, static_cast<uint32_t>(curves.size()), 4);
    size_t at = 12;
    for (const Curve& c : curves) {
        m.heads.push_back(at);
        Put(m.block, at + 0, c.head, 2);
        Put(m.block, at + 2, c.side, 2);
        Put(m.block, at + 4, c.channels, 2);
        Put(m.block, at + 6, c.bits, 2);
        Put(m.block, at + 8, c.divisor, 4);
        Put(m.block, at + 12, c.points, 4);
        Put(m.block, at + 16, c.stride(), 4);
        Put(m.block, at + 20, c.dataSize(), 4);
        Put(m.block, at + 24, c.resolution, 2);
        Put(m.block, at + 26, c.layout, 2);
        Put(m.block, at + 28, c.flags, 4);
        if (c.head > 32) {
            m.block[at + 32] = c.noPlain;
            m.block[at + 33] = c.emphasis;
        }
        const size_t data = at + c.head;
        for (uint32_t k = 0; k < c.channels; ++k)
            for (uint32_t i = 0; i < c.points; ++i)
                Put(m.block, data + k * c.stride() + i * c.bits / 8, c.value(k, i), c.bits / 8);
        at = data + c.dataSize();
    }
    return m;
}

} // namespace lightkit
