// The binary pattern filters' line processors.
#include "QorIp/binary/BinFilter.h"

#include <cstring>

#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

// One pattern group: its mode bit and its windows.
struct BinPatternGroup {
    unsigned long bit;
    unsigned short windows[4];
    int count;
};

// Windows written as three rows from the top, # black, . white.
constexpr BinPatternGroup kGroups[] = {
    // ###/#.#/...  .##/..#/.##  .../#.#/###  ##./#../##.
    {BINFILTER_FILL_NOTCH, {488, 203, 47, 422}, 4},
    // .../.#./###  #../##./#..  ###/.#./...  ..#/.##/..#
    {BINFILTER_REMOVE_SPUR, {23, 308, 464, 89}, 4},
    // ###/#.#/###
    {BINFILTER_FILL_HOLE, {495}, 1},
    // .../.#./...
    {BINFILTER_REMOVE_DOT, {16}, 1},
    // ##./###/.##  .##/###/##.  ###/.#./###  #.#/###/#.#
    {BINFILTER_SPLIT, {443, 254, 471, 381}, 4},
    // ..#/.../#..  #../.../..#  .../#.#/...  .#./.../.#.
    {BINFILTER_CLOSE_GAP, {68, 257, 40, 130}, 4},
};

// The level at which a window with a black centre joins the levelled
// filter's set, by its eight neighbours: row the high nibble, column the low
// nibble, 0 never (the all-black window).
constexpr unsigned char kLevelGrid[16][16] = {
    {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 1, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3, 1, 3, 3, 3},
    {1, 1, 1, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 2, 1, 2, 2, 2, 1, 3, 3, 3, 3, 3, 3, 5},
    {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3, 1, 3, 3, 3}, {1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 3, 1, 3, 3, 6},
    {1, 1, 1, 2, 1, 2, 2, 2, 1, 3, 3, 3, 3, 3, 3, 5}, {1, 1, 1, 3, 1, 3, 3, 5, 1, 3, 3, 6, 3, 5, 6, 6},
    {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 1, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3, 1, 3, 3, 5},
    {1, 1, 1, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 2, 1, 2, 2, 2, 1, 3, 3, 5, 3, 4, 5, 5},
    {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3, 1, 3, 3, 5}, {1, 1, 1, 1, 1, 1, 1, 5, 1, 1, 1, 6, 1, 5, 6, 6},
    {1, 1, 1, 2, 1, 2, 2, 2, 1, 3, 3, 5, 3, 4, 5, 5}, {1, 1, 1, 5, 1, 4, 5, 5, 1, 5, 6, 6, 5, 5, 6, 0},
};

constexpr unsigned long kMinLevel = 1;
constexpr unsigned long kMaxLevel = 6;
constexpr unsigned kCentre = 1u << 4;
constexpr unsigned kAllWindowBits = kBinWindowCount - 1;
constexpr unsigned kWindowLines = 3;

// The window index of a black centre with these eight neighbours.
unsigned WindowOf(unsigned neighbours)
{
    unsigned above = (neighbours >> 5) & 7u;
    unsigned left = (neighbours >> 4) & 1u;
    unsigned right = (neighbours >> 3) & 1u;
    unsigned below = neighbours & 7u;
    return (above << 6) | (left << 5) | kCentre | (right << 3) | below;
}

// Ten bits of a line around byte b: the pixel left of it, its eight, the
// pixel right of it (left pixel highest).  Pixels past the width (lastMask of
// the last byte) are white, those left of the line leftEdge.
inline unsigned RowBits(const unsigned char* line, long b, long last, unsigned leftEdge, unsigned char lastMask)
{
    unsigned here = b == last ? (line[b] & lastMask) : line[b];
    unsigned before = b == 0 ? leftEdge : (line[b - 1] & 1u);
    unsigned after = b == last ? 0u : (b + 1 == last ? (line[b + 1] & lastMask) : line[b + 1]) >> 7;
    return (before << 9) | (here << 1) | after;
}

} // namespace

// ---- CBinFilter -------------------------------------------------------------

CBinFilter::CBinFilter(unsigned long mode)
{
    ClearTable();
    CBinFilter::SetMode(mode);
}

CBinFilter::~CBinFilter() = default;

int CBinFilter::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, void* params)
{
    return Start(dst, src, static_cast<tagBINFILTERINFO*>(params));
}

void CBinFilter::ClearTable() { std::memset(m_table, 0, sizeof m_table); }

void CBinFilter::SetMode(unsigned long mode)
{
    for (const BinPatternGroup& g : kGroups)
        for (int i = 0; i < g.count; ++i)
            m_table[g.windows[i]] = (mode & g.bit) != 0 ? 1 : 0;
    m_mode = mode;
}

bool CBinFilter::Prepare(long width)
{
    if (m_prepared)
        return width == m_width;
    const long lineBytes = (width + 7) / 8;
    IpBytes lines(IpAllocBytes(static_cast<std::size_t>(kWindowLines * lineBytes)));
    if (!lines)
        IpRaise(IP_ERROR_NOMEMORY);
    m_lines = std::move(lines);
    m_prev = m_lines.get();
    m_cur = m_prev + lineBytes;
    m_work = m_cur + lineBytes;
    m_width = width;
    m_lineBytes = lineBytes;
    const long rest = width % 8;
    m_lastMask = static_cast<unsigned char>(rest == 0 ? 0xFFu : (0xFFu << (8 - rest)) & 0xFFu);
    m_lastPixel = static_cast<unsigned char>(0x80u >> ((width - 1) % 8));
    m_prepared = true;
    return true;
}

