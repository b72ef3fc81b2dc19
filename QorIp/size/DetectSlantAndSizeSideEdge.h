// Size detector for a page on a black background: the paper is a bright
// region on a dark field.  While the page arrives band by band it records,
// for every line, the outer ends of the bright region (the side edges) and,
// for every column, the first and last line of a long vertical bright run
// (the top and bottom profiles).  At the end of the page it derives the
// slant from the outlines of the four profiles, the bounding rectangle and
// four corner points.
//
// Calling order: Initialize (start of a page), Image for every band, Calc,
// GetResult.  A further Initialize drops the page and starts another.
// Codes: 0, kDetectHrBadArg, kDetectHrNoMemory (a block pair out of step),
// kDetectHrBadRecord (no room, or no profile to work on).  Memory comes
// from the throwing allocation; after std::bad_alloc the detector stays
// releasable.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "QorIp/QorIp.h"
#include "QorRecords.h"

class CDetectSlantAndSize_SideEdge {
public:
    struct tagOPTION {
        int32_t size;
        int32_t sensor[4];  // carried, not read
        int32_t paperWidth; // the caller's page values; not read
        int32_t paperLength;
        int32_t bottomMargin;
        int32_t topMargin;
        int32_t leftMargin;
        int32_t rightMargin;
        int32_t threshold; // a pixel brighter than this is paper
        int32_t reserved12;
        int32_t minRun;     // micrometres
        int32_t sideMargin; // micrometres left out at each end of a line
        int32_t reserved15;
    };

    static constexpr int kBlocks = 64;
    static constexpr int kBlockLines = 1024;
    static constexpr long kMaxLines = static_cast<long>(kBlocks) * kBlockLines;

    using Block = std::unique_ptr<int32_t[]>;
    using BlockTable = std::array<Block, kBlocks>;

    // Line copies of the debug image; off unless a test switches it on.
    class CDebugImage {
    public:
        bool m_bOn = false;
        long m_lLength = 0;
        std::list<std::vector<unsigned char>> m_lines;
    };

    CDetectSlantAndSize_SideEdge();
    virtual ~CDetectSlantAndSize_SideEdge();
    CDetectSlantAndSize_SideEdge(const CDetectSlantAndSize_SideEdge&) = delete;
    CDetectSlantAndSize_SideEdge& operator=(const CDetectSlantAndSize_SideEdge&) = delete;

    long Initialize(tagQORIMAGEINFO* image, tagOPTION* option);
    // Every line of the band.  kDetectHrBadArg, nothing read, for a band
    // narrower than the page, with fewer samples or in the other order, with
    // lines but no pixels, or with lines shorter than the page's.
    long Image(tagQORIMAGEINFO* band);
    // One line; data points at the first analysed column.
    long Line(unsigned char* data, long sync);
    long AddAllocate();
    long Calc(tagOPTION* option);
    // The rectangle's words are left, lower-edge y, right, upper-edge y.
    long GetResult(Qor::tagRECT* rect, Qor::tagPOINT* slant, Qor::tagPOINT* points) const;
    void GetInformation(tagOPTION* option) const;
    BlockTable* GetEdgePointCore(bool left) { return left ? m_pLeft.get() : m_pRight.get(); }
    void Release();

    // The line scans, data at the first analysed column.
    long GrayLine(const unsigned char* data);
    long ColorLine2(const unsigned char* p0, const unsigned char* p1, const unsigned char* p2, long step);
    long ColorLine(const unsigned char* data);

    // End of page.
    long CalcCore();
    std::vector<int32_t> CombineEdge(bool left) const;
    long CompressLine(const int32_t* left, const int32_t* right) const;
    void ReviseWorm(std::vector<int32_t>& left, std::vector<int32_t>& right) const;
    long CalcSlant(std::vector<int32_t>& left, std::vector<int32_t>& right, long n);
    void CalcRect(const std::vector<int32_t>& left, const std::vector<int32_t>& right, long n);
    long CalcFourPoint(const std::vector<int32_t>& left, const std::vector<int32_t>& right, long n);
    void SetFourPointFromRect();
    // The outline of one profile with t indices cut from each end.
    void calc_outline(const std::vector<int32_t>& v, long t, bool towardSmaller, std::vector<int32_t>& out) const;

    // Debug image.
    void CalcDebug();
    void DebugProtImage(tagQORIMAGEINFO* img) const;
    void DebugProtImageWithMedian(tagQORIMAGEINFO* img) const;
    void DebugProtImageTopBtm(tagQORIMAGEINFO* img) const;
    void setDebugImageForTest(bool on) { m_debug.m_bOn = on; }
    const CDebugImage& debugImageForTest() const { return m_debug; }

    const std::vector<int32_t>& topForTest() const { return m_top; }
    const std::vector<int32_t>& bottomForTest() const { return m_bottom; }
    long lineCount() const { return m_lLines; }
    long sideMargin() const { return m_lSide; }

private:
    int32_t edge(bool left, long line) const;
    void setEdges(int32_t l, int32_t r);
    // Column profiles over the positions of one line.
    template <class Bright> void trackColumns(long n, Bright bright);
    // The gray rule over samples step bytes apart.
    long grayRule(const unsigned char* p, long step);
    bool ready() const { return !m_top.empty(); }

    std::unique_ptr<BlockTable> m_pLeft;
    std::unique_ptr<BlockTable> m_pRight;
    std::vector<int32_t> m_top;
    std::vector<int32_t> m_run;
    std::vector<int32_t> m_bottom;
    long m_lLines = 0;
    tagQORIMAGEINFO m_info{};
    long m_lSide = 0;
    tagOPTION m_option{};
    Qor::tagPOINT m_slant{};
    int32_t m_rect[4] = {}; // left, lower y, right, upper y
    Qor::tagPOINT m_points[4] = {};
    CDebugImage m_debug;

    // Lengths from the option and the resolutions.
    long m_hRun = 0;
    long m_vRun = 0;
    long m_mmX = 0;
    long m_mmY = 0;
    long m_cmX = 0;
    long m_cmY = 0;
};

static_assert(sizeof(CDetectSlantAndSize_SideEdge::tagOPTION) == 64, "option record is 64 bytes");

// First and last index other than -1 of v[0..n-1]; false (first and last
// untouched) for a null array or n of 0, and whenever first >= last.
bool get_region(const int32_t* v, long n, long& first, long& last);
// Picks the slant from the four edge candidates (top, left, bottom, right):
// the pair nearest a right angle when it is within about 9.4 degrees of
// one, else by the signs of the dot products.  1 when out was written.
int SelectSlantFromSquare(const Qor::tagPOINT* four, Qor::tagPOINT* out);
// Where the line through (a, 0) along A meets the line through (b, 0)
// along B; (0, 0) for parallel lines.
Qor::tagPOINT SideEdge_cross_y_x(Qor::tagPOINT A, Qor::tagPOINT B, long a, long b);
// A pixel-interleaved three-sample copy of an 8-bit image (gray repeated,
// line-order planes interleaved); 0 for a null record or another depth.
long ToColorCopy(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, std::vector<unsigned char>& pixels);
// Draws p1-p2 in colour (its first lSpp bytes in memory order); 1 when a
// pixel was drawn.
long DrawLine(tagQORIMAGEINFO* img, Qor::tagPOINT p1, Qor::tagPOINT p2, unsigned long colour);
