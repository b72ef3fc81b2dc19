// CBinFilter and CBinFilter2: the line processors of the binary pattern
// filters.  A window of 3 x 3 pixels is a 9-bit index (bits 8, 7, 6 the line
// above from left to right, 5, 4, 3 the pixel's own line, 2, 1, 0 the line
// below; 1 black); a pixel whose index is flagged in the 512-entry table is
// inverted.
//
// A processor is a stream over one image's lines.  The first line goes out
// unchanged as soon as it arrives; every later line goes out, filtered, when
// the line below it arrives; Finish writes the held last line unchanged.  So
// after n lines (n >= 2) n - 1 are written and one is held, and a one-line
// image passes unchanged.  Pixels outside the image's width count as white
// (left of the line black for a thinning CBinFilter2) and never change.
//   - CBinFilter flags the windows of its pattern groups; the line above is
//     read as already filtered, the pixel's own line and the line below as
//     they came in.
//   - CBinFilter2 flags the windows of one thickening or thinning level and
//     reads all three lines as they came in; a line's last pixel never
//     changes.
#pragma once

#include <cstdint>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/LineProcessor.h"
#include "QorIp/QorIp.h"

constexpr unsigned kBinWindowCount = 512;

// The flag table as a decision diagram over the window's nine pixels (bit 8,
// the pixel above-left, decided first), so that whole words of pixels are
// filtered at once: node i takes node hi where its pixel is black and node
// lo where it is white.  Nodes 0 and 1 are never and always; every node's
// children come before it.  Nine pixels never need more nodes than this.
struct BinDecisionNode {
    unsigned char pixel;
    unsigned char lo;
    unsigned char hi;
};
constexpr unsigned kBinMaxDecisionNodes = 160;

class CBinFilter : public CQorIP {
public:
    explicit CBinFilter(unsigned long mode);

    // The virtual slots, in order.
    ~CBinFilter() override;
    // The root's form: params is a tagBINFILTERINFO.
    int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, void* params) override;
    void Line() override;
    void Rect() override;
    void Finish() override;
    virtual void SetMode(unsigned long mode);
    // Binds a band: src's lines are the next input, the output goes from
    // dst's first line on and dst's lHeight counts the lines written.  A null
    // src (or one of no lines) binds only the output.  Lines need Prepare
    // first, and dst must have room for them (LinesFor).  Returns 1.
    virtual int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFILTERINFO* info);

    // Obtains the line buffers for lines of width pixels, once per run;
    // throws IP_ERROR_NOMEMORY.  Later calls only check that the width is
    // the run's (false otherwise).
    bool Prepare(long width);
    // Lines written when n more lines come in (and, with finish, the held
    // line goes out).
    long LinesFor(long n, bool finish) const;
    // The run's width; 0 before its first line.
    long Width() const { return m_prepared ? m_width : 0; }
    bool Flagged(unsigned window) const { return m_table[window] != 0; }
    unsigned long Mode() const { return m_mode; }

protected:
    // Filters the current line into the work line: leftEdge is the value of
    // the pixels left of the line, keepLast keeps the line's last pixel.
    void FilterCurrent(unsigned leftEdge, bool keepLast);
    // Writes the work line and moves on: the previous line becomes the work
    // line (filtered) or the current one (as it came in), the current line
    // the next source line.
    void Advance(bool filteredAbove);
    void ClearTable();
    // Builds the decision diagram of the table; after every table change.
    void Compile();

    unsigned char m_table[kBinWindowCount] = {};
    unsigned long m_mode = 0;

private:
    // FilterCurrent on whole words; false when no word form may run.
    bool FilterWords(unsigned leftEdge, bool keepLast);
    void Put(const unsigned char* line);
    void TakeNext(unsigned char* into);

    Qor::Ip::IpBytes m_lines; // previous, current and work line
    unsigned char* m_prev = nullptr;
    unsigned char* m_cur = nullptr;
    unsigned char* m_work = nullptr;
    // The three lines as 64-pixel words (first pixel in the top bit), each
    // with a word before it (the pixels left of the line) and after it, and
    // room to whole chunks; and the flips of the current line.
    uint64_t* m_words = nullptr;
    long m_wordStride = 0;
    long m_chunks = 0;
    BinDecisionNode m_nodes[kBinMaxDecisionNodes] = {};
    unsigned m_nodeCount = 0;
    unsigned m_root = 0;
    long m_width = 0;
    long m_lineBytes = 0;
    unsigned char m_lastMask = 0;  // the pixels of the last byte
    unsigned char m_lastPixel = 0; // the line's last pixel in it
    bool m_prepared = false;
    bool m_primed = false;  // the first line has gone out
    bool m_haveCur = false; // a current line is held

    const unsigned char* m_src = nullptr;
    long m_srcStride = 0;
    long m_srcLeft = 0;
    tagQORIMAGEINFO* m_dst = nullptr;
    unsigned char* m_out = nullptr;
    long m_dstStride = 0;
};

class CBinFilter2 : public CBinFilter {
public:
    // mode & BINFILTER_LEVEL must be 1 to 6 (callers check).
    explicit CBinFilter2(unsigned long mode);

    void Line() override;
    void SetMode(unsigned long mode) override;

    // The level (1 to 6) at which a window with a black centre and these
    // eight neighbours (bits 7 to 0: above-left, above, above-right, left,
    // right, below-left, below, below-right) joins the set; 0 for none.
    static unsigned LevelOf(unsigned neighbours);
    static bool ValidLevel(unsigned long mode);

private:
    unsigned m_leftEdge = 0;
};
