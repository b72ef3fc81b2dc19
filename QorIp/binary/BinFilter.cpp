// The binary pattern filters' line processors.
#include "QorIp/binary/BinFilter.h"
#include "QorIp/core/Avx512.h"

#include <cstring>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

// One pattern group: its mode bit and its windows.
struct BinPatternGroup {
    unsigned long bit;
    // A window index has nine bits, row by row from the top left pixel in bit 8 to the bottom
    // right in bit 0, with black as 1. So ###/#.#/... is 111 101 000, or 488.
    unsigned short windows[4];
    // Unused slots hold 0, which is the index of the all-white window; count keeps SetMode from
    // writing that entry for them.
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
// Serves both as the index of the all-black window and as the mask that turns a window into its
// negative.
constexpr unsigned kAllWindowBits = kBinWindowCount - 1;
constexpr unsigned kWindowLines = 3;

// The window index of a black centre with these eight neighbours.
unsigned WindowOf(unsigned neighbours)
{
    // The eight neighbours are the window's bits with the centre taken out, so the upper four move
    // up by one place. Left and right alone, 0x18, become 32 + 16 + 8 = 56, the row ### between
    // two white ones.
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
    // The mask applies wherever the last byte is read, here or as the following byte, so stray
    // bits past the width never count as black.
    unsigned here = b == last ? (line[b] & lastMask) : line[b];
    unsigned before = b == 0 ? leftEdge : (line[b - 1] & 1u);
    unsigned after = b == last ? 0u : (b + 1 == last ? (line[b + 1] & lastMask) : line[b + 1]) >> 7;
    // Bits 8 to 1 are the byte's own pixels. Shifting right by s then puts the neighbourhood of
    // the pixel in bit s into the lowest three bits.
    return (before << 9) | (here << 1) | after;
}

// ---- The word forms ---------------------------------------------------------

// Words are read as eight bytes and turned round.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian words");
constexpr long kFilterWordBits = 64;
constexpr long kFilterWordBytes = 8;
// Words filtered at once: one 512-bit vector, two 256-bit or four 128-bit.
constexpr long kChunkWords = 8;
using Chunk = uint64_t __attribute__((vector_size(kChunkWords * sizeof(uint64_t))));
// The two constant results take the places of nodes 0 and 1, so real nodes start at 2 and a child
// index may name either kind.
constexpr unsigned kNever = 0;
constexpr unsigned kAlways = 1;
constexpr unsigned kFirstNode = 2;
constexpr unsigned kTopPixel = 8;

// The decision diagram of table, built from the bottom, equal subdiagrams
// shared.
class DecisionBuilder {
public:
    DecisionBuilder(const unsigned char* table, BinDecisionNode* nodes) : m_table(table), m_nodes(nodes) {}