long CBinFilter::LinesFor(long n, bool finish) const
{
    long written = 0;
    bool primed = m_primed;
    bool haveCur = m_haveCur;
    if (n > 0 && !primed) {
        primed = true;
        ++written;
        --n;
    }
    if (n > 0 && !haveCur) {
        haveCur = true;
        --n;
    }
    written += n;
    if (finish && haveCur)
        ++written;
    return written;
}

int CBinFilter::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* /*info*/)
{
    m_dst = dst;
    m_out = dst->lpImage;
    m_dstStride = dst->lSync;
    dst->lHeight = 0;
    m_src = nullptr;
    m_srcLeft = 0;
    if (src == nullptr || src->lHeight <= 0)
        return 1;
    IpAssert(m_prepared, "m_prepared");
    m_src = src->lpImage;
    m_srcStride = src->lSync;
    m_srcLeft = src->lHeight;
    if (!m_primed) {
        TakeNext(m_prev);
        Put(m_prev);
        m_primed = true;
    }
    if (m_srcLeft > 0 && !m_haveCur) {
        TakeNext(m_cur);
        m_haveCur = true;
    }
    return 1;
}

void CBinFilter::Rect()
{
    while (m_srcLeft > 0)
        Line();
}

void CBinFilter::Line()
{
    FilterCurrent(0, false);
    Advance(true);
}

void CBinFilter::Finish()
{
    if (m_haveCur) {
        Put(m_cur);
        m_haveCur = false;
    }
    m_lines.reset();
    m_prev = m_cur = m_work = nullptr;
    m_prepared = false;
}

void CBinFilter::FilterCurrent(unsigned leftEdge, bool keepLast)
{
    const long last = m_lineBytes - 1;
    const unsigned char* above = m_prev;
    const unsigned char* cur = m_cur;
    const unsigned char* below = m_src;
    const bool skipUniform = m_table[0] == 0 && m_table[kAllWindowBits] == 0;
    constexpr unsigned kUniformWhite = 0;
    constexpr unsigned kUniformBlack = 0x3FF;
    for (long b = 0; b <= last; ++b) {
        const unsigned a = RowBits(above, b, last, leftEdge, m_lastMask);
        const unsigned c = RowBits(cur, b, last, leftEdge, m_lastMask);
        const unsigned d = RowBits(below, b, last, leftEdge, m_lastMask);
        unsigned flips = 0;
        const bool uniform = (a == kUniformWhite && c == kUniformWhite && d == kUniformWhite) ||
                             (a == kUniformBlack && c == kUniformBlack && d == kUniformBlack);
        if (!(skipUniform && uniform)) {
            for (unsigned shift = 0; shift < 8; ++shift) {
                const unsigned window = (((a >> shift) & 7u) << 6) | (((c >> shift) & 7u) << 3) | ((d >> shift) & 7u);
                flips |= static_cast<unsigned>(m_table[window]) << shift;
            }
        }
        if (b == last) {
            flips &= m_lastMask;
            if (keepLast)
                flips &= ~static_cast<unsigned>(m_lastPixel);
        }
        m_work[b] = static_cast<unsigned char>(cur[b] ^ flips);
    }
}

void CBinFilter::Advance(bool filteredAbove)
{
    Put(m_work);
    unsigned char* spare = m_prev;
    if (filteredAbove) {
        m_prev = m_work;
        m_work = spare;
    } else {
        m_prev = m_cur;
        m_cur = spare;
    }
    TakeNext(m_cur);
}

void CBinFilter::Put(const unsigned char* line)
{
    std::memcpy(m_out, line, static_cast<std::size_t>(m_lineBytes));
    m_out += m_dstStride;
    ++m_dst->lHeight;
}

void CBinFilter::TakeNext(unsigned char* into)
{
    std::memcpy(into, m_src, static_cast<std::size_t>(m_lineBytes));
    m_src += m_srcStride;
    --m_srcLeft;
}

// ---- CBinFilter2 ------------------------------------------------------------

CBinFilter2::CBinFilter2(unsigned long mode) : CBinFilter(0)
{
    ClearTable();
    CBinFilter2::SetMode(mode);
}

unsigned CBinFilter2::LevelOf(unsigned neighbours) { return kLevelGrid[(neighbours >> 4) & 0xFu][neighbours & 0xFu]; }

bool CBinFilter2::ValidLevel(unsigned long mode)
{
    const unsigned long level = mode & BINFILTER_LEVEL;
    return level >= kMinLevel && level <= kMaxLevel;
}

void CBinFilter2::SetMode(unsigned long mode)
{
    IpAssert(ValidLevel(mode), "level in 1 to 6");
    ClearTable();
    const unsigned level = static_cast<unsigned>(mode & BINFILTER_LEVEL);
    const bool thinning = (mode & BINFILTER_EXCHANGE) != 0;
    for (unsigned n = 0; n < 256; ++n) {
        const unsigned joins = LevelOf(n);
        if (joins == 0 || joins > level)
            continue;
        const unsigned window = WindowOf(n);
        m_table[thinning ? window : window ^ kAllWindowBits] = 1;
    }
    m_leftEdge = thinning ? 1u : 0u;
    m_mode = mode;
}

void CBinFilter2::Line()
{
    FilterCurrent(m_leftEdge, true);
    Advance(false);
}
