// CPatchCodeScan: finds a patch code (four parallel dark bars, two wide and
// two narrow, three narrow spaces between them, a light quiet zone around)
// anywhere on a page, its bars running along the columns or along the rows.
//
// How: scan lines every eighth of an inch across the page, in both
// directions, each sampled at about 100 samples per inch (every pixel below
// 100 dpi).  Each line is cut into dark and light runs at a level that
// follows the page: for every tenth of an inch of the line, the lightest
// sample of it and of the two tenths on either side is taken as the paper
// and the darkest as the ink, and the cut lies halfway between them, with a
// hysteresis of an eighth of their difference so that JPEG noise and
// blurred edges do not split a bar.  Where paper and ink differ by less than a minimum contrast
// nothing is printed that could be a bar, and the run goes on as it was.
// So bars of faint toner on a light paper, or dark bars on a tinted one,
// are cut as well as black bars on white.  A group of four dark runs is a
// candidate when
//   - the narrow unit (mean of the two narrow bars and the three spaces) is
//     0.05 to 0.11 in (0.08 in printed, widened or narrowed by print and
//     scan),
//   - the two widest bars are at least 1.5 times the second narrowest (the
//     split between narrow and wide), bars of one kind agree within a
//     factor 1.45, the spaces and narrow bars lie within 0.5 to 1.6 units,
//     the wide bars 1.7 to 3.6 units (0.20 in printed: 2.5 units),
//   - a light run lies on both sides (the quiet zone): at least 0.22 in
//     up to other print (a code is printed 0.25 in clear of anything else,
//     less what the scan's blur takes off; neighbouring bars of a longer
//     group, 0.08 to 0.20 in away, stay out), or at least 0.10 in up to the
//     end of the line (the page's edge: wider than any narrow space, so a
//     longer group cut off by the edge in one of its spaces stays out), or
//     the bars reach the end of the line.
// A candidate is kept only when the same pattern lies on scan lines that
// follow each other (one line may be missed) over at least 1.5 in, each
// line's bars within a unit (plus the drift of a 6 degree slant) of the
// line before: the bars of a patch code are at least 2 in long, and a page
// fed with a slant of up to 5 degrees still gives such a chain.
//
// The scanner keeps its working buffers between pages.
#pragma once

#include <cstdint>
#include <vector>

#include "llipm/framework/LLiPmRtn.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// Which way the bars of a found patch code run on the page.
enum class PatchBars {
    Vertical,   // along the columns: read along a row
    Horizontal, // along the rows: read down a column
};

// What the scan found.  The pattern has the four bars in the order of
// increasing x (vertical bars) or y (horizontal bars), the first bar in
// bit 3, a wide bar as 1: exactly two bits are set.
struct PatchCodeFound {
    PatchBars bars = PatchBars::Vertical;
    unsigned pattern = 0;
};

class CPatchCodeScan {
public:
    // Whether the scan reads pages of this layout: 8-bit gray, 8-bit colour
    // in pixel or line order, 1-bit (1 black).
    static bool Reads(const tagIMAGEINFO& page);

    // Looks for a patch code on a page that Reads.  RTN_OK with *found set
    // (and *out filled) or cleared; RTN_PAR when the page's record does not
    // match its buffer or its layout is not read; RTN_NOMEM when a working
    // buffer cannot be had.  A page of unknown or implausible resolution (below
    // 50 or above 4800 dpi) holds no patch code that can be measured: found
    // is cleared.
    RTN Find(const tagIMAGEINFO& page, bool* found, PatchCodeFound* out);

private:
    struct Run {
        long start; // first sample
        long length;
        bool dark;
    };
    // A candidate on one scan line.
    struct Hit {
        long start; // first and last pixel of the bars along the line
        long end;
        long unit; // narrow unit in pixels
        unsigned pattern;
    };
    // Candidates of one pattern on scan lines that follow each other.
    struct Chain {
        long first_line;
        long last_line;
        long start; // of the last hit
        long end;
        long hits;
        unsigned pattern;
    };
    // One direction of scan lines.
    struct Pass {
        long step;  // pixels between samples along a line
        long dpi;   // along a line
        long pitch; // pixels between lines
        long across_dpi;
        long block; // samples of a block of one cut
    };
    // The scan lines of one direction: along_dpi along a line.
    static Pass PassOf(long along_dpi, long across_dpi);
    // Where the dark/light cut lies for one block of samples: a light
    // sample turns dark below dark_below, a dark one turns light from
    // light_from on.
    struct Cut {
        int dark_below;
        int light_from;
    };
    // The cut of each block of a line's samples into m_cuts.
    void CutLevels(const uint8_t* samples, long count, long block);
    // The candidates of one line's samples into m_hits.
    void ScanLine(const uint8_t* samples, long count, const Pass& pass);
    // Joins m_hits of a line to the chains; chains that can no longer grow
    // are judged and dropped.
    void JoinHits(long line, const Pass& pass, PatchBars bars);
    // Keeps a chain as the best find when it is long and dense enough.
    void Judge(const Chain& chain, const Pass& pass, PatchBars bars);

    std::vector<uint8_t> m_line;     // one scan line's samples
    std::vector<uint8_t> m_columns;  // the sampled columns, one sample row after another
    std::vector<uint8_t> m_lightest; // of each block of a line
    std::vector<uint8_t> m_darkest;
    std::vector<Cut> m_cuts;
    std::vector<Run> m_runs;
    std::vector<Hit> m_hits;
    std::vector<Chain> m_chains;
    long m_bestHits = 0;
    PatchCodeFound m_best;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