    // The node deciding the windows offset to offset + 2^(pixel + 1) - 1.
    unsigned Make(int pixel, unsigned offset)
    {
        // With all nine pixels decided, offset is a complete window index. Any non-zero table
        // entry means that the centre pixel flips.
        if (pixel < 0)
            return m_table[offset] != 0 ? kAlways : kNever;
        // The low half has this pixel white, the high half has it black, which adds 2^pixel to the
        // index.
        const unsigned lo = Make(pixel - 1, offset);
        const unsigned hi = Make(pixel - 1, offset + (1u << pixel));
        // When both halves agree the pixel does not matter, and no node is spent on it.
        if (lo == hi)
            return lo;
        // Comparing child indices is enough, because equal subdiagrams below have already been
        // given the same index.
        for (unsigned i = kFirstNode; i < m_count; ++i)
            if (m_nodes[i].pixel == pixel && m_nodes[i].lo == lo && m_nodes[i].hi == hi)
                return i;
        // The limit guards the node array, and child indices are also stored in single bytes.
        IpAssert(m_count < kBinMaxDecisionNodes, "decision nodes");
        m_nodes[m_count] = BinDecisionNode{static_cast<unsigned char>(pixel), static_cast<unsigned char>(lo),
                                           static_cast<unsigned char>(hi)};
        // A node is numbered after both its children, so evaluating in index order finds their
        // values ready.
        return m_count++;
    }
    unsigned Count() const { return m_count; }

private:
    const unsigned char* m_table;
    BinDecisionNode* m_nodes;
    unsigned m_count = kFirstNode;
};

// The n pixels of a packed line as words, first pixel in the top bit,
// pixels past n cleared; returns the OR of the words (0: a white line).
uint64_t ToWords(const unsigned char* line, long n, uint64_t* words)
{
    const long whole = n / kFilterWordBits;
    uint64_t any = 0;
    for (long k = 0; k < whole; ++k) {
        uint64_t w;
        std::memcpy(&w, line + k * kFilterWordBytes, sizeof w);
        // The first byte holds the leftmost pixels but loads as the lowest on a little-endian
        // machine; the swap brings it to the top, so that word shifts move pixels left and right.
        words[k] = __builtin_bswap64(w);
        any |= w;
    }
    const long rest = n - whole * kFilterWordBits;
    if (rest == 0)
        return any;
    const unsigned char* tail = line + whole * kFilterWordBytes;
    uint64_t w = 0;
    // Only the bytes that hold pixels are read, so the copy never runs past the end of the packed
    // line.
    for (long i = 0; i < (rest + 7) / 8; ++i)
        w |= static_cast<uint64_t>(tail[i]) << (kFilterWordBits - 8 * (i + 1));
    // With rest = 5 the inner shift clears the top five bits, and the inversion keeps just those
    // five. Here rest lies in 1 to 63, so the shift is defined.
    words[whole] = w & ~(~uint64_t{0} >> rest);
    return any | words[whole];
}

// The lines and the decision diagram of one filtered line.
struct WordLine {
    const uint64_t* rows[3]; // above, own, below; words -1 and up to the chunks' end readable
    uint64_t* flips;
    long chunks;
    const BinDecisionNode* nodes;
    // Includes the two constant places, so it is one past the last node index.
    unsigned count;
    // May be a constant itself: a table that flips nothing has root 0, and the flips come out as
    // zero.
    unsigned root;
};

// The flips of every word of the line: per chunk the nine pixels of each
// window (left, own and right pixel of the three lines) as nine words, then
// the nodes in order.
__attribute__((always_inline)) inline void FlipChunks(const WordLine& line)
{
    // One value per node, each a vector with one bit per window, so every chunk decides 512 pixels
    // together. The two constants are set once and stay valid for all chunks.
    Chunk value[kBinMaxDecisionNodes];
    value[kNever] = Chunk{};
    value[kAlways] = ~value[kNever];
    for (long c = 0; c < line.chunks; ++c) {
        const long k = c * kChunkWords;
        Chunk pixel[kTopPixel + 1];
        for (int r = 0; r < 3; ++r) {
            Chunk before;
            Chunk own;
            Chunk after;
            // Loading from one word earlier and one word later gives each word its neighbours,
            // which supply the pixels across the word borders.
            std::memcpy(&before, line.rows[r] + k - 1, sizeof before);
            std::memcpy(&own, line.rows[r] + k, sizeof own);
            std::memcpy(&after, line.rows[r] + k + 1, sizeof after);
            // The rows begin at window bits 8, 5 and 2, matching the index order of the table.
            const int top = static_cast<int>(kTopPixel) - 3 * r;
            // The left neighbour of a word's first pixel is the last pixel of the word before, so
            // that bit is carried into the top.
            pixel[top] = (own >> 1) | (before << (kFilterWordBits - 1));
            pixel[top - 1] = own;
            pixel[top - 2] = (own << 1) | (after >> (kFilterWordBits - 1));
        }
        for (unsigned i = kFirstNode; i < line.count; ++i) {
            const BinDecisionNode n = line.nodes[i];
            const Chunk p = pixel[n.pixel];
            // Selects bit by bit: where the tested pixel is black the hi child's result is taken,
            // elsewhere the lo child's.
            value[i] = (p & value[n.hi]) | (~p & value[n.lo]);
        }
        std::memcpy(line.flips + k, &value[line.root], sizeof(Chunk));
    }
}

// The wrappers share one body, which is inlined into each so that it is compiled for that
// function's instruction set.
void FlipChunksSse2(const WordLine& line) { FlipChunks(line); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void FlipChunksAvx2(const WordLine& line) { FlipChunks(line); }
QOR_TARGET_AVX512 void FlipChunksAvx512(const WordLine& line) { FlipChunks(line); }
#else
// Elsewhere the wider names still exist, so FilterWords needs no platform test.
void FlipChunksAvx2(const WordLine& line) { FlipChunks(line); }
void FlipChunksAvx512(const WordLine& line) { FlipChunks(line); }
#endif

} // namespace

// ---- CBinFilter -------------------------------------------------------------

CBinFilter::CBinFilter(unsigned long mode)
{
    // SetMode writes only the windows listed in the groups, so all others must be cleared
    // beforehand.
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
    // Entries of groups that are off are set to 0, so a new mode replaces the old one. The listed
    // windows are all different; a repeated one would take the setting of its later group.
    for (const BinPatternGroup& g : kGroups)
        for (int i = 0; i < g.count; ++i)
            m_table[g.windows[i]] = (mode & g.bit) != 0 ? 1 : 0;
    m_mode = mode;
    // The byte loop reads the table and the word form reads the nodes, so every change of the
    // table must be followed by a compile or the two would filter differently.
    Compile();
}

void CBinFilter::Compile()
{
    DecisionBuilder builder(m_table, m_nodes);
    m_root = builder.Make(static_cast<int>(kTopPixel), 0);
    m_nodeCount = builder.Count();
}

bool CBinFilter::Prepare(long width)
{
    // While buffers exist only their own width is accepted; Finish must release them before
    // another width can be used.
    if (m_prepared)
        return width == m_width;
    const long lineBytes = (width + 7) / 8;
    // The byte lines, then (word aligned) the word lines and the flips.
    const long chunks = (width + kChunkWords * kFilterWordBits - 1) / (kChunkWords * kFilterWordBits);
    // The two extra words are the one before each line, which holds the left edge, and the one
    // after it, which the shifted loads reach. A width of 1000 needs 2 chunks and a stride of 18
    // words.
    const long wordStride = chunks * kChunkWords + 2;
    // Rounding up to eight bytes aligns the words that follow: three lines of 125 bytes take 376
    // instead of 375.
    const long byteArea = (kWindowLines * lineBytes + kFilterWordBytes - 1) / kFilterWordBytes * kFilterWordBytes;
    const long wordArea = (kWindowLines + 1) * wordStride * kFilterWordBytes;
    IpBytes lines(IpAllocBytes(static_cast<std::size_t>(byteArea + wordArea)));
    // Members change only after the allocation has succeeded, so a failure leaves the filter as it
    // was.
    if (!lines)
        IpRaise(IP_ERROR_NOMEMORY);
    m_lines = std::move(lines);
    m_prev = m_lines.get();
    m_cur = m_prev + lineBytes;
    m_work = m_cur + lineBytes;
    m_words = reinterpret_cast<uint64_t*>(m_lines.get() + byteArea);
    m_wordStride = wordStride;
    m_chunks = chunks;
    m_width = width;
    m_lineBytes = lineBytes;
    const long rest = width % 8;
    // The mask covers the pixels in use of the last byte, from the top: 11 pixels leave 3, giving
    // 0xE0, and the last pixel's bit is 0x20.
    m_lastMask = static_cast<unsigned char>(rest == 0 ? 0xFFu : (0xFFu << (8 - rest)) & 0xFFu);
    m_lastPixel = static_cast<unsigned char>(0x80u >> ((width - 1) % 8));
    m_prepared = true;
    return true;
}

// Counts what Start, Rect and Finish would write for n more lines, working on copies of the state.
// From a fresh start, 5 lines give 4, or 5 with finish, because the second line is held back and
// each later one releases the line before it.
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
    // Put counts the height up again, so afterwards it holds the number of lines actually written,
    // which can differ from the source's height.
    dst->lHeight = 0;
    m_src = nullptr;
    m_srcLeft = 0;
    // A call without source lines still sets the output position, which Finish needs for the line
    // it holds back.
    if (src == nullptr || src->lHeight <= 0)
        return 1;
    IpAssert(m_prepared, "m_prepared");
    m_src = src->lpImage;
    m_srcStride = src->lSync;
    m_srcLeft = src->lHeight;
    // The very first line has none above it, so it passes through unfiltered and serves as the
    // upper row.
    if (!m_primed) {
        TakeNext(m_prev);
        Put(m_prev);
        m_primed = true;
    }
    // The second line can only be held until the line below it arrives, perhaps with the next
    // band.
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
    // Filtering must precede Advance, since m_src still points at the line below, which Advance
    // then takes as the new current line.
    FilterCurrent(0, false);
    // The filtered line becomes the upper row for the next one, so changes made here influence the
    // lines below.
    Advance(true);
}

