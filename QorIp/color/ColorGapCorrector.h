// CQorColorGap: the colour-gap corrector of one page.
//
// Every pixel is classified through the class map; down each column the
// corrector follows the class sequence and marks the pixels of a run of
// judged transitions that starts and ends at a neutral pixel (at most 13
// lines).  Each mark line is cleaned along the line (single gaps filled,
// single marks removed), and a pixel whose mark, or whose upper or lower
// neighbour's mark, is set becomes gray: (s0 + 2 s1 + s2) >> 2 in all three
// samples.  Line L is final once line L + 13 has been read, so bands pass
// through a ring of 16 lines and the last 13 lines of a band wait for the
// next one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "QorIp/color/ColorGap.h"
#include "QorIp/color/ColorGapMap.h"
#include "QorIp/detect/DetectorImg.h"
#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

class CQorColorGap {
public:
    static constexpr long kRingLines = 16;
    // Bytes past the class map that the vector forms may read: they fetch a
    // 32-bit word at the map entry and keep its low byte.
    static constexpr std::size_t kMapReadSlack = sizeof(uint32_t) - 1;

    CQorColorGap() = default;
    CQorColorGap(const CQorColorGap&) = delete;
    CQorColorGap& operator=(const CQorColorGap&) = delete;

    // Tables, ring, mark lines and column state for pages like src, from the
    // record copy (fields past the caller's size zero).  False when memory
    // runs out.
    bool Initialize(const tagQORIMAGEINFO& src, const COLORGAPINFO& copy);

    long width() const { return m_lWidth; }
    long lines() const { return numLine; }
    // Lines that Process writes for n more source lines.
    long WritesFor(long n) const;
    // Lines the last call appends after Process: those still held back after
    // n more source lines.
    long HeldAfter(long n) const;

    // Takes line 0 of src.
    void FirstProcess(const tagQORIMAGEINFO& src);
    // Takes the lines of src (from line 1 when skipFirst) and writes every
    // line that became final into dst from line 0; returns their number.
    long Process(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, bool skipFirst);
    // Appends the held-back lines to dst after line `at`; returns their number.
    long ProcessLast(tagQORIMAGEINFO& dst, long at);
    // Corrects a whole page of at least kRingLines lines; dst is src or an
    // image of its width and height.  False when dst is another size.
    bool PageProcess(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src);

private:
    // Where the column arrays' state lives: one block, one byte a column
    // in each array.
    enum ColumnArray : long {
        kPreviousClass, // class of the column's pixel on the line before
        kClass,         // class of the column's pixel on this line
        kRunStart,      // slot where the column's run started, kNoRunSlot none
        kRunDark,       // the column's run touched a dark class
        kJudged,        // not 0 when the judge accepts the column's step (fast forms)
        kIndexAbove,    // map index of the column's pixel on the line before, two
                        // bytes a column (AVX-512 form, while m_indicesAbove)
        kColumnArrays = kIndexAbove + 2
    };
    unsigned char* Column(ColumnArray a) const { return m_columns.get() + a * m_lWidth; }

    unsigned char ClassOf(const unsigned char* px) const;
    void StartColumns(const unsigned char* line0);
    // Classes a line, follows each column's runs and marks the finished
    // ones.  The SSE2 form when IsSSE2FeatureAvailable(), else the plain one.
    void Search(long slot, const unsigned char* line);
    void SearchPlain(long slot, const unsigned char* line);
    void SearchSse2(long slot, const unsigned char* line);
    // The run arrays and slots of one line's search, read once a line.
    struct RunColumns {
        unsigned char* start;
        unsigned char* dark;
        long slot;
        long reach; // the slot a run that is to be marked and restarted began in
    };
    RunColumns Runs(long slot) const;
    // One column's step that the judge table accepted, p to c.
    void FollowRun(const RunColumns& runs, long x, unsigned char p, unsigned char c);
    void CheckDoubt(long x, long start, long end, bool dark);
    void SideCheck(long slot);
    void Correct(long slot, unsigned char* line) const;
    // Side checks of the lines that had none and the clearing of the mark
    // slot after the last line.
    void CloseMarks();
    unsigned char* MarkLine(long slot) const { return m_ColorGapMap->line(slot); }

    long m_lWidth = 0;
    std::unique_ptr<CImg> m_BuffImg;
    std::unique_ptr<CImg> m_ColorGapMap;
    IpBytes m_columns; // kColumnArrays arrays of m_lWidth bytes
    // Whether kIndexAbove holds the indices of the line before (only the
    // AVX-512 form keeps them; a pixel with the index of the one above has
    // its class).
    bool m_indicesAbove = false;
    long numLine = 0;
    IpBytes m_pColorGapMap; // kColorGapMapSize classes and kMapReadSlack zeros
    IpBytes m_pJudgeTable;
    // The judge table by rows: bit c of word p is set when the entry of the
    // step p to c is not zero (the vector forms look the steps up in lanes).
    std::array<uint32_t, kGapClassCount> m_judgeRows{};
};

} // namespace Ip
} // namespace Qor