void CBinFilter::Finish()
{
    // The last line has none below it and is written unfiltered.
    if (m_haveCur) {
        Put(m_cur);
        m_haveCur = false;
    }
    m_lines.reset();
    // These pointers lead into the buffer just released, so they are cleared with it.
    m_prev = m_cur = m_work = nullptr;
    m_words = nullptr;
    m_prepared = false;
}

bool CBinFilter::FilterWords(unsigned leftEdge, bool keepLast)
{
    if (!IsSSE2FeatureAvailable())
        return false;
    const unsigned char* bytes[kWindowLines] = {m_prev, m_cur, m_src};
    WordLine line{};
    // A black left edge counts as content, because it makes the first window of even a white line
    // non-white.
    uint64_t any = leftEdge;
    for (unsigned r = 0; r < kWindowLines; ++r) {
        uint64_t* words = m_words + r * m_wordStride + 1;
        words[-1] = leftEdge; // its last pixel is left of the line
        any |= ToWords(bytes[r], m_width, words);
        line.rows[r] = words;
    }
    if (any == 0 && m_table[0] == 0) {
        // Every window is white, and a white window flips nothing.
        std::memcpy(m_work, m_cur, static_cast<std::size_t>(m_lineBytes));
        return true;
    }
    line.flips = m_words + kWindowLines * m_wordStride;
    line.chunks = m_chunks;
    line.nodes = m_nodes;
    line.count = m_nodeCount;
    line.root = m_root;
    if (IpAvx512Available())
        FlipChunksAvx512(line);
    else if (IpAvx2Available())
        FlipChunksAvx2(line);
    else
        FlipChunksSse2(line);

    // Pixels past the width never change, nor a kept last pixel.
    const long lastWord = (m_width - 1) / kFilterWordBits;
    const long rest = m_width - lastWord * kFilterWordBits;
    uint64_t* flips = line.flips;
    // Skipped for a full last word, where shifting by 64 would be undefined.
    if (rest < kFilterWordBits)
        flips[lastWord] &= ~(~uint64_t{0} >> rest);
    // For a width of 100 the last word is word 1 with 36 pixels, and the last pixel is bit 28.
    if (keepLast)
        flips[lastWord] &= ~(uint64_t{1} << (kFilterWordBits - rest));
    const long whole = m_lineBytes / kFilterWordBytes;
    for (long k = 0; k < whole; ++k) {
        uint64_t w;
        std::memcpy(&w, m_cur + k * kFilterWordBytes, sizeof w);
        // The flips are turned back to the byte order of the packed line, so the line itself can
        // be combined as it lies in memory.
        w ^= __builtin_bswap64(flips[k]);
        std::memcpy(m_work + k * kFilterWordBytes, &w, sizeof w);
    }
    // The remaining bytes, up to seven, are cut from the flips word from the top down, which
    // avoids writing beyond the line.
    for (long b = whole * kFilterWordBytes; b < m_lineBytes; ++b) {
        const uint64_t f = flips[b / kFilterWordBytes] >> (kFilterWordBits - 8 * (b % kFilterWordBytes + 1));
        m_work[b] = static_cast<unsigned char>(m_cur[b] ^ static_cast<unsigned char>(f));
    }
    return true;
}

void CBinFilter::FilterCurrent(unsigned leftEdge, bool keepLast)
{
    // The byte loop below gives the same flips one pixel at a time and runs only where the word
    // form declines.
    if (FilterWords(leftEdge, keepLast))
        return;
    const long last = m_lineBytes - 1;
    const unsigned char* above = m_prev;
    const unsigned char* cur = m_cur;
    const unsigned char* below = m_src;
    // Uniform areas can be skipped only if neither the all-white nor the all-black window flips.
    // The inverted set of CBinFilter2 leaves both unset too, as the all-black pattern never joins.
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
                // The pixel in bit shift of the byte sits in the middle of the three bits taken,
                // so the table result goes back to that same bit.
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
    // The result is written out before the buffers change roles.
    Put(m_work);
    unsigned char* spare = m_prev;
    // The buffers rotate by pointer: either the filtered line or the untouched current line moves
    // up, and the old upper buffer becomes free for reuse.
    if (filteredAbove) {
        m_prev = m_work;
        m_work = spare;
    } else {
        m_prev = m_cur;
        m_cur = spare;
    }
    // Comes last, as it overwrites m_cur, which must no longer be needed as the upper row.
    TakeNext(m_cur);
}

void CBinFilter::Put(const unsigned char* line)
{
    // Only the packed bytes are copied; padding up to the destination's stride keeps its content.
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
    // The base constructor ran with no group on, and the table is now filled by level instead of
    // by group.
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
    // Thinning and its opposite set different windows, so leftovers of an earlier mode would mix
    // both.
    ClearTable();
    const unsigned level = static_cast<unsigned>(mode & BINFILTER_LEVEL);
    const bool thinning = (mode & BINFILTER_EXCHANGE) != 0;
    for (unsigned n = 0; n < 256; ++n) {
        const unsigned joins = LevelOf(n);
        if (joins == 0 || joins > level)
            continue;
        const unsigned window = WindowOf(n);
        // Neighbours 0x07 have level 2 and window 23. Thinning at level 2 or above flips that
        // black centre to white; otherwise the negative, window 488, flips a white centre to
        // black.
        m_table[thinning ? window : window ^ kAllWindowBits] = 1;
    }
    // The pixel left of the line counts as black when thinning and white otherwise, the colour
    // that the set does not act on.
    m_leftEdge = thinning ? 1u : 0u;
    m_mode = mode;
    Compile();
}

void CBinFilter2::Line()
{
    // The last pixel of the width is kept as it was, unlike in the base filter.
    FilterCurrent(m_leftEdge, true);
    // The unfiltered line moves up, so each window is judged on source pixels only and no change
    // feeds into the next line.
    Advance(false);
}
